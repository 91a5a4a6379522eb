// The browser window's arrangement and read-outs as plain functions: where the web view, the toolbar's controls and
// the status line go for a window size and the two show flags, and the progress in percent.
#pragma once

#include "platform/com/WinTypes.h"

namespace fmbrowser {

// Pixel sizes from the dialog template at base units 6 x 13: a button 24 x 26, the status line 13 high.
inline constexpr int kButtonWidth = 24, kButtonHeight = 26, kStatusHeight = 13;
// The template's places of the address box and Go (dialog units 97 and 263, 164 and 16 wide, at base unit 6).
inline constexpr int kTemplateAddressX = 145, kTemplateAddressWidth = 246, kTemplateGoX = 394;

struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

struct BrowserLayout {
  Placement view;        // the web view (201)
  bool view_edge = false;  // a client edge and a border, when a toolbar or status line shows
  bool toolbar_shown = false;
  Placement address;     // 215
  Placement go;          // 216
  bool status_shown = false;
  Placement status;      // 213
};

// The layout of a client area `width` x `height`: with the toolbar the view starts one pixel below the buttons, and
// a window wider than 300 pixels moves Go to its right edge and stretches the address box from six buttons plus 2
// pixels to 2 pixels before Go; with the status line it sits at the bottom from x 2 across the rest, and the view
// loses its height.
BrowserLayout layout_browser(int width, int height, bool show_toolbar, bool show_statusbar);

// Progress x 100 / maximum, computed in floating point and truncated toward zero; a maximum of 0 or less gives 0,
// and a result past the 32-bit range is held at its end.
LONG progress_percent(LONG progress, LONG maximum);

}  // namespace fmbrowser
