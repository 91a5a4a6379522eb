// The comparison blocks.
#include "math/blocks/ComparisonCtrls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "math/blocks/FmMathClasses.h"

namespace fmmath {

namespace {

// Compares against six fixed characters, so the result depends on no locale, and a negative char
// matches none of them.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Both sides of a comparison or search must pass through here with the same options, or equal
// texts would differ. Only A to Z are lowered; other bytes, accented letters included, stay as
// they are.
std::string prepare(std::string s, const TextOptions& options) {
  if (!options.case_sensitive)
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (options.ignore_white_space) {
    // Trims the two ends and leaves inner blanks alone. In a text of blanks only, b runs up to e
    // and the result is empty.
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
  }
  return s;
}

}  // namespace

// With the default options "Abc " and "abd" become "abc" and "abd"; the third byte decides, so X
// is less.
Comparison compare_texts(std::string x, std::string y, const TextOptions& options) {
  x = prepare(std::move(x), options);
  y = prepare(std::move(y), options);
  int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));  // unsigned bytes
  // When the common part matches, the shorter text comes first: "ab" is less than "abc". Exactly
  // one of the three flags is set on this path.
  if (c == 0) c = x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
  return {c == 0, c < 0, c > 0};
}

std::optional<Comparison> compare_values(const VARIANT& x, const VARIANT& y, const TextOptions& options) {
  const fm::Variant& vx = static_cast<const fm::Variant&>(x);
  const fm::Variant& vy = static_cast<const fm::Variant&>(y);
  const auto dx = vx.to_r8(), dy = vy.to_r8();
  // Both inputs must convert, otherwise both are compared as texts. The path matters: 10 is
  // greater than 9 as a number, but "10" sorts before "9" as text.
  if (dx && dy) {
    const double a = *dx, b = *dy;
    // Written with negated tests on purpose of their result for NaN: each comparison with NaN is
    // false, so equal and less come out true and greater false. Rewriting them as a == b and a < b
    // would change that.
    return Comparison{!(a < b || a > b), !(a >= b), a > b};
  }
  auto tx = vx.to_text(), ty = vy.to_text();
  if (!tx || !ty) return std::nullopt;
  return compare_texts(std::move(*tx), std::move(*ty), options);
}

std::optional<bool> contains_text(const VARIANT& x, const VARIANT& y, const TextOptions& options) {
  auto tx = static_cast<const fm::Variant&>(x).to_text(), ty = static_cast<const fm::Variant&>(y).to_text();
  if (!tx || !ty) return std::nullopt;
  // Only a text that is exactly "0" or "-1" is replaced; "10" stays, and so does " 0", because
  // this runs before the trimming. It must also precede the lower-casing, so that "-1" becomes
  // "TRUE" and then "true", and matches an X of "True".
  auto boolean_text = [](std::string& t) {
    if (t == "0") t = "FALSE";
    else if (t == "-1") t = "TRUE";
  };
  boolean_text(*tx);
  boolean_text(*ty);
  // A Y of blanks only is trimmed to nothing when white space is ignored, and is then found at
  // position 0 of whatever X holds.
  return prepare(std::move(*tx), options).find(prepare(std::move(*ty), options)) != std::string::npos;
}

// ---- The family ------------------------------------------------------------------------------------------------

CComparisonCtrl::CComparisonCtrl(Relation relation, LONG helpContext)
    : CFMBaseMathCtrl(3, math_profile()), m_relation(relation) {
  m_help_context_id = helpContext;
  set_defaults();
}

// Shared by the constructor and OnResetState. It leaves m_relation alone, since that is fixed by
// the block's class.
void CComparisonCtrl::set_defaults() {
  m_input_x = fm::Variant(std::int32_t{0});
  m_input_y = fm::Variant(std::int32_t{0});
  m_first = m_second = false;
  m_options = TextOptions{};
}

HRESULT CComparisonCtrl::Operate() {
  // Keeps a reference for the length of the call, because event handlers run inside ExecuteBlock
  // and may drop the last outside one.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// Groups 4 and 5 number the outputs, outside the input groups.
LONG CComparisonCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_InputX: return 2;
    case DISPID_InputY: return 3;
    case DISPID_First: return 4;
    case DISPID_Second: return 5;
    default: return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
}

