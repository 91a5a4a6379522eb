// The strip chart.
#include "instruments/stripchart/StripChartCtrl.h"

#include "instruments/base/ViClasses.h"

namespace fmvi {

const fm::DispatchTable& CStripChartCtrl::dispatch_table() {
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, instrument_members<CStripChartCtrl>());
  return table;
}

const fm::EventTable& CStripChartCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, instrument_events());
  return table;
}

const fm::ctl::ControlClass& CStripChartCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

}  // namespace fmvi
