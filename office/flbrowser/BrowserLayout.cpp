/*
 * Computes window positions and the progress figure from plain numbers, without touching a window.
 * BrowserWindow::Layout applies the result.
 */
#include "office/flbrowser/BrowserLayout.h"

#include <cmath>
#include <cstdint>

namespace fmbrowser {

BrowserLayout layout_browser(int width, int height, bool show_toolbar, bool show_statusbar) {
  BrowserLayout l;
  l.toolbar_shown = show_toolbar;
  l.status_shown = show_statusbar;
  l.view_edge = show_toolbar || show_statusbar;
  l.address = {kTemplateAddressX, 0, kTemplateAddressWidth, kButtonHeight};
  l.go = {kTemplateGoX, 0, kButtonWidth, kButtonHeight};
  int top = 0;
  if (show_toolbar) {
    top = kButtonHeight + 1;
    // Width 400 gives Go x = 376, and the address box x = 146 with width 376 - 2 - 146 = 228.
    if (width > 300) {
      l.go.x = width - kButtonWidth;
      l.address.x = 6 * kButtonWidth + 2;
      l.address.width = l.go.x - 2 - l.address.x;
    }
  }
  // Height 200 with both bars gives the view 200 - 27 - 13 = 160 pixels from y 27, and the status
  // line y 187.
  int view_height = height - top;
  if (show_statusbar) {
    l.status = {2, height - kStatusHeight, width - 2, kStatusHeight};
    view_height -= kStatusHeight;
  }
  l.view = {0, top, width, view_height};
  return l;
}

LONG progress_percent(LONG progress, LONG maximum) {
  if (maximum <= 0) return 0;
  const double percent = std::trunc(static_cast<double>(progress) * 100.0 / static_cast<double>(maximum));
  // Clamped first, because converting an out-of-range double to an integer is undefined.
  if (percent >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (percent <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<LONG>(percent);
}

}  // namespace fmbrowser
