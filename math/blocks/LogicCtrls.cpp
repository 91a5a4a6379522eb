// The logic and bit packing blocks.
#include "math/blocks/LogicCtrls.h"

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/com/Convert.h"

namespace fmmath {

namespace {

// The width class of an integer type: 8, 16 or 32 bits, 0 for no class. INT and UINT hold 32 bits and are
// classed so, rather than with the 16-bit integers, which would cut their values.
int width_of(VARTYPE vt) {
  // Booleans and floating types fall to 0, so compute() has to deal with them before it asks for a
  // width.
  switch (vt) {
    case VT_I1: case VT_UI1: return 8;
    case VT_I2: case VT_UI2: return 16;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return 32;
    default: return 0;
  }
}

// Signed values pass through the unsigned type of their own width, which stops sign extension: a
// VT_I1 of -1 gives 0xFF, not 0xFFFFFFFF. The 0 for other types looks like a real zero, so callers
// check width_of() first.
std::uint32_t bits_of(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return static_cast<std::uint8_t>(v.cVal);
    case VT_UI1: return v.bVal;
    case VT_I2: return static_cast<std::uint16_t>(v.iVal);
    case VT_UI2: return v.uiVal;
    case VT_I4: return static_cast<std::uint32_t>(v.lVal);
    case VT_UI4: return v.ulVal;
    case VT_INT: return static_cast<std::uint32_t>(v.intVal);
    case VT_UINT: return v.uintVal;
    default: return 0;
  }
}

// The reverse of bits_of(): the bits are cut to the width of vt and read with its sign, so 0xFFFE
// as VT_I2 becomes -2. Callers pass only types that width_of() accepts.
fm::Variant with_bits(VARTYPE vt, std::uint32_t bits) {
  fm::Variant v;
  // The tag is set directly because a fresh Variant owns nothing that would need freeing first.
  v.vt = vt;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(static_cast<std::int8_t>(bits)); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(bits); break;
    case VT_I2: v.iVal = static_cast<SHORT>(static_cast<std::int16_t>(bits)); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(bits); break;
    case VT_I4: v.lVal = static_cast<LONG>(bits); break;
    case VT_UI4: v.ulVal = bits; break;
    case VT_INT: v.intVal = static_cast<INT>(bits); break;
    case VT_UINT: v.uintVal = bits; break;
    default: break;
  }
  return v;
}

}  // namespace

// =================================================================================================================
// Logic
// =================================================================================================================

CLogicCtrl::CLogicCtrl(Op op, LONG helpContext) : CFMBaseMathCtrl(op == Op::Not ? 2 : 3, math_profile()), m_op(op) {
  // The base gets 2 groups for FMNot and 3 for the others, one below the group that
  // GroupOfDispid() gives Value, which is what keeps Value out.
  m_help_context_id = helpContext;
  // Must follow the initialisation of m_op, which set_defaults() reads to choose the defaults.
  set_defaults();
}

// New inputs are TRUE held as 1, not -1.
void CLogicCtrl::set_defaults() {
  m_input_x = fm::Variant::boolean_raw(1);
  // FMNot has no second input, so its slot stays empty and compute() never looks at it.
  m_input_y = single() ? fm::Variant() : fm::Variant::boolean_raw(1);
  const bool starts_true = m_op == Op::And || m_op == Op::Or || m_op == Op::Nand;
  m_value = fm::Variant::boolean_raw(starts_true ? 1 : 0);
  m_boolean_type = true;
}

HRESULT CLogicCtrl::put_Value(const VARIANT& value) { return PutValue(m_value, value); }

// The flag affects only how the inputs are saved and loaded. compute() goes by the types the
// inputs actually hold, so switching it does not change the next result.
HRESULT CLogicCtrl::put_BooleanType(VARIANT_BOOL v) {
  m_boolean_type = v != 0;
  SetModifiedFlag();
  ReportPropertyChange(boolean_type_dispid());
  return S_OK;
}

HRESULT CLogicCtrl::Operate(VARIANT* out) {
  // Keeps the control alive until m_value has been copied, even if something run by ExecuteBlock()
  // drops the caller's reference.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  // The return code tells only whether the copy worked. A type mismatch shows in m_status_code,
  // while the caller still gets S_OK and the current Value.
  return VariantCopy(out, &m_value);
}

