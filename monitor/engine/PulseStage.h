// The pulse stage, User1's handler, once per chunk of the scan: it hands the pulse and breath histories on every
// 257 samples, forms the chunk's extremes, flags, DC means and thresholds, and runs the sample loop in which the
// evaluation windows close, the control loop and the beat detectors run, beats are paired for the saturation and
// the trend tick falls. The steps of the loop that belong to the later stages are called through PulseLoopSteps.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/FloatTable.h"
#include "monitor/globals/Globals.h"
#include "platform/com/Variant.h"

namespace pulsara {

// What one chunk gives the sample loop: the input rows, the four work arrays (motion rejection and filtering
// applied), the peak and valley thresholds, and the chunk's strip-chart arrays, all for samples 0 to last.
struct PulseBlock {
  std::size_t last = 0;                      // index of the last sample
  std::vector<std::vector<double>> rows;     // the input, [row][sample]
  std::vector<float> red, ir, red_dc, ir_dc;  // the work arrays
  float red_upper = 0, red_lower = 0, ir_upper = 0, ir_lower = 0;
  FloatTable RawChart, RedChart, IRChart;    // 2, 4 and 4 rows
};

// One sample of the loop, as every step sees it.
struct PulseContext {
  EngineState& engine;
  Globals& g;
  EngineControls& controls;
  PulseBlock& block;
  std::size_t i;  // the sample
};

// The closed evaluation window as EvaluateVitals takes it, in its argument order.
struct VitalsWindow {
  float BeatRedAtMax, BeatRedAtMin, BeatRedDCAtMax, BeatRedDCAtMin;
  std::int16_t GainBit0, GainBit1;
  float BeatIRMax, BeatIRMin, BeatIRDCAtMax, BeatIRDCAtMin;
  std::int16_t GainBit2, GainBit3;
};

// The loop's calls into the later stages, in the order they run at a sample; an empty one is skipped.
struct PulseLoopSteps {
  std::function<void(PulseContext&, const VitalsWindow&)> evaluate_vitals;          // at a window's close
  std::function<void(PulseContext&)> control_first;                                 // hold-offs, both-swinging flag
  std::function<void(PulseContext&, float ir_drive, float red_drive)> comp_coeff;   // CompCoeffForCurrent
  std::function<void(PulseContext&)> control_rest;                                 // corrections, gain bookkeeping
  std::function<void(PulseContext&)> rail_watch;                                   // under the detection gate
  std::function<void(PulseContext&)> detectors;                                    // red, then infrared
  std::function<void(PulseContext&)> spo2_from_extinction;                         // a paired beat
};

// The steps of the stages built so far.
PulseLoopSteps default_pulse_loop_steps();

// One chunk: User1.InputX in; the 1025-sample pulse history out when a batch filled during the chunk. The chunk
// is a (row, sample) array of doubles, both bounds from 0, at least 8 rows of 2 to 32767 samples; anything else
// throws a DispatchException before any state changes. An evaluation window that reaches 2048 columns without
// closing is dropped unevaluated.
std::optional<fm::Variant> run_pulse_stage(EngineState& engine, Globals& g, EngineControls& controls,
                                           const fm::Variant& block, const PulseLoopSteps& steps);

}  // namespace pulsara
