// IfThenElse (ten conditions, two branches) and SubString (does one text contain another), on the comparison
// blocks' comparator.
#pragma once

#include "math/base/MathBaseCtrl.h"
#include "math/blocks/UserModeBlock.h"
#include "math/blocks/ComparisonCtrls.h"

namespace fmmath {

// COMPARISON_OPTIONS
enum ComparisonOption : SHORT {
  // The numbers are the values that get_Compare and put_Compare pass as a plain SHORT, so they
  // belong to the control's interface. Renumbering would give a different meaning to a number a
  // client already uses.
  Equal = 0,
  Not_Equal = 1,
  Greater_Than = 2,
  Greater_Than_Or_Equal = 3,
  Less_Than = 4,
  Less_Than_Or_Equal = 5,
  And = 6,
  Or = 7,
  Xor = 8,
  Contains = 9,
};

// Tests InputX against InputY by the chosen comparison and gives the answer as two flags,
// ValueThen and ValueElse. It derives from MathBlock directly, whereas CSubStringCtrl goes through
// UserModeBlock.
class CIfThenElseCtrl final : public MathBlock<CIfThenElseCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_InputX = 1,
    DISPID_InputY = 2,
    DISPID_ValueThen = 3,
    DISPID_ValueElse = 4,
    DISPID_Operate = 5,
    DISPID_Compare = 6,
    DISPID_CaseSensitive = 7,
    DISPID_IgnoreWhiteSpace = 8,
  };
  // Event numbers are a separate space from the member numbers above: 6 is Then here but Compare
  // there, and 7 is Else here but CaseSensitive there. The two enums must not be mixed in a call.
  enum EventDispid : DISPID { DISPID_Then = 6, DISPID_Else = 7 };

  CIfThenElseCtrl();

  HRESULT get_InputX(VARIANT* out) { return VariantCopy(out, &m_input_x); }
  // The dispid travels with the value so that the shared put code knows which input arrived;
  // GroupOfDispid is this class's mapping from a dispid to its input group.
  HRESULT put_InputX(const VARIANT& value) { return PutInput(m_input_x, value, DISPID_InputX); }
  HRESULT get_InputY(VARIANT* out) { return VariantCopy(out, &m_input_y); }
  HRESULT put_InputY(const VARIANT& value) { return PutInput(m_input_y, value, DISPID_InputY); }
  HRESULT get_ValueThen(VARIANT_BOOL* out) { *out = vbool(m_then); return S_OK; }
  // Any nonzero value counts as true, so 1 and VARIANT_TRUE (-1) are stored alike. The put only
  // stores the flag and marks the control modified; it does not evaluate the condition.
  HRESULT put_ValueThen(VARIANT_BOOL v) { m_then = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT get_ValueElse(VARIANT_BOOL* out) { *out = vbool(m_else); return S_OK; }
  HRESULT put_ValueElse(VARIANT_BOOL v) { m_else = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT Operate();
  HRESULT get_Compare(SHORT* out) { *out = m_compare; return S_OK; }
  HRESULT put_Compare(SHORT v);
  HRESULT get_CaseSensitive(VARIANT_BOOL* out) { *out = vbool(m_options.case_sensitive); return S_OK; }
  HRESULT put_CaseSensitive(VARIANT_BOOL v) { return PutOption(m_options.case_sensitive, v, DISPID_CaseSensitive); }
  HRESULT get_IgnoreWhiteSpace(VARIANT_BOOL* out) { *out = vbool(m_options.ignore_white_space); return S_OK; }
  HRESULT put_IgnoreWhiteSpace(VARIANT_BOOL v) {
    return PutOption(m_options.ignore_white_space, v, DISPID_IgnoreWhiteSpace);
  }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  // The base's answer, TRUE: once wired it runs at design time too.
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;

 private:
  void set_defaults();
  // An empty optional means there is no answer, which differs from false, so a caller must test
  // for a value before choosing a branch.
  std::optional<bool> condition();

  fm::Variant m_input_x;
  fm::Variant m_input_y;
  // The two branch flags are stored separately, not derived from each other. Both start false,
  // which stands for no branch taken yet, and the property puts can set them to any combination.
  bool m_then = false;
  bool m_else = false;
  SHORT m_compare = Equal;
  TextOptions m_options;
};

class CSubStringCtrl final : public UserModeBlock<CSubStringCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_InputString = 1,
    DISPID_InputSubString = 2,
    DISPID_SubString = 3,
    DISPID_NotSubString = 4,
    DISPID_Operate = 5,
    DISPID_CaseSensitive = 6,
    DISPID_IgnoreWhiteSpace = 7,
  };
  // As in the class above, events have their own numbering: 6 and 7 are also CaseSensitive and
  // IgnoreWhiteSpace among the members.
  enum EventDispid : DISPID { DISPID_True = 6, DISPID_Value = 7 };

  CSubStringCtrl();

  HRESULT get_InputString(VARIANT* out) { return VariantCopy(out, &m_string); }
  HRESULT put_InputString(const VARIANT& value) { return PutInput(m_string, value, DISPID_InputString); }
  HRESULT get_InputSubString(VARIANT* out) { return VariantCopy(out, &m_substring); }
  HRESULT put_InputSubString(const VARIANT& value) { return PutInput(m_substring, value, DISPID_InputSubString); }
  HRESULT get_SubString(VARIANT_BOOL* out) { *out = vbool(m_found); return S_OK; }
  HRESULT put_SubString(VARIANT_BOOL v) { m_found = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT get_NotSubString(VARIANT_BOOL* out) { *out = vbool(m_not_found); return S_OK; }
  HRESULT put_NotSubString(VARIANT_BOOL v) { m_not_found = v != 0; SetModifiedFlag(); return S_OK; }
  HRESULT Operate();
  HRESULT get_CaseSensitive(VARIANT_BOOL* out) { *out = vbool(m_options.case_sensitive); return S_OK; }
  HRESULT put_CaseSensitive(VARIANT_BOOL v) { return PutOption(m_options.case_sensitive, v, DISPID_CaseSensitive); }
  HRESULT get_IgnoreWhiteSpace(VARIANT_BOOL* out) { *out = vbool(m_options.ignore_white_space); return S_OK; }
  HRESULT put_IgnoreWhiteSpace(VARIANT_BOOL v) {
    return PutOption(m_options.ignore_white_space, v, DISPID_IgnoreWhiteSpace);
  }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;
  bool OnCreate() override;

 private:
  void set_defaults();

  fm::Variant m_string;
  fm::Variant m_substring;
  // Found and not found are two independent flags, so both being false can express that there is
  // no result yet. Code that needs the negative answer must read m_not_found instead of negating
  // m_found.
  bool m_found = false;
  bool m_not_found = false;
  TextOptions m_options;
};

}  // namespace fmmath