// The Value DISPID maps outside the groups and is ignored.
LONG CLogicCtrl::GroupOfDispid(DISPID dispid) {
  // Groups are the DISPID plus one. DISPID 2 is InputY on the two-input blocks, where group 3 is
  // within their 3 groups, but Value on FMNot, where 3 lies beyond its 2.
  if (dispid == 1) return 2;
  if (dispid == 2) return 3;
  if (dispid == 3 && !single()) return 4;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Works in three stages: FMNot on its single input, then a logical result if either input is a
// boolean, then a bitwise result on two integers. A type that fits none of them gives nullopt,
// which ExecuteBlock() turns into a type mismatch.
std::optional<fm::Variant> CLogicCtrl::compute() {
  // The inputs are prepared in place: texts take their boolean reading, floating values their rounded integer.
  auto prepare = [](fm::Variant& v) {
    VariantToBool(v);
    // The stored input itself changes, so after a run with 2.7 the property reads back as the
    // integer 3.
    if (v.vt == VT_R4 || v.vt == VT_R8) v.change_type(VT_I4);
  };
  prepare(m_input_x);
  if (!single()) prepare(m_input_y);

  if (single()) {
    // Testing against 0 treats 1 and -1 alike as TRUE, which matters because the default inputs
    // hold 1.
    if (m_input_x.vt == VT_BOOL) return fm::Variant(m_input_x.boolVal == 0);
    const int width = width_of(m_input_x.vt);
    if (width == 0) return std::nullopt;
    // Shifting a 32-bit value by 32 is undefined, so the full mask is written out. Width 16 gives
    // 0xFFFF.
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const std::uint32_t a = bits_of(m_input_x) & mask;
    std::uint32_t r = ~a & mask;
    // An integer 0 or 1 is treated as a single logic bit: 0 becomes 1 and 1 becomes 0. Larger
    // values are inverted in full, so a VT_UI1 of 2 becomes 253.
    if (a <= 1) r &= 1;
    return with_bits(m_input_x.vt, r);
  }

  if (m_input_x.vt == VT_BOOL || m_input_y.vt == VT_BOOL) {
    // One boolean is enough to make the whole operation logical: the other input is read through
    // to_bool() and its separate bits play no part. If it has no boolean reading, the run is a
    // mismatch.
    const auto x = m_input_x.to_bool(), y = m_input_y.to_bool();
    if (!x || !y) return std::nullopt;
    bool r = false;
    switch (m_op) {
      case Op::And: r = *x && *y; break;
      case Op::Or: r = *x || *y; break;
      case Op::Xor: r = *x != *y; break;
      case Op::Nand: r = !(*x && *y); break;
      case Op::Nor: r = !(*x || *y); break;
      // Cannot be reached, as FMNot returned above; it is listed so that the switch names every
      // operation.
      case Op::Not: break;
    }
    return fm::Variant(r);
  }

  const int wx = width_of(m_input_x.vt), wy = width_of(m_input_y.vt);
  if (wx == 0 || wy == 0) return std::nullopt;
  // The wider type wins and X wins a tie: VT_UI1 with VT_I4 gives VT_I4, while VT_I2 with VT_UI2
  // gives the type of X. Swapping the inputs can therefore change the result type.
  const VARTYPE type = wy > wx ? m_input_y.vt : m_input_x.vt;
  // Copies are converted so that the stored inputs keep their own types for the next run.
  fm::Variant x = m_input_x, y = m_input_y;
  // Even inputs of equal width can fail here, because Y must still be convertible to the type of
  // X.
  if (FAILED(x.change_type(type)) || FAILED(y.change_type(type))) return std::nullopt;
  const int width = std::max(wx, wy);
  const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const std::uint32_t a = bits_of(x) & mask, b = bits_of(y) & mask;
  // The integer counterpart of a logic gate: with both inputs 0 or 1, Nand and Nor keep only the
  // lowest bit, so Nand of 1 and 1 is 0 and of 0 and 1 is 1. With VT_I2 inputs 2 and 1 the full
  // inversion stays: 2 & 1 is 0, inverted to 0xFFFF, which reads as -1.
  const bool low_bits = a <= 1 && b <= 1;
  std::uint32_t r = 0;
  switch (m_op) {
    case Op::And: r = a & b; break;
    case Op::Or: r = a | b; break;
    case Op::Xor: r = a ^ b; break;
    case Op::Nand: r = ~(a & b); if (low_bits) r &= 1; break;
    case Op::Nor: r = ~(a | b); if (low_bits) r &= 1; break;
    case Op::Not: break;
  }
  // The inversions set bits above the width, and the mask removes them before the value is packed.
  return with_bits(type, r & mask);
}

void CLogicCtrl::ExecuteBlock() {
  ClearStatus();
  // On a mismatch FMAnd and FMOr keep the Value of the last run, while the other four are left
  // with an empty one. compute() does not read m_value, so clearing it beforehand is harmless.
  const bool empties = m_op != Op::And && m_op != Op::Or;
  if (empties) m_value.clear();
  if (std::optional<fm::Variant> r = compute()) m_value = std::move(*r);
  else m_status_code = TYPE_E_TYPEMISMATCH;
  // Comes last so that Value and the status code are both settled when the outcome is reported.
  ReportStatus(self_dispatch());
}

// BooleanType is stored first: the inputs' stored type follows its stored value.
void CLogicCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // A BOOL copy is needed because the exchange works on a BOOL reference and the member is a bool.
  // Being local, it also lets the input lambda use the value just loaded.
  BOOL boolean_type = m_boolean_type;
  fm::ctl::PX_Bool(px, "BooleanType", boolean_type, TRUE);
  const bool loading = px.mode() == fm::ctl::PropExchange::Mode::Load;
  auto input = [&](const char* name, fm::Variant& v) {
    if (boolean_type) {
      // An input with no boolean reading is saved as TRUE, the same as the property's default.
      BOOL b = v.to_bool().value_or(true);
      fm::ctl::PX_Bool(px, name, b, TRUE);
      if (loading) v = fm::Variant(b != FALSE);
    } else {
      // Integers of every width are stored as a LONG, and 1 stands in for an input that cannot be
      // read as one. A VT_UI1 of 5 therefore loads as a 32-bit 5, and later bitwise runs use 32
      // bits.
      LONG n = v.to_i4().value_or(1);
      fm::ctl::PX_Long(px, name, n, 1);
      if (loading) v = fm::Variant(std::int32_t{n});
    }
  };
  // The stored name follows the public property name, so FMNot saves its input under a different
  // key.
  input(single() ? "Input" : "InputX", m_input_x);
  if (!single()) input("InputY", m_input_y);
  if (loading) m_boolean_type = boolean_type != FALSE;
}

void CLogicCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // Value is not among the exchanged properties, so it has to be restored here along with the
  // inputs.
  set_defaults();
}

bool CLogicCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

void CLogicCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  // The toolbox picture is a design-time aid; in user mode nothing is painted.
  if (!AmbientUserMode()) DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
}

namespace {

// The accessors belong to CLogicCtrl, but the list is built once for each concrete class. The
// numbers must agree with GroupOfDispid(), boolean_type_dispid() and the DISPIDs that put_InputX()
// and put_InputY() pass on.
template <class C>
fm::MemberList two_input_members() {
  using M = fm::Members<C>;
  using L = CLogicCtrl;
  return fm::join({{
                       M::template prop<&L::get_InputX, &L::put_InputX, VT_VARIANT>("InputX", 1),
                       M::template prop<&L::get_InputY, &L::put_InputY, VT_VARIANT>("InputY", 2),
                       M::template prop<&L::get_Value, &L::put_Value, VT_VARIANT>("Value", 3),
                       M::template method<&L::Operate, VT_VARIANT>("Operate", 4),
                       M::template prop<&L::get_BooleanType, &L::put_BooleanType, VT_BOOL>("BooleanType", 5),
                   },
                   protocol_members<C>()});
}

// FMNot shows the X accessors under the name Input and leaves InputY out, so each later member has
// a number one lower than on the two-input blocks.
template <class C>
fm::MemberList not_members() {
  using M = fm::Members<C>;
  using L = CLogicCtrl;
  return fm::join({{
                       M::template prop<&L::get_InputX, &L::put_InputX, VT_VARIANT>("Input", 1),
                       M::template prop<&L::get_Value, &L::put_Value, VT_VARIANT>("Value", 2),
                       M::template method<&L::Operate, VT_VARIANT>("Operate", 3),
                       M::template prop<&L::get_BooleanType, &L::put_BooleanType, VT_BOOL>("BooleanType", 4),
                   },
                   protocol_members<C>()});
}

}  // namespace

// Members must be the bare name of a function template, since the macro itself adds the class
// argument and the call.
#define FM_BLOCK_TABLES(Class, Name, Members) \
  FM_MATH_TABLES(Class, Name, Members<Class>(), protocol_events(), DISPID_UNKNOWN)

FM_BLOCK_TABLES(CFMAndCtrl, "FMAnd", two_input_members)
FM_BLOCK_TABLES(CFMOrCtrl, "FMOr", two_input_members)
FM_BLOCK_TABLES(CFMXorCtrl, "FMXor", two_input_members)
FM_BLOCK_TABLES(CFMNandCtrl, "FMNand", two_input_members)
FM_BLOCK_TABLES(CFMNorCtrl, "FMNor", two_input_members)
FM_BLOCK_TABLES(CFMNotCtrl, "FMNot", not_members)

// =================================================================================================================
// Bit packing
// =================================================================================================================

HRESULT CFMBitPackCtrl::put_Value(SHORT v) {
  // No InputPut() here: a written Value is not an input and lasts only until the next run replaces
  // it.
  m_value = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_Value);
  return S_OK;
}

HRESULT CFMBitPackCtrl::Operate(SHORT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // The run must finish before m_value is read, as that is where it leaves its result.
  ExecuteBlock();
  *out = m_value;
  return S_OK;
}

