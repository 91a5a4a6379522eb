// The scope's pixel geometry: one place for the maps the painter and the cursor both use.
#include "instruments/scope/ScopeGeometry.h"

#include <algorithm>
#include <cmath>

namespace fmvi {

// Lays out the plot rectangle and maps between data values and pixels inside it. x_to_column and
// column_to_x undo each other, and cursor_hit uses the latter, so a press finds the sample whose
// column is nearest. Rectangles leave out their right and bottom edges. A window too small for the
// margins gives an all-zero rectangle, which cursor_hit refuses before column_to_x could divide by
// its zero width.
RECT plot_area(int width, int height, int text_height) {
  const int th = std::max(text_height, 1);
  RECT r{4 * th, th + 4, width - (th / 2 + 4), height - (th + 6)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

double x_to_column(const RECT& area, const XAxisMap& axis, double x) {
  const double w = area.right - area.left;
  return area.left + (x - axis.xmin) * w / axis.span();
}

double column_to_x(const RECT& area, const XAxisMap& axis, int column) {
  const double w = area.right - area.left;
  return axis.xmin + (column - area.left) * axis.span() / w;
}

// With rows 10 to 110 (bottom = 111) and a range of 0 to 10, y = 5 gives 110 - 5 * 100 / 10 = 60.
// A reversed range has a negative span and turns the picture over.
std::optional<double> y_to_row(const RECT& area, double bottom, double top, double y) {
  const double span = top - bottom;
  if (!std::isfinite(span) || span == 0) return std::nullopt;
  const double h = area.bottom - area.top - 1;
  return area.bottom - 1 - (y - bottom) * h / span;
}

std::optional<std::size_t> cursor_hit(const RECT& area, const XAxisMap& axis, int x, int y) {
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return std::nullopt;
  if (axis.count == 0 || !(axis.spacing > 0)) return std::nullopt;
  // Adding 0.5 before floor picks the nearest sample: 2.4 spacings gives 2, 2.5 gives 3.
  const double index = std::floor((column_to_x(area, axis, x) - axis.xmin) / axis.spacing + 0.5);
  // Written as a negation so that NaN is refused too, before the cast.
  if (!(index >= 0) || index > static_cast<double>(axis.count - 1)) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::vector<double> axis_ticks(double lo, double hi) {
  if (hi < lo) std::swap(lo, hi);
  const double span = hi - lo;
  if (!std::isfinite(span) || span <= 0) return {};
  // Start one decade below the step that would give about one tick and widen until at most ten fit.
  double decade = std::pow(10.0, std::floor(std::log10(span)) - 1);
  for (int guard = 0; guard < 8; ++guard, decade *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double step = m * decade;
      // The small tolerance keeps a tick that falls on an end of the range despite rounding in the
      // division.
      const double first = std::ceil(lo / step - 1e-9);
      const double last = std::floor(hi / step + 1e-9);
      // For 0 to 10 the decade starts at 1: step 1 would give 11 ticks, so step 2 is taken with 6.
      if (last - first + 1 <= 10) {
        std::vector<double> ticks;
        // Multiplying for every tick avoids the error that repeated adding of the step would build
        // up.
        for (int j = 0; first + j <= last; ++j) ticks.push_back((first + j) * step);
        return ticks;
      }
    }
  }
  return {};
}

}  // namespace fmvi
