// The runtime's own plain controls: Label, TextBox, CommandButton, CheckBox, PictureBox and Frame (containers),
// and Timer. Each is a control on the control base: dispatchable, sited, persisted through a property bag, and
// the source of its events through a connection point with type information that names them. None of them
// knows "FlowmeshInfo" or "PropertyValid": to a Wire they are plain controls.
//
// Kinds in a layout file: "Forms.Label", "Forms.TextBox", "Forms.CommandButton", "Forms.CheckBox",
// "Forms.PictureBox", "Forms.Frame", "Forms.Timer" (no case).
#pragma once

#include <string>
#include <string_view>

#include "platform/ctl/Control.h"
#include "platform/ctl/FontHolder.h"
#include "platform/forms/ControlLooks.h"
#include "platform/forms/ControlPictures.h"
#include "platform/forms/Focus.h"
#include "platform/forms/Typing.h"
#include "platform/ole/Container.h"

namespace fm::forms {

bool is_intrinsic_kind(std::string_view kind);
// A new control of that kind; null for another kind.
ComPtr<IUnknown> create_intrinsic(std::string_view kind);
// Plain controls alive in the process (for leak checks).
int live_intrinsic_controls();

// KeyDown, KeyPress, KeyUp, MouseDown, MouseMove, MouseUp with the stock DISPIDs, for an event table.
std::vector<EventDecl> key_and_mouse_events();

// Event DISPIDs shared by the plain controls.
constexpr DISPID kEventChange = 1;
constexpr DISPID kEventTimer = 1;
constexpr DISPID kEventGotFocus = 2;
constexpr DISPID kEventLostFocus = 3;

// Counts its instances. The keys and the mouse as the user works them: the arguments go by reference, so what
// a handler writes (KeyAscii 0) is what the control goes on with.
template <class T>
class Intrinsic : public ctl::Control<T>, public ole::FocusTarget, public KeyTarget, public WindowedPart {
 public:
  void key_down(SHORT& key_code, SHORT& shift);
  void key_press(SHORT& key_ascii);
  void key_up(SHORT& key_code, SHORT& shift);
  void mouse_down(SHORT button, SHORT shift, float x, float y);
  void mouse_move(SHORT button, SHORT shift, float x, float y);
  void mouse_up(SHORT button, SHORT shift, float x, float y);
  // The user reaches it now (accepts_input): nothing of the above, no click and no typing otherwise.
  bool input_allowed() { return accepts_input(this->unknown()); }

  // The focus as the container moves it: GotFocus and LostFocus for a control that has them. A label, a frame
  // and a timer take none (kTakesFocus false), nor does a hidden or unreachable control.
  bool can_take_focus() override;
  void got_focus() override;
  void lost_focus() override;
  // A key pressed while it holds the focus: KeyDown, KeyPress for a character, KeyUp (the text and combo boxes
  // type the character too).
  void key_stroke(const Keystroke& k) override;

  // Where it sits inside the user control that holds it (twips; its size is its extent), and whether it shows.
  float left() const { return m_left; }
  float top() const { return m_top; }
  void set_position(float left, float top) {
    m_left = left;
    m_top = top;
  }
  bool visible();
  void set_visible(bool visible);
  RECT part_rect() override;
  bool part_shown() override { return visible(); }

  // ---- On a screen ----------------------------------------------------------------------------------------
  // The picture (the class's paint over look()) and the mouse at the control's window: a press takes the focus
  // first, then MouseDown; a control that clicks on release (buttons, boxes) captures and draws pressed while
  // the pointer stays inside. Nothing reaches a control that takes no input.
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;
  // Colours, font and state the picture is drawn with now.
  Look look();
  bool has_focus() const { return m_has_focus; }
  bool pressed() const { return m_pressed; }
  // The focus here as a click gives it (the extender's SetFocus); false when it cannot take it.
  bool take_focus();

 protected:
  Intrinsic();
  ~Intrinsic() override;
  // Invalidates only when the picture's state changed.
  void set_pressed(bool pressed);

