// The engine's stages as the User blocks of the engine window run them: each takes the block's InputX and gives
// the value the block puts out, or nothing (the block then validates its group and the chunk goes no further on
// that path). The table is replaceable, so that a test runs its own stages through the real blocks and wires.
#pragma once

#include <functional>
#include <optional>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "platform/com/Variant.h"

namespace pulsara {

using Stage = std::function<std::optional<fm::Variant>(EngineState&, EngineControls&, const fm::Variant& input)>;

struct EngineStages {
  Stage front_end;       // User5
  Stage pulse;           // User1
  Stage pulse_spectrum;  // User2
  Stage breath;          // User3
};

// The stages the engine runs until their own work lands: the front end passes the chunk on as rows 0 to 3 of a
// 14-row array of 64-bit floats; the others give nothing.
EngineStages default_stages();

// The front end's stand-in: a [channel 0..3, sample] array of numbers to a [row 0..13, sample] R8 array whose
// rows 0 to 3 hold the channels and the others 0. Anything else gives nothing.
std::optional<fm::Variant> pass_chunk_on(const fm::Variant& chunk);

}  // namespace pulsara
