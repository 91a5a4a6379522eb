// The plain controls: member and event tables first, then each control's handlers.
#include "platform/forms/Intrinsics.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/com/ClassRegistry.h"
#include "platform/forms/Choices.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/Picture.h"
#include "platform/forms/UserControl.h"
#include "platform/win/Input.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

// Implements the plain form controls: they describe themselves through static dispatch, event and
// class tables, exchange stored properties in DoPropExchange, and are created by kind name from
// one table. Intrinsic<T> supplies what they share: it turns window messages into mouse and click
// events, tracks focus, capture and the pressed state, and gathers colours and font for painting.
// User input passes input_allowed() first, while property setters called by code check the value,
// store it, mark the control modified and then redraw or fire. Timers run apart from this, through
// a map from system timer ids to controls.
std::atomic<int> g_live{0};

constexpr GUID LIBID_Forms = guid("{7F8FD32E-5231-4E68-A60A-9623FA9AE821}");
// Declared early because make_class stores its address. Keeping a function pointer and not the
// finished library breaks a cycle: the library's initialiser calls the control_class functions,
// which must not need the library in turn.
const TypeLibDesc& forms_library();

// SETCLIENTSITEFIRST asks the container to hand over the site before the properties load, so
// ambient values can be reached during loading.
constexpr DWORD kVisibleMisc = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                               OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

