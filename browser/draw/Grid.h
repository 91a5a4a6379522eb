// The grid under the waveforms: a 416-pixel-wide monochrome pattern (a 400-pixel period and its first block
// again) of strip edges, the centre line, horizontal lines at the grid spacing and dotted time lines every 20
// pixels, copied slice by slice at the phase of the data so that the lines stay on their scans.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>

namespace kestraex {

class Browser;

inline constexpr int kGridPeriod = 400;
inline constexpr int kGridWidth = 416;
inline constexpr int kXYPaneGridWidth = 400;
inline constexpr int kTransformPaneGridWidth = 432;

// The horizontal spacing of the grid lines: FormatFactor bits 2-7, 20 when they are 0.
int GridSpacing(const Browser& b);
// Whether the grid pattern sets the pixel (x < 400) of a plot row.
bool GridPixel(const Browser& b, int row, int x);
// Whether the bottom pane's grid sets the pixel (x < 400) of a pane row, for the XY or the transform pane.
bool PaneGridPixel(const Browser& b, int row, int x);
// The grid and block bitmaps for the current plot height and strips, and the pane's grid while a pane is
// shown; message 69 when the plot's cannot be made, 70 when the pane's cannot.
void BuildGridBitmaps(Browser& b);
void FreeGridBitmaps(Browser& b);
// Copies `width` grid columns starting at pattern column `phase` (0..399) to plot column x.
void CopyGridSlice(Browser& b, HDC dc, int x, std::int64_t phase, int width);

}  // namespace kestraex
