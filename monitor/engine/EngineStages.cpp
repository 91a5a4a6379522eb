// The engine's stage table.
#include "monitor/engine/EngineStages.h"

#include "monitor/engine/FrontEnd.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

PulseLoopSteps default_pulse_loop_steps() {
  PulseLoopSteps s;
  // The evaluation.

  // The control loop.

  // The beat detectors.

  return s;
}

EngineStages default_stages() {
  EngineStages s;
  s.front_end = [](EngineState& state, EngineControls& controls, const fm::Variant& input) {
    return run_front_end(state, globals(), controls, input);
  };
  s.pulse = s.pulse_spectrum = s.breath = [](EngineState&, EngineControls&, const fm::Variant&) {
    return std::optional<fm::Variant>();
  };
  return s;
}

}  // namespace pulsara
