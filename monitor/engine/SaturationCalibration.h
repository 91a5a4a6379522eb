// The two calibrations of the averaged saturation: a fixed logarithmic curve, only shown, and the curve of the
// sensor in use, which replaces the value.
#pragma once

#include <optional>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// 3 below 3, else 26.51 ln(v) - 21.842.
float fixed_calibration(float v);

// The curve of the selected sensor (rows tried in order, a later one working on the earlier's result), clamped
// to 0..100; nothing without a sensor. Each row applied leaves its coefficients in the calibration members.
std::optional<float> sensor_calibration(const Globals& g, EvaluationState& cal, float v);

// Both, on AveragedSpO2: OLdCalAveragedSpO2 into Text27, the sensor's value into AveragedSpO2 and Text28.
void calibrate_saturation(EngineState& engine, const Globals& g, EngineControls& controls);

}  // namespace pulsara
