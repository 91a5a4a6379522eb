// What NumericText and TextBox share around their text box Text1: the forwarded selection, length, locking,
// font and looks, the four options (SelectAllOnFocus, OutputOnLostFocus, TabOnEnter, BeepOnError), the focus
// handlers, the put of a shown value, the options dialog and the stored keys both write first. T supplies
// handle_text() (Text1's change), text_valid(), text_of_put() and its member names.
#pragma once

#include <optional>
#include <string>

#include "platform/forms/Intrinsics.h"
#include "platform/forms/Runtime.h"
#include "uicontrols/ButtonShell.h"
#include "uicontrols/TextOptionsDialog.h"

namespace fmui {

// The DISPIDs that differ between the text controls; the looks from MaxLength (0x6803000A) to Alignment
// (0x68030019) are the same in both.
struct TextDispids {
  // Filled in by the concrete control and handed to text_members(), which pairs these numbers with
  // the shared getters and puts.
  DISPID sel_text, sel_start, sel_length, right_to_left, mouse_pointer;
  DISPID tab_on_enter, output_on_lost_focus, select_all_on_focus;
};

// What a stored setting without the key loads.
struct TextDefaults {
  // write_looks() and read_looks() must be given the same values: a setting equal to its default
  // is not stored, so a different default at load would bring back a different look.
  LONG back_color, fore_color;
  bool enabled;
  SHORT border_style, alignment, appearance;
  bool causes_validation;
};

namespace names {
// Named arrays rather than literals, because these names are passed as template arguments to
// get_option and put_option, and a string literal is not allowed there.
inline constexpr char BeepOnError[] = "BeepOnError";
inline constexpr char TabOnEnter[] = "TabOnEnter";
inline constexpr char OutputOnLostFocus[] = "OutputOnLostFocus";
inline constexpr char SelectAllOnFocus[] = "SelectAllOnFocus";
}  // namespace names

// T is the control class derived from this one, so calls go both ways: T inherits the members
// here, and the shell reaches T's handlers through static_cast without virtual calls. Besides the
// functions named at the top, T has to supply multi_line(), put_shown_value(),
// back_color_loaded(), put_BackColor(), kHasBeepOption and kFontNotices.
template <class T>
class TextShell : public ButtonShell<T, fm::forms::TextBox> {
  using Base = ButtonShell<T, fm::forms::TextBox>;

 public:
  using Base::inner;

