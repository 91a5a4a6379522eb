// CToggleSwitchCtrl: the toggle switch instrument (so far its identity and the shared protocol only).
#pragma once

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

class CToggleSwitchCtrl final : public Instrument<CToggleSwitchCtrl> {
 public:
  static constexpr const char* kCoclass = "CToggleSwitch";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CToggleSwitchCtrl() : Instrument({}, 40, 60) {}
};

}  // namespace fmvi
