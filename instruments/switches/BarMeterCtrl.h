// CBarMeterCtrl: the bar meter instrument (so far its identity and the shared protocol only).
#pragma once

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

class CBarMeterCtrl final : public Instrument<CBarMeterCtrl> {
 public:
  static constexpr const char* kCoclass = "CBarMeter";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CBarMeterCtrl() : Instrument({}, 40, 120) {}
};

}  // namespace fmvi
