// The toggle switch's picture: the caption on top, a slot with the lever up (on) or down (off), and the two
// position labels beside the slot, the on label at the top position.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace fmvi {

struct ToggleSwitchLook {
  bool on = false;
  std::string caption;
  std::string on_label;   // beside the upper position
  std::string off_label;  // beside the lower position
  COLORREF back = 0;      // the control's background
  COLORREF text = 0;
  HFONT font = nullptr;   // nullptr: the DC's font
};

struct ToggleSwitchLayout {
  RECT caption{};
  RECT slot{};       // the sunken frame the lever moves in
  RECT lever_up{};   // where the lever sits when on
  RECT lever_down{};
  RECT on_label{};
  RECT off_label{};
};

ToggleSwitchLayout toggle_switch_layout(const RECT& bounds, int line_height, bool has_caption);
// The slot's inside where the lever is not.
inline constexpr COLORREF kSlotColor = RGB(64, 64, 64);
void draw_toggle_switch(HDC dc, const RECT& bounds, const ToggleSwitchLook& look);

}  // namespace fmvi
