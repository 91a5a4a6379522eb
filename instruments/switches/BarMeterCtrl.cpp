// The bar meter.
#include "instruments/switches/BarMeterCtrl.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CBarMeterCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, instrument_members<CBarMeterCtrl>());
  return table;
}

const fm::EventTable& CBarMeterCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CBarMeterCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

}  // namespace fmvi