// The caller owns the string returned through out and frees it; a null result is reported as out
// of memory.
HRESULT text_out(const std::string& text, BSTR* out) {
  *out = alloc_bstr_utf8(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Automation's true is -1, not 1, so the value is mapped and not cast.
VARIANT_BOOL vbool(BOOL b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// "Click" and "DblClick" with the stock DISPIDs.
std::vector<EventDecl> clicks() { return {{"Click", DISPID_CLICK, {}}, {"DblClick", DISPID_DBLCLICK, {}}}; }

template <class T>
ctl::ControlClass make_class(const CLSID& clsid, const char* name, DWORD misc) {
  // There is one static descriptor per T, so the pointer stored in the ControlClass stays valid.
  // The clsid and name of the first call for a T are the ones it keeps.
  static const CoclassDesc coclass{clsid, name, &T::dispatch_table(), &T::event_table(), &forms_library};
  return ctl::ControlClass{&coclass, std::string(name), misc, 0, {}};
}

struct Kind {
  const char* name;
  ComPtr<IUnknown> (*create)();
};
template <class T>
ComPtr<IUnknown> make() {
  // The temporary from make_object lives to the end of this statement, so the returned pointer
  // takes its own reference before the temporary gives its up.
  return ComPtr<IUnknown>(make_object<T>()->unknown());
}
const Kind kKinds[] = {
    {"Forms.Label", &make<Label>},           {"Forms.TextBox", &make<TextBox>},
    {"Forms.CommandButton", &make<CommandButton>}, {"Forms.CheckBox", &make<CheckBox>},
    {"Forms.PictureBox", &make<PictureBox>}, {"Forms.Frame", &make<Frame>},
    {"Forms.Timer", &make<Timer>},           {"Forms.OptionButton", &make<OptionButton>},
    {"Forms.HScrollBar", &make<HScrollBar>}, {"Forms.VScrollBar", &make<VScrollBar>},
    {"Forms.ComboBox", &make<ComboBox>},     {"Forms.ListBox", &make<ListBox>},
    {"Forms.Line", &make<Line>},
};

// Both sides are folded, so the table can keep its readable spelling. The result points into the
// static table and needs no release; an unknown kind gives null, which create_intrinsic passes on.
const Kind* find_kind(std::string_view kind) {
  const std::string folded = fold_name(kind);
  for (const Kind& k : kKinds)
    if (fold_name(std::string_view(k.name)) == folded) return &k;
  return nullptr;
}

}  // namespace

bool is_intrinsic_kind(std::string_view kind) { return find_kind(kind) != nullptr; }

ComPtr<IUnknown> create_intrinsic(std::string_view kind) {
  const Kind* k = find_kind(kind);
  return k ? k->create() : nullptr;
}

int live_intrinsic_controls() { return g_live.load(); }

template <class T>
Intrinsic<T>::Intrinsic() {
  // Counted in the shared base, so a control of whatever kind built on Intrinsic adds one here and
  // takes one off in the destructor. The counter is atomic, so changes from different threads are
  // not lost.
  ++g_live;
}
template <class T>
Intrinsic<T>::~Intrinsic() {
  --g_live;
}

template <class T>
HRESULT Captioned<T>::get_Caption(BSTR* out) {
  return text_out(m_caption, out);
}
// Unlike the Label's setter, this one does not compare with the old text and fires no event:
// assigning the same caption still marks the control modified and redraws it.
template <class T>
HRESULT Captioned<T>::put_Caption(BSTR value) {
  m_caption = bstr_to_utf8(value);
  this->SetModifiedFlag();
  this->InvalidateControl();
  return S_OK;
}

// ---- Label -----------------------------------------------------------------------------------------------------

const DispatchTable& Label::dispatch_table() {
  using M = Members<Label>;
  using S = ctl::Stock<Label>;
  static const DispatchTable table(guid("{C9EECC0F-352C-46BF-8A8D-79F48A9E320F}"), "ILabel", {
      M::prop<&Label::get_Caption, &Label::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(),
  }, DISPID_CAPTION);
  return table;
}
const EventTable& Label::event_table() {
  auto events = clicks();
  events.push_back({"Change", kEventChange, {}});
  // The local list is rebuilt on each call, but the static table takes it on the first call and is
  // returned unchanged afterwards.
  static const EventTable table(guid("{E5BE48C5-F15F-4736-8443-385CB373B5CB}"), "LabelEvents", events);
  return table;
}
const ctl::ControlClass& Label::control_class() {
  // ACTSLIKELABEL tells the container that the control acts as the label of the control after it.
  static const ctl::ControlClass k =
      make_class<Label>(guid("{4A8637DC-2F8C-4E91-A980-EFCED9F702AF}"), "Label", kVisibleMisc | OLEMISC_ACTSLIKELABEL);
  return k;
}
// The exchange writes straight into the fields and not through put_Caption, so loading a form
// raises no Change event.
void Label::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_String(px, "Caption", m_caption, "");
  PX_Short(px, "Alignment", m_looks.alignment, 0);
}
HRESULT Label::get_Caption(BSTR* out) { return text_out(m_caption, out); }
HRESULT Label::put_Caption(BSTR value) {
  std::string text = bstr_to_utf8(value);
  // Equal text ends here, which also stops a Change handler that assigns the same caption from
  // calling itself without end.
  if (text == m_caption) return S_OK;
  m_caption = std::move(text);
  SetModifiedFlag();
  InvalidateControl();
  // Fired last, so a handler that reads Caption already sees the new text.
  FireEvent(kEventChange);
  return S_OK;
}

// ---- TextBox ---------------------------------------------------------------------------------------------------

const DispatchTable& TextBox::dispatch_table() {
  using M = Members<TextBox>;
  using S = ctl::Stock<TextBox>;
  static const DispatchTable table(guid("{E2E98818-AB44-468B-9A12-6B5C03C49190}"), "ITextBox", {
      M::prop<&TextBox::get_Text, &TextBox::put_Text, VT_BSTR>("Text", DISPID_TEXT),
      M::prop<&TextBox::get_MaxLength, &TextBox::put_MaxLength, VT_I4>("MaxLength", 1),
      M::prop<&TextBox::get_Locked, &TextBox::put_Locked, VT_BOOL>("Locked", 2),
      M::get<&TextBox::get_MultiLine, VT_BOOL>("MultiLine", 3),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, DISPID_TEXT);
  return table;
}
const EventTable& TextBox::event_table() {
  auto events = clicks();
  events.insert(events.begin(), {"Change", kEventChange, {}});
  events.push_back({"GotFocus", kEventGotFocus, {}});
  events.push_back({"LostFocus", kEventLostFocus, {}});
  for (EventDecl& e : key_and_mouse_events()) events.push_back(e);
  static const EventTable table(guid("{9F2F8DAB-E430-44D4-B344-C789A5EB5CCF}"), "TextBoxEvents", events);
  return table;
}
const ctl::ControlClass& TextBox::control_class() {
  static const ctl::ControlClass k = make_class<TextBox>(guid("{BEC2BC42-B48D-4DDF-B710-40CAAE01F133}"), "TextBox",
                                                         kVisibleMisc);
  return k;
}
void TextBox::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  // The text lives in the edit object and not in a plain field, so it travels through a local
  // copy. It is written back when loading, and with m_edit.set instead of set_text, so no Change
  // event is raised.
  std::string text = m_edit.text();
  PX_String(px, "Text", text, "");
  if (px.is_loading()) m_edit.set(std::move(text));
  PX_Long(px, "MaxLength", m_max_length, 0);
  PX_Bool(px, "Locked", m_locked, FALSE);
  PX_Bool(px, "MultiLine", m_multi_line, FALSE);
  PX_Short(px, "ScrollBars", m_scroll_bars, 0);
  PX_Short(px, "BorderStyle", m_looks.border_style, 1);
  PX_Short(px, "Appearance", m_looks.appearance, 1);
  PX_Short(px, "Alignment", m_looks.alignment, 0);
}
// The common tail of the edits that changed something: callers test the edit object's result
// first, and the event comes last so that handlers find the control up to date.
void TextBox::text_changed() {
  SetModifiedFlag();
  InvalidateControl();
  FireEvent(kEventChange);
}
void TextBox::set_text(std::string text) {
  if (m_edit.set(std::move(text))) text_changed();
}
HRESULT TextBox::get_Text(BSTR* out) { return text_out(m_edit.text(), out); }
HRESULT TextBox::put_Text(BSTR value) {
  set_text(bstr_to_utf8(value));
  return S_OK;
}
// Replaces the whole text as if the user had typed it. Locked stops this path but not put_Text,
// which goes to set_text directly, so code can still fill a locked box.
void TextBox::type_text(const std::string& text) {
  if (m_locked || !input_allowed()) return;
  std::string t = text;
  const auto limit = static_cast<std::size_t>(m_max_length);
  // A MaxLength of 0 means no limit. With a limit of 3, "abcde" is cut to "abc" before it is
  // stored, so one Change event covers the shortened text.
  if (m_max_length > 0 && t.size() > limit) t.resize(limit);
  set_text(std::move(t));
}
void TextBox::focus_in() { FireEvent(kEventGotFocus); }
void TextBox::focus_out() { FireEvent(kEventLostFocus); }
void TextBox::replace_selection(const std::string& text) {
  if (m_edit.replace_selection(text)) text_changed();
}
HRESULT TextBox::get_MaxLength(LONG* out) { *out = m_max_length; return S_OK; }
// A negative limit is refused before anything changes. Lowering the limit does not shorten the
// text already in the box.
HRESULT TextBox::put_MaxLength(LONG value) {
  if (value < 0) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_max_length = value;
  SetModifiedFlag();
  return S_OK;
}
HRESULT TextBox::get_Locked(VARIANT_BOOL* out) { *out = vbool(m_locked); return S_OK; }
HRESULT TextBox::put_Locked(VARIANT_BOOL value) {
  // Any nonzero value counts as true, so both -1 and 1 lock the box; vbool turns the flag back
  // into -1 when it is read.
  m_locked = value != 0;
  SetModifiedFlag();
  return S_OK;
}
// The dispatch table declares no put for this property; its value is loaded by DoPropExchange.
HRESULT TextBox::get_MultiLine(VARIANT_BOOL* out) { *out = vbool(m_multi_line); return S_OK; }

// ---- CommandButton ---------------------------------------------------------------------------------------------

const DispatchTable& CommandButton::dispatch_table() {
  using M = Members<CommandButton>;
  using S = ctl::Stock<CommandButton>;
  static const DispatchTable table(guid("{FFF9B9B7-96FD-4F10-96F2-C16DC95D8EAE}"), "ICommandButton", {
      M::prop<&CommandButton::get_Caption, &CommandButton::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      M::prop<&CommandButton::get_Value, &CommandButton::put_Value, VT_BOOL>("Value", 1),
      M::prop<&CommandButton::get_Default, &CommandButton::put_Default, VT_BOOL>("Default", 2),
      M::prop<&CommandButton::get_Cancel, &CommandButton::put_Cancel, VT_BOOL>("Cancel", 3),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, 1);
  return table;
}
const EventTable& CommandButton::event_table() {
  static const EventTable table(guid("{651A27D3-05B9-4154-BF5B-A169ED4CFD3C}"), "CommandButtonEvents",
                                {{"Click", DISPID_CLICK, {}}});
  return table;
}
const ctl::ControlClass& CommandButton::control_class() {
  static const ctl::ControlClass k = make_class<CommandButton>(guid("{255798CC-FA02-44D5-A017-5A5EF992B230}"),
                                                               "CommandButton", kVisibleMisc | OLEMISC_ACTSLIKEBUTTON);
  return k;
}
void CommandButton::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_String(px, "Caption", m_caption, "");
  PX_Bool(px, "Default", m_default, FALSE);
  PX_Bool(px, "Cancel", m_cancel, FALSE);
}
HRESULT CommandButton::get_Value(VARIANT_BOOL* out) { *out = VARIANT_FALSE; return S_OK; }
// A push button holds no state, so Value reads as False and assigning a true value acts as a
// click. This path skips the input_allowed() test that click() makes, because the request comes
// from code and not from the user.
HRESULT CommandButton::put_Value(VARIANT_BOOL value) {
  if (value) FireEvent(DISPID_CLICK);
  return S_OK;
}
HRESULT CommandButton::get_Default(VARIANT_BOOL* out) { *out = vbool(m_default); return S_OK; }
HRESULT CommandButton::put_Default(VARIANT_BOOL value) { m_default = value != 0; SetModifiedFlag(); return S_OK; }
HRESULT CommandButton::get_Cancel(VARIANT_BOOL* out) { *out = vbool(m_cancel); return S_OK; }
HRESULT CommandButton::put_Cancel(VARIANT_BOOL value) { m_cancel = value != 0; SetModifiedFlag(); return S_OK; }
void CommandButton::click() {
  if (input_allowed()) FireEvent(DISPID_CLICK);
}

// ---- CheckBox --------------------------------------------------------------------------------------------------

const DispatchTable& CheckBox::dispatch_table() {
  using M = Members<CheckBox>;
  using S = ctl::Stock<CheckBox>;
  static const DispatchTable table(guid("{23BB8FD3-06C6-456A-9099-905CB945DDE3}"), "ICheckBox", {
      M::prop<&CheckBox::get_Value, &CheckBox::put_Value, VT_I2>("Value", 1),
      M::prop<&CheckBox::get_Caption, &CheckBox::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, 1);
  return table;
}
const EventTable& CheckBox::event_table() {
  std::vector<EventDecl> events{{"Click", DISPID_CLICK, {}}};
  for (EventDecl& e : key_and_mouse_events()) events.push_back(e);
  static const EventTable table(guid("{7605E2AE-FE7D-4570-A885-315CD3A302E3}"), "CheckBoxEvents", events);
  return table;
}
const ctl::ControlClass& CheckBox::control_class() {
  static const ctl::ControlClass k =
      make_class<CheckBox>(guid("{00F87FB6-4770-4533-87DE-B688B544663E}"), "CheckBox", kVisibleMisc);
  return k;
}
void CheckBox::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_String(px, "Caption", m_caption, "");
  PX_Short(px, "Value", m_value, 0);
  if (m_value < 0 || m_value > 2) m_value = 0;  // a stored value out of range loads as unchecked
}
HRESULT CheckBox::get_Value(SHORT* out) { *out = m_value; return S_OK; }
// The states run from 0 to 2. Click is fired for assignments by code too, but not when the value
// stays the same, so a handler that sets the current value again does not re-enter itself.
HRESULT CheckBox::put_Value(SHORT value) {
  if (value < 0 || value > 2) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  if (value == m_value) return S_OK;
  m_value = value;
  SetModifiedFlag();
  InvalidateControl();
  FireEvent(DISPID_CLICK);
  return S_OK;
}
void CheckBox::click() {
  // 0 becomes 1, 1 becomes 0 and 2 becomes 1, so a click on a box in the third state checks it.
  // put_Value then redraws and fires Click.
  if (input_allowed()) put_Value(m_value == 1 ? 0 : 1);
}

// ---- PictureBox and Frame --------------------------------------------------------------------------------------

namespace {
// Reuses the put entry for assignment by reference, so both ways of assigning end in put_Picture
// with the same checks.
MemberDecl picture_member() {
  MemberDecl d = Members<PictureBox>::prop<&PictureBox::get_Picture, &PictureBox::put_Picture, VT_DISPATCH>(
      "Picture", DISPID_PICTURE);
  d.putref = d.put;  // Set Picture1.Picture = LoadPicture(...)
  return d;
}
}  // namespace

const DispatchTable& PictureBox::dispatch_table() {
  using M = Members<PictureBox>;
  using S = ctl::Stock<PictureBox>;
  static const DispatchTable table(guid("{9DF4278F-6BAD-4721-B874-4F6B5410451F}"), "IPictureBox", {
      M::prop<&PictureBox::get_BorderStyle, &PictureBox::put_BorderStyle, VT_I2>("BorderStyle", DISPID_BORDERSTYLE),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(), picture_member(),
  });
  return table;
}
const EventTable& PictureBox::event_table() {
  static const EventTable table(guid("{EA968F64-C38B-476D-BC4D-92506AAA23D0}"), "PictureBoxEvents", clicks());
  return table;
}
const ctl::ControlClass& PictureBox::control_class() {
  // SIMPLEFRAME marks a control that can hold other controls inside it; Frame sets the same flag.
  static const ctl::ControlClass k = make_class<PictureBox>(guid("{4BAE91AE-3576-46D4-B8EE-6248B344468A}"),
                                                            "PictureBox", kVisibleMisc | OLEMISC_SIMPLEFRAME);
  return k;
}
void PictureBox::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_Short(px, "BorderStyle", m_border_style, 1);
  // What is stored is the picture's source string and not the image, so get_Picture has to load
  // the picture from it.
  PX_String(px, "Picture", m_picture, "");
}
PictureBox::~PictureBox() {
  // The bitmap is a GDI object that the control owns, and GDI does not free it when the C++ object
  // goes.
  if (m_bitmap) DeleteObject(m_bitmap);
}
// The control keeps no picture object: each read calls LoadPicture with the stored source, and
// detach passes the reference on to the caller.
HRESULT PictureBox::get_Picture(IDispatch** out) {
  *out = LoadPicture(m_picture).detach();
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT PictureBox::put_Picture(IDispatch* picture) {
  // The source string can be read from the platform's own Picture class alone, so another kind of
  // object is refused. Null is accepted and empties the stored source.
  const auto* p = dynamic_cast<const Picture*>(picture);
  if (picture && !p) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  const std::string file = p ? p->source() : std::string();
  // Compares sources and not objects, so assigning a different Picture object with the same source
  // changes nothing.
  if (file == m_picture) return S_OK;
  m_picture = file;
  SetModifiedFlag();
  InvalidateControl();
  return S_OK;
}
HRESULT PictureBox::get_BorderStyle(SHORT* out) { *out = m_border_style; return S_OK; }
HRESULT PictureBox::put_BorderStyle(SHORT value) {
  if (value < 0 || value > 1) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_border_style = value;
  SetModifiedFlag();
  InvalidateControl();
  return S_OK;
}

// ---- Line ---------------------------------------------------------------------------------------------------------

const DispatchTable& Line::dispatch_table() {
  using M = Members<Line>;
  using S = ctl::Stock<Line>;
  static const DispatchTable table(guid("{3C5E1F0A-6B2D-4C8E-9A71-2F4D6E8B0C13}"), "ILine", {
      M::prop<&Line::get_X1, &Line::put_X1, VT_R4>("X1", 1),
      M::prop<&Line::get_Y1, &Line::put_Y1, VT_R4>("Y1", 2),
      M::prop<&Line::get_X2, &Line::put_X2, VT_R4>("X2", 3),
      M::prop<&Line::get_Y2, &Line::put_Y2, VT_R4>("Y2", 4),
      S::template color<&Line::get_BorderColor, &Line::put_BorderColor>("BorderColor", DISPID_BORDERCOLOR),
      M::prop<&Line::get_BorderWidth, &Line::put_BorderWidth, VT_I2>("BorderWidth", DISPID_BORDERWIDTH),
  });
  return table;
}
const EventTable& Line::event_table() {
  static const EventTable table(guid("{3C5E1F0B-6B2D-4C8E-9A71-2F4D6E8B0C13}"), "LineEvents", {});
  return table;
}
const ctl::ControlClass& Line::control_class() {
  // No window at run time: the form draws it.
  static const ctl::ControlClass k = make_class<Line>(guid("{3C5E1F0C-6B2D-4C8E-9A71-2F4D6E8B0C13}"), "Line",
                                                      OLEMISC_INVISIBLEATRUNTIME | OLEMISC_SETCLIENTSITEFIRST);
  return k;
}
void Line::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_Float(px, "X1", m_x1, 0);
  PX_Float(px, "Y1", m_y1, 0);
  PX_Float(px, "X2", m_x2, 0);
  PX_Float(px, "Y2", m_y2, 0);
  // An OLE colour with its high bit set names a system colour; draw() translates it when painting,
  // so the stored value stays symbolic.
  PX_Color(px, "BorderColor", m_color, 0x80000008);
  PX_Short(px, "BorderWidth", m_width, 1);
}
// Takes the field by reference so that one body can serve several coordinates. The exact
// comparison is enough, as it has to catch just the case where nothing changes.
HRESULT Line::set(float& field, float value) {
  if (field == value) return S_OK;
  field = value;
  SetModifiedFlag();
  repaint_form();
  return S_OK;
}
HRESULT Line::get_BorderColor(LONG* out) {
  *out = static_cast<LONG>(m_color);
  return S_OK;
}
HRESULT Line::put_BorderColor(const VARIANT& value) {
  OLE_COLOR c = 0;
  // The value arrives as a VARIANT and is converted into a local first, so a value that is no
  // colour leaves m_color as it was.
  if (!ctl::ole_color_of(value, c)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  if (c == m_color) return S_OK;
  m_color = c;
  SetModifiedFlag();
  repaint_form();
  return S_OK;
}
HRESULT Line::put_BorderWidth(SHORT value) {
  if (value < 1 || value > 8192) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  if (value == m_width) return S_OK;
  m_width = value;
  SetModifiedFlag();
  repaint_form();
  return S_OK;
}
// The line has no window of its own, so it asks its site for the container's window and
// invalidates all of that, with erasing, which also clears the line's old position. Without a site
// or a window nothing happens.
void Line::repaint_form() {
  HWND form = nullptr;
  if (auto w = ComPtr<IOleClientSite>(client_site()).query<IOleWindow>(); w && SUCCEEDED(w->GetWindow(&form)) && form)
    InvalidateRect(form, nullptr, TRUE);
}
void Line::draw(HDC dc, float twips_per_pixel) {
  // Converts twips to pixels. The cast cuts off the fraction, so adding 0.5 rounds positive values
  // to the nearest pixel: at 15 twips per pixel, 100 gives 6.67, then 7.17, then 7.
  const auto px = [twips_per_pixel](float t) { return static_cast<int>(t / twips_per_pixel + 0.5f); };
  HPEN pen = CreatePen(PS_SOLID, m_width, ctl::TranslateColor(m_color));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, px(m_x1), px(m_y1), nullptr);
  LineTo(dc, px(m_x2), px(m_y2));
  // The old pen goes back first, because a GDI object must not be deleted while it is selected
  // into a device context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

const DispatchTable& Frame::dispatch_table() {
  using M = Members<Frame>;
  using S = ctl::Stock<Frame>;
  static const DispatchTable table(guid("{3529DF0E-41CB-46D5-8BCD-88277CD5E75E}"), "IFrame", {
      M::prop<&Frame::get_Caption, &Frame::put_Caption, VT_BSTR>("Caption", DISPID_CAPTION),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, DISPID_CAPTION);
  return table;
}
const EventTable& Frame::event_table() {
  static const EventTable table(guid("{5E52B2DB-1F37-4072-8E0A-1C54E474A6E2}"), "FrameEvents", clicks());
  return table;
}
const ctl::ControlClass& Frame::control_class() {
  static const ctl::ControlClass k = make_class<Frame>(guid("{EC143702-1145-43FD-931A-D1F0B9D7DAE1}"), "Frame",
                                                       kVisibleMisc | OLEMISC_SIMPLEFRAME);
  return k;
}
void Frame::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_String(px, "Caption", m_caption, "");
}

// ---- Timer -----------------------------------------------------------------------------------------------------

namespace {
// Thread timers carry no context: their ids name the control.
std::map<UINT_PTR, Timer*>& running_timers() {
  // Holds plain pointers and no references, so an entry must not outlive its control: stop()
  // erases it, and the destructor calls stop().
  static std::map<UINT_PTR, Timer*> timers;
  return timers;
}
}  // namespace

const DispatchTable& Timer::dispatch_table() {
  using M = Members<Timer>;
  using S = ctl::Stock<Timer>;
  static const DispatchTable table(guid("{2BC6D835-06DD-4E79-8BBE-D7351493A5A3}"), "ITimer", {
      M::prop<&Timer::get_Interval, &Timer::put_Interval, VT_I4>("Interval", 1),
      S::Enabled(),
  }, DISPID_ENABLED);
  return table;
}
const EventTable& Timer::event_table() {
  static const EventTable table(guid("{508F2B18-5475-411D-93A7-7B503580432C}"), "TimerEvents",
                                {{"Timer", kEventTimer, {}}});
  return table;
}
const ctl::ControlClass& Timer::control_class() {
  static const ctl::ControlClass k = make_class<Timer>(guid("{E0CFD330-540E-4997-B130-D49F9B221909}"), "Timer",
                                                       kVisibleMisc | OLEMISC_INVISIBLEATRUNTIME);
  return k;
}
Timer::~Timer() { stop(); }
void Timer::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  PX_Long(px, "Interval", m_interval, 0);
  // A stored interval out of range loads as 0, which means no ticking. Loading does not start the
  // timer; that is left to restart().
  if (m_interval < 0 || m_interval > 65535) m_interval = 0;
}
HRESULT Timer::get_Interval(LONG* out) { *out = m_interval; return S_OK; }
// The new interval takes effect at once, counted from now, because restart() drops the running
// timer first. Setting 0 simply stops it.
HRESULT Timer::put_Interval(LONG value) {
  if (value < 0 || value > 65535) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  m_interval = value;
  SetModifiedFlag();
  restart();
  return S_OK;
}
void Timer::stop() {
  if (!m_timer) return;
  // After the window manager's reset the id may be another timer's now.
  auto it = running_timers().find(m_timer);
  if (it != running_timers().end() && it->second == this) {
    KillTimer(nullptr, m_timer);
    running_timers().erase(it);
  }
  // Cleared even when the id was no longer this control's, so a second stop() returns at its first
  // line.
  m_timer = 0;
}
void Timer::restart() {
  stop();
  // Runs only placed in a running program.
  if (!client_site() || !AmbientUserMode() || !GetEnabled() || m_interval <= 0) return;
  // Without a window the system picks the id and ignores the one passed in, so the returned id is
  // the key for the map. A result of 0 means failure and is not entered.
  m_timer = SetTimer(nullptr, 0, static_cast<UINT>(m_interval), &Timer::tick);
  if (m_timer) running_timers()[m_timer] = this;
}
void Timer::tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = running_timers().find(id);
  // A tick for an id that has been removed from the map is dropped here, before a control is
  // touched.
  if (it == running_timers().end()) return;
  // The handler may unload the form that holds the timer; this reference keeps the control alive
  // until FireEvent has returned.
  ComPtr<Timer> keep(it->second);
  keep->FireEvent(kEventTimer);
}

