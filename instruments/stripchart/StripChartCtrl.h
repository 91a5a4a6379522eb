// CStripChartCtrl: the strip chart instrument (so far its identity and the shared protocol only).
#pragma once

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

class CStripChartCtrl final : public Instrument<CStripChartCtrl> {
 public:
  static constexpr const char* kCoclass = "CStripChart";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CStripChartCtrl() : Instrument({}, 320, 160) {}
};

}  // namespace fmvi
