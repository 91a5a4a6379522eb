// The arithmetic blocks.
#include "math/blocks/ArithmeticCtrls.h"

#include <bit>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "math/blocks/FmMathClasses.h"
#include "platform/com/Convert.h"

namespace fmmath {

namespace {

// Results between this limit and the largest double count as overflow although a double could hold
// them.
constexpr double kLimit = 1.79764313486232e308;  // a little below the largest double
// Both codes have the top bit set, so they are negative as LONG and read as failures when taken as
// an HRESULT.
constexpr LONG kDivideByZero = static_cast<LONG>(0x80071F40);
constexpr LONG kNoNumber = static_cast<LONG>(0x8007000D);

// A plain char may be negative, for instance for byte 0xE9, and std::isspace is undefined for such
// values; hence the cast.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only the end is trimmed, since leading_number skips white space at the front itself. A text of
// nothing but white space becomes empty.
std::string trim_right(std::string s) {
  while (!s.empty() && is_space(s.back())) s.pop_back();
  return s;
}

// strtod in the C locale, whatever the process locale says.
double c_strtod(const std::string& text) {
  // Created once, on the first call, and kept for the life of the process. Under a locale with a
  // decimal comma, plain strtod would stop at the point and read "3.14" as 3.
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

// The grammar is checked here rather than left to strtod, which would also take "inf", "nan" and hex floats.
std::optional<LeadingNumber> leading_number(std::string_view text) {
  // Offsets count from the start of the whole text, leading white space included. For " -3.5kg"
  // start is 1 and end is 5, giving -3.5.
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass, while ".", "-"
  // and the empty text give nullopt.
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is tried with a second index, and i moves only when at least one digit follows.
    // "12e+" thus yields 12 with end 2, leaving "e+" as trailing text.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  // Out of range gives strtod's infinity (or zero), which the range rules then refuse.
  return LeadingNumber{c_strtod(std::string(text.substr(start, i - start))), i};
}

// ---- The family ------------------------------------------------------------------------------------------------

CArithmeticCtrl::CArithmeticCtrl(Op op, LONG helpContext) : CFMBaseMathCtrl(3, math_profile()), m_op(op) {
  m_help_context_id = helpContext;
  // m_op has to be set before this call, because the defaults depend on the operation.
  set_defaults();
}

void CArithmeticCtrl::set_defaults() {
  const bool divides = m_op == Op::Divide || m_op == Op::Modulus;
  m_input_x = fm::Variant(std::int32_t{0});
  // The second operand starts at 1 where it is a divisor, so an untouched block computes 0 / 1 or
  // 0 % 1 and does not report a zero divisor.
  m_input_y = fm::Variant(std::int32_t{divides ? 1 : 0});
  // The initial type matches what a successful run stores: a 32-bit integer for Modulus, a double
  // for the others.
  m_value = m_op == Op::Modulus ? fm::Variant(std::int32_t{0}) : fm::Variant(0.0);
}

HRESULT CArithmeticCtrl::put_Value(const VARIANT& value) { return PutValue(m_value, value); }

HRESULT CArithmeticCtrl::Operate(VARIANT* out) {
  // Event handlers run inside ExecuteBlock and may release their references to this control; hold
  // keeps its dispatch pointer in scope until Value has been copied.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  // The return value tells only whether the copy worked. A failed calculation shows in the status
  // code and the events, so a sum that overflows still returns the earlier Value here.
  return VariantCopy(out, &m_value);
}

// Group 4 (Value) lies outside the three groups, so the base ignores it.
LONG CArithmeticCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_InputX: return 2;
    case DISPID_InputY: return 3;
    case DISPID_Value: return 4;
    default: return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
}

void CArithmeticCtrl::ExecuteBlock() {
  // The operations write m_status_code only when they fail, so without this a failure from the
  // previous run would be reported again after a good one.
  ClearStatus();
  switch (m_op) {
    case Op::Add: add(); break;
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide: subtract_multiply_divide(); break;
    case Op::Modulus: modulus(); break;
  }
  // Reporting comes last because it reads the status the operation has left. Divide has its own
  // report since two of its failures still count as a result.
  if (m_op == Op::Divide) report_division(self_dispatch());
  else ReportStatus(self_dispatch());
}

void CArithmeticCtrl::add() {
  const auto x = m_input_x.to_r8(), y = m_input_y.to_r8();
  auto sum = [this](double a, double b) {
    // The limits are tested by rearranging, before anything is added. For 1e308 + 1e308, kLimit -
    // a is about 7.98e307, less than b, so the sum is refused.
    if (kLimit - a >= b && -kLimit - a <= b) m_value = fm::Variant(a + b);
    else m_status_code = DISP_E_OVERFLOW;  // Value keeps its contents
  };
  if (x && y) return sum(*x, *y);
  // Both operands are read again as text, even if one of them did convert to a number.
  const auto tx = m_input_x.to_text(), ty = m_input_y.to_text();
  if (!tx || !ty) {
    m_status_code = TYPE_E_TYPEMISMATCH;
    return;
  }
  // Texts that are numbers only by strtod's reading ("1e400") still add as numbers.
  const std::string trimmed_x = trim_right(*tx), trimmed_y = trim_right(*ty);
  const auto nx = leading_number(trimmed_x), ny = leading_number(trimmed_y);
  // Both texts must be numbers to their very end. "12" and "3x" fail this test and are joined
  // below as "123x"; the untrimmed texts are used there, so inner spaces survive.
  if (nx && ny && nx->end == trimmed_x.size() && ny->end == trimmed_y.size()) return sum(nx->value, ny->value);
  m_value = fm::Variant(*tx + *ty);
}

void CArithmeticCtrl::combine(double x, double y) {
  switch (m_op) {
    case Op::Subtract:
      // For 1e308 - (-1e308), y + kLimit is about 7.98e307, below x, so Value becomes 0 and the
      // status reports an overflow. Add, in contrast, leaves Value alone.
      if (x <= y + kLimit && x >= y - kLimit) m_value = fm::Variant(x - y);
      else m_value = fm::Variant(0.0), m_status_code = DISP_E_OVERFLOW;
      break;
    case Op::Multiply:
      // Dividing the limit avoids forming the product first: for 1e200 * 1e200 the bound is about
      // 1.8e108, so it is refused. A zero y is let through before the division.
      if (y == 0.0 || std::fabs(x) <= kLimit / std::fabs(y)) m_value = fm::Variant(x * y);
      else m_value = fm::Variant(0.0), m_status_code = DISP_E_OVERFLOW;
      break;
    case Op::Divide:
      // This comes first, so 0 / 0 also counts as a zero divisor. The stored infinity is positive
      // whatever the sign of x.
      if (y == 0.0) {
        m_value = fm::Variant(std::numeric_limits<double>::infinity());
        m_status_code = kDivideByZero;
      } else if (std::fabs(x) <= std::fabs(y) * kLimit) {
        m_value = fm::Variant(x / y);
      } else {
        // The bits form a quiet NaN with its sign bit set. Writing them out fixes the exact
        // pattern.
        m_value = fm::Variant(std::bit_cast<double>(std::uint64_t{0xFFF8000000000000ull}));
        m_status_code = DISP_E_OVERFLOW;
      }
      break;
    // Add and Modulus never arrive here; each sets Value in its own method.
    default:
      break;
  }
}

// Texts are read by their leading numbers, whatever follows them.
void CArithmeticCtrl::subtract_multiply_divide() {
  const auto x = m_input_x.to_r8(), y = m_input_y.to_r8();
  if (x && y) return combine(*x, *y);
  const auto tx = m_input_x.to_text(), ty = m_input_y.to_text();
  if (!tx || !ty) {
    m_status_code = TYPE_E_TYPEMISMATCH;
    return;
  }
  // "12abc" minus "2x" gives 10. Without a leading number in either text, the status is kNoNumber
  // and Value stays as it was.
  const auto nx = leading_number(*tx), ny = leading_number(*ty);
  if (!nx || !ny) {
    m_status_code = kNoNumber;
    return;
  }
  combine(nx->value, ny->value);
}

// An operand beyond the 32-bit range has no remainder: it is refused as an overflow, Value unchanged.
void CArithmeticCtrl::modulus() {
  auto x = m_input_x.to_i4(), y = m_input_y.to_i4();
  if (!x || !y) {
    const auto tx = m_input_x.to_text(), ty = m_input_y.to_text();
    if (!tx || !ty) {
      m_status_code = TYPE_E_TYPEMISMATCH;
      return;
    }
    const auto nx = leading_number(*tx), ny = leading_number(*ty);
    if (!nx || !ny) {
      m_status_code = kNoNumber;
      return;
    }
    // The text's number passes through a double, so one such as "3000000000" is still read but
    // fails the conversion to 32 bits.
    x = fm::Variant(nx->value).to_i4();
    y = fm::Variant(ny->value).to_i4();
    if (!x || !y) {
      m_status_code = DISP_E_OVERFLOW;
      return;
    }
  }
  // Value is left untouched here, whereas Divide stores an infinity. For other divisors the
  // remainder takes the sign of the dividend: -7 % 3 is -1.
  if (*y == 0) {
    m_status_code = kDivideByZero;
    return;
  }
  // INT_MIN % -1 overflows in C++; its remainder is 0.
  m_value = fm::Variant(std::int32_t{*y == -1 ? 0 : *x % *y});
}

void CArithmeticCtrl::report_division(IDispatch* pObject) {
  // The text must be settled before the error service and the events below use it.
  ResolveStatusText();
  if (m_status_code != 0) ReportToErrorService();
  // Cleared before RunBlock so that only this run's handlers can cancel. RunBlock is fired only on
  // success, so a failed division goes on to the reports below.
  m_cancel_block = FALSE;
  if (m_status_code == 0) FireBlockEvent(Event::RunBlock);
  if (m_cancel_block) {
    // A cancelled run ends with these group events alone; StatusReady, ErrorOut and ControlOut are
    // not fired.
    for (LONG group : profile().cancel_groups) FireBlockEvent(Event::ValidateGroup, group);
    return;
  }
  if (m_status_code == 0 || m_status_code == kDivideByZero || m_status_code == DISP_E_OVERFLOW)
    FireBlockEvent(Event::StatusReady);
  else
    FireBlockEvent(Event::ValidateGroup, LONG{1});
  // ErrorOut is fired on success too, with code 0, while ErrorOccurred is reserved for failures.
  // ControlOut comes last, after the status has been delivered.
  FireBlockEvent(Event::ErrorOut, pObject, m_status_code, m_status_text);
  if (m_status_code != 0) FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
  FireBlockEvent(Event::ControlOut);
}

// FMModulus stores 32-bit integers, the others doubles; an input that does not convert is saved as 0.
void CArithmeticCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  const bool divides = m_op == Op::Divide || m_op == Op::Modulus;
  if (m_op == Op::Modulus) {
    // The exchange works on local copies, and the members are replaced only on loading. Saving an
    // input such as "abc" therefore writes 0 without changing the live input.
    LONG x = m_input_x.to_i4().value_or(0), y = m_input_y.to_i4().value_or(0);
    fm::ctl::PX_Long(px, "InputX", x, 0);
    fm::ctl::PX_Long(px, "InputY", y, 1);
    if (px.mode() == fm::ctl::PropExchange::Mode::Load) {
      m_input_x = fm::Variant(std::int32_t{x});
      m_input_y = fm::Variant(std::int32_t{y});
    }
  } else {
    double x = m_input_x.to_r8().value_or(0.0), y = m_input_y.to_r8().value_or(0.0);
    fm::ctl::PX_Double(px, "InputX", x, 0.0);
    // The default matches set_defaults in value but not in type: a loaded input is a double, a
    // newly constructed one an integer.
    fm::ctl::PX_Double(px, "InputY", y, divides ? 1.0 : 0.0);
    if (px.mode() == fm::ctl::PropExchange::Mode::Load) {
      m_input_x = fm::Variant(x);
      m_input_y = fm::Variant(y);
    }
  }
}

// A reset gives the construction values, not the stored defaults' types.
void CArithmeticCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  set_defaults();
}

