// The base class's own factory: a block with one input group that does nothing when it runs.
#pragma once

#include "math/base/MathBaseCtrl.h"

namespace fmmath {

class CFMBaseMathClassCtrl final : public MathBlock<CFMBaseMathClassCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  CFMBaseMathClassCtrl() : MathBlock(1) {}

 protected:
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 1);
    CFMBaseMathCtrl::DoPropExchange(px);
  }
};

}  // namespace fmmath
