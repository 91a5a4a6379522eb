// TextBox: the tables, the text put and its handling, and the stored settings.
#include "uicontrols/TextBox.h"

#include "uicontrols/FmUICtlsLibrary.h"
#include "uicontrols/NumericText.h"

namespace fmui {

// ---- Tables --------------------------------------------------------------------------------------------------------

const fm::DispatchTable& TextBox::dispatch_table() {
  using M = fm::Members<TextBox>;
  using T = TextBox;
  constexpr TextDispids kText{0x68030004, 0x68030005, 0x68030006, 0x68030007, 0x68030008,
                              0x68030033, 0x68030034, 0x68030035};
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "TextBox",
      fm::join({{M::prop<&T::get_text, &T::put_text, VT_VARIANT>("text", 0x68030003),
                 M::get<&T::get_MultiLine, VT_BOOL>("MultiLine", 0x68030009)},
                text_members(kText), protocol_members()}),
      0x68030003);
  return table;
}

const fm::EventTable& TextBox::event_table() {
  std::vector<fm::EventDecl> events{{"Click", 1, {}}, {"DblClick", 2, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(3)) events.push_back(e);
  events.push_back({"Change", kChange, {}});
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("TextBox", events);
  return table;
}

const fm::ctl::ControlClass& TextBox::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("TextBox");
  return k;
}

// ---- Life cycle and the text ---------------------------------------------------------------------------------------

TextBox::TextBox() {
  InitializeProtocol();
  make_text_box();
  inner().SetBackColor(kWindowBackground);
  inner().SetForeColor(kWindowText);
}

// Every change of the text, typed or put, is the block's input, unless the value waits for the focus to leave.
void TextBox::handle_text() {
  if (m_own_change || m_output_on_lost_focus) return;
  FireEvent(kChange);
  m_input_arrived = true;
  SetInputValid(2, VARIANT_TRUE);
}

void TextBox::set_own_text(const std::string& text) {
  m_own_change = true;
  set_shown_text(text);
  m_own_change = false;
}

bool TextBox::multi_line() {
  VARIANT_BOOL v = VARIANT_FALSE;
  inner().get_MultiLine(&v);
  return v != 0;
}

std::optional<std::string> TextBox::text_of_put(const VARIANT& given) {
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (value.vt & VT_ARRAY) return input_text_of(value);
  return runtime_text(value);
}

HRESULT TextBox::get_text(VARIANT* out) {
  *out = Variant(inner().text()).detach();
  return S_OK;
}

HRESULT TextBox::put_text(const VARIANT& value) { return put_text_value(value, "text"); }

// ---- Settings ------------------------------------------------------------------------------------------------------

namespace {
// What a new box holds, so that a layout names only what differs.
constexpr TextDefaults kDefaults{static_cast<LONG>(TextBox::kWindowBackground), static_cast<LONG>(TextBox::kWindowText),
                                 true, 1, 0, 1, true};
}  // namespace

void TextBox::InitProperties() {
  set_own_text(extender_text("Name"));
  m_designer_tag = Variant("");
}

void TextBox::WriteProperties(fm::forms::UserPropertyBag& bag) {
  write_looks(bag, kDefaults);
  const Variant no(false), empty("");
  bag.WriteProperty("MultiLine", Variant(multi_line()), &no);
  bag.WriteProperty("Text", Variant(inner().text()), &empty);
  write_tool_tip(bag);
  write_options(bag, false);
  VARIANT_BOOL locked = VARIANT_FALSE;
  inner().get_Locked(&locked);
  bag.WriteProperty("Locked", Variant(locked != 0), &no);
  WriteDesignerTag(bag);
}

// Each key with its default; one that cannot be read or applied is skipped. The loaded text is no input.
void TextBox::ReadProperties(fm::forms::UserPropertyBag& bag) {
  read_looks(bag, kDefaults);
  Variant v;
  const Variant no(false), empty("");
  if (read(bag, "MultiLine", &no, VT_BOOL, v)) inner().set_multi_line(v.boolVal != 0);
  if (read(bag, "Text", &empty, VT_BSTR, v)) set_own_text(fm::bstr_to_utf8(v.bstrVal));
  read_tool_tip(bag);
  inner().looks().visible = true;
  read_options(bag, false);
  if (read(bag, "Locked", &no, VT_BOOL, v)) inner().put_Locked(v.boolVal);
  ReadDesignerTag(bag);
}

}  // namespace fmui
