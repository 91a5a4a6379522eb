// FMAnd, FMOr, FMXor, FMNand, FMNor and FMNot: boolean gates when an input is a boolean, bitwise operations at
// the wider input's width otherwise.
#pragma once

#include "math/base/MathBaseCtrl.h"
#include "math/blocks/UserModeBlock.h"

namespace fmmath {

// Shared body of the six gates, which differ only in the operation and help number given at
// construction. Inputs arrive through PutInput(), a run passes them to compute(), and the outcome
// lands in m_value or the status code. single() selects between the two member layouts, so DISPIDs
// other than that of the first input depend on it.
class CLogicCtrl : public CFMBaseMathCtrl {
 public:
  enum class Op { And, Or, Xor, Nand, Nor, Not };

  HRESULT get_InputX(VARIANT* out) { return VariantCopy(out, &m_input_x); }
  HRESULT put_InputX(const VARIANT& value) { return PutInput(m_input_x, value, 1); }
  HRESULT get_InputY(VARIANT* out) { return VariantCopy(out, &m_input_y); }
  // DISPID 2 is right only for the two-input layout. On FMNot that number is Value, but its member
  // list does not offer InputY.
  HRESULT put_InputY(const VARIANT& value) { return PutInput(m_input_y, value, 2); }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& value);
  HRESULT Operate(VARIANT* out);
  HRESULT get_BooleanType(VARIANT_BOOL* out) { *out = m_boolean_type ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_BooleanType(VARIANT_BOOL v);

  Op op() const { return m_op; }
  bool single() const { return m_op == Op::Not; }
  // DISPIDs of the two layouts: FMNot has Input 1, Value 2, Operate 3, BooleanType 4.
  DISPID value_dispid() const { return single() ? 2 : 3; }
  DISPID boolean_type_dispid() const { return single() ? 4 : 5; }

 protected:
  CLogicCtrl(Op op, LONG helpContext);

  LONG GroupOfDispid(DISPID dispid) override;
  // Ties running to the container's user mode, so a block placed on a form in design mode does not
  // run.
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

 private:
  // Used by both the constructor and OnResetState(), so a reset block matches a new one.
  void set_defaults();
  // The result, or nullopt for 0x80028CA0.
  std::optional<fm::Variant> compute();

  // Fixed by the constructor; the groups, property names and defaults all depend on it.
  Op m_op;
  fm::Variant m_input_x;  // FMNot: Input
  fm::Variant m_input_y;
  fm::Variant m_value;
  bool m_boolean_type = true;
};

// Turns the operation and help number into template arguments, so the concrete classes need no
// constructor of their own. T is the concrete class itself, passed on to BoundBlock.
template <class T, CLogicCtrl::Op K, LONG Help>
class LogicBlock : public fm::BoundBlock<T, CLogicCtrl> {
 protected:
  LogicBlock() : fm::BoundBlock<T, CLogicCtrl>(K, Help) {}
};

// Angle brackets do not protect commas from the preprocessor, so the base reaches FM_MATH_CLASS as
// several arguments, and that macro has to accept a variable number of them.
#define FM_LOGIC_BLOCK(Class, Kind, Help) \
  FM_MATH_CLASS(Class, LogicBlock<Class, CLogicCtrl::Op::Kind, Help>)

FM_LOGIC_BLOCK(CFMAndCtrl, And, 1)
FM_LOGIC_BLOCK(CFMOrCtrl, Or, 8)
FM_LOGIC_BLOCK(CFMXorCtrl, Xor, 9)
FM_LOGIC_BLOCK(CFMNandCtrl, Nand, 5)
FM_LOGIC_BLOCK(CFMNorCtrl, Nor, 6)
FM_LOGIC_BLOCK(CFMNotCtrl, Not, 7)

#undef FM_LOGIC_BLOCK

// ---- Bit packing -----------------------------------------------------------------------------------------------

// Eight 16-bit inputs, each non-zero one a set bit of Value (Input0 the lowest).
class CFMBitPackCtrl final : public UserModeBlock<CFMBitPackCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // These follow on from the inputs, which hold DISPIDs 1 to 8.
  static constexpr DISPID DISPID_Value = 9, DISPID_Operate = 10;

  CFMBitPackCtrl() : UserModeBlock(9) { m_help_context_id = 70; }

  template <int I>
  HRESULT get_Input(SHORT* out) { *out = m_inputs[I]; return S_OK; }
  template <int I>
  HRESULT put_Input(SHORT v) {
    m_inputs[I] = v;
    SetModifiedFlag();
    ReportPropertyChange(I + 1);
    InputPut(I + 1);
    return S_OK;
  }
  HRESULT get_Value(SHORT* out) { *out = m_value; return S_OK; }
  HRESULT put_Value(SHORT v);
  HRESULT Operate(SHORT* out);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  // Kept exactly as written: an input of 5 reads back as 5, although it adds just one set bit to
  // Value.
  SHORT m_inputs[8] = {};
  SHORT m_value = 0;
};

// The low eight bits of Input spread over Output0 to Output7.
class CFMBitUnpackCtrl final : public UserModeBlock<CFMBitUnpackCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The gap between them, 2 to 9, belongs to the eight outputs.
  static constexpr DISPID DISPID_Input = 1, DISPID_Operate = 10;

  CFMBitUnpackCtrl() : UserModeBlock(2) { m_help_context_id = 71; }

  HRESULT get_Input(SHORT* out) { *out = m_input; return S_OK; }
  HRESULT put_Input(SHORT v);
  template <int I>
  HRESULT get_Output(SHORT* out) { *out = m_outputs[I]; return S_OK; }
  template <int I>
  HRESULT put_Output(SHORT v) {
    // A written output is kept and announced but does not count as an input, and the next run
    // overwrites it.
    m_outputs[I] = v;
    SetModifiedFlag();
    ReportPropertyChange(I + 2);
    return S_OK;
  }
  HRESULT Operate();

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  SHORT m_input = 0;
  // A run leaves only 0 or 1 here, but put_Output() can store any SHORT in the meantime.
  SHORT m_outputs[8] = {};
};

}  // namespace fmmath
