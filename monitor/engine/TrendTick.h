// The trend tick, every 20 samples of the pulse stage: a record into the trend buffers while a recording runs
// (the writers called when the buffers are full), and the smoothed vital signs as 0 to 5 V on the seven re-output
// blocks when an output unit was found.
#pragma once

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

inline constexpr int kSamplesPerTick = 20;

// Once per sample, at the end of its work.
void trend_tick(EngineState& engine, Globals& g, EngineControls& controls);

}  // namespace pulsara
