/*
 * Implements three blocks that cut a piece out of a text, find one text in another, and trim white
 * space. In each, ExecuteBlock clears the status, lets work() check the inputs and set the output
 * members, keeps the returned code as the status, and then reports. The substring and trim blocks
 * use the base's report(), while the search block has its own because its events depend on whether
 * the text was found. Positions are 1-based and count code points, not bytes. The property pages
 * at the end edit the same settings that DoPropExchange stores.
 */
#include "system/strings/StringCtrls.h"

#include "system/strings/FlStringClasses.h"

#include <algorithm>
#include <cctype>

namespace flstring {

namespace {

// The codes work() can return besides 0, which means success. A mismatch is an input of the wrong
// kind, and invalid data is a position or length out of range.
constexpr LONG kTypeMismatch = TYPE_E_TYPEMISMATCH;
constexpr LONG kInvalidData = E_INVALID_DATA;

// The value's text, or nothing when it has no text form.
std::optional<std::string> text_of(const fm::Variant& value) { return value.to_text(); }

// The cast matters: std::tolower is undefined for negative values, which bytes from 0x80 up are
// where char is signed. Bytes are changed one at a time, so the length stays the same. In the C
// locale only A to Z change, and letters outside ASCII still differ by case.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An input converted in place to a 32-bit integer (it keeps the converted type); nothing when it cannot be.
std::optional<LONG> to_long_in_place(fm::Variant& value) {
  if (FAILED(value.change_type(VT_I4))) return std::nullopt;
  return value.lVal;
}

}  // namespace

// ---- FlSubString -----------------------------------------------------------------------------------------------

FL_STRING_TABLES(CFlSubStringCtrl, "FlSubString",
                 {
                     M::prop<&C::get_InputString, &C::put_InputString, VT_VARIANT>("InputString", DISPID_InputString),
                     M::prop<&C::get_StartPosition, &C::put_StartPosition, VT_VARIANT>("StartPosition",
                                                                                       DISPID_StartPosition),
                     M::prop<&C::get_SubStringLength, &C::put_SubStringLength, VT_VARIANT>("SubStringLength",
                                                                                           DISPID_SubStringLength),
                     M::prop<&C::get_SubString, &C::put_SubString, VT_VARIANT>("SubString", DISPID_SubString),
                     M::prop<&C::get_IgnoreWhiteSpace, &C::put_IgnoreWhiteSpace, VT_BOOL>("IgnoreWhiteSpace",
                                                                                          DISPID_IgnoreWhiteSpace),
                     M::prop<&C::get_RightOfSubstring, &C::put_RightOfSubstring, VT_VARIANT>("RightOfSubstring",
                                                                                             DISPID_RightOfSubstring),
                     M::prop<&C::get_LeftOfSubstring, &C::put_LeftOfSubstring, VT_VARIANT>("LeftOfSubstring",
                                                                                           DISPID_LeftOfSubstring),
                     M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                 })

CFlSubStringCtrl::CFlSubStringCtrl() : StringBlock(4) { defaults(); }

// The start values of position, length and white space handling equal the defaults given in
// DoPropExchange; change both together.
void CFlSubStringCtrl::defaults() {
  m_input = fm::Variant("");
  m_start = fm::Variant(LONG{1});
  m_length = fm::Variant(LONG{1});
  m_sub = fm::Variant("");
  m_right = fm::Variant("");
  m_left = fm::Variant("");
  m_ignore_white_space = true;
  m_help_context_id = 14;
}

void CFlSubStringCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  defaults();
}