  // ---- Forwarded members ---------------------------------------------------------------------------------------
  HRESULT get_selText(BSTR* out) {
    *out = fm::alloc_bstr_utf8(inner().sel_text());
    return S_OK;
  }
  HRESULT put_selText(BSTR value) {
    inner().replace_selection(fm::bstr_to_utf8(value));
    this->PropertyChanged("SelText");
    return S_OK;
  }
  HRESULT get_SelStart(LONG* out) { *out = inner().sel_start(); return S_OK; }
  // Moving the start collapses the selection, so a caller sets the start first and the length
  // second. With 5 characters selected from 2, a put of 4 gives select(4, 0), and a SelLength put
  // of 3 then gives select(4, 3).
  HRESULT put_SelStart(LONG value) {
    if (value < 0) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    inner().select(value, 0);
    this->PropertyChanged("SelStart");
    return S_OK;
  }
  HRESULT get_SelLength(LONG* out) { *out = inner().sel_length(); return S_OK; }
  // Keeps the current start and changes just the extent. A negative length is refused before the
  // text box is touched.
  HRESULT put_SelLength(LONG value) {
    if (value < 0) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    inner().select(inner().sel_start(), value);
    this->PropertyChanged("SelLength");
    return S_OK;
  }
  HRESULT get_MaxLength(SHORT* out) {
    LONG n = 0;
    inner().get_MaxLength(&n);
    *out = static_cast<SHORT>(n);
    return S_OK;
  }
  HRESULT put_MaxLength(SHORT value) {
    // The text box judges the value; the change is announced only when it accepts, and its result
    // goes back to the caller unchanged.
    const HRESULT hr = inner().put_MaxLength(value);
    if (SUCCEEDED(hr)) this->PropertyChanged("MaxLength");
    return hr;
  }
  HRESULT get_Locked(VARIANT_BOOL* out) { return inner().get_Locked(out); }
  HRESULT put_Locked(VARIANT_BOOL value) {
    inner().put_Locked(value);
    this->PropertyChanged("Locked");
    return S_OK;
  }
  // In single precision, unrounded.
  HRESULT get_FontSize(float* out) {
    *out = font().size;
    return S_OK;
  }
  HRESULT put_FontSize(float value) {
    // Written as a negated comparison so that a NaN is refused too: it compares false with
    // everything, and a test for value <= 0 would let it through.
    if (!(value > 0)) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    font_with([&](fm::ole::FontDesc& d) { d.size = value; });
    this->PropertyChanged("FontSize");
    return S_OK;
  }
  // Text1 takes the font, then the own Bold, Italic, Name and Size puts (the size unrounded), then "Font".
  HRESULT put_Font(IDispatch* font_object) {
    if (!font_object) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    // Read from the object passed in, not back from Text1, so the puts below repeat exactly what
    // the caller's font describes.
    const fm::ole::FontDesc d = fm::ole::font_desc_of(font_object);
    const HRESULT hr = inner().put_Font(font_object);
    if (FAILED(hr)) return hr;
    this->put_FontBold(vbool(d.bold));
    this->put_FontItalic(vbool(d.italic));
    // Holds the name as a BSTR for the length of the call below, which is handed the bare pointer.
    Variant name(d.name);
    this->put_FontName(name.bstrVal);
    put_FontSize(d.size);
    // T decides how many times "Font" is announced; the puts above have their own notices, such as
    // "FontSize".
    for (int i = 0; i < T::kFontNotices; ++i) this->PropertyChanged("Font");
    return S_OK;
  }
  HRESULT get_BorderStyle(SHORT* out) { *out = inner().looks().border_style; return S_OK; }
  // Hands ranged() a reference to the text box's own field, so an accepted value is stored in
  // place. The third argument is the highest value allowed: 0 to 1 here and for Appearance, 0 to 2
  // for Alignment.
  HRESULT put_BorderStyle(SHORT value) { return ranged(inner().looks().border_style, value, 1, "BorderStyle"); }
  HRESULT get_Alignment(SHORT* out) { *out = inner().looks().alignment; return S_OK; }
  HRESULT put_Alignment(SHORT value) { return ranged(inner().looks().alignment, value, 2, "Alignment"); }
  HRESULT get_Appearance(SHORT* out) { *out = inner().looks().appearance; return S_OK; }
  HRESULT put_Appearance(SHORT value) { return ranged(inner().looks().appearance, value, 1, "Appearance"); }

  // ---- The options -----------------------------------------------------------------------------------------------
  template <bool TextShell::*F, const char* Name, bool Notify>
  HRESULT get_option(VARIANT_BOOL* out) {
    *out = vbool(this->*F);
    return S_OK;
  }
  // One body serves the four options: F picks the flag, Name is the property announced and Notify
  // says whether it is announced. The getter takes the same three parameters but needs just F.
  template <bool TextShell::*F, const char* Name, bool Notify>
  HRESULT put_option(VARIANT_BOOL value) {
    // Any nonzero value is True, so a plain 1 works as well as VARIANT_TRUE, which is -1.
    this->*F = value != 0;
    if (Notify) this->PropertyChanged(Name);
    return S_OK;
  }
  HRESULT put_TabOnEnter(VARIANT_BOOL v) {
    return put_option<&TextShell::m_tab_on_enter, names::TabOnEnter, true>(v);
  }
  HRESULT put_OutputOnLostFocus(VARIANT_BOOL v) {
    return put_option<&TextShell::m_output_on_lost_focus, names::OutputOnLostFocus, true>(v);
  }
  HRESULT put_SelectAllOnFocus(VARIANT_BOOL v) {
    return put_option<&TextShell::m_select_all_on_focus, names::SelectAllOnFocus, true>(v);
  }
  // The one option whose put raises no PropertyChanged.
  HRESULT put_BeepOnError(VARIANT_BOOL v) {
    return put_option<&TextShell::m_beep_on_error, names::BeepOnError, false>(v);
  }

