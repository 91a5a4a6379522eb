// The IfThenElse and SubString blocks.
#include "math/blocks/ConditionCtrls.h"

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"

namespace fmmath {

// =================================================================================================================
// IfThenElse
// =================================================================================================================

CIfThenElseCtrl::CIfThenElseCtrl() : MathBlock(3) {
  m_help_context_id = 13;
  set_defaults();
}

// Used by the constructor and by OnResetState, so a reset block compares 0 with 0 for equality
// until its inputs are set.
void CIfThenElseCtrl::set_defaults() {
  m_input_x = fm::Variant(std::int32_t{0});
  m_input_y = fm::Variant(std::int32_t{0});
  m_then = m_else = false;
  m_compare = Equal;
  m_options = TextOptions{};
}

// Any value is kept; one outside the ten options makes a run evaluate nothing.
HRESULT CIfThenElseCtrl::put_Compare(SHORT v) {
  m_compare = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_Compare);
  return S_OK;
}

HRESULT CIfThenElseCtrl::Operate() {
  // Handlers fired from the run may release the block; this reference keeps it alive until Operate
  // returns.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// Gives each input a group of its own; the remaining members keep the base class's grouping.
LONG CIfThenElseCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_InputX) return 2;
  if (dispid == DISPID_InputY) return 3;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// nullopt: an input does not convert as the option needs.
std::optional<bool> CIfThenElseCtrl::condition() {
  // Reads both inputs as booleans, or gives nullopt if either fails. Callers run VariantToBool on
  // the inputs first.
  auto booleans = [this]() -> std::optional<std::pair<bool, bool>> {
    const auto x = m_input_x.to_bool(), y = m_input_y.to_bool();
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
  };
  switch (m_compare) {
    case Equal:
    case Not_Equal: {
      std::optional<bool> equal;
      // Equality turns boolean as soon as one input is VT_BOOL; otherwise numbers are tried first
      // and prepared texts second.
      if (m_input_x.vt == VT_BOOL || m_input_y.vt == VT_BOOL) {
        VariantToBool(m_input_x);
        VariantToBool(m_input_y);
        if (const auto b = booleans()) equal = b->first == b->second;
      } else if (const auto c = compare_values(m_input_x, m_input_y, m_options)) {
        equal = c->equal;
      }
      // The mismatch has to leave before the negation below, or inputs that cannot be compared
      // would count as "not equal".
      if (!equal) return std::nullopt;
      return m_compare == Equal ? *equal : !*equal;
    }
    case Greater_Than:
    case Greater_Than_Or_Equal:
    case Less_Than:
    case Less_Than_Or_Equal: {
      const auto c = compare_values(m_input_x, m_input_y, m_options);
      if (!c) return std::nullopt;
      // For 7 and 5 neither less nor equal is set, so Greater_Than holds; for 5 and 5 equal blocks
      // it. A NaN sets both flags, so it is never greater.
      if (m_compare == Greater_Than) return !c->less && !c->equal;
      // Tests less alone, so a NaN fails here even though it counts as equal.
      if (m_compare == Greater_Than_Or_Equal) return !c->less;
      if (m_compare == Less_Than) return c->less;
      return c->less || c->equal;
    }
    case And:
    case Or:
    case Xor: {
      // Unlike equality, these options convert both inputs whatever their types, so even two
      // numbers are replaced by their boolean readings.
      VariantToBool(m_input_x);
      VariantToBool(m_input_y);
      const auto b = booleans();
      if (!b) return std::nullopt;
      if (m_compare == And) return b->first && b->second;
      if (m_compare == Or) return b->first || b->second;
      // Exclusive or is inequality of the two booleans: True and False give true, True and True
      // give false.
      return b->first != b->second;
    }
    default:
      // Reached for Contains alone, because ExecuteBlock checks the range before calling. An
      // option added to the enum needs its own case, or it would be run as a text search.
      return contains_text(m_input_x, m_input_y, m_options);
  }
}

// Clears the old results, evaluates the condition, asks through RunBlock whether to go on, and
// then takes one branch. Results are set only after RunBlock, so a cancelled run leaves both
// false, unlike the comparison blocks, which store theirs first.
void CIfThenElseCtrl::ExecuteBlock() {
  ClearStatus();
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_then = m_else = false;
  // Relies on Equal being the lowest option and Contains the highest. The test is needed here
  // because put_Compare and loading both store the number unchecked; for one outside the range no
  // event fires here and both results stay false.
  if (m_compare >= Equal && m_compare <= Contains) {
    if (const std::optional<bool> holds = condition()) {
      // Must be reset before RunBlock fires, or a cancel left from the previous run would stop
      // this one.
      m_cancel_block = FALSE;
      FireBlockEvent(Event::RunBlock);
      if (!m_cancel_block) {
        fm::LoopStackClientRef loop;
        if (*holds) {
          // The member is set before its event, so a Then handler already finds the result in
          // place. The branch itself was chosen from the local holds, which a nested run cannot
          // change.
          m_then = true;
          FireEvent(DISPID_Then);
          FireBlockEvent(Event::ValidateGroup, LONG{4});
        } else {
          m_else = true;
          FireEvent(DISPID_Else);
          FireBlockEvent(Event::ValidateGroup, LONG{3});
        }
      }
    } else {
      // A failed conversion fires neither Then nor Else and skips RunBlock; both results stay
      // false and the status code carries the error.
      m_status_code = TYPE_E_TYPEMISMATCH;
      FireBlockEvent(Event::ValidateGroup, LONG{3});
      FireBlockEvent(Event::ValidateGroup, LONG{4});
    }
  }
  // Runs on every path, so a cancelled run or an out-of-range option is reported with the status
  // ClearStatus left, unless a handler changed it.
  ReportComparisonStatus(self_dispatch());
}

