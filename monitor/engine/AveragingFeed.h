// The averaging diagnostics' feed: each evaluated beat adds the vital signs its error code allows to the running
// averages of the diagnostics window, freezes a channel once its time is up, and ends the run when pulse
// distention, heart rate, saturation and breath rate are complete.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineValues.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// FeedAveragingDiagnostics: seconds is the length of the beat, code the window's error code.
void feed_averaging_diagnostics(const EngineValues& engine, Globals& g, EngineControls& controls, float seconds,
                                std::int32_t code);

}  // namespace pulsara