LONG CFlSubStringCtrl::GroupOfDispid(DISPID dispid) {
  // The range test needs the three inputs to keep consecutive ids. Results and options fall
  // through to the base.
  if (dispid >= DISPID_InputString && dispid <= DISPID_SubStringLength) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Returns 0 or an error code. The three results are written only after the checks pass, so an
// error leaves them as they were. The start and length may already have been converted to integers
// by then.
LONG CFlSubStringCtrl::work() {
  const std::optional<LONG> start = to_long_in_place(m_start);
  if (!start) return kTypeMismatch;
  const std::optional<LONG> length = to_long_in_place(m_length);
  if (!length) return kTypeMismatch;
  // Tested apart from the text conversion, so a Boolean is refused whether or not it has a text
  // form.
  if (m_input.vt == VT_BOOL) return kTypeMismatch;
  const std::optional<std::string> text = text_of(m_input);
  if (!text) return kTypeMismatch;

  // The bounds are tested against the text as given, before any trimming.
  long long p = *start, n = *length;
  long long size = static_cast<long long>(code_points(*text).size());
  if (p > size) return kInvalidData;
  if (p < 1) p = 1;
  if (n < 1) return kInvalidData;
  // Looks like the test above but runs after p was raised to 1. With empty text and a start of 0,
  // the first test passes (0 > 0 is false) and this one catches it.
  if (p > size) return kInvalidData;

  // From here positions count in the trimmed text, which can be shorter than the one checked. For
  // "  abc  " with start 5, the check sees 7 characters but only 3 remain, so the substring and
  // the right part are empty and the left part is "abc".
  const std::u32string s = code_points(m_ignore_white_space ? trim(*text) : std::string_view(*text));
  size = static_cast<long long>(s.size());
  // Cuts count characters, or as many as are left. The caller must keep from within the size,
  // since substr throws beyond it; the conditions below see to that.
  const auto at = [&](long long from, long long count) {
    return utf8_of(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::min(count, size - from))));
  };
  // With "abcdef", start 3 and length 2, the substring is "cd", the right part starts at offset 4
  // and gives "ef", and the left part is the first 2 characters, "ab".
  m_sub = fm::Variant(p <= size ? at(p - 1, n) : std::string());
  m_right = fm::Variant(p + n - 1 < size ? at(p + n - 1, size) : std::string());
  m_left = fm::Variant(p == 1 ? std::string() : at(0, p - 1));
  return 0;
}

// work() comes before report(), so the results and the status are in place when the run is
// reported.
void CFlSubStringCtrl::ExecuteBlock() {
  ClearStatus();
  m_status_code = work();
  report();
}

// The settings are Variants but are stored as plain text and integers, so they go through locals.
// The stored names "Position" and "Length" differ from the property names and must stay as they
// are for saved settings to load.
void CFlSubStringCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  std::string input = text_setting(m_input);
  LONG start = integer_setting(m_start, 1), length = integer_setting(m_length, 1);
  BOOL ignore = m_ignore_white_space;
  fm::ctl::PX_String(px, "InputString", input, "");
  fm::ctl::PX_Long(px, "Position", start, 1);
  fm::ctl::PX_Long(px, "Length", length, 1);
  fm::ctl::PX_Bool(px, "IgnoreWhiteSpace", ignore, TRUE);
  // The members are written back on loading alone. Doing so on saving would replace the type a
  // caller had put, for example a text start position by an integer.
  if (px.is_loading()) {
    m_input = fm::Variant(input);
    m_start = fm::Variant(start);
    m_length = fm::Variant(length);
    m_ignore_white_space = ignore != FALSE;
  }
}

// ---- FlInStr ---------------------------------------------------------------------------------------------------