  // The options dialog, without an owner. After an OK with an edit (or a Cancel after one) the text goes back
  // through the control's own put, then the options it has: the Tab and output options only on one line.
  HRESULT ShowPropertyPages(VARIANT_BOOL* out) override {
    T& self = static_cast<T&>(*this);
    const bool beep = T::kHasBeepOption;
    // Read once before the dialog and used again after it, so the choice of options to write back
    // matches what the dialog was told.
    const bool multi_line = self.multi_line();
    NumericTextPpgDlg& dialog = NumericTextPpgDlg::instance();
    // The dialog instance is shared by the text controls, so what an earlier showing left in it
    // has to be overwritten before this one. The beep value is the exception: without that option
    // it is neither set here nor read back below.
    dialog.m_bShowBeepOption = beep;
    dialog.m_strInputText = inner().text();
    if (beep) dialog.m_bBeepOnError = m_beep_on_error;
    dialog.m_bTabOnEnter = m_tab_on_enter;
    dialog.m_bOutputOnLostFocus = m_output_on_lost_focus;
    dialog.m_bSelectAllOnFocus = m_select_all_on_focus;
    dialog.m_bMultiLine = multi_line;
    dialog.show_modal();
    HRESULT hr = S_OK;
    if (dialog.Changed) {
      // The text goes first, so its put still runs under the options as they were before the
      // dialog. A refused text does not stop the options from being applied; its error is kept in
      // hr and returned at the end.
      hr = self.put_shown_value(Variant(dialog.m_strInputText));
      if (beep) put_BeepOnError(vbool(dialog.m_bBeepOnError));
      if (!multi_line) {
        put_TabOnEnter(vbool(dialog.m_bTabOnEnter));
        put_OutputOnLostFocus(vbool(dialog.m_bOutputOnLostFocus));
      }
      put_SelectAllOnFocus(vbool(dialog.m_bSelectAllOnFocus));
    }
    // Unloaded after the values have been read, and also when nothing was edited.
    dialog.unload();
    *out = VARIANT_TRUE;
    return hr;
  }

  // The text box fills the whole control, from the top left corner to the full scale width and
  // height.
  void Resize() override { this->Move(inner(), 0, 0, this->ScaleWidth(), this->ScaleHeight()); }

  // Text1's events: the change is T's text handling, focus works the options, the rest are passed on. With
  // TabOnEnter a single-line box's Enter first moves the focus on, then still reaches the host as KeyDown.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
    switch (dispid) {
      // Typing and a put of a different text both arrive here, so T handles its text in one place.
      // Change, GotFocus and LostFocus are consumed by this switch and not passed on as events of
      // the control.
      case fm::forms::kEventChange: static_cast<T*>(this)->handle_text(); return;
      case fm::forms::kEventGotFocus:
        // The text is UTF-8 here while the selection counts UTF-16 units, so the length is taken
        // after conversion. "aé" is 3 bytes but 2 units, and select(0, 2) covers it.
        if (m_select_all_on_focus) inner().select(0, static_cast<LONG>(fm::utf8_to_utf16(inner().text()).size()));
        return;
      case fm::forms::kEventLostFocus: lost_focus(); return;
      case DISPID_KEYDOWN:
        // In a multi-line box Enter belongs to the text, so the option is ignored there even if it
        // is set.
        if (m_tab_on_enter && !static_cast<T*>(this)->multi_line() && enter_pressed(params))
          fm::forms::SendKeys("{TAB}", true);
        this->pass_on(dispid, params);
        return;
      default: this->pass_on(dispid, params); return;
    }
  }

