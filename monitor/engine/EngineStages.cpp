// The engine's stage table.
#include "monitor/engine/EngineStages.h"

#include "monitor/engine/BeatDetectors.h"
#include "monitor/engine/BreathStage.h"
#include "monitor/engine/ControlLoop.h"
#include "monitor/engine/Extinction.h"
#include "monitor/engine/FrontEnd.h"
#include "monitor/engine/PulseFftStage.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/engine/VitalSigns.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// The lambdas unpack a PulseContext into the engine, globals and controls that the functions
// behind them take one by one; the functions assigned directly already have the signature of their
// step.
PulseLoopSteps default_pulse_loop_steps() {
  PulseLoopSteps s;
  // The evaluation.
  s.evaluate_vitals = [](PulseContext& c, const VitalsWindow& w) { evaluate_vitals(c.engine, c.g, c.controls, w); };
  s.comp_coeff = [](PulseContext& c, float ir_drive, float red_drive) {
    comp_coeff_for_current(c.engine, c.g, c.controls, ir_drive, red_drive);
  };
  // The two ratios are read from the statistics when the step runs, not when the table is built,
  // so they must be up to date before the pulse loop calls it.
  s.spo2_from_extinction = [](PulseContext& c) {
    spo2_from_extinction(c.engine, c.controls, c.engine.statistics.RedStatLogRatio,
                         c.engine.statistics.IRStatLogRatio);
  };

  // The control loop.
  s.control_first = control_step_first;
  s.control_rest = control_step_rest;
  s.rail_watch = rail_watch;

  // The beat detectors.
  s.detectors = run_beat_detectors;

  return s;
}

EngineStages default_stages() {
  EngineStages s;
  s.front_end = [](EngineState& state, EngineControls& controls, const fm::Variant& input) {
    // globals() is asked at each run and nothing is captured, so the table can be built and copied
    // without tying it to a state.
    return run_front_end(state, globals(), controls, input);
  };
  // The pulse stage.
  s.pulse = [](EngineState& state, EngineControls& controls, const fm::Variant& input) {
    // The step table is built anew for each input; to run other steps, replace the pulse stage
    // itself.
    return run_pulse_stage(state, globals(), controls, input, default_pulse_loop_steps());
  };

  // The pulse spectrum.
  s.pulse_spectrum = [](EngineState& state, EngineControls& controls, const fm::Variant& input) {
    return run_pulse_spectrum(state, globals(), controls, input);
  };

  // The breath stage.
  s.breath = [](EngineState& state, EngineControls& controls, const fm::Variant& input) {
    return run_breath_stage(state, globals(), controls, input);
  };

  return s;
}

}  // namespace pulsara
