// The knob.
#include "instruments/knob/KnobCtrl.h"

#include <algorithm>
#include <cmath>

#include "instruments/base/Drawing.h"
#include "instruments/base/ViClasses.h"

namespace fmvi {

namespace {

// Declares the knob's members, events and class data, each table built on the first call and
// shared by all knobs afterwards, and paints the dial from the current colours, caption and
// pointer angle.
constexpr COLORREF kDialColour = 0xC0C0C0;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

const fm::DispatchTable& CKnobCtrl::dispatch_table() {
  using S = fm::ctl::Stock<CKnobCtrl>;
  static const fm::DispatchTable table = vi_dispatch_table(
      kCoclass, fm::join({scaled_members(), {S::BackColor(), S::ForeColor()}, instrument_members<CKnobCtrl>()}));
  return table;
}

const fm::EventTable& CKnobCtrl::event_table() {
  static const fm::EventTable table = vi_event_table(kCoclass, scaled_events());
  return table;
}

const fm::ctl::ControlClass& CKnobCtrl::control_class() {
  static const fm::ctl::ControlClass c = vi_control_class(kCoclass);
  return c;
}

// Caption on top; below it a round dial with a wedge pointing at the value.
void CKnobCtrl::Paint(HDC dc, const RECT& bounds) {
  fill_rect(dc, bounds, fm::ctl::TranslateColor(GetBackColor()));
  const COLORREF fore = fm::ctl::TranslateColor(GetForeColor());
  draw_caption(dc, RECT{bounds.left, bounds.top, bounds.right, bounds.top + kCaptionHeight}, m_caption, fore);
  const int cx = (bounds.left + bounds.right) / 2;
  const int cy = (bounds.top + kCaptionHeight + bounds.bottom) / 2;
  const int r = std::min(bounds.right - bounds.left, bounds.bottom - bounds.top - kCaptionHeight) / 2 - 4;
  // With a radius of 2 or less the wedge would have no length, since its tip sits at r - 2.
  if (r <= 2) return;
  HBRUSH brush = CreateSolidBrush(kDialColour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  // Ellipse leaves out the right and bottom edges, so the + 1 keeps the dial symmetric about its
  // centre.
  Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
  // The brush must be out of the device context before it is deleted.
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  const double a = pointer_degrees() * kPi / 180.0;
  // Clockwise from straight up, with y growing downwards: 0 degrees gives (0, -1) and 90 gives (1,
  // 0).
  const double dx = std::sin(a), dy = -std::cos(a);
  const int tip = r - 2, base = 3;
  // The base corners lie at right angles to the pointer. At 0 degrees with r = 30 the tip is (cx,
  // cy - 28) and the base runs from cx + 3 to cx - 3.
  const POINT wedge[3] = {
      {cx + static_cast<int>(std::lround(dx * tip)), cy + static_cast<int>(std::lround(dy * tip))},
      {cx + static_cast<int>(std::lround(-dy * base)), cy + static_cast<int>(std::lround(dx * base))},
      {cx + static_cast<int>(std::lround(dy * base)), cy + static_cast<int>(std::lround(-dx * base))},
  };
  fill_polygon(dc, wedge, 3, fore);
}

}  // namespace fmvi