  // KeyDown's KeyCode (by reference, the first of its two arguments) is Enter.
  static bool enter_pressed(const DISPPARAMS* params) {
    // Anything but the two arguments of KeyDown is treated as some other key, which also keeps the
    // index below within the array.
    if (!params || params->cArgs != 2) return false;
    fm::Variant code;
    // COM stores arguments last to first, so KeyCode, the first of the two, is at index 1.
    // VariantCopyInd follows the reference and leaves a plain value in code; one that does not
    // convert to a number counts as 0, not as Enter.
    VariantCopyInd(&code, &params->rgvarg[1]);
    return code.to_i4().value_or(0) == fm::forms::kKeyReturn;
  }

  // The four options start False, which is also the default that write_options() leaves out and
  // read_options() falls back on.
  bool m_beep_on_error = false;
  bool m_tab_on_enter = false;
  bool m_output_on_lost_focus = false;
  bool m_select_all_on_focus = false;

 protected:
  // The members both controls have, with their DISPIDs.
  static fm::MemberList text_members(const TextDispids& d) {
    using M = fm::Members<T>;
    using B = Base;
    using S = TextShell;
    using L = fm::forms::ControlLooks;
    // Built apart from the list because it needs a second entry point: assigning a font by value
    // and assigning it by reference are different calls in COM, and both are to end in put_Font.
    fm::MemberDecl font_member = M::template prop<&B::get_Font, &S::put_Font, VT_DISPATCH>("Font", 0x68030013);
    font_member.putref = font_member.put;
    return {
        M::template prop<&B::template get_flag<&L::visible, names::Visible>,
                         &B::template put_flag<&L::visible, names::Visible>, VT_BOOL>("Visible", 0x68030001),
        M::template prop<&B::get_ToolTipText, &B::put_ToolTipText, VT_BSTR>("ToolTipText", 0x68030002),
        M::template prop<&S::get_selText, &S::put_selText, VT_BSTR>("selText", d.sel_text),
        M::template prop<&S::get_SelStart, &S::put_SelStart, VT_I4>("SelStart", d.sel_start),
        M::template prop<&S::get_SelLength, &S::put_SelLength, VT_I4>("SelLength", d.sel_length),
        M::template prop<&B::template get_flag<&L::right_to_left, names::RightToLeft>,
                         &B::template put_flag<&L::right_to_left, names::RightToLeft>, VT_BOOL>("RightToLeft",
                                                                                               d.right_to_left),
        M::template prop<&B::template get_short<&L::mouse_pointer, names::MousePointer>,
                         &B::template put_short<&L::mouse_pointer, names::MousePointer>, VT_I2>("MousePointer",
                                                                                               d.mouse_pointer),
        M::template prop<&S::get_MaxLength, &S::put_MaxLength, VT_I2>("MaxLength", 0x6803000A),
        M::template prop<&S::get_Locked, &S::put_Locked, VT_BOOL>("Locked", 0x6803000B),
        M::template prop<&B::get_ForeColor, &B::put_ForeColor, VT_I4>("ForeColor", 0x6803000C),
        M::template prop<&B::get_FontUnderline, &B::put_FontUnderline, VT_BOOL>("FontUnderline", 0x6803000D),
        M::template prop<&B::get_FontStrikethru, &B::put_FontStrikethru, VT_BOOL>("FontStrikethru", 0x6803000E),
        M::template prop<&S::get_FontSize, &S::put_FontSize, VT_R4>("FontSize", 0x6803000F),
        M::template prop<&B::get_FontName, &B::put_FontName, VT_BSTR>("FontName", 0x68030010),
        M::template prop<&B::get_FontItalic, &B::put_FontItalic, VT_BOOL>("FontItalic", 0x68030011),
        M::template prop<&B::get_FontBold, &B::put_FontBold, VT_BOOL>("FontBold", 0x68030012),
        std::move(font_member),
        M::template prop<&B::get_Enabled, &B::put_Enabled, VT_BOOL>("Enabled", 0x68030014),
        M::template prop<&B::template get_flag<&L::causes_validation, names::CausesValidation>,
                         &B::template put_flag<&L::causes_validation, names::CausesValidation>, VT_BOOL>(
            "CausesValidation", 0x68030015),
        M::template prop<&S::get_BorderStyle, &S::put_BorderStyle, VT_I2>("BorderStyle", 0x68030016),
        M::template prop<&B::get_BackColor, &T::put_BackColor, VT_I4>("BackColor", 0x68030017),
        M::template prop<&S::get_Appearance, &S::put_Appearance, VT_I2>("Appearance", 0x68030018),
        M::template prop<&S::get_Alignment, &S::put_Alignment, VT_I2>("Alignment", 0x68030019),
        M::template prop<&S::template get_option<&S::m_tab_on_enter, names::TabOnEnter, true>, &S::put_TabOnEnter,
                         VT_BOOL>("TabOnEnter", d.tab_on_enter),
        M::template prop<&S::template get_option<&S::m_output_on_lost_focus, names::OutputOnLostFocus, true>,
                         &S::put_OutputOnLostFocus, VT_BOOL>("OutputOnLostFocus", d.output_on_lost_focus),
        M::template prop<&S::template get_option<&S::m_select_all_on_focus, names::SelectAllOnFocus, true>,
                         &S::put_SelectAllOnFocus, VT_BOOL>("SelectAllOnFocus", d.select_all_on_focus),
        M::template method<&B::Refresh, VT_VARIANT>("Refresh", 0x6003002E),
    };
  }
  // Kept out of text_members() so that a control without the beep option does not expose the
  // member. The caller picks the DISPID.
  static fm::MemberDecl beep_member(DISPID dispid) {
    using M = fm::Members<T>;
    using S = TextShell;
    return M::template prop<&S::template get_option<&S::m_beep_on_error, names::BeepOnError, false>,
                            &S::put_BeepOnError, VT_BOOL>("BeepOnError", dispid);
  }

