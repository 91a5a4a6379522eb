// NumericText: a one-line text box that takes a number or a Boolean, typed or put as text or as an array, checks
// it, shows it, and hands its value (`text`: a Boolean, a 32-bit integer or a double) on after DataReady. A text
// that is no number is shown highlighted and reported by ErrorOut and ErrorOccurred (1, "Input Error").
#pragma once

#include <string>

#include "uicontrols/TextShell.h"

namespace fmui {

// The value of an acceptable text: "true"/"false" (any case, blanks around) as Booleans, else its leading number
// read in the C locale (blanks, tabs and line feeds skipped, "&H"/"&O" integers), a whole number within 32 bits
// as a 32-bit integer, else a double; an exponent past the double range gives True.
Variant ParseInputText(const std::string& text);
// The value an accepted text goes on with: a number as the locale's conversion that accepted it reads it, then
// whole within 32 bits as a 32-bit integer, else a double (past the double range True); "true", "false" and the
// default text as ParseInputText gives them.
Variant ValueOfAcceptedText(const std::string& text);
// A 32-bit integer when d is whole and within its range, else the double.
Variant whole_or_double(double d);
// The text an InputText put shows: a scalar by the Automation conversion, an array's elements each followed by
// two blanks (a two-dimensional one row by row, one more blank after each). nullopt: a scalar without a text.
std::optional<std::string> input_text_of(const VARIANT& value);

class NumericText final : public TextShell<NumericText> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x6803001B, 0x68030003, 0x6803001A, 0x6803001C,
                                      0x6803001D, 0x6803001E, 0x68030000, 0x60030030, 0x60030031,
                                      0x60030032, 9,          1200,       480,        710,
                                      "NumericText"};
  static constexpr DISPID kChange = 9;
  static constexpr OLE_COLOR kLightYellow = 0x0000FFFF;
  static constexpr OLE_COLOR kBrightWhite = 0x00FFFFFF;
  static constexpr bool kHasBeepOption = true;
  static constexpr int kFontNotices = 2;

  NumericText();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_InputText(VARIANT* out);
  HRESULT put_InputText(const VARIANT& value);
  HRESULT get_text(VARIANT* out);
  HRESULT put_BackColor(LONG value);

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;

  // Used by the shell.
  void handle_text();
  bool text_valid() const { return m_text_valid; }
  bool multi_line() const { return false; }
  static std::optional<std::string> text_of_put(const VARIANT& value) { return input_text_of(value); }
  HRESULT put_shown_value(const VARIANT& value) { return put_InputText(value); }
  void back_color_loaded() { m_normal_back_color = back_color(); }

  OLE_COLOR normal_back_color() const { return m_normal_back_color; }
  const std::string& default_text() const { return m_default_text; }

 private:
  Variant m_current_value;
  bool m_text_valid = false;
  std::string m_default_text;
  bool m_text_changed = false;
  OLE_COLOR m_normal_back_color = 0;
};

}  // namespace fmui