// Saving and loading share this one order of calls: version, base class, then the block's own
// properties. A change to the order or the names would have to suit data already stored.
void CIfThenElseCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // An input with no text form is saved as "0.0", so its original value does not survive a save
  // and load.
  std::string x = m_input_x.to_text().value_or("0.0"), y = m_input_y.to_text().value_or("0.0");
  SHORT compare = m_compare;
  BOOL case_sensitive = m_options.case_sensitive, ignore = m_options.ignore_white_space;
  fm::ctl::PX_String(px, "InputX", x, "0.0");
  fm::ctl::PX_String(px, "InputY", y, "0.0");
  fm::ctl::PX_Short(px, "Compare", compare, 0);
  fm::ctl::PX_Bool(px, "CaseSensitive", case_sensitive, FALSE);
  fm::ctl::PX_Bool(px, "IgnoreWhiteSpace", ignore, TRUE);
  // Members are assigned only on a load. Doing so while saving would turn numeric or boolean
  // inputs into texts as a side effect.
  if (px.mode() == fm::ctl::PropExchange::Mode::Load) {
    m_input_x = fm::Variant(x);
    m_input_y = fm::Variant(y);
    m_compare = compare;
    m_options.case_sensitive = case_sensitive != FALSE;
    m_options.ignore_white_space = ignore != FALSE;
  }
}

void CIfThenElseCtrl::OnResetState() {
  // The base part is reset before this block's own values, as in the comparison blocks.
  CFMBaseMathCtrl::OnResetState();
  set_defaults();
}

bool CIfThenElseCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

void CIfThenElseCtrl::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
  if (!AmbientUserMode()) DrawBitmap(dc, bounds, invalid, control_class_info().toolbox_bitmap);
}

const fm::DispatchTable& CIfThenElseCtrl::dispatch_table() {
  using M = fm::Members<CIfThenElseCtrl>;
  using C = CIfThenElseCtrl;
  // Built once, on the first call, and kept for the rest of the program, so callers may hold on to
  // the reference. VT_I2 for Compare has to agree with the SHORT its accessors use.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "IfThenElse",
      fm::join({{
                    M::prop<&C::get_InputX, &C::put_InputX, VT_VARIANT>("InputX", DISPID_InputX),
                    M::prop<&C::get_InputY, &C::put_InputY, VT_VARIANT>("InputY", DISPID_InputY),
                    M::prop<&C::get_ValueThen, &C::put_ValueThen, VT_BOOL>("ValueThen", DISPID_ValueThen),
                    M::prop<&C::get_ValueElse, &C::put_ValueElse, VT_BOOL>("ValueElse", DISPID_ValueElse),
                    M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                    M::prop<&C::get_Compare, &C::put_Compare, VT_I2>("Compare", DISPID_Compare),
                    M::prop<&C::get_CaseSensitive, &C::put_CaseSensitive, VT_BOOL>("CaseSensitive",
                                                                                   DISPID_CaseSensitive),
                    M::prop<&C::get_IgnoreWhiteSpace, &C::put_IgnoreWhiteSpace, VT_BOOL>("IgnoreWhiteSpace",
                                                                                         DISPID_IgnoreWhiteSpace),
                },
                protocol_members<C>()}),
      DISPID_InputX);
  return table;
}

const fm::EventTable& CIfThenElseCtrl::event_table() {
  // The lambda lets the list be extended before it goes into a static table that is built once.
  // The block's own events follow the shared protocol events.
  static const fm::EventTable table = [] {
    std::vector<fm::EventDecl> events = protocol_events();
    events.push_back({"Then", DISPID_Then, {}});
    events.push_back({"Else", DISPID_Else, {}});
    return fmmath_classes().event_table("IfThenElse", std::move(events));
  }();
  return table;
}

const fm::ctl::ControlClass& CIfThenElseCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("IfThenElse");
  return c;
}

// =================================================================================================================
// SubString
// =================================================================================================================

CSubStringCtrl::CSubStringCtrl() : UserModeBlock(3) {
  m_help_context_id = 14;
  set_defaults();
}

// Both inputs start as texts rather than as the number 0 that the comparing blocks use. The search
// is case-insensitive and trims the ends until the options are changed.
void CSubStringCtrl::set_defaults() {
  m_string = fm::Variant("");
  m_substring = fm::Variant("");
  m_found = m_not_found = false;
  m_options = TextOptions{};
}

