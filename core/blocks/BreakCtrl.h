// The Break block: ends the innermost running loop (the last entry on the loop stack).
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class BreakCtrl final : public Block<BreakCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  BreakCtrl();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;
};

}  // namespace fmcore