 private:
  float m_left = 0, m_top = 0;
  bool m_visible = true;  // for a control without looks of its own
  bool m_has_focus = false;
  bool m_pressed = false;
  bool m_capturing = false;
  ctl::FontHolder m_picture_font;
};

// A plain control whose Caption repaints it when put (Label's also fires Change).
template <class T>
class Captioned : public Intrinsic<T> {
 public:
  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);

 protected:
  std::string m_caption;
};

class Label final : public Intrinsic<Label> {
 public:
  static constexpr bool kTakesFocus = false;
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);
  const std::string& caption() const { return m_caption; }
  ControlLooks& looks() { return m_looks; }
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);

 private:
  std::string m_caption;
  ControlLooks m_looks;
};

class TextBox final : public Intrinsic<TextBox> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Text(BSTR* out);
  HRESULT put_Text(BSTR value);  // Change when the text differs
  HRESULT get_MaxLength(LONG* out);
  HRESULT put_MaxLength(LONG value);
  HRESULT get_Locked(VARIANT_BOOL* out);
  HRESULT put_Locked(VARIANT_BOOL value);
  HRESULT get_MultiLine(VARIANT_BOOL* out);
  // Multi-line is a design setting: a wrapping control sets it from its stored settings.
  void set_multi_line(bool multi_line) { m_multi_line = multi_line; }
  const std::string& text() const { return m_edit.text(); }
  // Typing: the text becomes this one (Change when it differs); refused while Locked.
  void type_text(const std::string& text);
  // Typing key by key (Typing.h): the character at the caret replacing the selection, Change, each with its
  // KeyDown, KeyPress and KeyUp; a Locked box takes the keys and keeps its text.
  void key_stroke(const Keystroke& k) override;
  void type(std::string_view keys);
  // Focus coming and going (GotFocus, LostFocus).
  void focus_in();
  void focus_out();
  // The selection, in characters of the text (clamped to it).
  LONG sel_start() const { return m_edit.sel_start(); }
  LONG sel_length() const { return m_edit.sel_length(); }
  void select(LONG start, LONG length) { m_edit.select(start, length); }
  LONG caret() const { return m_edit.caret(); }
  void extend_to(LONG caret) { m_edit.extend_to(caret); }
  std::string sel_text() const { return m_edit.sel_text(); }
  // The selection replaced by this text (Change when the text differs).
  void replace_selection(const std::string& text);
  ControlLooks& looks() { return m_looks; }
  OLE_COLOR DefaultBackColor() const override { return 0x80000005; }
  OLE_COLOR DefaultForeColor() const override { return 0x80000008; }
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
  EditLook edit_look();
  // The mouse: a press places the caret (Shift extends the selection), a drag selects.
  void mouse_press(POINT p, SHORT shift);
  void mouse_drag(POINT p);

 private:
  void set_text(std::string text);
  void text_changed();
  EditText m_edit;
  ControlLooks m_looks;
  LONG m_max_length = 0;
  BOOL m_locked = FALSE;
  BOOL m_multi_line = FALSE;
  SHORT m_scroll_bars = 0;
};

class CommandButton final : public Captioned<CommandButton> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);  // True clicks the button
  HRESULT get_Default(VARIANT_BOOL* out);
  HRESULT put_Default(VARIANT_BOOL value);
  HRESULT get_Cancel(VARIANT_BOOL* out);
  HRESULT put_Cancel(VARIANT_BOOL value);
  // A click by the user: nothing while disabled.
  void click();
  ControlLooks& looks() { return m_looks; }
  // Its picture: none (Nothing) until one is given.
  IDispatch* picture() const { return m_picture.get(); }
  void set_picture(IDispatch* picture) { m_picture = picture; }
  static constexpr bool kClicksOnRelease = true;
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
  // Space presses it.
  void key_stroke(const Keystroke& k) override;

 private:
  BOOL m_default = FALSE;
  BOOL m_cancel = FALSE;
  ControlLooks m_looks;
  ComPtr<IDispatch> m_picture;
};

