// Small drawing steps the instruments share: solid fills, the caption line, a solid polygon.
#pragma once

#include <string_view>

#include "platform/gdi/Gdi.h"

namespace fmvi {

// The caption's height in pixels: one line of the instruments' face.
inline constexpr int kCaptionHeight = 16;

void fill_rect(HDC dc, const RECT& r, COLORREF colour);
// One line centred in r, in colour, on the background already there.
void draw_caption(HDC dc, const RECT& r, std::string_view text, COLORREF colour);
// A polygon filled and outlined in colour.
void fill_polygon(HDC dc, const POINT* points, int count, COLORREF colour);

}  // namespace fmvi
