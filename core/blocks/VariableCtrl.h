// The Variable block: holds a value. NewValue is its input, Value its output, InitialValue the text it starts
// from (and sends down the diagram at the start).
#pragma once

#include <string>

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

class VariableCtrl final : public Block<VariableCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  VariableCtrl();

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_NewValue(VARIANT* out);
  HRESULT put_NewValue(const VARIANT& value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT get_InitialValue(BSTR* out);
  HRESULT put_InitialValue(BSTR text);
  HRESULT PropagateInitialValue();

  void DoPropExchange(fm::ctl::PropExchange& px) override;

 protected:
  // Runs on an arrival like the base, but never fires InvalidateGroup or ValidateGroup for its inputs.
  void SetGroupValid(DISPID dispid, BOOL valid) override;
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  fm::Variant m_new_value;
  fm::Variant m_value;
  std::string m_initial_value = "0";
};

}  // namespace fmcore