// Only FMEquality and FMNotEqual know booleans; their text inputs take their boolean reading in place.
std::optional<Comparison> CComparisonCtrl::compare() {
  const bool knows_booleans = m_relation == Relation::Equal || m_relation == Relation::NotEqual;
  // One boolean input is enough to choose this path. The ordering blocks skip it and hand booleans
  // to compare_values like other values.
  if (knows_booleans && (m_input_x.vt == VT_BOOL || m_input_y.vt == VT_BOOL)) {
    VariantToBool(m_input_x);
    VariantToBool(m_input_y);
    const auto bx = m_input_x.to_bool(), by = m_input_y.to_bool();
    if (!bx || !by) return std::nullopt;
    // less and greater can stay false because holds reads only equal for the two relations that
    // get here.
    return Comparison{*bx == *by, false, false};
  }
  return compare_values(m_input_x, m_input_y, m_options);
}

// The choice of flags decides the NaN results: with equal and less both set, GreaterThanEqual
// fails while LessThan and LessThanEqual hold. Testing "greater or equal" instead of !less would
// turn the first of these around.
bool CComparisonCtrl::holds(const Comparison& c) const {
  switch (m_relation) {
    case Relation::Equal: return c.equal;
    case Relation::NotEqual: return !c.equal;
    case Relation::GreaterThan: return c.greater;
    case Relation::GreaterThanEqual: return !c.less;
    case Relation::LessThan: return c.less;
    case Relation::LessThanEqual: return c.less || c.equal;
  }
  return false;
}

// Compares, stores the two results, then fires RunBlock and, unless cancelled, the result events.
// The status is reported at the end on every path, after a cancel or a mismatch too.
void CComparisonCtrl::ExecuteBlock() {
  ClearStatus();
  fm::ComPtr<IDispatch> hold(self_dispatch());
  const std::optional<Comparison> c = compare();
  if (c) {
    const bool relation_holds = holds(*c);
    // FMNotEqual's relation sets NotEqual (DISPID 4); the others set DISPID 3 when theirs holds.
    const bool first = m_relation == Relation::NotEqual ? !relation_holds : relation_holds;
    // For FMNotEqual with 3 and 5 the relation holds, so first is false and second true: Equal
    // reads False, NotEqual reads True, and DataNotEqual fires. The results are stored before
    // RunBlock, so a cancel stops the later events but leaves the new results in place.
    m_first = first;
    m_second = !first;
    // Cleared just before the event and read just after it, so a cancel from an earlier run does
    // not carry over.
    m_cancel_block = FALSE;
    FireBlockEvent(Event::RunBlock);
    if (!m_cancel_block) {
      fm::LoopStackClientRef loop;
      FireEvent(DISPID_ValueEvent, relation_holds);
      if (relation_holds) FireEvent(DISPID_DataEvent);
      else FireBlockEvent(Event::ValidateGroup, LONG{4});
    }
  } else {
    m_status_code = TYPE_E_TYPEMISMATCH;  // the results keep the last run's values
    FireBlockEvent(Event::ValidateGroup, LONG{4});
    FireBlockEvent(Event::ValidateGroup, LONG{5});
  }
  ReportComparisonStatus(self_dispatch());
}

// Inputs are stored as texts ("0.0" for one that has none); loading makes them texts.
void CComparisonCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The locals start from the current members, so one sequence of PX calls serves saving and
  // loading; only a load copies them back. A boolean input returns as text, and its next
  // comparison no longer takes the boolean path on its account.
  std::string x = m_input_x.to_text().value_or("0.0"), y = m_input_y.to_text().value_or("0.0");
  BOOL case_sensitive = m_options.case_sensitive, ignore = m_options.ignore_white_space;
  fm::ctl::PX_String(px, "InputX", x, "0.0");
  fm::ctl::PX_String(px, "InputY", y, "0.0");
  fm::ctl::PX_Bool(px, "CaseSensitive", case_sensitive, FALSE);
  fm::ctl::PX_Bool(px, "IgnoreWhiteSpace", ignore, TRUE);
  if (px.mode() == fm::ctl::PropExchange::Mode::Load) {
    m_input_x = fm::Variant(x);
    m_input_y = fm::Variant(y);
    m_options.case_sensitive = case_sensitive != FALSE;
    m_options.ignore_white_space = ignore != FALSE;
  }
}

void CComparisonCtrl::OnResetState() {
  // The base resets first, then the block's own inputs, results and options.
  CFMBaseMathCtrl::OnResetState();
  set_defaults();
}

bool CComparisonCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

void CComparisonCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  // The bitmap is painted only outside user mode; in a running program the block draws nothing
  // here.
  if (!AmbientUserMode()) DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
}

// ---- Each block's tables ---------------------------------------------------------------------------------------

namespace {

// The texts in which the six blocks differ. The DISPIDs behind them are shared, so first always
// names DISPID 3 and second DISPID 4.
struct Names {
  const char* block;
  const char* first;
  const char* second;
  const char* data_event;
};

// The accessors belong to CComparisonCtrl, but the table is built for the concrete class C, which
// is why this is a template.
template <class C>
fm::MemberList comparison_members(const Names& n) {
  using M = fm::Members<C>;
  using B = CComparisonCtrl;
  return fm::join({{
                       M::template prop<&B::get_InputX, &B::put_InputX, VT_VARIANT>("InputX", B::DISPID_InputX),
                       M::template prop<&B::get_InputY, &B::put_InputY, VT_VARIANT>("InputY", B::DISPID_InputY),
                       M::template prop<&B::get_First, &B::put_First, VT_BOOL>(n.first, B::DISPID_First),
                       M::template prop<&B::get_Second, &B::put_Second, VT_BOOL>(n.second, B::DISPID_Second),
                       M::template method<&B::Operate, VT_EMPTY>("Operate", B::DISPID_Operate),
                       M::template prop<&B::get_CaseSensitive, &B::put_CaseSensitive, VT_BOOL>(
                           "CaseSensitive", B::DISPID_CaseSensitive),
                       M::template prop<&B::get_IgnoreWhiteSpace, &B::put_IgnoreWhiteSpace, VT_BOOL>(
                           "IgnoreWhiteSpace", B::DISPID_IgnoreWhiteSpace),
                   },
                   protocol_members<C>()});
}

// The data event carries no arguments and fires only when the relation holds; Value fires either
// way and passes the outcome.
std::vector<fm::EventDecl> comparison_events(const Names& n) {
  std::vector<fm::EventDecl> events = protocol_events();
  events.push_back({n.data_event, CComparisonCtrl::DISPID_DataEvent, {}});
  events.push_back({"Value", CComparisonCtrl::DISPID_ValueEvent, {VT_BOOL}});
  return events;
}

constexpr Names kEquality{"FMEquality", "Equal", "NotEqual", "DataEqual"};
constexpr Names kNotEqual{"FMNotEqual", "Equal", "NotEqual", "DataNotEqual"};
constexpr Names kGreaterThan{"FMGreaterThan", "GreaterThan", "NotGreaterThan", "DataGreaterThan"};
// The property keeps the name GreaterThan although equality counts as well: inputs 5 and 5 give
// GreaterThan True and NotGreaterThan False. The same goes for LessThan in FMLessThanEqual.
constexpr Names kGreaterThanEqual{"FMGreaterThanEqual", "GreaterThan", "NotGreaterThan", "DataGreaterThanEqual"};
constexpr Names kLessThan{"FMLessThan", "LessThan", "NotLessThan", "DataLessThan"};
constexpr Names kLessThanEqual{"FMLessThanEqual", "LessThan", "NotLessThan", "DataLessThanEqual"};

}  // namespace

// N is expanded three times, so it should be a plain constant like those above, and N.block must
// name the block that Class implements.
#define FM_COMPARISON_TABLES(Class, N, DefaultMember) \
  FM_MATH_TABLES(Class, N.block, comparison_members<Class>(N), comparison_events(N), DefaultMember)

// FMEquality alone answers DISPID 0 as InputX.
FM_COMPARISON_TABLES(CFMEqualityCtrl, kEquality, CComparisonCtrl::DISPID_InputX)
FM_COMPARISON_TABLES(CFMNotEqualCtrl, kNotEqual, DISPID_UNKNOWN)
FM_COMPARISON_TABLES(CFMGreaterThanCtrl, kGreaterThan, DISPID_UNKNOWN)
FM_COMPARISON_TABLES(CFMGreaterThanEqualCtrl, kGreaterThanEqual, DISPID_UNKNOWN)
FM_COMPARISON_TABLES(CFMLessThanCtrl, kLessThan, DISPID_UNKNOWN)
FM_COMPARISON_TABLES(CFMLessThanEqualCtrl, kLessThanEqual, DISPID_UNKNOWN)

#undef FM_COMPARISON_TABLES

}  // namespace fmmath
