// The User block: the host's own code runs in its RunBlock handler, reads InputX and InputY and puts Value, which
// StatusReady then carries on; a run whose handler put nothing declares the output valid without data.
#pragma once

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class UserCtrl final : public Block<UserCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  UserCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_InputX(VARIANT* out);
  HRESULT put_InputX(const VARIANT& value);
  HRESULT get_InputY(VARIANT* out);
  HRESULT put_InputY(const VARIANT& value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  fm::Variant m_input_x{0.0};
  fm::Variant m_input_y{0.0};
  fm::Variant m_value{0.0};
  BOOL m_value_set = FALSE;  // Value was put since the last run ended
};

}  // namespace fmcore
