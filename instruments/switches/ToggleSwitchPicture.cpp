// The toggle switch's picture.
#include "instruments/switches/ToggleSwitchPicture.h"

#include <algorithm>

#include "instruments/base/Drawing.h"
#include "instruments/switches/PictureText.h"

namespace fmvi {

// Example: bounds 60 by 50, line height 13, with a caption. The caption takes rows 0 to 15, the
// slot is {2, 17, 17, 48}, the levers meet at row 32 and the labels start at x 21.
ToggleSwitchLayout toggle_switch_layout(const RECT& bounds, int line_height, bool has_caption) {
  ToggleSwitchLayout l;
  RECT body = bounds;
  if (has_caption) {
    l.caption = {bounds.left, bounds.top, bounds.right, std::min<LONG>(bounds.bottom, bounds.top + line_height + 2)};
    body.top = l.caption.bottom;
  }
  const int width = std::max<LONG>(0, body.right - body.left);
  const int height = std::max<LONG>(0, body.bottom - body.top);
  // The slot: a third of the width at most, twice as high as wide at most, 2 pixels from the edges.
  const int slot_h = std::max(0, height - 4);
  const int slot_w = std::max(0, std::min(width / 3, slot_h / 2));
  l.slot = {body.left + 2, body.top + 2, body.left + 2 + slot_w, body.top + 2 + slot_h};
  // Inside the slot's 2-pixel sunken edge, the lever takes one half.
  RECT inside = l.slot;
  InflateRect(&inside, -2, -2);
  // Shrinking a slot narrower or lower than 4 pixels crosses its edges; these clamps turn it into
  // an empty rectangle instead of an inverted one.
  if (inside.right < inside.left) inside.right = inside.left;
  if (inside.bottom < inside.top) inside.bottom = inside.top;
  const LONG mid = inside.top + (inside.bottom - inside.top) / 2;
  l.lever_up = {inside.left, inside.top, inside.right, mid};
  l.lever_down = {inside.left, mid, inside.right, inside.bottom};
  const LONG labels_left = std::min<LONG>(body.right, l.slot.right + 4);
  l.on_label = {labels_left, l.slot.top, body.right, l.slot.top + (l.slot.bottom - l.slot.top) / 2};
  l.off_label = {labels_left, l.on_label.bottom, body.right, l.slot.bottom};
  return l;
}

void draw_toggle_switch(HDC dc, const RECT& bounds, const ToggleSwitchLook& look) {
  // The font must be selected before the layout is computed, since line_height measures whatever
  // font the DC holds. Without that order the caption strip would not fit its text.
  SelectedFont font(dc, look.font);
  const ToggleSwitchLayout l = toggle_switch_layout(bounds, line_height(dc), !look.caption.empty());
  fill_rect(dc, bounds, look.back);

  draw_line(dc, look.caption, l.caption, DT_CENTER | DT_VCENTER, look.text);

  RECT slot = l.slot;
  // BF_ADJUST shrinks the local copy to the area inside the edge, so the dark fill below does not
  // paint over the frame. The layout's levers are inset by the same 2 pixels.
  DrawEdge(dc, &slot, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  fill_rect(dc, slot, kSlotColor);
  RECT lever = look.on ? l.lever_up : l.lever_down;
  FillRect(dc, &lever, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &lever, EDGE_RAISED, BF_RECT);

  draw_line(dc, look.on_label, l.on_label, DT_LEFT | DT_VCENTER, look.text);
  draw_line(dc, look.off_label, l.off_label, DT_LEFT | DT_VCENTER, look.text);
}

}  // namespace fmvi
