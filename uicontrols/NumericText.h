// NumericText: a one-line text box that takes a number or a Boolean, typed or put as text or as an array, checks
// it, shows it, and hands its value (`text`: a Boolean, a 32-bit integer or a double) on after DataReady. A text
// that is no number is shown highlighted and reported by ErrorOut and ErrorOccurred (1, "Input Error").
#pragma once

#include <string>

#include "platform/forms/Intrinsics.h"
#include "uicontrols/ButtonShell.h"

namespace fmui {

// The value of an acceptable text: "true"/"false" (any case, blanks around) as Booleans, else its leading number
// read in the C locale (blanks, tabs and line feeds skipped, "&H"/"&O" integers), a whole number within 32 bits
// as a 32-bit integer, else a double; an exponent past the double range gives True.
Variant ParseInputText(const std::string& text);
// The text an InputText put shows: a scalar by the Automation conversion, an array's elements each followed by
// two blanks (a two-dimensional one row by row, one more blank after each). nullopt: a scalar without a text.
std::optional<std::string> input_text_of(const VARIANT& value);

class NumericText final : public ButtonShell<NumericText, fm::forms::TextBox> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x6803001B, 0x68030003, 0x6803001A, 0x6803001C,
                                      0x6803001D, 0x6803001E, 0x68030000, 0x60030030, 0x60030031,
                                      0x60030032, 9,          1200,       480,        710,
                                      "NumericText"};
  static constexpr DISPID kChange = 9;
  static constexpr OLE_COLOR kLightYellow = 0x0000FFFF;
  static constexpr OLE_COLOR kBrightWhite = 0x00FFFFFF;

  NumericText();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_InputText(VARIANT* out);
  HRESULT put_InputText(const VARIANT& value);
  HRESULT get_text(VARIANT* out);
  HRESULT get_selText(BSTR* out);
  HRESULT put_selText(BSTR value);
  HRESULT get_SelStart(LONG* out);
  HRESULT put_SelStart(LONG value);
  HRESULT get_SelLength(LONG* out);
  HRESULT put_SelLength(LONG value);
  HRESULT get_MaxLength(SHORT* out);
  HRESULT put_MaxLength(SHORT value);
  HRESULT get_Locked(VARIANT_BOOL* out);
  HRESULT put_Locked(VARIANT_BOOL value);
  HRESULT get_FontSize(float* out);
  HRESULT put_FontSize(float value);
  HRESULT put_Font(IDispatch* font);
  HRESULT put_BackColor(LONG value);
  HRESULT get_BorderStyle(SHORT* out);
  HRESULT put_BorderStyle(SHORT value);
  HRESULT get_Alignment(SHORT* out);
  HRESULT put_Alignment(SHORT value);
  HRESULT get_Appearance(SHORT* out);
  HRESULT put_Appearance(SHORT value);
  template <bool NumericText::*F, const char* Name, bool Notify>
  HRESULT get_option(VARIANT_BOOL* out) {
    *out = vbool(this->*F);
    return S_OK;
  }
  template <bool NumericText::*F, const char* Name, bool Notify>
  HRESULT put_option(VARIANT_BOOL value) {
    this->*F = value != 0;
    if (Notify) this->PropertyChanged(Name);
    return S_OK;
  }
  HRESULT ShowPropertyPages(VARIANT_BOOL* out) override;

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);

  bool text_valid() const { return m_text_valid; }
  OLE_COLOR normal_back_color() const { return m_normal_back_color; }
  const std::string& default_text() const { return m_default_text; }

  bool m_beep_on_error = false;
  bool m_tab_on_enter = false;
  bool m_output_on_lost_focus = false;
  bool m_select_all_on_focus = false;

 private:
  void handle_text();
  void lost_focus();
  void set_shown_text(const std::string& text);
  OLE_COLOR back_color();

  Variant m_current_value;
  bool m_text_valid = false;
  std::string m_default_text;
  bool m_text_changed = false;
  OLE_COLOR m_normal_back_color = 0;
  bool m_setting_input_text = false;
};

}  // namespace fmui
