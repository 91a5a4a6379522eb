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
#include "uicontrols/TextOptionsDialog.h"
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
  // Subscripts from 0 whatever the lower bounds; 16-bit counters.
  if (SafeArrayGetDim(psa) >= 2 && SUCCEEDED(SafeArrayGetUBound(psa, 2, &ub2))) {
    for (SHORT i = 0; i <= ub2 && i >= 0; ++i) {
      for (SHORT j = 0; j <= ub1 && j >= 0; ++j)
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

namespace {
namespace n {
inline constexpr char BeepOnError[] = "BeepOnError";
inline constexpr char TabOnEnter[] = "TabOnEnter";
inline constexpr char OutputOnLostFocus[] = "OutputOnLostFocus";
inline constexpr char SelectAllOnFocus[] = "SelectAllOnFocus";
}  // namespace n
}  // namespace

const fm::DispatchTable& NumericText::dispatch_table() {
  using M = fm::Members<NumericText>;
  using B = ButtonShell<NumericText, fm::forms::TextBox>;
  using L = fm::forms::ControlLooks;
  using T = NumericText;
  fm::MemberDecl font = M::prop<&B::get_Font, &T::put_Font, VT_DISPATCH>("Font", 0x68030013);
  font.putref = font.put;
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "NumericText",
      fm::join({{
                    M::prop<&B::get_flag<&L::visible, names::Visible>, &B::put_flag<&L::visible, names::Visible>,
                            VT_BOOL>("Visible", 0x68030001),
                    M::prop<&B::get_ToolTipText, &B::put_ToolTipText, VT_BSTR>("ToolTipText", 0x68030002),
                    M::prop<&T::get_InputText, &T::put_InputText, VT_VARIANT>("InputText", 0x68030003),
                    M::get<&T::get_text, VT_VARIANT>("text", 0x68030004),
                    M::prop<&T::get_selText, &T::put_selText, VT_BSTR>("selText", 0x68030005),
                    M::prop<&T::get_SelStart, &T::put_SelStart, VT_I4>("SelStart", 0x68030006),
                    M::prop<&T::get_SelLength, &T::put_SelLength, VT_I4>("SelLength", 0x68030007),
                    M::prop<&B::get_flag<&L::right_to_left, names::RightToLeft>,
                            &B::put_flag<&L::right_to_left, names::RightToLeft>, VT_BOOL>("RightToLeft", 0x68030008),
                    M::prop<&B::get_short<&L::mouse_pointer, names::MousePointer>,
                            &B::put_short<&L::mouse_pointer, names::MousePointer>, VT_I2>("MousePointer", 0x68030009),
                    M::prop<&T::get_MaxLength, &T::put_MaxLength, VT_I2>("MaxLength", 0x6803000A),
                    M::prop<&T::get_Locked, &T::put_Locked, VT_BOOL>("Locked", 0x6803000B),
                    M::prop<&B::get_ForeColor, &B::put_ForeColor, VT_I4>("ForeColor", 0x6803000C),
                    M::prop<&B::get_FontUnderline, &B::put_FontUnderline, VT_BOOL>("FontUnderline", 0x6803000D),
                    M::prop<&B::get_FontStrikethru, &B::put_FontStrikethru, VT_BOOL>("FontStrikethru", 0x6803000E),
                    M::prop<&T::get_FontSize, &T::put_FontSize, VT_R4>("FontSize", 0x6803000F),
                    M::prop<&B::get_FontName, &B::put_FontName, VT_BSTR>("FontName", 0x68030010),
                    M::prop<&B::get_FontItalic, &B::put_FontItalic, VT_BOOL>("FontItalic", 0x68030011),
                    M::prop<&B::get_FontBold, &B::put_FontBold, VT_BOOL>("FontBold", 0x68030012),
                    std::move(font),
                    M::prop<&B::get_Enabled, &B::put_Enabled, VT_BOOL>("Enabled", 0x68030014),
                    M::prop<&B::get_flag<&L::causes_validation, names::CausesValidation>,
                            &B::put_flag<&L::causes_validation, names::CausesValidation>, VT_BOOL>(
                        "CausesValidation", 0x68030015),
                    M::prop<&T::get_BorderStyle, &T::put_BorderStyle, VT_I2>("BorderStyle", 0x68030016),
                    M::prop<&B::get_BackColor, &T::put_BackColor, VT_I4>("BackColor", 0x68030017),
                    M::prop<&T::get_Appearance, &T::put_Appearance, VT_I2>("Appearance", 0x68030018),
                    M::prop<&T::get_Alignment, &T::put_Alignment, VT_I2>("Alignment", 0x68030019),
                    M::prop<&T::get_option<&T::m_beep_on_error, n::BeepOnError, false>,
                            &T::put_option<&T::m_beep_on_error, n::BeepOnError, false>, VT_BOOL>("BeepOnError",
                                                                                               0x68030033),
                    M::prop<&T::get_option<&T::m_tab_on_enter, n::TabOnEnter, true>,
                            &T::put_option<&T::m_tab_on_enter, n::TabOnEnter, true>, VT_BOOL>("TabOnEnter",
                                                                                            0x68030034),
                    M::prop<&T::get_option<&T::m_output_on_lost_focus, n::OutputOnLostFocus, true>,
                            &T::put_option<&T::m_output_on_lost_focus, n::OutputOnLostFocus, true>, VT_BOOL>(
                        "OutputOnLostFocus", 0x68030035),
                    M::prop<&T::get_option<&T::m_select_all_on_focus, n::SelectAllOnFocus, true>,
                            &T::put_option<&T::m_select_all_on_focus, n::SelectAllOnFocus, true>, VT_BOOL>(
                        "SelectAllOnFocus", 0x68030036),
                    M::method<&B::Refresh, VT_VARIANT>("Refresh", 0x6003002E),
                },
                protocol_members()}),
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
  auto passed_on = key_and_mouse_pass_on(3);
  passed_on.push_back({DISPID_CLICK, 1});
  passed_on.push_back({DISPID_DBLCLICK, 2});
  make_inner("Text1", std::move(passed_on));
  SetInitialSize(80, 32);  // 1200 x 480 twips
  Resize();
}

OLE_COLOR NumericText::back_color() {
  LONG c = 0;
  inner().get_BackColor(&c);
  return static_cast<OLE_COLOR>(c);
}

void NumericText::handle_text() {
  const OLE_COLOR highlight = m_normal_back_color == kLightYellow ? kBrightWhite : kLightYellow;
  m_text_valid = false;
  const std::string T = inner().text();
  const std::string t = trim_blanks(T);
  const std::string folded = lower(t);
  m_text_valid = folded == "false" || folded == "true" ||
                 fm::is_numeric_text(fm::utf8_to_utf16(t), fm::number_locale()) || T == m_default_text;
  const bool user_mode = AmbientUserMode();
  if (m_text_valid) {
    m_current_value = ParseInputText(T);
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

void NumericText::lost_focus() {
  if (!m_output_on_lost_focus) return;
  if (m_text_valid) {
    m_input_arrived = true;
    SetInputValid(2, VARIANT_TRUE);
  } else {
    m_cancel_block = VARIANT_FALSE;
    FireGroup(kValidateGroup);
  }
}

void NumericText::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  switch (dispid) {
    case fm::forms::kEventChange: handle_text(); return;
    case fm::forms::kEventGotFocus:
      if (m_select_all_on_focus) inner().select(0, static_cast<LONG>(fm::utf8_to_utf16(inner().text()).size()));
      return;
    case fm::forms::kEventLostFocus: lost_focus(); return;
    default: pass_on(dispid, params); return;
  }
}

void NumericText::set_shown_text(const std::string& text) {
  Variant v(text);
  inner().put_Text(v.bstrVal);
}

// ---- Members -----------------------------------------------------------------------------------------------------

HRESULT NumericText::get_InputText(VARIANT* out) {
  *out = Variant(inner().text()).detach();
  return S_OK;
}

HRESULT NumericText::put_InputText(const VARIANT& value) {
  const std::optional<std::string> s = input_text_of(value);
  if (!s) return ThrowError(hr_of(0x800A000D), "Type mismatch");
  m_setting_input_text = true;
  if (inner().text() == *s) handle_text();  // the same text is handled again
  else set_shown_text(*s);
  m_setting_input_text = false;
  if (m_output_on_lost_focus) {
    m_input_arrived = true;
    SetInputValid(2, VARIANT_TRUE);
  }
  PropertyChanged("InputText");
  return S_OK;
}

HRESULT NumericText::get_text(VARIANT* out) { return m_current_value.copy_to(out); }

HRESULT NumericText::get_selText(BSTR* out) {
  *out = fm::alloc_bstr_utf8(inner().sel_text());
  return S_OK;
}
HRESULT NumericText::put_selText(BSTR value) {
  inner().replace_selection(fm::bstr_to_utf8(value));
  PropertyChanged("SelText");
  return S_OK;
}
HRESULT NumericText::get_SelStart(LONG* out) { *out = inner().sel_start(); return S_OK; }
HRESULT NumericText::put_SelStart(LONG value) {
  if (value < 0) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  inner().select(value, 0);
  PropertyChanged("SelStart");
  return S_OK;
}
HRESULT NumericText::get_SelLength(LONG* out) { *out = inner().sel_length(); return S_OK; }
HRESULT NumericText::put_SelLength(LONG value) {
  if (value < 0) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  inner().select(inner().sel_start(), value);
  PropertyChanged("SelLength");
  return S_OK;
}
HRESULT NumericText::get_MaxLength(SHORT* out) {
  LONG n = 0;
  inner().get_MaxLength(&n);
  *out = static_cast<SHORT>(n);
  return S_OK;
}
HRESULT NumericText::put_MaxLength(SHORT value) {
  const HRESULT hr = inner().put_MaxLength(value);
  if (SUCCEEDED(hr)) PropertyChanged("MaxLength");
  return hr;
}
HRESULT NumericText::get_Locked(VARIANT_BOOL* out) { return inner().get_Locked(out); }
HRESULT NumericText::put_Locked(VARIANT_BOOL value) {
  inner().put_Locked(value);
  PropertyChanged("Locked");
  return S_OK;
}
HRESULT NumericText::get_FontSize(float* out) {
  VARIANT_BOOL unused;
  (void)unused;
  IDispatch* f = nullptr;
  inner().get_Font(&f);
  *out = fm::ole::font_desc_of(f).size;
  if (f) f->Release();
  return S_OK;
}
HRESULT NumericText::put_FontSize(float value) {
  if (!(value > 0)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  IDispatch* f = nullptr;
  inner().get_Font(&f);
  fm::ole::FontDesc d = fm::ole::font_desc_of(f);
  if (f) f->Release();
  d.size = value;
  inner().put_Font(fm::ole::Font::create(d).get());
  PropertyChanged("FontSize");
  return S_OK;
}
// The constituent takes the font, then the own Bold, Italic, Name and Size puts (the size unrounded).
HRESULT NumericText::put_Font(IDispatch* font) {
  if (!font) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  const fm::ole::FontDesc d = fm::ole::font_desc_of(font);
  const HRESULT hr = inner().put_Font(font);
  if (FAILED(hr)) return hr;
  put_FontBold(vbool(d.bold));
  put_FontItalic(vbool(d.italic));
  Variant name(d.name);
  put_FontName(name.bstrVal);
  put_FontSize(d.size);
  PropertyChanged("Font");
  PropertyChanged("Font");
  return S_OK;
}
HRESULT NumericText::put_BackColor(LONG value) {
  const HRESULT hr = ButtonShell::put_BackColor(value);
  if (SUCCEEDED(hr)) m_normal_back_color = back_color();
  return hr;
}
namespace {
HRESULT ranged(NumericText& c, SHORT& field, SHORT value, SHORT top, const char* name) {
  if (value < 0 || value > top) return c.ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  field = value;
  c.PropertyChanged(name);
  return S_OK;
}
}  // namespace
HRESULT NumericText::get_BorderStyle(SHORT* out) { *out = inner().looks().border_style; return S_OK; }
HRESULT NumericText::put_BorderStyle(SHORT value) {
  return ranged(*this, inner().looks().border_style, value, 1, "BorderStyle");
}
HRESULT NumericText::get_Alignment(SHORT* out) { *out = inner().looks().alignment; return S_OK; }
HRESULT NumericText::put_Alignment(SHORT value) { return ranged(*this, inner().looks().alignment, value, 2, "Alignment"); }
HRESULT NumericText::get_Appearance(SHORT* out) { *out = inner().looks().appearance; return S_OK; }
HRESULT NumericText::put_Appearance(SHORT value) {
  return ranged(*this, inner().looks().appearance, value, 1, "Appearance");
}

// The options dialog, without an owner; what it changed goes back through the control's own members.
HRESULT NumericText::ShowPropertyPages(VARIANT_BOOL* out) {
  NumericTextPpgDlg& dialog = NumericTextPpgDlg::instance();
  dialog.m_bShowBeepOption = true;
  dialog.m_strInputText = inner().text();
  dialog.m_bBeepOnError = m_beep_on_error;
  dialog.m_bTabOnEnter = m_tab_on_enter;
  dialog.m_bOutputOnLostFocus = m_output_on_lost_focus;
  dialog.m_bSelectAllOnFocus = m_select_all_on_focus;
  dialog.m_bMultiLine = false;
  dialog.show_modal();
  HRESULT hr = S_OK;
  if (dialog.Changed) {
    hr = put_InputText(Variant(dialog.m_strInputText));
    put_option<&NumericText::m_beep_on_error, n::BeepOnError, false>(vbool(dialog.m_bBeepOnError));
    put_option<&NumericText::m_tab_on_enter, n::TabOnEnter, true>(vbool(dialog.m_bTabOnEnter));
    put_option<&NumericText::m_output_on_lost_focus, n::OutputOnLostFocus, true>(vbool(dialog.m_bOutputOnLostFocus));
    put_option<&NumericText::m_select_all_on_focus, n::SelectAllOnFocus, true>(vbool(dialog.m_bSelectAllOnFocus));
  }
  dialog.unload();
  *out = VARIANT_TRUE;
  return hr;
}

// ---- Settings ------------------------------------------------------------------------------------------------------

void NumericText::InitProperties() {
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  m_default_text = name.to_text().value_or("");
  set_shown_text(m_default_text);
  if (inner().text() == m_default_text) handle_text();  // an empty name changes no text
  m_designer_tag = Variant("");
  m_beep_on_error = false;
  m_normal_back_color = back_color();
}

void NumericText::WriteProperties(fm::forms::UserPropertyBag& bag) {
  fm::forms::TextBox& c = inner();
  const fm::forms::ControlLooks& l = c.looks();
  auto i2 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
  auto i4 = [](LONG v) { return Variant(static_cast<std::int32_t>(v)); };
  const Variant no(false), zero2 = i2(0), zero4 = i4(0), empty(""), zero_r4(0.0f);
  LONG color = 0, max_length = 0;
  IDispatch* font = nullptr;
  c.get_Font(&font);
  const fm::ole::FontDesc d = fm::ole::font_desc_of(font);
  Variant font_object(static_cast<IDispatch*>(fm::ole::Font::create(d).get()));
  if (font) font->Release();
  ComPtr<IDispatch> ambient = AmbientFont();
  const Variant ambient_font(ambient.get());
  c.get_BackColor(&color);
  bag.WriteProperty("BackColor", i4(color), &zero4);
  c.get_ForeColor(&color);
  bag.WriteProperty("ForeColor", i4(color), &zero4);
  bag.WriteProperty("Enabled", Variant(c.GetEnabled()), &no);
  bag.WriteProperty("Font", font_object, ambient ? &ambient_font : nullptr);
  bag.WriteProperty("BorderStyle", i2(l.border_style), &zero2);
  bag.WriteProperty("Alignment", i2(l.alignment), &zero2);
  bag.WriteProperty("Appearance", i2(l.appearance), &zero2);
  bag.WriteProperty("CausesValidation", Variant(l.causes_validation), &no);
  bag.WriteProperty("FontBold", Variant(d.bold), &no);
  bag.WriteProperty("FontItalic", Variant(d.italic), &no);
  bag.WriteProperty("FontName", Variant(d.name), &empty);
  bag.WriteProperty("FontSize", Variant(d.size), &zero_r4);
  bag.WriteProperty("FontStrikethru", Variant(d.strikethrough), &no);
  bag.WriteProperty("FontUnderline", Variant(d.underline), &no);
  bag.WriteProperty("MousePointer", i2(l.mouse_pointer));
  c.get_MaxLength(&max_length);
  bag.WriteProperty("MaxLength", i4(max_length));
  bag.WriteProperty("RightToLeft", Variant(l.right_to_left), &no);
  const Variant default_text_default("Default");
  bag.WriteProperty("DefaultText", Variant(m_default_text), &default_text_default);
  // The value, not the typed text: "007" is stored as 7.
  const Variant default_text(m_default_text);
  bag.WriteProperty("Text", m_current_value, &default_text);
  if (c.text() != m_default_text) m_text_changed = true;
  bag.WriteProperty("TextChanged", Variant(m_text_changed), &no);
  ComPtr<IDispatch> ext = Extender();
  Variant tip;
  if (ext) fm::DispatchDriver(ext).get("ToolTipText", &tip);
  bag.WriteProperty("ToolTipText", tip.vt == VT_BSTR ? tip : Variant(""));
  WriteDesignerTag(bag);
  bag.WriteProperty("BeepOnError", Variant(m_beep_on_error), &no);
  bag.WriteProperty("TabOnEnter", Variant(m_tab_on_enter), &no);
  bag.WriteProperty("OutputOnLostFocus", Variant(m_output_on_lost_focus), &no);
  bag.WriteProperty("SelectAllOnFocus", Variant(m_select_all_on_focus), &no);
  VARIANT_BOOL locked = VARIANT_FALSE;
  c.get_Locked(&locked);
  bag.WriteProperty("Locked", Variant(locked != 0));
}

// Every key read with its default; a key that cannot be read or applied leaves its setting as it was.
void NumericText::ReadProperties(fm::forms::UserPropertyBag& bag) {
  fm::forms::TextBox& c = inner();
  fm::forms::ControlLooks& l = c.looks();
  auto i2 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
  const Variant no(false), zero2 = i2(0), zero4(static_cast<std::int32_t>(0)), empty(""), zero_r4(0.0f);
  Variant v;
  auto read = [&](const char* key, const Variant* d, VARTYPE vt) {
    return SUCCEEDED(bag.ReadProperty(key, &v, d)) && (vt == VT_EMPTY || v.change_type(vt) == S_OK);
  };
  auto font_with = [&](auto change) {
    IDispatch* f = nullptr;
    c.get_Font(&f);
    fm::ole::FontDesc d = fm::ole::font_desc_of(f);
    if (f) f->Release();
    change(d);
    c.put_Font(fm::ole::Font::create(d).get());
  };
  if (read("BackColor", &zero4, VT_I4)) {
    c.put_BackColor(v);
    m_normal_back_color = back_color();
  }
  if (read("ForeColor", &zero4, VT_I4)) c.put_ForeColor(v);
  if (read("Enabled", &no, VT_BOOL)) {
    c.SetEnabled(v.boolVal != 0);
    SetEnabled(c.GetEnabled());
  }
  ComPtr<IDispatch> ambient = AmbientFont();
  const Variant ambient_font(ambient.get());
  if (read("Font", ambient ? &ambient_font : nullptr, VT_EMPTY) && v.vt == VT_DISPATCH && v.pdispVal)
    c.put_Font(v.pdispVal);
  if (read("BorderStyle", &zero2, VT_I2) && v.iVal >= 0 && v.iVal <= 1) l.border_style = v.iVal;
  if (read("Alignment", &zero2, VT_I2) && v.iVal >= 0 && v.iVal <= 2) l.alignment = v.iVal;
  if (read("Appearance", &zero2, VT_I2) && v.iVal >= 0 && v.iVal <= 1) l.appearance = v.iVal;
  if (read("CausesValidation", &no, VT_BOOL)) l.causes_validation = v.boolVal != 0;
  if (read("FontBold", &no, VT_BOOL)) font_with([&](fm::ole::FontDesc& d) { d.bold = v.boolVal != 0; });
  if (read("FontItalic", &no, VT_BOOL)) font_with([&](fm::ole::FontDesc& d) { d.italic = v.boolVal != 0; });
  if (read("FontName", &empty, VT_BSTR) && SysStringLen(v.bstrVal) > 0)
    font_with([&](fm::ole::FontDesc& d) { d.name = fm::bstr_to_utf8(v.bstrVal); });
  if (read("FontSize", &zero_r4, VT_R4) && v.fltVal > 0) font_with([&](fm::ole::FontDesc& d) { d.size = v.fltVal; });
  if (read("FontStrikethru", &no, VT_BOOL))
    font_with([&](fm::ole::FontDesc& d) { d.strikethrough = v.boolVal != 0; });
  if (read("FontUnderline", &no, VT_BOOL)) font_with([&](fm::ole::FontDesc& d) { d.underline = v.boolVal != 0; });
  if (read("MaxLength", &zero4, VT_I4)) c.put_MaxLength(v.lVal);
  if (read("MousePointer", &zero2, VT_I2) && fm::forms::valid_mouse_pointer(v.iVal)) l.mouse_pointer = v.iVal;
  if (read("RightToLeft", &no, VT_BOOL)) l.right_to_left = v.boolVal != 0;
  const Variant default_text_default("Default");
  if (read("DefaultText", &default_text_default, VT_BSTR)) m_default_text = fm::bstr_to_utf8(v.bstrVal);
  const Variant default_text(m_default_text);
  if (read("Text", &default_text, VT_BSTR)) {
    const std::string shown = trim_blanks(fm::bstr_to_utf8(v.bstrVal));
    set_shown_text(shown);  // the text handling runs on a change
    m_current_value = ParseInputText(shown);
  }
  if (read("ToolTipText", &empty, VT_BSTR)) l.tool_tip_text = fm::bstr_to_utf8(v.bstrVal);
  l.visible = true;
  if (read("TextChanged", &no, VT_BOOL)) m_text_changed = v.boolVal != 0;
  if (!AmbientUserMode() && !m_text_changed) set_shown_text(m_default_text);  // a designer shows the name
  ReadDesignerTag(bag);
  if (read("BeepOnError", &no, VT_BOOL)) m_beep_on_error = v.boolVal != 0;
  if (read("TabOnEnter", &no, VT_BOOL)) m_tab_on_enter = v.boolVal != 0;
  if (read("OutputOnLostFocus", &no, VT_BOOL)) m_output_on_lost_focus = v.boolVal != 0;
  if (read("SelectAllOnFocus", &no, VT_BOOL)) m_select_all_on_focus = v.boolVal != 0;
  if (read("Locked", &no, VT_BOOL)) c.put_Locked(v.boolVal);
}

void NumericText::Resize() { Move(inner(), 0, 0, ScaleWidth(), ScaleHeight()); }

}  // namespace fmui