class CheckBox final : public Captioned<CheckBox> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Value(SHORT* out);
  HRESULT put_Value(SHORT value);  // 0, 1 or 2; Click on every change, raised once the state is set
  SHORT value() const { return m_value; }
  // A click by the user: unchecked and greyed become checked, checked becomes unchecked.
  void click();
  ControlLooks& looks() { return m_looks; }
  static constexpr bool kClicksOnRelease = true;
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
  // Space toggles it.
  void key_stroke(const Keystroke& k) override;

 private:
  SHORT m_value = 0;
  ControlLooks m_looks;
};

class PictureBox final : public Intrinsic<PictureBox> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  ~PictureBox() override;
  HRESULT get_BorderStyle(SHORT* out);
  HRESULT put_BorderStyle(SHORT value);
  // The picture: a layout's "Picture" setting names its file; a put takes LoadPicture's object (Nothing or an
  // empty one clears it).
  HRESULT get_Picture(IDispatch** out);
  HRESULT put_Picture(IDispatch* picture);
  const std::string& picture_file() const { return m_picture; }
  // On a screen (ControlScreen.cpp): the picture at the top left when its file reads as PNG or BMP.
  void paint(HDC dc, const RECT& bounds, const Look& look);

 private:
  SHORT m_border_style = 1;
  std::string m_picture;
  HBITMAP m_bitmap = nullptr;  // the file read, once a paint needed it
  std::string m_bitmap_of;     // the file m_bitmap was read from
};

class Frame final : public Captioned<Frame> {
 public:
  static constexpr bool kTakesFocus = false;
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
};

// Fires Timer every Interval milliseconds of the platform clock while Enabled, at run time, once sited.
class Timer final : public Intrinsic<Timer> {
 public:
  static constexpr bool kTakesFocus = false;
  ~Timer() override;
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;
  void OnLoaded() override { restart(); }
  void OnSetClientSite() override { restart(); }
  void OnAmbientChanged(DISPID) override { restart(); }
  void OnStockPropertyChanged(DISPID) override { restart(); }

  HRESULT get_Interval(LONG* out);
  HRESULT put_Interval(LONG value);  // 0..65535; 0 stops it
  bool running() const { return m_timer != 0; }

 private:
  static void tick(HWND, UINT, UINT_PTR id, DWORD);
  void restart();
  void stop();
  LONG m_interval = 0;
  UINT_PTR m_timer = 0;
};

// A line drawn on its form, without a window of its own (under the form's child windows): from (X1, Y1) to
// (X2, Y2) in twips, BorderWidth pixels wide, in BorderColor. A put that moves or recolours it repaints the form.
class Line final : public Intrinsic<Line> {
 public:
  static constexpr bool kTakesFocus = false;
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_X1(float* out) { *out = m_x1; return S_OK; }
  HRESULT put_X1(float v) { return set(m_x1, v); }
  HRESULT get_Y1(float* out) { *out = m_y1; return S_OK; }
  HRESULT put_Y1(float v) { return set(m_y1, v); }
  HRESULT get_X2(float* out) { *out = m_x2; return S_OK; }
  HRESULT put_X2(float v) { return set(m_x2, v); }
  HRESULT get_Y2(float* out) { *out = m_y2; return S_OK; }
  HRESULT put_Y2(float v) { return set(m_y2, v); }
  HRESULT get_BorderColor(LONG* out);
  HRESULT put_BorderColor(const VARIANT& value);
  HRESULT get_BorderWidth(SHORT* out) { *out = m_width; return S_OK; }
  HRESULT put_BorderWidth(SHORT value);
  // On its form's DC (the form's paint).
  void draw(HDC dc, float twips_per_pixel);

 private:
  HRESULT set(float& field, float value);
  void repaint_form();
  float m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  OLE_COLOR m_color = 0x80000008;  // window text
  SHORT m_width = 1;
};

}  // namespace fm::forms
