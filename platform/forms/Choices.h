// The runtime's plain controls that choose: the option button and the two scroll bars. Like the others they are
// dispatchable, persisted through a bag and the source of their events; each keeps its looks (ControlLooks).
//
// Kinds in a layout file: "Forms.OptionButton", "Forms.HScrollBar", "Forms.VScrollBar".
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Intrinsics.h"

namespace fm::forms {

// The option buttons placed in one container (the form, a frame, a picture box) form a group: selecting one, by
// the user or a Value put, clears the others without Click. A constituent of a user control is alone.
class OptionButton final : public Captioned<OptionButton> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Value(VARIANT_BOOL* out);
  HRESULT put_Value(VARIANT_BOOL value);  // Click when it becomes selected, never when it is cleared
  bool value() const { return m_value; }
  const std::string& caption() const { return m_caption; }
  // The user's click selects it (Click only when it was not selected); nothing while disabled.
  void click();
  void dbl_click();
  ControlLooks& looks() { return m_looks; }
  static constexpr bool kClicksOnRelease = true;
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
  // Space selects it; the arrows select and focus the previous or next one of its group.
  void key_stroke(const Keystroke& k) override;

 private:
  void clear_group();
  // The option buttons of its group in creation order (itself among them); none for a constituent.
  std::vector<OptionButton*> group();
  bool m_value = false;
  ControlLooks m_looks;
};

// A scroll bar's position between Min and Max (16-bit; Min may be above Max). Change on every change of the
// position, raised while it is set; Scroll while the user drags the thumb, then one Change at the release.
class ScrollBar : public Intrinsic<ScrollBar> {
 public:
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;

  HRESULT get_Value(SHORT* out);
  HRESULT put_Value(SHORT value);  // outside Min..Max: error 380, nothing changes
  HRESULT get_Min(SHORT* out);
  HRESULT put_Min(SHORT value);    // a position outside the new range moves to its nearest end (Change)
  HRESULT get_Max(SHORT* out);
  HRESULT put_Max(SHORT value);
  HRESULT get_SmallChange(SHORT* out);
  HRESULT put_SmallChange(SHORT value);  // 0..32767
  HRESULT get_LargeChange(SHORT* out);
  HRESULT put_LargeChange(SHORT value);

  SHORT value() const { return m_value; }
  SHORT min() const { return m_min; }
  SHORT max() const { return m_max; }
  SHORT small_change() const { return m_small; }
  SHORT large_change() const { return m_large; }
  bool horizontal() const { return m_horizontal; }
  // The user: an arrow (-1 towards Min, +1 towards Max) moves by SmallChange, the track by LargeChange; the thumb
  // dragged through positions raises Scroll at each, then Change once when the position differs at the release.
  void click_arrow(int direction);
  void click_track(int direction);
  void drag_thumb(const std::vector<SHORT>& positions);
  ControlLooks& looks() { return m_looks; }
  // On a screen (ControlScreen.cpp).
  void paint(HDC dc, const RECT& bounds, const Look& look);
  ScrollLook scroll_look() const;
  // The mouse: the arrows step, the track pages, the thumb drags (Scroll at each position, one Change at the end).
  void mouse_press(POINT p, SHORT shift);
  void mouse_drag(POINT p);
  void mouse_release(POINT p);

 protected:
  explicit ScrollBar(bool horizontal) : m_horizontal(horizontal) {}

 private:
  void move_to(LONG position);  // clamped into the range; Change when it moved
  void step_by(int direction, SHORT step);
  HRESULT set_end(SHORT& end, SHORT value);
  HRESULT set_step(SHORT& step, SHORT value);
  bool in_range(LONG v) const;
  bool m_horizontal;
  SHORT m_value = 0, m_min = 0, m_max = 32767, m_small = 1, m_large = 1;
  bool m_dragging = false;
  SHORT m_drag_start = 0;
  int m_grab = 0;  // where the thumb was taken, from its middle
  ControlLooks m_looks;
};

class HScrollBar final : public ScrollBar {
 public:
  HScrollBar() : ScrollBar(true) {}
  static const ctl::ControlClass& control_class();
  const ctl::ControlClass& klass() const override { return control_class(); }
};

class VScrollBar final : public ScrollBar {
 public:
  VScrollBar() : ScrollBar(false) {}
  static const ctl::ControlClass& control_class();
  const ctl::ControlClass& klass() const override { return control_class(); }
};

}  // namespace fm::forms
