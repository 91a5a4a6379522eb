// The slider.
#include "instruments/slider/SliderCtrl.h"

#include "instruments/base/Drawing.h"
#include "instruments/base/ViClasses.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmvi {

namespace {

constexpr int kTrackMargin = 8;  // below the caption and above the bottom edge
constexpr int kThumbHalfHeight = 4;
constexpr int kThumbHalfWidth = 12;
constexpr COLORREF kTrackColour = 0x404040;

}  // namespace

const fm::DispatchTable& CSliderCtrl::dispatch_table() {
  using S = fm::ctl::Stock<CSliderCtrl>;
  // Built on the first call and kept for the life of the program, so all sliders share one table.
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass, fm::join({scaled_members(), {S::BackColor(), S::ForeColor(), S::Enabled()},
                          instrument_members<CSliderCtrl>()}));
  return table;
}

const fm::EventTable& CSliderCtrl::event_table() {
  // SliderMove is declared with one VT_R4 argument, which has to stay in step with the float
  // OnValueSet passes to FireEvent.
  static const fm::EventTable table =
      vi_event_table(kCoclass, scaled_events({{"SliderMove", kSliderMove, {VT_R4}}}));
  return table;
}

const fm::ctl::ControlClass& CSliderCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

int CSliderCtrl::track_top(const RECT& bounds) { return bounds.top + kCaptionHeight + kTrackMargin; }
// A RECT's bottom edge is exclusive, so 1 comes off to reach the last row: a height of 160 gives
// 160 - 1 - 8 = 151.
int CSliderCtrl::track_bottom(const RECT& bounds) { return bounds.bottom - 1 - kTrackMargin; }

// Caption on top; a track down the middle with MaxValue at its top; the pointer a bar across it.
void CSliderCtrl::Paint(HDC dc, const RECT& bounds) {
  fill_rect(dc, bounds, fm::ctl::TranslateColor(GetBackColor()));
  const COLORREF fore = fm::ctl::TranslateColor(GetForeColor());
  draw_caption(dc, RECT{bounds.left, bounds.top, bounds.right, bounds.top + kCaptionHeight}, m_caption, fore);
  const int x = (bounds.left + bounds.right) / 2;
  const int top = track_top(bounds), bottom = track_bottom(bounds);
  fill_rect(dc, RECT{x - 1, top, x + 2, bottom + 1}, kTrackColour);
  // Adding 0.5 before the cast rounds to the nearest row. A quarter of a 127-row track is 31.75,
  // which becomes 32 rows up from the bottom.
  const int y = bottom - static_cast<int>(pointer_fraction() * (bottom - top) + 0.5);
  fill_rect(dc, RECT{x - kThumbHalfWidth, y - kThumbHalfHeight, x + kThumbHalfWidth, y + kThumbHalfHeight + 1},
            fore);
}

void CSliderCtrl::drag_to(int y) {
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  const int top = track_top(client), bottom = track_bottom(client);
  // A control too short for a track keeps its value, and the division below never sees zero.
  if (bottom <= top) return;
  // Client y grows downwards, so the distance is taken from the bottom: y at the top of the track
  // gives 1, y at its bottom 0.
  double f = static_cast<double>(bottom - y) / (bottom - top);
  // With the mouse captured, y can lie far beyond either end of the track.
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  // The span is taken in double because the difference of two large floats could overflow a float.
  SetFromUser(static_cast<float>(m_min + f * (static_cast<double>(m_max) - m_min)));
}

// A press or a drag with the left button sets the value; a disabled slider takes none.
bool CSliderCtrl::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!GetEnabled()) return false;
      m_dragging = true;
      SetCapture(GetHwnd());
      // The press itself moves the pointer, before any drag.
      drag_to(GET_Y_LPARAM(l));
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (!m_dragging || !(w & MK_LBUTTON)) return false;
      drag_to(GET_Y_LPARAM(l));
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (!m_dragging) return false;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window. The
      // release position is not applied; the last press or move stands.
      m_dragging = false;
      ReleaseCapture();
      result = 0;
      return true;
    case WM_CAPTURECHANGED:  // another window took the mouse: the drag is over
      m_dragging = false;
      return false;
    default:
      return false;
  }
}

}  // namespace fmvi
