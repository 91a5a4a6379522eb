// The Stop block: ends the application; inside the development host it asks the host's main window to
// end the run instead.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class StopCtrl final : public Block<StopCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  StopCtrl();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;
};

}  // namespace fmcore
