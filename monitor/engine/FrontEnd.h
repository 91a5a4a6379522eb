// The front end, the first stage on every chunk: the gain-step offset on the DC channels, the sliding windows of
// the four channels, the infrared rail count, the spectral filters, and the 14-row array for the pulse stage
// (rows 0 to 3 the chunk, rows 4 to 7 a segment of the filtered windows). It feeds the rail, FFT and inverse-FFT
// windows and counts down the monitor's cursor message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"
#include "platform/com/Variant.h"

namespace pulsara {

// Samples per channel the front end takes: the pulse stage needs two, and beyond 258 the output segment would
// start before the window.
inline constexpr long kMinChunkSamples = 2;
inline constexpr long kMaxChunkSamples = 258;

// The amplifier gain step read back from the switches CToggleSwitch5 to CToggleSwitch8 (in that order, a later
// one overriding): 5 with none on, else 4, 3, 2, 1 for the last one on.
std::int32_t gain_step(const bool (&switch_on)[4]);
// The offset added to the DC channels at a gain step 1 to 5 (0 for any other).
float gain_step_offset(std::int32_t step);

// Samples beyond the +-4.8 V rail (strict) and entries onto it (inclusive), on the infrared pulse window.
struct RailCount {
  std::int32_t samples = 0;
  std::int32_t entries = 0;
};
RailCount count_rail(std::span<const double> window);

// One chunk: User5.InputX in, User5.Value out. The chunk is a [channel, sample] array of 32-bit floats, at least
// four channels of 2 to 258 samples, both bounds from 0; anything else throws a DispatchException (the chunk is
// dropped).
std::optional<fm::Variant> run_front_end(EngineState& state, Globals& g, EngineControls& controls,
                                         const fm::Variant& chunk);

}  // namespace pulsara
