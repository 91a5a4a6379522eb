// The LED.
#include "instruments/switches/LedCtrl.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CLedCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, instrument_members<CLedCtrl>());
  return table;
}

const fm::EventTable& CLedCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CLedCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

}  // namespace fmvi
