// The breath results: a breath interval into the breath rate, the averaged distention levels into the breath
// distention. Each keeps ten accepted values and publishes their average, so that single outliers do not move
// the result, and sets its first-result flag once its history is full.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineState.h"

namespace pulsara {

// An interval in samples between the last two breath valleys. The history stays as it is while there is no heart
// rate or the interval is below 1; BreathRate is published either way.
void update_breath_rate(EngineState& engine, std::int32_t interval);

// Peak and valley levels (V) of the distention signal, the infrared DC at them (V), the averaged saturation (%, 0
// while there is none). WOB is published clamped to 0 to 800, and 0 while a DC level is negative.
void compute_breath_distention(EngineState& engine, double peak, double valley, float dcA, float dcB, float spo2);

}  // namespace pulsara
