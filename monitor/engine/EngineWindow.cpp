// The engine window's instance.
#include "monitor/engine/EngineWindow.h"

#include "platform/forms/Forms.h"

namespace pulsara {

EngineWindow* engine_window() { return fm::forms::form_as<EngineWindow>("Form1"); }

const EngineValues& engine_values() {
  static const EngineValues none;
  const EngineWindow* engine = engine_window();
  return engine ? *engine : none;
}

}  // namespace pulsara
