// The slow settings of the measurement unit: the detector amplifier's gain step (Transamp), with the restart from
// the lowest step once it runs past its top, and the DC goals' half-volt ladder (adjustDCGoal); and the unused gain
// correction factor of a pulse rate (GainCorectionFactor).
#pragma once

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"
#include "platform/com/WinTypes.h"

namespace pulsara {

// Samples the AC loops wait after an amplifier step they made.
inline constexpr std::int32_t kAmplifierHold = 868;

// One step of currentgain up (True) or down (False; not bounded below), the goals back to their presets, the
// amplifier switches and Text3 to match, the light warning for the selected sensor; past the top step, both
// drives to full scale, the AC gain bits to the sensor's start setting and step 1 again. Sets no hold-off.
void transamp(EngineState& engine, Globals& g, EngineControls& controls, VARIANT_BOOL direction);

// Half a volt up or down the colour's goal ladder 0.8, 1.0, 1.5 ... 4.0. Globals.DCGoalAdjusted is set whatever
// the arguments; a Color or Direction that is neither True nor False moves no goal.
void adjust_dc_goal(EngineValues& engine, Globals& g, VARIANT_BOOL color, VARIANT_BOOL direction);

// Gain / (1 - 1.4959 e^(-0.7435 pulse/60)) in Singles. A zero denominator raises "Division by zero" (11), a result
// beyond the Single range "Overflow" (6), as fm::DispatchException.
float gain_correction_factor(float gain, float pulse);

}  // namespace pulsara