  // Text1 with its key and mouse events, Click and DblClick passed on as T's events 1 to 8.
  void make_text_box() {
    // The helper numbers six events upwards from 3, KeyDown as 3 through MouseUp as 8, which
    // leaves 1 and 2 for the two clicks added here.
    auto passed_on = key_and_mouse_pass_on(3);
    passed_on.push_back({DISPID_CLICK, 1});
    passed_on.push_back({DISPID_DBLCLICK, 2});
    // The box has to be made before Resize() below, which moves it.
    this->make_inner("Text1", std::move(passed_on));
    this->SetInitialSize(80, 32);  // 1200 x 480 twips
    Resize();
  }

  // A put of the shown value: its text in Text1, handled again when it is already there; with OutputOnLostFocus
  // the put is the input whatever the handling found. A scalar without a text changes nothing.
  HRESULT put_text_value(const VARIANT& value, const char* changed_name) {
    // Converted before anything changes: a value T cannot turn into text is answered with the
    // error, leaving the shown text, the flag and the validity as they were.
    const std::optional<std::string> s = T::text_of_put(value);
    if (!s) return this->ThrowError(hr_of(0x800A000D), "Type mismatch");
    // Set around the handling so that T's handle_text() can tell a put from typing. It has to be
    // set before the text changes, because the Change event is handled inside the put.
    m_setting_input_text = true;
    // A text that is already there would bring no Change event, so the handler is called directly;
    // otherwise the new text reaches it through OnInnerEvent.
    if (inner().text() == *s) static_cast<T*>(this)->handle_text();
    else set_shown_text(*s);
    m_setting_input_text = false;
    // The same two steps lost_focus() takes for a valid text, so a put counts as finished input
    // without waiting for the focus to leave.
    if (m_output_on_lost_focus) {
      this->m_input_arrived = true;
      this->SetInputValid(2, VARIANT_TRUE);
    }
    this->PropertyChanged(changed_name);
    return S_OK;
  }
  void set_shown_text(const std::string& text) {
    // Owns the BSTR until put_Text has returned.
    Variant v(text);
    inner().put_Text(v.bstrVal);
  }
  // The same 32 bits seen as unsigned. System colours have the top bit set, so 0x80000005 comes
  // out of the text box as the LONG -2147483643.
  OLE_COLOR back_color() {
    LONG c = 0;
    inner().get_BackColor(&c);
    return static_cast<OLE_COLOR>(c);
  }
  // Reads a member of the host's extender by name. Without an extender, or when the value has no
  // text form, the result is empty.
  std::string extender_text(const char* member) const {
    ComPtr<IDispatch> ext = this->Extender();
    Variant v;
    if (ext) fm::DispatchDriver(ext).get(member, &v);
    return v.to_text().value_or("");
  }