namespace {
const TypeLibDesc& forms_library() {
  static const TypeLibDesc lib{LIBID_Forms, 1, 0, "Forms",
                               {Label::control_class().coclass, TextBox::control_class().coclass,
                                CommandButton::control_class().coclass, CheckBox::control_class().coclass,
                                PictureBox::control_class().coclass, Frame::control_class().coclass,
                                Timer::control_class().coclass, Line::control_class().coclass}};
  return lib;
}
}  // namespace

template <class T>
void Intrinsic<T>::key_down(SHORT& key_code, SHORT& shift) {
  if (!input_allowed()) return;
  this->FireEvent(DISPID_KEYDOWN, by_ref(&key_code), by_ref(&shift));
}
template <class T>
void Intrinsic<T>::key_press(SHORT& key_ascii) {
  if (!input_allowed()) return;
  this->FireEvent(DISPID_KEYPRESS, by_ref(&key_ascii));
}
template <class T>
void Intrinsic<T>::key_up(SHORT& key_code, SHORT& shift) {
  if (!input_allowed()) return;
  this->FireEvent(DISPID_KEYUP, by_ref(&key_code), by_ref(&shift));
}
namespace {
// The events declare by-reference arguments, so the addresses of these parameters are passed. They
// are copies, so what a handler writes to them is lost on return, unlike in the key events.
template <class T>
void fire_mouse(T* control, DISPID dispid, SHORT button, SHORT shift, float x, float y) {
  control->FireEvent(dispid, by_ref(&button), by_ref(&shift), by_ref(&x),
                     by_ref(&y));
}
}  // namespace
template <class T>
void Intrinsic<T>::mouse_down(SHORT button, SHORT shift, float x, float y) {
  if (!input_allowed()) return;
  fire_mouse(this, DISPID_MOUSEDOWN, button, shift, x, y);
}
template <class T>
void Intrinsic<T>::mouse_move(SHORT button, SHORT shift, float x, float y) {
  if (!input_allowed()) return;
  fire_mouse(this, DISPID_MOUSEMOVE, button, shift, x, y);
}
template <class T>
void Intrinsic<T>::mouse_up(SHORT button, SHORT shift, float x, float y) {
  if (!input_allowed()) return;
  fire_mouse(this, DISPID_MOUSEUP, button, shift, x, y);
}

