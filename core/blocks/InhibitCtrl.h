// The Inhibit block: passes a trigger on; at the diagram's start it only declares its outputs valid.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class InhibitCtrl final : public Block<InhibitCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  InhibitCtrl();

  HRESULT PropagateInitialValue();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;
};

}  // namespace fmcore
