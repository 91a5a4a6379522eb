// The Formula block: one number from up to eight named inputs through a formula compiled when it is set.
#pragma once

#include <array>
#include <string>

#include "math/base/MathBaseCtrl.h"
#include "math/formula/FormulaParser.h"

namespace fmmath {

class CFormulaCtrl final : public MathBlock<CFormulaCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_Formula = 1, DISPID_Input1 = 2, DISPID_Output1 = 10, DISPID_Input1Name = 11 };

  CFormulaCtrl();

  HRESULT get_Formula(BSTR* out) { *out = fm::alloc_bstr_utf8(m_formula); return S_OK; }
  HRESULT put_Formula(BSTR value);
  template <int I>
  HRESULT get_Input(double* out) { *out = m_inputs[I]; return S_OK; }
  template <int I>
  HRESULT put_Input(double value) {
    m_inputs[I] = value;
    SetModifiedFlag();
    InputPut(DISPID_Input1 + I);
    return S_OK;
  }
  template <int I>
  HRESULT get_InputName(BSTR* out) { *out = fm::alloc_bstr_utf8(m_names[I]); return S_OK; }
  template <int I>
  HRESULT put_InputName(BSTR value) {
    m_names[I] = fm::bstr_to_utf8(value);  // no check and no compile
    SetModifiedFlag();
    return S_OK;
  }
  HRESULT get_Output1(double* out) { *out = m_output; return S_OK; }
  HRESULT put_Output1(double value) { m_output = value; SetModifiedFlag(); return S_OK; }

  const fm::math::FormulaParser& parser() const { return m_parser; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

 private:
  void compile() { m_parser.Compile(fm::utf8_to_utf16(m_formula)); }
  // RunBlock on every run, also after an error; a cancel ends with ValidateGroup(0).
  void report();

  std::string m_formula;
  std::array<double, 8> m_inputs{};
  std::array<std::string, 8> m_names;
  double m_output = 0.0;
  fm::math::FormulaParser m_parser;
};

}  // namespace fmmath