// These types must match what the fire calls pass: S is a SHORT by reference and F a float by
// reference. MouseDown, for example, takes button and shift as S, then x and y as F.
std::vector<EventDecl> key_and_mouse_events() {
  constexpr VARTYPE S = VT_BYREF | VT_I2;
  constexpr VARTYPE F = VT_BYREF | VT_R4;
  return {{"KeyDown", DISPID_KEYDOWN, {S, S}},           {"KeyPress", DISPID_KEYPRESS, {S}},
          {"KeyUp", DISPID_KEYUP, {S, S}},               {"MouseDown", DISPID_MOUSEDOWN, {S, S, F, F}},
          {"MouseMove", DISPID_MOUSEMOVE, {S, S, F, F}}, {"MouseUp", DISPID_MOUSEUP, {S, S, F, F}}};
}

// ---- Focus and keys --------------------------------------------------------------------------------------------

namespace {
// By name as well: a scroll bar's Scroll has the DISPID that GotFocus has elsewhere.
bool declares(const EventTable& table, DISPID dispid, std::string_view name) {
  for (const EventDecl& e : table.events())
    if (e.dispid == dispid && name == e.name) return true;
  return false;
}
}  // namespace

template <class T>
bool Intrinsic<T>::visible() {
  // Chosen at compile time: a control whose looks() has a visible field keeps the flag there, and
  // others use m_visible. set_visible makes the same choice, and the two must stay in step.
  if constexpr (requires(T& t) { t.looks().visible; }) return static_cast<T*>(this)->looks().visible;
  else return m_visible;
}
template <class T>
void Intrinsic<T>::set_visible(bool visible) {
  if constexpr (requires(T& t) { t.looks().visible; }) static_cast<T*>(this)->looks().visible = visible;
  else m_visible = visible;
  // SW_SHOWNA shows the window without activating it, so making a control visible does not move
  // the focus. With no window yet, just the flag is stored.
  if (HWND h = this->GetHwnd()) ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
  this->InvalidateControl();
}
template <class T>
bool Intrinsic<T>::can_take_focus() {
  // A control that declares no kTakesFocus counts as able to take the focus; the constant matters
  // when it is present and false.
  if constexpr (requires { T::kTakesFocus; }) {
    if (!T::kTakesFocus) return false;
  }
  return visible() && input_allowed();
}
template <class T>
void Intrinsic<T>::got_focus() {
  m_has_focus = true;
  this->InvalidateControl();
  // Some controls do not declare this event, so the table is asked first. The focus flag is
  // already set, so a handler sees the new state.
  if (declares(T::event_table(), kEventGotFocus, "GotFocus")) this->FireEvent(kEventGotFocus);
}
template <class T>
void Intrinsic<T>::lost_focus() {
  m_has_focus = false;
  // A button held down when the focus leaves would otherwise stay drawn as pressed.
  set_pressed(false);
  this->InvalidateControl();
  if (declares(T::event_table(), kEventLostFocus, "LostFocus")) this->FireEvent(kEventLostFocus);
}
template <class T>
void Intrinsic<T>::key_stroke(const Keystroke& k) {
  // Both callbacks are empty, so this shared version adds no key action of its own.
  run_keystroke(*static_cast<T*>(this), k, [](SHORT) {}, [](SHORT) {});
}

