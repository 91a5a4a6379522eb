// The scope.
#include "instruments/scope/ScopeCtrl.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CScopeCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, instrument_members<CScopeCtrl>());
  return table;
}

const fm::EventTable& CScopeCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CScopeCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

}  // namespace fmvi
