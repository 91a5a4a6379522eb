// The window-scaling control every program window carries: dispatchable, with no member anyone calls. Its
// stored settings (named items or a stream) load and are dropped; nothing is saved. It answers no FlowmeshInfo,
// so a Wire takes it for a plain control.
#pragma once

#include "platform/ctl/Control.h"

namespace fm::outside {

class ActiveResize final : public fm::ctl::Control<ActiveResize> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  void DoPropExchange(fm::ctl::PropExchange&) override {}
};

}  // namespace fm::outside