// ---- On a screen ---------------------------------------------------------------------------------------------

namespace {
bool same_font(const ole::FontDesc& a, const ole::FontDesc& b) {
  return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strikethrough == b.strikethrough && a.weight == b.weight;
}
// At 96 dots per inch: 1440 twips to the inch divided by 96 gives 15.
constexpr float kTwipsPerPixel = 15.0f;
}  // namespace

// Position and size are kept in different units: left and top are twips, the extent is HIMETRIC. A
// left of 120 twips gives pixel 8, and the right edge is that plus the converted width.
template <class T>
RECT Intrinsic<T>::part_rect() {
  const LONG left = std::lround(m_left / kTwipsPerPixel), top = std::lround(m_top / kTwipsPerPixel);
  const SIZEL e = this->extent();
  return RECT{left, top, left + ctl::himetric_to_pixels(e.cx), top + ctl::himetric_to_pixels(e.cy)};
}

template <class T>
Look Intrinsic<T>::look() {
  Look l;
  l.back = ctl::TranslateColor(this->GetBackColor());
  l.fore = ctl::TranslateColor(this->GetForeColor());
  l.enabled = this->GetEnabled();
  l.focused = m_has_focus;
  ComPtr<IDispatch> font(this->GetFont());
  // The control's own font comes first, then the container's ambient font, and with neither a
  // default description is used.
  if (!font) font = this->AmbientFont();
  const ole::FontDesc desc = font ? ole::font_desc_of(font.get()) : ole::FontDesc{};
  // The font is set again when its description differs from the one in use, so repeated painting
  // with an unchanged font reuses the same handle.
  if (!m_picture_font.font() || !same_font(desc, m_picture_font.desc())) m_picture_font.set(desc);
  l.font = m_picture_font.hfont();
  return l;
}