  // ---- Stored settings -------------------------------------------------------------------------------------------
  // The keys both write first, in this order; a value equal to its default is left out.
  void write_looks(fm::forms::UserPropertyBag& bag, const TextDefaults& k) {
    fm::forms::TextBox& c = inner();
    const fm::forms::ControlLooks& l = c.looks();
    // Values and defaults are wrapped by the same helpers, so a comparison between them is between
    // equal variant types.
    auto i2 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
    auto i4 = [](LONG v) { return Variant(static_cast<std::int32_t>(v)); };
    const Variant no(false), empty(""), zero_r4(0.0f), enabled(k.enabled), causes(k.causes_validation);
    const Variant back = i4(k.back_color), fore = i4(k.fore_color), border = i2(k.border_style),
                  alignment = i2(k.alignment), appearance = i2(k.appearance);
    LONG color = 0, max_length = 0;
    const fm::ole::FontDesc d = font();
    Variant font_object(static_cast<IDispatch*>(fm::ole::Font::create(d).get()));
    // The host's ambient font is the default for "Font". Without one no default is passed, so
    // there is nothing for the font to be equal to.
    ComPtr<IDispatch> ambient = this->AmbientFont();
    const Variant ambient_font(ambient.get());
    c.get_BackColor(&color);
    bag.WriteProperty("BackColor", i4(color), &back);
    c.get_ForeColor(&color);
    bag.WriteProperty("ForeColor", i4(color), &fore);
    bag.WriteProperty("Enabled", Variant(c.GetEnabled()), &enabled);
    bag.WriteProperty("Font", font_object, ambient ? &ambient_font : nullptr);
    bag.WriteProperty("BorderStyle", i2(l.border_style), &border);
    bag.WriteProperty("Alignment", i2(l.alignment), &alignment);
    bag.WriteProperty("Appearance", i2(l.appearance), &appearance);
    bag.WriteProperty("CausesValidation", Variant(l.causes_validation), &causes);
    // The font's parts are stored beside the font object, with False, an empty name and size 0 as
    // defaults. For a bold 10 point font this writes FontBold, FontName and FontSize and leaves
    // FontItalic out.
    bag.WriteProperty("FontBold", Variant(d.bold), &no);
    bag.WriteProperty("FontItalic", Variant(d.italic), &no);
    bag.WriteProperty("FontName", Variant(d.name), &empty);
    bag.WriteProperty("FontSize", Variant(d.size), &zero_r4);
    bag.WriteProperty("FontStrikethru", Variant(d.strikethrough), &no);
    bag.WriteProperty("FontUnderline", Variant(d.underline), &no);
    // MousePointer here and MaxLength below are written without a default, so they are stored even
    // when they are 0.
    bag.WriteProperty("MousePointer", i2(l.mouse_pointer));
    c.get_MaxLength(&max_length);
    bag.WriteProperty("MaxLength", i4(max_length));
    bag.WriteProperty("RightToLeft", Variant(l.right_to_left), &no);
  }
  // The same keys read back, each with its default; a key that cannot be read or applied leaves it as it was.
  void read_looks(fm::forms::UserPropertyBag& bag, const TextDefaults& k) {
    fm::forms::TextBox& c = inner();
    fm::forms::ControlLooks& l = c.looks();
    auto i2 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
    auto i4 = [](LONG v) { return Variant(static_cast<std::int32_t>(v)); };
    const Variant no(false), zero2 = i2(0), zero4 = i4(0), empty(""), zero_r4(0.0f), enabled(k.enabled),
        causes(k.causes_validation);
    const Variant back = i4(k.back_color), fore = i4(k.fore_color), border = i2(k.border_style),
                  alignment = i2(k.alignment), appearance = i2(k.appearance);
    // Reused by the reads below, so a value must be taken out of it before the next key is read.
    Variant v;
    if (read(bag, "BackColor", &back, VT_I4, v)) {
      c.put_BackColor(v);
      // Called after the colour is in the text box, so T can pick up the loaded value with
      // back_color().
      static_cast<T*>(this)->back_color_loaded();
    }
    if (read(bag, "ForeColor", &fore, VT_I4, v)) c.put_ForeColor(v);
    if (read(bag, "Enabled", &enabled, VT_BOOL, v)) {
      c.SetEnabled(v.boolVal != 0);
      // The control itself follows the text box: its state is what the box reports after the put,
      // not the raw stored value.
      this->SetEnabled(c.GetEnabled());
    }
    ComPtr<IDispatch> ambient = this->AmbientFont();
    const Variant ambient_font(ambient.get());
    // Read without conversion, since the value must stay an object; anything else, or a null
    // object, leaves the current font.
    if (read(bag, "Font", ambient ? &ambient_font : nullptr, VT_EMPTY, v) && v.vt == VT_DISPATCH && v.pdispVal)
      c.put_Font(v.pdispVal);
    // Set directly in the looks with the same ranges as the puts, so loading raises neither an
    // error nor a change notice. A stored BorderStyle of 2 is passed over and the current one
    // stays.
    if (read(bag, "BorderStyle", &border, VT_I2, v) && v.iVal >= 0 && v.iVal <= 1) l.border_style = v.iVal;
    if (read(bag, "Alignment", &alignment, VT_I2, v) && v.iVal >= 0 && v.iVal <= 2) l.alignment = v.iVal;
    if (read(bag, "Appearance", &appearance, VT_I2, v) && v.iVal >= 0 && v.iVal <= 1) l.appearance = v.iVal;
    if (read(bag, "CausesValidation", &causes, VT_BOOL, v)) l.causes_validation = v.boolVal != 0;
    // The single font keys come after "Font" because that put replaces the whole font, while these
    // change one part of it. A font of size 10 with a stored FontSize of 12 ends at 12, and a
    // missing FontBold turns bold off, as its default is False.
    if (read(bag, "FontBold", &no, VT_BOOL, v)) font_with([&](fm::ole::FontDesc& d) { d.bold = v.boolVal != 0; });
    if (read(bag, "FontItalic", &no, VT_BOOL, v))
      font_with([&](fm::ole::FontDesc& d) { d.italic = v.boolVal != 0; });
    // An empty name is the default and means none was stored, so the name from "Font" stays. The
    // size 0 below works the same way.
    if (read(bag, "FontName", &empty, VT_BSTR, v) && SysStringLen(v.bstrVal) > 0)
      font_with([&](fm::ole::FontDesc& d) { d.name = fm::bstr_to_utf8(v.bstrVal); });
    if (read(bag, "FontSize", &zero_r4, VT_R4, v) && v.fltVal > 0)
      font_with([&](fm::ole::FontDesc& d) { d.size = v.fltVal; });
    if (read(bag, "FontStrikethru", &no, VT_BOOL, v))
      font_with([&](fm::ole::FontDesc& d) { d.strikethrough = v.boolVal != 0; });
    if (read(bag, "FontUnderline", &no, VT_BOOL, v))
      font_with([&](fm::ole::FontDesc& d) { d.underline = v.boolVal != 0; });
    if (read(bag, "MaxLength", &zero4, VT_I4, v)) c.put_MaxLength(v.lVal);
    // Checked before it is stored, because the field is written directly and no put stands in
    // between.
    if (read(bag, "MousePointer", &zero2, VT_I2, v) && fm::forms::valid_mouse_pointer(v.iVal)) l.mouse_pointer = v.iVal;
    if (read(bag, "RightToLeft", &no, VT_BOOL, v)) l.right_to_left = v.boolVal != 0;
  }
  // "ToolTipText": the extender's at load time when the key is missing.
  void read_tool_tip(fm::forms::UserPropertyBag& bag) {
    const Variant tip(extender_text("ToolTipText"));
    Variant v;
    if (read(bag, "ToolTipText", &tip, VT_BSTR, v)) inner().looks().tool_tip_text = fm::bstr_to_utf8(v.bstrVal);
  }
  void write_tool_tip(fm::forms::UserPropertyBag& bag) {
    // Taken from the extender, not from the looks that read_tool_tip() fills, and written without
    // a default, so even an empty text is stored.
    bag.WriteProperty("ToolTipText", Variant(extender_text("ToolTipText")));
  }
  // The options, each False unless stored; BeepOnError only where asked.
  void write_options(fm::forms::UserPropertyBag& bag, bool beep) {
    const Variant no(false);
    if (beep) bag.WriteProperty("BeepOnError", Variant(m_beep_on_error), &no);
    bag.WriteProperty("TabOnEnter", Variant(m_tab_on_enter), &no);
    bag.WriteProperty("OutputOnLostFocus", Variant(m_output_on_lost_focus), &no);
    bag.WriteProperty("SelectAllOnFocus", Variant(m_select_all_on_focus), &no);
  }
  // The beep argument should match the one given to write_options(); when it is false the key is
  // not looked up and the flag keeps its value.
  void read_options(fm::forms::UserPropertyBag& bag, bool beep) {
    const Variant no(false);
    Variant v;
    if (beep && read(bag, "BeepOnError", &no, VT_BOOL, v)) m_beep_on_error = v.boolVal != 0;
    if (read(bag, "TabOnEnter", &no, VT_BOOL, v)) m_tab_on_enter = v.boolVal != 0;
    if (read(bag, "OutputOnLostFocus", &no, VT_BOOL, v)) m_output_on_lost_focus = v.boolVal != 0;
    if (read(bag, "SelectAllOnFocus", &no, VT_BOOL, v)) m_select_all_on_focus = v.boolVal != 0;
  }
  // A key read with its default and turned into vt (VT_EMPTY: as stored).
  static bool read(fm::forms::UserPropertyBag& bag, const char* key, const Variant* d, VARTYPE vt, Variant& v) {
    // The conversion runs only after a successful read. On false the caller must not use v, which
    // may still hold an unconverted or earlier value.
    return SUCCEEDED(bag.ReadProperty(key, &v, d)) && (vt == VT_EMPTY || v.change_type(vt) == S_OK);
  }

