// FlSubString cuts a piece out of a text and hands out what lies left and right of it; FlInStr looks for one
// text in another from a start position; FlTrim removes white space from either end.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/strings/StringBlock.h"

namespace flstring {

// Holds the text of three string blocks as automation properties and works on it when a block
// runs. An input is stored through PutInput and an option through PutOption, both with the
// property's dispatch id, while a result goes through PutValue or output() without one. Writing an
// input can start a run by itself, and Operate asks for one outright. The run reads whatever the
// puts have left in the members, so everything it needs must be set before it starts. The property
// pages at the end each declare their own control ids.
class CFlSubStringCtrl final : public StringBlock<CFlSubStringCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The ids count up from 1, so InputString is 1 and Operate is 8. A name inserted in the middle
  // shifts each later id, and a client bound by number would then reach a different member.
  enum Dispid : DISPID {
    DISPID_InputString = 1, DISPID_StartPosition, DISPID_SubStringLength, DISPID_SubString,
    DISPID_IgnoreWhiteSpace, DISPID_RightOfSubstring, DISPID_LeftOfSubstring, DISPID_Operate,
  };

  CFlSubStringCtrl();

  // VariantCopy clears the destination before it copies, so out must be an initialised VARIANT;
  // the caller owns the copy.
  HRESULT get_InputString(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputString(const VARIANT& v) { return PutInput(m_input, v, DISPID_InputString); }
  HRESULT get_StartPosition(VARIANT* out) { return VariantCopy(out, &m_start); }
  // The value keeps the type it was put with until a run converts it: "3" reads back as text, and
  // as the integer 3 after the run.
  HRESULT put_StartPosition(const VARIANT& v) { return PutInput(m_start, v, DISPID_StartPosition); }
  HRESULT get_SubStringLength(VARIANT* out) { return VariantCopy(out, &m_length); }
  HRESULT put_SubStringLength(const VARIANT& v) { return PutInput(m_length, v, DISPID_SubStringLength); }
  HRESULT get_SubString(VARIANT* out) { return VariantCopy(out, &m_sub); }
  HRESULT put_SubString(const VARIANT& v) { return PutValue(m_sub, v); }
  HRESULT get_IgnoreWhiteSpace(VARIANT_BOOL* out) { return get_bool(m_ignore_white_space, out); }
  HRESULT put_IgnoreWhiteSpace(VARIANT_BOOL v) { return PutOption(m_ignore_white_space, v, DISPID_IgnoreWhiteSpace); }
  HRESULT get_RightOfSubstring(VARIANT* out) { return VariantCopy(out, &m_right); }
  HRESULT put_RightOfSubstring(const VARIANT& v) { return PutValue(m_right, v); }
  HRESULT get_LeftOfSubstring(VARIANT* out) { return VariantCopy(out, &m_left); }
  HRESULT put_LeftOfSubstring(const VARIANT& v) { return PutValue(m_left, v); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG work();
  void defaults();
  fm::Variant m_input, m_start, m_length, m_sub, m_right, m_left;
  // Trimming comes after the start has been checked against the untrimmed text. With "  ab  " a
  // start of 5 fits the six characters, yet lies past "ab" once trimmed, so the piece is empty and
  // "ab" is left of it.
  bool m_ignore_white_space = true;
};

class CFlInStrCtrl final : public StringBlock<CFlInStrCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID {
    DISPID_InputString = 1, DISPID_SearchString, DISPID_StartSearchPosition, DISPID_SearchSuccessTF,
    DISPID_PositionFound, DISPID_CaseSensitive, DISPID_IgnoreWhiteSpace, DISPID_Operate,
  };
  // The same number as DISPID_CaseSensitive. The two do not clash, because event ids and property
  // ids belong to different dispatch interfaces.
  static constexpr DISPID DISPID_True = 6;  // the event

  CFlInStrCtrl();
  static std::vector<fm::EventDecl> own_events() { return {{"True", DISPID_True, {}}}; }

  HRESULT get_InputString(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputString(const VARIANT& v) { return PutInput(m_input, v, DISPID_InputString); }
  HRESULT get_SearchString(VARIANT* out) { return VariantCopy(out, &m_search); }
  HRESULT put_SearchString(const VARIANT& v) { return PutInput(m_search, v, DISPID_SearchString); }
  HRESULT get_StartSearchPosition(VARIANT* out) { return VariantCopy(out, &m_start); }
  HRESULT put_StartSearchPosition(const VARIANT& v) { return PutInput(m_start, v, DISPID_StartSearchPosition); }
  HRESULT get_SearchSuccessTF(VARIANT_BOOL* out) { return get_bool(m_found, out); }
  HRESULT put_SearchSuccessTF(VARIANT_BOOL v) {
    m_found = v != 0;
    return output();
  }
  HRESULT get_PositionFound(VARIANT* out) { return VariantCopy(out, &m_position); }
  HRESULT put_PositionFound(const VARIANT& v) { return PutValue(m_position, v); }
  HRESULT get_CaseSensitive(VARIANT_BOOL* out) { return get_bool(m_case_sensitive, out); }
  HRESULT put_CaseSensitive(VARIANT_BOOL v) { return PutOption(m_case_sensitive, v, DISPID_CaseSensitive); }
  HRESULT get_IgnoreWhiteSpace(VARIANT_BOOL* out) { return get_bool(m_ignore_white_space, out); }
  HRESULT put_IgnoreWhiteSpace(VARIANT_BOOL v) { return PutOption(m_ignore_white_space, v, DISPID_IgnoreWhiteSpace); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG work();
  // RunBlock whatever the status; the search's outcome as ValidateGroup(2) or True.
  void report_search();
  void defaults();
  fm::Variant m_input, m_search, m_start, m_position;
  // A failed run sets this to false but leaves m_position alone, so a position is only meaningful
  // together with this flag.
  bool m_found = false;
  // Matters for Booleans too: an input of true is searched as "TRUE" but a search value of true as
  // "True", so the pair matches only while this is off.
  bool m_case_sensitive = false;
  // With this on, the start counts in the trimmed text but the position is given in the untrimmed
  // one. Looking for "a" in "  abc  " from 2 searches "bc" and fails, while "b" from 1 is reported
  // at 4.
  bool m_ignore_white_space = true;
};

class CFlTrimCtrl final : public StringBlock<CFlTrimCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_InputString = 1, DISPID_TrimRight, DISPID_TrimLeft, DISPID_OutputString, DISPID_Operate };

  CFlTrimCtrl();

  HRESULT get_InputString(VARIANT* out) { return VariantCopy(out, &m_input); }
  HRESULT put_InputString(const VARIANT& v) { return PutInput(m_input, v, DISPID_InputString); }
  HRESULT get_TrimRight(VARIANT_BOOL* out) { return get_bool(m_trim_right, out); }
  HRESULT put_TrimRight(VARIANT_BOOL v) { return PutOption(m_trim_right, v, DISPID_TrimRight); }
  HRESULT get_TrimLeft(VARIANT_BOOL* out) { return get_bool(m_trim_left, out); }
  HRESULT put_TrimLeft(VARIANT_BOOL v) { return PutOption(m_trim_left, v, DISPID_TrimLeft); }
  HRESULT get_OutputString(VARIANT* out) { return VariantCopy(out, &m_output); }
  HRESULT put_OutputString(const VARIANT& v) { return PutValue(m_output, v); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG work();
  void defaults();
  fm::Variant m_input, m_output;
  // Each end has its own switch. With both off the text passes through unchanged, though a number
  // such as 2.5 still comes out as text.
  bool m_trim_right = true;
  bool m_trim_left = true;
};

class CFlSubStringPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_INPUT = 201, IDC_START, IDC_LENGTH, IDC_WHITE_SPACE };
  CFlSubStringPropPage();
};

class CFlInStrPropPage final : public fm::ole::PropertyPage {
 public:
  // Ids hold for one page only: IDC_START is 203 here and 202 on the FlSubString page.
  enum Control : int { IDC_INPUT = 201, IDC_SEARCH, IDC_START, IDC_OPTIONS, IDC_CASE, IDC_WHITE_SPACE };
  CFlInStrPropPage();
};

class CFlTrimPropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_INPUT = 201, IDC_RIGHT, IDC_LEFT };
  CFlTrimPropPage();
};

}  // namespace flstring
