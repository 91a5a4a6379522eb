// The Constant block: a value typed in at design time (DataValue, converted to DataType, or typed from the text
// when DataType is 0), sent on whenever ControlIn arrives and once at the diagram's start.
#pragma once

#include <string>

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class ConstantCtrl final : public Block<ConstantCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  ConstantCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT get_DataType(LONG* out);
  HRESULT put_DataType(LONG type);
  HRESULT get_DataValue(BSTR* out);
  HRESULT put_DataValue(BSTR text);
  HRESULT PropagateInitialValue();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  void derive_value();

  fm::Variant m_value;
  VARTYPE m_data_type = 0;  // 0: the type comes from the text
  std::string m_data_value;
};

}  // namespace fmcore