  // True only while put_text_value() is changing or handling the text.
  bool m_setting_input_text = false;

 private:
  void lost_focus() override {
    // Without the option, losing the focus does nothing here.
    if (!m_output_on_lost_focus) return;
    // A valid text is reported as arrived input. An invalid one is not: the validate group is
    // fired instead, with the block flag cleared first so that an earlier setting does not carry
    // over into this event.
    if (static_cast<T*>(this)->text_valid()) {
      this->m_input_arrived = true;
      this->SetInputValid(2, VARIANT_TRUE);
    } else {
      this->m_cancel_block = VARIANT_FALSE;
      this->FireGroup(kValidateGroup);
    }
  }
  // get_Font hands over a reference that is released here, after the description has been copied
  // out, so the result does not depend on the font object.
  fm::ole::FontDesc font() {
    IDispatch* f = nullptr;
    inner().get_Font(&f);
    fm::ole::FontDesc d = fm::ole::font_desc_of(f);
    if (f) f->Release();
    return d;
  }
  // Changes one part of the font by copying its description, editing the copy and putting a new
  // font object made from it. The old object is not altered and the other parts carry over: italic
  // at size 10 with the size set to 12 stays italic. No notice is raised here; put_FontSize() adds
  // its own.
  template <class F>
  void font_with(F change) {
    fm::ole::FontDesc d = font();
    change(d);
    inner().put_Font(fm::ole::Font::create(d).get());
  }
  // Accepts 0 up to and including top. With top 2, a 2 is stored and announced, while 3 or -1
  // returns the error with the field unchanged and no notice.
  HRESULT ranged(SHORT& field, SHORT value, SHORT top, const char* name) {
    if (value < 0 || value > top) return this->ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    field = value;
    this->PropertyChanged(name);
    return S_OK;
  }
};

}  // namespace fmui
