// Drawing a scope: background, caption, plot area, axes with their ticks, the plots and the cursor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "instruments/scope/ScopeGeometry.h"
#include "instruments/scope/ScopePlots.h"
#include "platform/gdi/Gdi.h"

namespace fmvi {

// Colour of plot p (red, blue, green, magenta, cyan, dark yellow, ...; 32 of them).
COLORREF plot_colour(std::size_t p);

// Everything a picture shows, colours already translated to COLORREF.
struct ScopePicture {
  const ScopePlots* plots = nullptr;
  XAxisMap x;                    // count is taken from the plots
  double y_bottom = 0, y_top = 10;
  std::string caption;           // UTF-8
  COLORREF caption_colour = 0;
  COLORREF plot_background = 0xFFFFFF;
  COLORREF background = 0xC0C0C0;
  HFONT font = nullptr;          // nullptr: the default GUI font
  std::optional<std::size_t> cursor;  // drawn while it lies on a drawn point
};

// Height in pixels of the font's text (the default GUI font when font is nullptr).
int text_height(HFONT font);

// Draws the scope into bounds of dc; the plot area is plot_area(bounds' size, text_height(font)) moved to bounds.
void draw_scope(HDC dc, const RECT& bounds, const ScopePicture& picture);

}  // namespace fmvi