FL_STRING_TABLES(CFlInStrCtrl, "FlInStr",
                 {
                     M::prop<&C::get_InputString, &C::put_InputString, VT_VARIANT>("InputString", DISPID_InputString),
                     M::prop<&C::get_SearchString, &C::put_SearchString, VT_VARIANT>("SearchString",
                                                                                     DISPID_SearchString),
                     M::prop<&C::get_StartSearchPosition, &C::put_StartSearchPosition, VT_VARIANT>(
                         "StartSearchPosition", DISPID_StartSearchPosition),
                     M::prop<&C::get_SearchSuccessTF, &C::put_SearchSuccessTF, VT_BOOL>("SearchSuccessTF",
                                                                                        DISPID_SearchSuccessTF),
                     M::prop<&C::get_PositionFound, &C::put_PositionFound, VT_VARIANT>("PositionFound",
                                                                                       DISPID_PositionFound),
                     M::prop<&C::get_CaseSensitive, &C::put_CaseSensitive, VT_BOOL>("CaseSensitive",
                                                                                    DISPID_CaseSensitive),
                     M::prop<&C::get_IgnoreWhiteSpace, &C::put_IgnoreWhiteSpace, VT_BOOL>("IgnoreWhiteSpace",
                                                                                          DISPID_IgnoreWhiteSpace),
                     M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                 })

CFlInStrCtrl::CFlInStrCtrl() : StringBlock(4) { defaults(); }

void CFlInStrCtrl::defaults() {
  m_input = fm::Variant("");
  m_search = fm::Variant("");
  m_start = fm::Variant(LONG{1});
  m_found = false;
  m_position = fm::Variant(LONG{0});
  m_case_sensitive = false;
  m_ignore_white_space = true;
  m_help_context_id = 169;
}

void CFlInStrCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  defaults();
}

