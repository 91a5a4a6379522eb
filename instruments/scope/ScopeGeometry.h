// Where a scope draws: the plot area inside the control, the maps between data values and pixels, the tick
// values of an axis, and the cursor's hit rule.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/com/WinTypes.h"

namespace fmvi {

// The plot area of a control of the given size, for a font of text_height pixels: the caption above, the Y
// labels to the left, the X labels below. Empty when the control is too small.
RECT plot_area(int width, int height, int text_height);

// The X axis: points i at xmin + i * spacing; the axis spans count * spacing.
struct XAxisMap {
  double xmin = 0;
  double spacing = 1;
  std::size_t count = 0;
  double span() const { return static_cast<double>(count) * spacing; }
};

// Pixel column of X value x in area (may lie outside it).
double x_to_column(const RECT& area, const XAxisMap& axis, double x);
// The X value at the left edge of a pixel column.
double column_to_x(const RECT& area, const XAxisMap& axis, int column);
// Pixel row of Y value y for the range bottom..top (bottom row is bottom, top row is top); nullopt when the range
// cannot be mapped (empty or not finite).
std::optional<double> y_to_row(const RECT& area, double bottom, double top, double y);

// The point under a press at (x, y): the nearest index round((X - xmin) / spacing), ties upward, when the press
// lies in the plot area and the index is one of the drawn points.
std::optional<std::size_t> cursor_hit(const RECT& area, const XAxisMap& axis, int x, int y);

// Tick values of lo..hi by the 1-2-5 rule: the finest step of 1, 2 or 5 times a power of ten that gives at most
// ten ticks (so 4 to 10). Empty for an empty or non-finite range.
std::vector<double> axis_ticks(double lo, double hi);

}  // namespace fmvi
