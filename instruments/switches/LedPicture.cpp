// The LED's picture.
#include "instruments/switches/LedPicture.h"

#include <algorithm>

#include "instruments/base/Drawing.h"
#include "instruments/switches/PictureText.h"

namespace fmvi {
namespace {

// Black or white, whichever reads better on the lamp.
COLORREF text_on(COLORREF lamp) {
  // The weights add up to 1000, so the limit of 128000 means a brightness of 128 out of 255. Pure
  // red gives 76245 and gets white text, yellow 225930 and black.
  const int luma = 299 * GetRValue(lamp) + 587 * GetGValue(lamp) + 114 * GetBValue(lamp);
  return luma >= 128000 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

}  // namespace

LedLayout led_layout(const RECT& bounds, short style, bool has_label, int line_height) {
  LedLayout l;
  if (style == kLedRectangle) {
    l.lamp = bounds;
    if (has_label) l.label = bounds;
    return l;
  }
  RECT area = bounds;
  if (has_label) {
    // The label takes a strip at the bottom, limited to the bounds when the control is lower than
    // one line.
    l.label = {bounds.left, std::max<LONG>(bounds.top, bounds.bottom - line_height - 2), bounds.right, bounds.bottom};
    area.bottom = l.label.top;
  }
  // Leaves two pixels around the lamp. A 24 by 24 control without a label gets a lamp of 20; with
  // a 13-pixel line only 9 rows remain above the label, so the lamp shrinks to 5.
  const LONG side = std::max<LONG>(0, std::min(area.right - area.left, area.bottom - area.top) - 4);
  const LONG left = area.left + (area.right - area.left - side) / 2;
  const LONG top = area.top + (area.bottom - area.top - side) / 2;
  l.lamp = {left, top, left + side, top + side};
  return l;
}

void draw_led(HDC dc, const RECT& bounds, const LedLook& look) {
  SelectedFont font(dc, look.font);
  const std::string& label = look.lit ? look.on_label : look.off_label;
  // Only the current state's label counts, so with just one label set a round lamp changes size as
  // it switches.
  const LedLayout l = led_layout(bounds, look.style, !label.empty(), line_height(dc));
  const COLORREF lamp_colour = look.lit ? look.color_on : look.color_off;

  fill_rect(dc, bounds, look.back);

  HBRUSH lamp = CreateSolidBrush(lamp_colour);
  if (look.style == kLedRectangle) {
    RECT r = l.lamp;
    FillRect(dc, &r, lamp);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    draw_line(dc, label, l.label, DT_CENTER | DT_VCENTER, text_on(lamp_colour));
  } else {
    HPEN rim = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
    HGDIOBJ old_pen = SelectObject(dc, rim);
    HGDIOBJ old_brush = SelectObject(dc, lamp);
    Ellipse(dc, l.lamp.left, l.lamp.top, l.lamp.right, l.lamp.bottom);
    // Both objects leave the DC before they are deleted; the brush is deleted below, for both
    // styles.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(rim);
    draw_line(dc, label, l.label, DT_CENTER | DT_VCENTER, look.text);
  }
  DeleteObject(lamp);
}

}  // namespace fmvi
