// FMAdd, FMSubtract, FMMultiply, FMDivide and FMModulus: two operands in, one result out. The family shares one
// class; each block binds it to its own tables and operation.
#pragma once

#include <optional>
#include <string_view>

#include "math/base/MathBaseCtrl.h"

namespace fmmath {

// The leading number of a text as strtod reads it in the C locale: white space, a sign, digits with an optional
// point, an optional exponent. `end` is the offset after the number; nullopt when no number starts the text.
struct LeadingNumber {
  double value = 0.0;
  std::size_t end = 0;
};
std::optional<LeadingNumber> leading_number(std::string_view text);

class CArithmeticCtrl : public CFMBaseMathCtrl {
 public:
  enum class Op { Add, Subtract, Multiply, Divide, Modulus };
  enum Dispid : DISPID { DISPID_InputX = 1, DISPID_InputY = 2, DISPID_Value = 3, DISPID_Operate = 4 };

  HRESULT get_InputX(VARIANT* out) { return VariantCopy(out, &m_input_x); }
  HRESULT put_InputX(const VARIANT& value) { return PutInput(m_input_x, value, DISPID_InputX); }
  HRESULT get_InputY(VARIANT* out) { return VariantCopy(out, &m_input_y); }
  HRESULT put_InputY(const VARIANT& value) { return PutInput(m_input_y, value, DISPID_InputY); }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& value);
  HRESULT Operate(VARIANT* out);

  Op op() const { return m_op; }

 protected:
  CArithmeticCtrl(Op op, LONG helpContext);

  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

 private:
  void set_defaults();
  void add();
  void subtract_multiply_divide();
  void modulus();
  // The result of two numbers by the range rules; sets the status and Value.
  void combine(double x, double y);
  // FMDivide's report: StatusReady also for a zero divisor and an out-of-range quotient.
  void report_division(IDispatch* pObject);

  Op m_op;
  fm::Variant m_input_x;
  fm::Variant m_input_y;
  fm::Variant m_value;
};

// Binds the family's class to block T's tables.
template <class T, CArithmeticCtrl::Op K, LONG Help>
class ArithmeticBlock : public fm::BoundBlock<T, CArithmeticCtrl> {
 protected:
  ArithmeticBlock() : fm::BoundBlock<T, CArithmeticCtrl>(K, Help) {}
};

#define FM_ARITHMETIC_BLOCK(Class, Kind, Help) \
  FM_MATH_CLASS(Class, ArithmeticBlock<Class, CArithmeticCtrl::Op::Kind, Help>)

FM_ARITHMETIC_BLOCK(CFMAddCtrl, Add, 51)
FM_ARITHMETIC_BLOCK(CFMSubtractCtrl, Subtract, 66)
FM_ARITHMETIC_BLOCK(CFMMultiplyCtrl, Multiply, 61)
FM_ARITHMETIC_BLOCK(CFMDivideCtrl, Divide, 56)
FM_ARITHMETIC_BLOCK(CFMModulusCtrl, Modulus, 59)

#undef FM_ARITHMETIC_BLOCK

}  // namespace fmmath