bool CArithmeticCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

void CArithmeticCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  // The bitmap is a design-time marker; in user mode nothing is drawn.
  if (!AmbientUserMode()) DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
}

// ---- Each block's tables ---------------------------------------------------------------------------------------

namespace {
// The member pointers belong to the shared base, while the template argument supplies the concrete
// class for the tables, so the five blocks expose identical DISPIDs without repeating the list.
template <class C>
fm::MemberList arithmetic_members() {
  using M = fm::Members<C>;
  using A = CArithmeticCtrl;
  return fm::join({{
                       M::template prop<&A::get_InputX, &A::put_InputX, VT_VARIANT>("InputX", A::DISPID_InputX),
                       M::template prop<&A::get_InputY, &A::put_InputY, VT_VARIANT>("InputY", A::DISPID_InputY),
                       M::template prop<&A::get_Value, &A::put_Value, VT_VARIANT>("Value", A::DISPID_Value),
                       M::template method<&A::Operate, VT_VARIANT>("Operate", A::DISPID_Operate),
                   },
                   protocol_members<C>()});
}
}  // namespace

// The member list is the only part that varies with the class; the protocol events are the same
// for all five blocks.
#define FM_ARITHMETIC_TABLES(Class, Name) \
  FM_MATH_TABLES(Class, Name, arithmetic_members<Class>(), protocol_events(), DISPID_UNKNOWN)

FM_ARITHMETIC_TABLES(CFMAddCtrl, "FMAdd")
FM_ARITHMETIC_TABLES(CFMSubtractCtrl, "FMSubtract")
FM_ARITHMETIC_TABLES(CFMMultiplyCtrl, "FMMultiply")
FM_ARITHMETIC_TABLES(CFMDivideCtrl, "FMDivide")
FM_ARITHMETIC_TABLES(CFMModulusCtrl, "FMModulus")

#undef FM_ARITHMETIC_TABLES

}  // namespace fmmath
