// The LED's picture: a round lamp above its label (style 0), or a rectangle that fills the control with the label
// inside (style 1); lit in the on colour with the on label, dark in the off colour with the off label.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace fmvi {

inline constexpr short kLedRound = 0;
inline constexpr short kLedRectangle = 1;

struct LedLook {
  bool lit = false;
  short style = kLedRound;
  COLORREF color_on = RGB(255, 0, 0);
  COLORREF color_off = RGB(128, 0, 0);
  std::string on_label;
  std::string off_label;
  COLORREF back = 0;
  COLORREF text = 0;
  HFONT font = nullptr;
};

struct LedLayout {
  RECT lamp{};
  RECT label{};  // empty without a label to show
};

LedLayout led_layout(const RECT& bounds, short style, bool has_label, int line_height);
void draw_led(HDC dc, const RECT& bounds, const LedLook& look);

}  // namespace fmvi
