// The monitor window's procedures.
#include "monitor/windows/MonitorWindow.h"

#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/Smoothing.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/ole/Container.h"

namespace pulsara {

MonitorWindow* monitor_window() { return fm::forms::form_as<MonitorWindow>("Form4"); }

void MonitorWindow::Smooth_Data(std::int32_t& smoothingfactor) {
  Globals& g = globals();
  const EngineValues& engine = engine_values();
  smooth_vital_signs(g, engine, smoothingfactor);
  for (const ValueText& t : vital_sign_texts(g, engine)) {
    fm::ComPtr<fm::forms::Form> window = fm::forms::form(t.window);
    if (fm::ComPtr<IDispatch> box = window ? window->control(t.control) : nullptr) fm::forms::put(box, "Text", t.text);
  }
  g.ShiftTrendHistory();
}

void MonitorWindow::after_initialize() {
  // Through the extender's own Enabled, in scope order.
  for (const char* scope : {"CScope1", "CScope2", "CScope3", "CScope4"})
    if (fm::ComPtr<IDispatch> extender = control(scope))
      fm::DispatchDriver(extender).put(fm::ole::kExtEnabled, fm::Variant(false));
}

}  // namespace pulsara