HRESULT CSubStringCtrl::Operate() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// The two inputs take groups 2 and 3; the groups 4 and 5 that ExecuteBlock validates are not
// handed out here.
LONG CSubStringCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_InputString) return 2;
  if (dispid == DISPID_InputSubString) return 3;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Searches first and fires afterwards, working on text copies, so unlike the boolean options of
// IfThenElse it leaves the stored inputs as they were.
void CSubStringCtrl::ExecuteBlock() {
  ClearStatus();
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Cleared up front, so after a mismatch or a cancel both results read false and no answer from
  // an earlier run remains.
  m_found = m_not_found = false;
  if (const std::optional<bool> found = contains_text(m_string, m_substring, m_options)) {
    m_cancel_block = FALSE;
    FireBlockEvent(Event::RunBlock);
    if (!m_cancel_block) {
      fm::LoopStackClientRef loop;
      // Both results are in place before Value fires. The later steps use the local found, so a
      // handler that starts another run cannot switch this run's branch.
      m_found = *found;
      m_not_found = !*found;
      // Value fires for either answer and True only for a hit: "Hello World" with "world" gives
      // Value True and then True, while "word" gives Value False and validates group 4.
      FireEvent(DISPID_Value, *found);
      if (*found) FireEvent(DISPID_True);
      else FireBlockEvent(Event::ValidateGroup, LONG{4});
    }
  } else {
    // No text could be had from one of the inputs; RunBlock, Value and True are all skipped, and
    // both output groups are validated instead.
    m_status_code = TYPE_E_TYPEMISMATCH;
    FireBlockEvent(Event::ValidateGroup, LONG{4});
    FireBlockEvent(Event::ValidateGroup, LONG{5});
  }
  ReportComparisonStatus(self_dispatch());
}

void CSubStringCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // An input that has no text is stored as an empty one, where the comparing blocks fall back to
  // "0.0".
  std::string text = m_string.to_text().value_or(""), sub = m_substring.to_text().value_or("");
  BOOL case_sensitive = m_options.case_sensitive, ignore = m_options.ignore_white_space;
  fm::ctl::PX_String(px, "InputString", text, "");
  fm::ctl::PX_String(px, "InputSubString", sub, "");
  fm::ctl::PX_Bool(px, "CaseSensitive", case_sensitive, FALSE);
  fm::ctl::PX_Bool(px, "IgnoreWhiteSpace", ignore, TRUE);
  // On a load the inputs come back as texts whatever type they had; the search reads them as text
  // in any case.
  if (px.mode() == fm::ctl::PropExchange::Mode::Load) {
    m_string = fm::Variant(text);
    m_substring = fm::Variant(sub);
    m_options.case_sensitive = case_sensitive != FALSE;
    m_options.ignore_white_space = ignore != FALSE;
  }
}

void CSubStringCtrl::OnResetState() {
  // Base state goes first, then the inputs, results and options return to their starting values.
  CFMBaseMathCtrl::OnResetState();
  set_defaults();
}

bool CSubStringCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

const fm::DispatchTable& CSubStringCtrl::dispatch_table() {
  using M = fm::Members<CSubStringCtrl>;
  using C = CSubStringCtrl;
  // The table is made on first use and shared by all instances, so it must hold nothing that
  // belongs to a single block.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "SubString",
      fm::join({{
                    M::prop<&C::get_InputString, &C::put_InputString, VT_VARIANT>("InputString", DISPID_InputString),
                    M::prop<&C::get_InputSubString, &C::put_InputSubString, VT_VARIANT>("InputSubString",
                                                                                        DISPID_InputSubString),
                    M::prop<&C::get_SubString, &C::put_SubString, VT_BOOL>("SubString", DISPID_SubString),
                    M::prop<&C::get_NotSubString, &C::put_NotSubString, VT_BOOL>("NotSubString", DISPID_NotSubString),
                    M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                    M::prop<&C::get_CaseSensitive, &C::put_CaseSensitive, VT_BOOL>("CaseSensitive",
                                                                                   DISPID_CaseSensitive),
                    M::prop<&C::get_IgnoreWhiteSpace, &C::put_IgnoreWhiteSpace, VT_BOOL>("IgnoreWhiteSpace",
                                                                                         DISPID_IgnoreWhiteSpace),
                },
                protocol_members<C>()}),
      DISPID_InputString);
  return table;
}

const fm::EventTable& CSubStringCtrl::event_table() {
  // The argument list of Value must match the single boolean that ExecuteBlock passes; True is
  // declared without arguments and fired without any.
  static const fm::EventTable table = [] {
    std::vector<fm::EventDecl> events = protocol_events();
    events.push_back({"True", DISPID_True, {}});
    events.push_back({"Value", DISPID_Value, {VT_BOOL}});
    return fmmath_classes().event_table("SubString", std::move(events));
  }();
  return table;
}

const fm::ctl::ControlClass& CSubStringCtrl::control_class() {
  // The name has to be the same one used for the dispatch and event tables above, since all three
  // are requested from fmmath_classes by name.
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("SubString");
  return c;
}

}  // namespace fmmath
