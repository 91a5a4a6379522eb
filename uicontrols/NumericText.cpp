// NumericText: the value of a text, the text of a put, the tables, the text handling, focus and the stored
// settings.
#include "uicontrols/NumericText.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/com/SafeArray.h"
#include "platform/services/RuntimeFunctions.h"
#include "uicontrols/FmUICtlsLibrary.h"
#include "uicontrols/TextOptionsPage.h"

namespace fmui {

namespace {

std::string trim_blanks(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---- The value of a text ----------------------------------------------------------------------------------------

Variant ParseInputText(const std::string& text) {
  const std::string t = trim_blanks(text);
  if (lower(t) == "false") return Variant(false);
  if (lower(t) == "true") return Variant(true);
  // Val's number, the point in every locale; past the double range the text counts as True.
  double d = 0;
  if (FAILED(fm::try_Val(t, &d))) return Variant(true);
  return whole_or_double(d);
}

namespace {
bool is_number_text(const std::string& t) { return fm::is_numeric_text(fm::utf8_to_utf16(t), fm::number_locale()); }
}  // namespace

// A number the locale's conversion accepted is worth what that conversion reads, so "1,000" in an English locale
// is 1000, not the 1 that a point-only reader stops at.
Variant ValueOfAcceptedText(const std::string& text) {
  const std::string t = trim_blanks(text);
  const std::string folded = lower(t);
  if (folded == "true" || folded == "false" || !is_number_text(t)) return ParseInputText(text);
  Variant v(t);
  if (v.change_type(VT_R8) != S_OK) return Variant(true);  // past the double range
  return whole_or_double(v.dblVal);
}

Variant whole_or_double(double d) {
  if (d > 2147483647.0 || d < -2147483648.0 || d != std::floor(d)) return Variant(d);
  return Variant(static_cast<std::int32_t>(d));
}

namespace {
std::optional<std::string> element_text(SAFEARRAY* psa, VARTYPE vt, std::initializer_list<LONG> at) {
  void* p = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(psa, at.begin(), &p)) || !p) return std::nullopt;
  Variant ref;
  if (vt == VT_VARIANT) {
    ref = Variant::copy_of(*static_cast<VARIANT*>(p));
  } else {
    ref.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    ref.byref = p;
  }
  Variant text;
  if (FAILED(VariantChangeType(&text, &ref, 0, VT_BSTR))) return std::nullopt;
  if (vt != VT_VARIANT) VariantInit(&ref);  // the reference points into the array
  return fm::bstr_to_utf8(text.bstrVal);
}
}  // namespace

std::optional<std::string> input_text_of(const VARIANT& given) {
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (!(value.vt & VT_ARRAY)) {
    Variant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return std::nullopt;
    return fm::bstr_to_utf8(text.bstrVal);
  }
  SAFEARRAY* psa = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  std::string s;
  if (!psa) return s;
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(psa, &vt);
  LONG ub1 = -1, ub2 = -1;
  SafeArrayGetUBound(psa, 1, &ub1);
  // Subscripts from 0 whatever the lower bounds; 16-bit counters. An array of three or more dimensions walks as
  // two, but two subscripts name none of its elements: each is left out unread and only the row ends remain.
  if (SafeArrayGetDim(psa) >= 2 && SUCCEEDED(SafeArrayGetUBound(psa, 2, &ub2))) {
    const bool readable = SafeArrayGetDim(psa) == 2;
    for (SHORT i = 0; i <= ub2 && i >= 0; ++i) {
      for (SHORT j = 0; readable && j <= ub1 && j >= 0; ++j)
        if (auto e = element_text(psa, vt, {j, i})) s += *e + "  ";
      s += " ";
    }
    return s;
  }
  for (SHORT j = 0; j <= ub1 && j >= 0; ++j)
    if (auto e = element_text(psa, vt, {j})) s += *e + "  ";
  return s;
}

// ---- Tables ------------------------------------------------------------------------------------------------------

const fm::DispatchTable& NumericText::dispatch_table() {
  using M = fm::Members<NumericText>;
  using T = NumericText;
  constexpr TextDispids kText{0x68030005, 0x68030006, 0x68030007, 0x68030008, 0x68030009,
                              0x68030034, 0x68030035, 0x68030036};
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "NumericText",
      fm::join({{M::prop<&T::get_InputText, &T::put_InputText, VT_VARIANT>("InputText", 0x68030003),
                 M::get<&T::get_text, VT_VARIANT>("text", 0x68030004), beep_member(0x68030033)},
                text_members(kText), protocol_members()}),
      0x68030003);
  return table;
}

