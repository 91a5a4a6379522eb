// The bar meter's picture: a vertical bar in a sunken frame with its linear scale's ticks and numbers on the
// left; the bar fills from the scale's minimum up to the value, clipped to the scale.
#pragma once

#include "platform/gdi/Gdi.h"

namespace fmvi {

struct BarMeterLook {
  float value = 0;
  float min = 0;
  float max = 5;
  COLORREF back = 0;
  COLORREF text = 0;
  COLORREF bar = RGB(0, 0, 255);
  COLORREF well = RGB(255, 255, 255);  // the unfilled part of the bar
  HFONT font = nullptr;
};

struct BarMeterLayout {
  RECT scale{};  // the numbers' column
  RECT well{};   // inside the frame: the bar's full height
};

BarMeterLayout bar_meter_layout(const RECT& bounds, int line_height, int label_width);
// The filled part of the well for a value: its top edge moves from well.bottom (at min, or below it, or NaN)
// to well.top (at max or above it). A flat scale fills nothing.
RECT bar_fill(const RECT& well, double value, double min, double max);
// Returns the layout it drew with.
BarMeterLayout draw_bar_meter(HDC dc, const RECT& bounds, const BarMeterLook& look);

}  // namespace fmvi
