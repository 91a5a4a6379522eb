// EvaluateVitals: one closed evaluation window of the pulse signals into the published vital signs. In order: the
// log ratios and the window's saturation, its average and calibrations, the pulse distention, the heart rate from
// the two beat rates, the watchdogs and the error code, the blanking of an implausible pulse, the alarm and code
// displays, the published code, the smoothing and the averaging feed. Single-precision throughout, as the
// values are stored.
#pragma once

#include <cstdint>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

void evaluate_vitals(EngineState& engine, Globals& g, EngineControls& controls, const VitalsWindow& window);

// ---- The steps, in the order evaluate_vitals runs them ----------------------------------------------------------

// RedLogRatio and IRLogRatio: ln(valley / peak) of each colour's light level, the swing divided by the gain of the
// AC path 255 samples back. A ratio that is not positive or not finite leaves the old value.
void take_log_ratios(EngineState& engine, const VitalsWindow& window);

// Whether the window's saturation and distention are taken: no drive or amplifier hold-off, both log ratios
// formed, the rail and the gain change far enough back.
bool saturation_gate(const EngineState& engine);

// FFTNewSpO2 from the log ratios, held within 4 of NewSpO2 (0 with it). False, and nothing changed, when the
// coefficients give no finite value.
bool window_saturation(EngineState& engine);

// The two ten-window histories and AveragedSpO2 (= blSpO2) from them; NewSpO2 until ten window values exist.
void average_saturation(EngineState& engine);

// The pulse distention through its outlier filter into pulse_amp, when the gain and the last code allow it.
bool distention_gate(const EngineState& engine);
void pulse_distention(EngineState& engine);

// averagePulse from the red and infrared beat rates; a lost signal clears the beat histories until both rates
// agree again.
void merge_heart_rate(EngineState& engine, Globals& g);

// The countdowns of a lost pulse and of a stale saturation, and the staleness of the breath rate.
void run_watchdogs(EngineState& engine);

// The window's error code by the rules in order, a later one overwriting.
std::int32_t work_out_error_code(EngineState& engine, Globals& g, EngineControls& controls);

// A beat longer than 200 samples at under 118 /min is no pulse: the results are zeroed.
void blank_implausible_pulse(EngineState& engine);

}  // namespace pulsara
