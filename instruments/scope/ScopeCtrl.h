// CScopeCtrl: the scope instrument (so far its identity and the shared protocol only).
#pragma once

#include "instruments/base/InstrumentCtrl.h"

namespace fmvi {

class CScopeCtrl final : public Instrument<CScopeCtrl> {
 public:
  static constexpr const char* kCoclass = "CScope";
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  CScopeCtrl() : Instrument({}, 320, 200) {}
};

}  // namespace fmvi
