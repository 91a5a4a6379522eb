// TextBox: a text box as a block, around Text1. Its value is `text`, the box's text: a put shows any scalar as
// the runtime's text of it (an array as NumericText shows one) and, like every typed change, is the block's input
// 2; nothing is checked or highlighted. The options act as on NumericText; the options dialog hides Beep On Error
// and, for a multi-line box, leaves the Tab and output options alone.
#pragma once

#include <optional>
#include <string>

#include "uicontrols/TextShell.h"

namespace fmui {

class TextBox final : public TextShell<TextBox> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x6803001B, 0x68030003, 0x6803001A, 0x6803001C,
                                      0x6803001D, 0x6803001E, 0x68030000, 0x60030030, 0x60030031,
                                      0x60030032, 9,          1200,       480,        708,
                                      "TextBox"};
  static constexpr DISPID kChange = 9;
  static constexpr bool kHasBeepOption = false;
  static constexpr int kFontNotices = 1;
  // A new box: the window's colours.
  static constexpr OLE_COLOR kWindowBackground = 0x80000005;
  static constexpr OLE_COLOR kWindowText = 0x80000008;

  TextBox();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_text(VARIANT* out);
  HRESULT put_text(const VARIANT& value);
  HRESULT get_MultiLine(VARIANT_BOOL* out) { return inner().get_MultiLine(out); }

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;

  // Used by the shell.
  void handle_text();
  bool text_valid() const { return true; }
  bool multi_line();
  static std::optional<std::string> text_of_put(const VARIANT& value);
  HRESULT put_shown_value(const VARIANT& value) { return put_text(value); }
  void back_color_loaded() {}

 private:
  // A text the control sets itself (a new box's name, a load) is no input.
  void set_own_text(const std::string& text);
  bool m_own_change = false;
};

}  // namespace fmui