LONG CFlInStrCtrl::GroupOfDispid(DISPID dispid) {
  // As in the substring block, the three inputs need consecutive ids for this range test.
  if (dispid >= DISPID_InputString && dispid <= DISPID_StartSearchPosition) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

LONG CFlInStrCtrl::work() {
  // Cleared before the checks, so a run that ends in an error cannot show a match from an earlier
  // run.
  m_found = false;
  const std::optional<LONG> start = to_long_in_place(m_start);
  if (!start) return kTypeMismatch;
  // A Boolean is searched as its word; the two inputs spell it differently.
  if (m_input.vt == VT_BOOL) m_input = fm::Variant(m_input.boolVal ? "TRUE" : "FALSE");
  // Both conversions overwrite the member, so a later get returns the word and not the Boolean.
  // With case sensitivity on, True sought in True is not found, as "True" differs from "TRUE";
  // with it off both become "true" and match at position 1.
  if (m_search.vt == VT_BOOL) m_search = fm::Variant(m_search.boolVal ? "True" : "False");
  std::optional<std::string> s = text_of(m_input), f = text_of(m_search);
  if (!s || !f) return kTypeMismatch;
  const long long q = *start;
  // Measured on the text before trimming. A start of 1 on empty text is therefore an error, while
  // 0 or a negative start passes and searches from the beginning.
  if (q > static_cast<long long>(code_points(*s).size())) return kInvalidData;
  // Lowers the local copies; the input members keep their case.
  if (!m_case_sensitive) {
    *s = lower(*s);
    *f = lower(*f);
  }
  // What is cut from the front of the text counts back into the position found (white space is one byte a
  // character).
  std::size_t removed = 0;
  // These views point into the two strings, so they are taken after lower(), which replaces the
  // strings' contents.
  std::string_view text8 = *s, wanted8 = *f;
  if (m_ignore_white_space) {
    const std::string_view trimmed = trim_left(text8);
    removed = text8.size() - trimmed.size();
    text8 = trim_right(trimmed);
    wanted8 = trim(wanted8);
  }
  const std::u32string all = code_points(text8), wanted = code_points(wanted8);
  std::u32string_view text = all;
  if (q > 0) {
    // Trimming may have left fewer than q - 1 characters, and remove_prefix past the end is
    // undefined, hence the limit.
    const std::size_t drop = std::min(static_cast<std::size_t>(q - 1), text.size());
    text.remove_prefix(drop);
    removed += drop;
  }
  // An empty search text, or one trimmed to nothing, is found at offset 0, the point where the
  // search starts.
  const std::size_t at = text.find(wanted);
  m_found = at != std::string_view::npos;
  // Turns the offset into a 1-based position in the text as given. For "  abcabc", search "bc" and
  // start 3, trimming removes 2 and the start drops 2 more, leaving "cabc"; the match at offset 2
  // gives 2 + 1 + 4 = 7. Position 0 means not found.
  m_position = fm::Variant(static_cast<LONG>(m_found ? at + 1 + removed : 0));
  return 0;
}

void CFlInStrCtrl::ExecuteBlock() {
  ClearStatus();
  m_status_code = work();
  report_search();
}

// Takes the place of report() so that a successful run can tell found from not found. The status
// text is resolved first because the error events carry it.
void CFlInStrCtrl::report_search() {
  ResolveStatusText();
  if (m_status_code != 0) ReportToErrorService();
  // Cleared just before RunBlock, so the test after it sees only a cancel made during that event.
  // work() has already run by then: a cancel holds back the remaining events, ControlOut included,
  // but not the results.
  m_cancel_block = FALSE;
  FireBlockEvent(Event::RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(Event::ValidateGroup, LONG{0});
    return;
  }
  IDispatch* self = self_dispatch();
  // Fires on success too, with code 0, and before the branch, so it precedes both StatusReady and
  // ErrorOccurred.
  FireBlockEvent(Event::ErrorOut, self, m_status_code, m_status_text);
  if (m_status_code != 0) {
    FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
    FireBlockEvent(Event::ValidateGroup, LONG{1});
    FireBlockEvent(Event::ValidateGroup, LONG{2});
  } else {
    FireBlockEvent(Event::StatusReady);
    // A match fires the block's own event and no ValidateGroup; a miss fires ValidateGroup 2. An
    // error, by contrast, fires it for both 1 and 2.
    if (m_found) fire_own(DISPID_True);
    else FireBlockEvent(Event::ValidateGroup, LONG{2});
  }
  FireBlockEvent(Event::ControlOut);
}

// Stores the inputs and options but not the match flag or the position, which are results of a
// run. An input without a text or integer form is saved as its default.
void CFlInStrCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  std::string input = text_setting(m_input), search = text_setting(m_search);
  LONG start = integer_setting(m_start, 1);
  BOOL case_sensitive = m_case_sensitive, ignore = m_ignore_white_space;
  fm::ctl::PX_String(px, "InputString", input, "");
  fm::ctl::PX_String(px, "SearchString", search, "");
  fm::ctl::PX_Long(px, "StartSearchPosition", start, 1);
  fm::ctl::PX_Bool(px, "CaseSensitive", case_sensitive, FALSE);
  fm::ctl::PX_Bool(px, "IgnoreWhiteSpace", ignore, TRUE);
  if (px.is_loading()) {
    m_input = fm::Variant(input);
    m_search = fm::Variant(search);
    m_start = fm::Variant(start);
    m_case_sensitive = case_sensitive != FALSE;
    m_ignore_white_space = ignore != FALSE;
  }
}

// ---- FlTrim ----------------------------------------------------------------------------------------------------

FL_STRING_TABLES(CFlTrimCtrl, "FlTrim",
                 {
                     M::prop<&C::get_InputString, &C::put_InputString, VT_VARIANT>("InputString", DISPID_InputString),
                     M::prop<&C::get_TrimRight, &C::put_TrimRight, VT_BOOL>("TrimRight", DISPID_TrimRight),
                     M::prop<&C::get_TrimLeft, &C::put_TrimLeft, VT_BOOL>("TrimLeft", DISPID_TrimLeft),
                     M::prop<&C::get_OutputString, &C::put_OutputString, VT_VARIANT>("OutputString",
                                                                                     DISPID_OutputString),
                     M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                 })

CFlTrimCtrl::CFlTrimCtrl() : StringBlock(2) { defaults(); }

// Both sides are trimmed by default, in agreement with the TRUE defaults in DoPropExchange.
void CFlTrimCtrl::defaults() {
  m_input = fm::Variant("");
  m_output = fm::Variant("");
  m_trim_right = true;
  m_trim_left = true;
  m_help_context_id = 170;
}