LONG CFMBitPackCtrl::GroupOfDispid(DISPID dispid) {
  // Input0 to Input7 have DISPIDs 1 to 8 and so take groups 2 to 9, which fits the 9 passed to the
  // constructor.
  if (dispid >= 1 && dispid <= 8) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Any non-zero input is a set bit; its own value is not used.
void CFMBitPackCtrl::ExecuteBlock() {
  ClearStatus();
  SHORT value = 0;
  // With only Input0 and Input3 non-zero this gives 1 | 8 = 9. The highest bit is 128, so Value
  // stays within 0 to 255 and never turns negative.
  for (int i = 0; i < 8; ++i)
    if (m_inputs[i] != 0) value = static_cast<SHORT>(value | (1 << i));
  m_value = value;
  ReportStatus(self_dispatch());
}

void CFMBitPackCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The names must match the property names Input0 to Input7. Value is not stored, being derived
  // from these.
  for (int i = 0; i < 8; ++i) fm::ctl::PX_Short(px, "Input" + std::to_string(i), m_inputs[i], 0);
}

void CFMBitPackCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // The exchange does not cover Value, so it is cleared by hand.
  m_value = 0;
}

bool CFMBitPackCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

HRESULT CFMBitUnpackCtrl::put_Input(SHORT v) {
  m_input = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_Input);
  // Last, so that a run started from here would unpack the new input.
  InputPut(DISPID_Input);
  return S_OK;
}

// Returns no value of its own: callers read the result from Output0 to Output7 afterwards, and the
// member list declares the method as VT_EMPTY.
HRESULT CFMBitUnpackCtrl::Operate() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

LONG CFMBitUnpackCtrl::GroupOfDispid(DISPID dispid) {
  // Only Input belongs to a group of this block; the outputs and Operate are left to the base.
  return dispid == DISPID_Input ? 2 : CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Bits 8 to 15 are ignored.
void CFMBitUnpackCtrl::ExecuteBlock() {
  ClearStatus();
  // An input of 0x0105 sets Output0 and Output2 to 1 and the rest to 0. A negative input works
  // too, since the mask keeps one bit of the sign-extended value: -1 sets all eight.
  for (int i = 0; i < 8; ++i) m_outputs[i] = static_cast<SHORT>((m_input >> i) & 1);
  ReportStatus(self_dispatch());
}

void CFMBitUnpackCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Short(px, "Input", m_input, 0);
}

void CFMBitUnpackCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // The outputs are not part of the exchange, so they are cleared here.
  for (SHORT& o : m_outputs) o = 0;
}

bool CFMBitUnpackCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

namespace {

template <class C, int... I>
fm::MemberList pack_members(std::integer_sequence<int, I...>) {
  using M = fm::Members<C>;
  // Static, so the pointers from c_str() stay valid after the function returns, however long the
  // member list keeps them.
  static const std::string names[] = {("Input" + std::to_string(I))...};
  return fm::join({{
                       M::template prop<&C::template get_Input<I>, &C::template put_Input<I>, VT_I2>(
                           names[I].c_str(), I + 1)...,
                       M::template prop<&C::get_Value, &C::put_Value, VT_I2>("Value", C::DISPID_Value),
                       M::template method<&C::Operate, VT_I2>("Operate", C::DISPID_Operate),
                   },
                   protocol_members<C>()});
}

template <class C, int... I>
fm::MemberList unpack_members(std::integer_sequence<int, I...>) {
  using M = fm::Members<C>;
  // Outputs are numbered from 2 because Input has 1, which puts Output7 at 9, just below Operate.
  // put_Output() announces changes with the same I + 2.
  static const std::string names[] = {("Output" + std::to_string(I))...};
  return fm::join({{
                       M::template prop<&C::get_Input, &C::put_Input, VT_I2>("Input", C::DISPID_Input),
                       M::template prop<&C::template get_Output<I>, &C::template put_Output<I>, VT_I2>(
                           names[I].c_str(), I + 2)...,
                       M::template method<&C::Operate, VT_EMPTY>("Operate", C::DISPID_Operate),
                   },
                   protocol_members<C>()});
}

// Gives the table macro the one-parameter template it expects. The 8 must match the size of
// m_inputs.
template <class C>
fm::MemberList bitpack_members() {
  return pack_members<C>(std::make_integer_sequence<int, 8>{});
}
// Here the 8 must match the size of m_outputs.
template <class C>
fm::MemberList bitunpack_members() {
  return unpack_members<C>(std::make_integer_sequence<int, 8>{});
}

}  // namespace

FM_BLOCK_TABLES(CFMBitPackCtrl, "FMBitPack", bitpack_members)
FM_BLOCK_TABLES(CFMBitUnpackCtrl, "FMBitUnpack", bitunpack_members)

#undef FM_BLOCK_TABLES

}  // namespace fmmath
