// CLedCtrl: the led instrument (so far its identity and the shared protocol only).
#pragma once

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

class CLedCtrl final : public Instrument<CLedCtrl> {
 public:
  static constexpr const char* kCoclass = "CLed";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CLedCtrl() : Instrument({}, 24, 24) {}
};

}  // namespace fmvi