void CFlTrimCtrl::OnResetState() {
  fm::ctl::ControlBase::OnResetState();
  defaults();
}

LONG CFlTrimCtrl::GroupOfDispid(DISPID dispid) {
  // The text is the block's single input, and it takes the second of the two groups asked for in
  // the constructor.
  if (dispid == DISPID_InputString) return 2;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// The input member is left unchanged. With both options off the output is the input's text, so a
// number comes out as a string.
LONG CFlTrimCtrl::work() {
  if (m_input.vt == VT_BOOL) return kTypeMismatch;
  const std::optional<std::string> text = text_of(m_input);
  if (!text) return kTypeMismatch;
  std::string_view s = *text;
  // The two cuts are independent. With "  ab " and only the right side on, the result is "  ab";
  // text of white space alone becomes empty with either side on.
  if (m_trim_right) s = trim_right(s);
  if (m_trim_left) s = trim_left(s);
  // The view points into the local text, so it is copied into a string of its own before that text
  // goes away.
  m_output = fm::Variant(std::string(s));
  return 0;
}

void CFlTrimCtrl::ExecuteBlock() {
  ClearStatus();
  m_status_code = work();
  report();
}

// The flags pass through BOOL locals because PX_Bool works on a BOOL, and they are turned back
// into bool on loading. The output is not stored.
void CFlTrimCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  std::string input = text_setting(m_input);
  BOOL right = m_trim_right, left = m_trim_left;
  fm::ctl::PX_String(px, "InputString", input, "");
  fm::ctl::PX_Bool(px, "TrimRight", right, TRUE);
  fm::ctl::PX_Bool(px, "TrimLeft", left, TRUE);
  if (px.is_loading()) {
    m_input = fm::Variant(input);
    m_trim_right = right != FALSE;
    m_trim_left = left != FALSE;
  }
}

// ---- Pages -----------------------------------------------------------------------------------------------------

using namespace fm::ole;

namespace {
// Labels used by more than one page, kept here so that the wording stays the same.
constexpr const char* kIgnoreWhiteSpace = "Check here to ignore leading and trailing whitespace";
constexpr const char* kBegin = "Position to begin search";
}  // namespace

// Each page carries an InputString field that is never shown.
CFlSubStringPropPage::CFlSubStringPropPage()
    : PropertyPage("General", {
                                  edit(IDC_INPUT, "Input String", "InputString"),
                                  integer_edit(IDC_START, kBegin, "StartPosition"),
                                  integer_edit(IDC_LENGTH, "Number of characters to return", "SubStringLength"),
                                  check_box(IDC_WHITE_SPACE, kIgnoreWhiteSpace, "IgnoreWhiteSpace"),
                              }) {}

// The last argument of a field names the property it edits and must match the name in the block's
// member table. The heading made by static_text edits nothing and so names none.
CFlInStrPropPage::CFlInStrPropPage()
    : PropertyPage("General", {
                                  edit(IDC_INPUT, "", "InputString"),
                                  edit(IDC_SEARCH, " Search String", "SearchString"),
                                  integer_edit(IDC_START, kBegin, "StartSearchPosition"),
                                  static_text(IDC_OPTIONS, "Options for String Comparisons"),
                                  check_box(IDC_CASE, "Check here for comparison to be case sensitive", "CaseSensitive"),
                                  check_box(IDC_WHITE_SPACE, kIgnoreWhiteSpace, "IgnoreWhiteSpace"),
                              }) {}

// The two boxes edit the options that work() reads on its next run.
CFlTrimPropPage::CFlTrimPropPage()
    : PropertyPage("General", {
                                  edit(IDC_INPUT, "", "InputString"),
                                  check_box(IDC_RIGHT, "Trim white space from right side of string", "TrimRight"),
                                  check_box(IDC_LEFT, "Trim white space from left side of string", "TrimLeft"),
                              }) {}

}  // namespace flstring