template <class T>
void Intrinsic<T>::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  // A control without a matching paint() draws nothing here, so the look and its font are not
  // built for it.
  if constexpr (requires(T& t, const Look& l) { t.paint(dc, bounds, l); }) {
    static_cast<T*>(this)->paint(dc, bounds, look());
  }
}

template <class T>
void Intrinsic<T>::set_pressed(bool pressed) {
  // Mouse moves call this again and again during a press; returning on an unchanged state avoids a
  // repaint for each of them.
  if (pressed == m_pressed) return;
  m_pressed = pressed;
  this->InvalidateControl();
}

template <class T>
bool Intrinsic<T>::take_focus() {
  if constexpr (requires { T::kTakesFocus; }) {
    if (!T::kTakesFocus) return false;
  }
  if (!can_take_focus()) return false;
  // A control placed directly on a form has an extender, which moves the focus. One inside a user
  // control is handled below through its owner, and without either the answer is false.
  if (auto* ext = dynamic_cast<ole::Extender*>(this->GetExtendedControl().get())) return SUCCEEDED(ext->SetFocus());
  // A constituent: through the user control around it.
  auto* owner = dynamic_cast<UserControlBase*>(constituent_owner(this->unknown()));
  return owner && owner->focus_part(this->unknown());
}

// Returns true for a message dealt with here, even when input is not allowed and it is just
// swallowed, and false for the rest. A press takes the capture, moves update the pressed state
// while it lasts, and the release decides on the click.
template <class T>
bool Intrinsic<T>::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  T& self = *static_cast<T*>(this);
  // The coordinates are signed: while the mouse is captured it may be left of or above the window.
  // A plain LOWORD would turn -1 into 65535.
  const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  const SHORT shift = static_cast<SHORT>(((w & MK_SHIFT) ? kShiftMask : 0) | ((w & MK_CONTROL) ? kCtrlMask : 0));
  // Handlers get twips, so pixel 10 is reported as 150.
  const float x = float(p.x) * kTwipsPerPixel, y = float(p.y) * kTwipsPerPixel;
  RECT client{};
  GetClientRect(this->GetHwnd(), &client);
  const bool inside = p.x >= client.left && p.y >= client.top && p.x < client.right && p.y < client.bottom;
  constexpr bool kClicks = requires { T::kClicksOnRelease; };
  result = 0;
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!input_allowed()) return true;
      // Handlers run from here on may unload the form, so this reference keeps the control alive
      // until the message is done.
      ComPtr<T> keep(&self);
      take_focus();  // before anything the press raises
      // Asked again because moving the focus runs LostFocus and GotFocus handlers, which may have
      // disabled the control.
      if (!input_allowed()) return true;
      mouse_down(1, shift, x, y);
      // A MouseDown handler may have destroyed the window, and then there is nothing left to
      // capture the mouse for.
      if (!this->GetHwnd()) return true;
      // With the capture, moves and the release still arrive when the pointer is outside the
      // window; m_capturing marks that a press began here.
      SetCapture(this->GetHwnd());
      m_capturing = true;
      if constexpr (kClicks) set_pressed(true);
      else if constexpr (requires { self.mouse_press(p, shift); }) self.mouse_press(p, shift);
      // Windows sends the double-click message in place of the second button-down, so that message
      // runs the whole press first and then this extra step.
      if constexpr (requires { self.dbl_click(); })
        if (msg == WM_LBUTTONDBLCLK) self.dbl_click();
      return true;
    }
    case WM_MOUSEMOVE:
      if (!input_allowed()) return true;
      mouse_move(m_capturing ? 1 : 0, shift, x, y);
      if (!m_capturing) return true;
      // The pressed look follows the pointer: dragging off the control lifts it, and coming back
      // presses it again.
      if constexpr (kClicks) set_pressed(inside);
      else if constexpr (requires { self.mouse_drag(p); }) self.mouse_drag(p);
      return true;
    case WM_LBUTTONUP: {
      // A release whose press did not begin on this control raises neither MouseUp nor Click.
      if (!m_capturing) return true;
      ComPtr<T> keep(&self);
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this method before
      // it returns.
      m_capturing = false;
      ReleaseCapture();
      set_pressed(false);
      if (!input_allowed()) return true;
      mouse_up(1, shift, x, y);
      if constexpr (kClicks) {
        // Letting go outside cancels the click, though MouseUp has already been raised. The right
        // and bottom edges count as outside: in a window 100 pixels wide, x = 99 clicks and x =
        // 100 does not.
        if (inside) self.click();
      } else if constexpr (requires { self.mouse_release(p); }) {
        self.mouse_release(p);
      }
      return true;
    }
    // Another window may take the capture in the middle of a press. The press is then dropped, and
    // a later button-up finds m_capturing false and raises nothing.
    case WM_CAPTURECHANGED:
      m_capturing = false;
      set_pressed(false);
      return true;
    default: return false;
  }
}

// The template members are defined in this source file, so other files can link against just the
// types instantiated here. A new control built on Intrinsic or Captioned needs its own line.
template class Intrinsic<Label>;
template class Intrinsic<TextBox>;
template class Intrinsic<CommandButton>;
template class Intrinsic<CheckBox>;
template class Intrinsic<PictureBox>;
template class Intrinsic<Frame>;
template class Intrinsic<Timer>;
template class Intrinsic<OptionButton>;
template class Intrinsic<Line>;
template class Captioned<CommandButton>;
template class Captioned<CheckBox>;
template class Captioned<Frame>;
template class Captioned<OptionButton>;
template class Intrinsic<ScrollBar>;
template class Intrinsic<ComboBox>;
template class Intrinsic<ListBox>;

}  // namespace fm::forms