const fm::EventTable& NumericText::event_table() {
  std::vector<fm::EventDecl> events{{"Click", 1, {}}, {"DblClick", 2, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(3)) events.push_back(e);
  events.push_back({"Change", kChange, {}});
  for (fm::EventDecl& e : protocol_events(kSpec.own_events, true)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("NumericText", events);
  return table;
}

const fm::ctl::ControlClass& NumericText::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("NumericText");
  return k;
}

// ---- Life cycle and the text handling ------------------------------------------------------------------------------

NumericText::NumericText() {
  InitializeProtocol();
  make_text_box();
}

void NumericText::handle_text() {
  const OLE_COLOR highlight = m_normal_back_color == kLightYellow ? kBrightWhite : kLightYellow;
  m_text_valid = false;
  const std::string T = inner().text();
  const std::string t = trim_blanks(T);
  const std::string folded = lower(t);
  m_text_valid = folded == "false" || folded == "true" || is_number_text(t) || T == m_default_text;
  const bool user_mode = AmbientUserMode();
  if (m_text_valid) {
    m_current_value = ValueOfAcceptedText(T);
    if (user_mode) inner().SetBackColor(m_normal_back_color);
    if (!m_output_on_lost_focus) {
      FireEvent(kChange);
      m_input_arrived = true;
      SetInputValid(2, VARIANT_TRUE);
    }
    return;
  }
  if (!user_mode) return;  // a designer shows what was typed, nothing more
  if (!m_output_on_lost_focus) {
    m_cancel_block = VARIANT_FALSE;
    IDispatch* self = self_dispatch();
    FireEvent(event(kErrorOut), fm::forms::by_ref(&self), 1, "Input Error");
    FireEvent(event(kErrorOccurred), 1, "Input Error");
  }
  if (!m_cancel_block) {
    inner().SetBackColor(highlight);
    if (m_beep_on_error && !m_setting_input_text) fm::forms::Beep();
  }
  if (!m_output_on_lost_focus) {
    m_cancel_block = VARIANT_FALSE;
    FireGroup(kValidateGroup);
  }
}

// ---- Members -----------------------------------------------------------------------------------------------------

HRESULT NumericText::get_InputText(VARIANT* out) {
  *out = Variant(inner().text()).detach();
  return S_OK;
}

HRESULT NumericText::put_InputText(const VARIANT& value) { return put_text_value(value, "InputText"); }

HRESULT NumericText::get_text(VARIANT* out) { return m_current_value.copy_to(out); }

HRESULT NumericText::put_BackColor(LONG value) {
  const HRESULT hr = ButtonShell::put_BackColor(value);
  if (SUCCEEDED(hr)) m_normal_back_color = back_color();
  return hr;
}

// ---- Settings ------------------------------------------------------------------------------------------------------

void NumericText::InitProperties() {
  m_default_text = extender_text("Name");
  set_shown_text(m_default_text);
  if (inner().text() == m_default_text) handle_text();  // an empty name changes no text
  m_designer_tag = Variant("");
  m_beep_on_error = false;
  m_normal_back_color = back_color();
}

namespace {
// Not neutral: a stored setting without these keys loads a black, disabled box.
constexpr TextDefaults kDefaults{0, 0, false, 0, 0, 0, false};
}  // namespace

void NumericText::WriteProperties(fm::forms::UserPropertyBag& bag) {
  write_looks(bag, kDefaults);
  const Variant default_text_default("Default");
  bag.WriteProperty("DefaultText", Variant(m_default_text), &default_text_default);
  // The value, not the typed text: "007" is stored as 7.
  const Variant default_text(m_default_text);
  bag.WriteProperty("Text", m_current_value, &default_text);
  if (inner().text() != m_default_text) m_text_changed = true;
  const Variant no(false);
  bag.WriteProperty("TextChanged", Variant(m_text_changed), &no);
  write_tool_tip(bag);
  WriteDesignerTag(bag);
  write_options(bag, true);
  VARIANT_BOOL locked = VARIANT_FALSE;
  inner().get_Locked(&locked);
  bag.WriteProperty("Locked", Variant(locked != 0));
}

// Every key read with its default; a key that cannot be read or applied leaves its setting as it was. The
// options come after the text, so its handling runs with the options as they were.
void NumericText::ReadProperties(fm::forms::UserPropertyBag& bag) {
  read_looks(bag, kDefaults);
  Variant v;
  const Variant no(false), default_text_default("Default");
  if (read(bag, "DefaultText", &default_text_default, VT_BSTR, v)) m_default_text = fm::bstr_to_utf8(v.bstrVal);
  const Variant default_text(m_default_text);
  if (read(bag, "Text", &default_text, VT_BSTR, v)) {
    const std::string shown = trim_blanks(fm::bstr_to_utf8(v.bstrVal));
    set_shown_text(shown);  // the text handling runs on a change
    m_current_value = ValueOfAcceptedText(shown);
  }
  read_tool_tip(bag);
  inner().looks().visible = true;
  if (read(bag, "TextChanged", &no, VT_BOOL, v)) m_text_changed = v.boolVal != 0;
  if (!AmbientUserMode() && !m_text_changed) set_shown_text(m_default_text);  // a designer shows the name
  ReadDesignerTag(bag);
  read_options(bag, true);
  if (read(bag, "Locked", &no, VT_BOOL, v)) inner().put_Locked(v.boolVal);
}

}  // namespace fmui
