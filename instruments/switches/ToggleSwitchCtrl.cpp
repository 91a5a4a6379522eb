// The toggle switch.
#include "instruments/switches/ToggleSwitchCtrl.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CToggleSwitchCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, instrument_members<CToggleSwitchCtrl>());
  return table;
}

const fm::EventTable& CToggleSwitchCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CToggleSwitchCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

}  // namespace fmvi
