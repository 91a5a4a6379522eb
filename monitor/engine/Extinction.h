// The LED wavelengths from the drives and the sensor, the extinction coefficients of Hb and HbO2 at them by the
// method chosen on the main menu, and the saturation of a beat from its two log ratios.
#pragma once

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// CompCoeffForCurrent, on every sample: REDWave, IRWave and the four coefficients, shown on the engine window.
void comp_coeff_for_current(EngineState& engine, const Globals& g, EngineControls& controls, float ir_drive,
                            float red_drive);

// SpO2FromExtinction, at a paired beat: NewSpO2 from the red over the infrared log ratio, shown with the ratio.
// A ratio or a saturation that cannot be formed (a zero divisor) leaves the values and their texts as they were.
void spo2_from_extinction(EngineState& engine, EngineControls& controls, float red_log_ratio, float ir_log_ratio);

}  // namespace pulsara
