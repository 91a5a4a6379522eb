// The Yield block: asks the innermost running loop to pump messages at its next pass.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class YieldCtrl final : public Block<YieldCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  YieldCtrl();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;
};

}  // namespace fmcore
