// The Wait block: spends Interval milliseconds inside its run, firing StatusReady on every pass and pumping
// messages when ShouldYield is set. It is a busy loop on the tick count and puts no entry on the loop stack.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class WaitCtrl final : public Block<WaitCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  WaitCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_ShouldYield(VARIANT_BOOL* out);
  HRESULT put_ShouldYield(VARIANT_BOOL value);
  HRESULT get_Interval(LONG* out);
  HRESULT put_Interval(LONG value);
  HRESULT get_Busy(VARIANT_BOOL* out);
  HRESULT put_Busy(VARIANT_BOOL value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  BOOL m_should_yield = TRUE;
  LONG m_interval = 1000;
  BOOL m_busy = FALSE;
};

}  // namespace fmcore
