// The bar meter's picture.
#include "instruments/switches/BarMeterPicture.h"

#include <algorithm>
#include <cmath>

#include "instruments/base/Drawing.h"
#include "instruments/switches/PictureText.h"
#include "instruments/switches/ScaleTicks.h"

namespace fmvi {
namespace {

// The pixel row of a scale value inside the well (min at the bottom), clamped to the well.
LONG row_of(const RECT& well, double value, double min, double max) {
  // A negative span works too: on a scale from 5 down to 0, the value 4 gives -1 / -5 = 0.2 of the
  // height. Callers rule out a flat or non-finite span first.
  const double span = max - min;
  double f = (value - min) / span;
  if (!(f > 0)) f = 0;  // NaN too
  if (f > 1) f = 1;
  // Rows grow downwards, so the height is taken off the bottom. In a well from 9 to 111, the value
  // 2 on a scale of 0 to 5 gives 0.4 * 102 = 40.8, rounded to 41, and so row 70.
  return well.bottom - static_cast<LONG>(std::lround(f * (well.bottom - well.top)));
}

}  // namespace

BarMeterLayout bar_meter_layout(const RECT& bounds, int line_height, int label_width) {
  BarMeterLayout l;
  // Half a line is left free above and below, because the numbers are centred on their ticks and
  // the end ones would otherwise be cut off.
  const LONG half = line_height / 2 + 1;
  const LONG top = std::min(bounds.bottom, bounds.top + half);
  const LONG bottom = std::max(top, bounds.bottom - half);
  const LONG scale_right = std::min(bounds.right, bounds.left + label_width + 6);
  l.scale = {bounds.left, top, scale_right, bottom};
  // The frame's 2-pixel sunken edge sits around the well.
  l.well = {std::min(bounds.right, scale_right + 2), std::min(bottom, top + 2), std::max(scale_right, bounds.right - 4),
            std::max(top, bottom - 2)};
  // In bounds too small for scale and frame the edges can cross; the well then shrinks to nothing
  // instead of turning inside out.
  if (l.well.right < l.well.left) l.well.right = l.well.left;
  if (l.well.bottom < l.well.top) l.well.bottom = l.well.top;
  return l;
}

RECT bar_fill(const RECT& well, double value, double min, double max) {
  RECT fill{well.left, well.bottom, well.right, well.bottom};
  // An infinite or NaN span passes the first test and is caught by the second; either way the
  // result has no height.
  if (!(max - min != 0) || !std::isfinite(max - min)) return fill;
  fill.top = row_of(well, value, min, max);
  return fill;
}

BarMeterLayout draw_bar_meter(HDC dc, const RECT& bounds, const BarMeterLook& look) {
  // Selected before anything is measured, as both the label widths and the line height depend on
  // the DC's font.
  SelectedFont font(dc, look.font);
  const std::vector<ScaleTick> ticks = scale_ticks(look.min, look.max);
  int label_width = 0;
  for (const ScaleTick& t : ticks) {
    SIZE size{};
    GetTextExtentPoint32A(dc, t.label.c_str(), static_cast<int>(t.label.size()), &size);
    // The widest label sets the column, so the well's position depends on the scale as well as on
    // the bounds.
    label_width = std::max<int>(label_width, size.cx);
  }
  const int line = line_height(dc);
  const BarMeterLayout l = bar_meter_layout(bounds, line, label_width);

  fill_rect(dc, bounds, look.back);

  RECT frame = l.well;
  InflateRect(&frame, 2, 2);
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
  fill_rect(dc, l.well, look.well);
  const RECT fill = bar_fill(l.well, look.value, look.min, look.max);
  fill_rect(dc, fill, look.bar);

  // Ticks and numbers; a flat scale has one tick, drawn at the bottom.
  HPEN pen = CreatePen(PS_SOLID, 1, look.text);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  // The same condition as in bar_fill. Subtracting as double keeps a very wide float scale finite
  // where float would overflow.
  const bool flat = !(look.max - look.min != 0) || !std::isfinite(double(look.max) - look.min);
  for (const ScaleTick& t : ticks) {
    const LONG y = flat ? l.well.bottom : row_of(l.well, t.value, look.min, look.max);
    MoveToEx(dc, l.scale.right - 4, y, nullptr);
    LineTo(dc, l.scale.right, y);
    RECT text{bounds.left, y - line / 2, l.scale.right - 5, y - line / 2 + line};
    draw_line(dc, t.label, text, DT_RIGHT, look.text);
  }
  // The pen has to leave the DC before it is deleted.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  return l;
}

}  // namespace fmvi
