// The strip chart's picture: a caption band, a sunken plot area in the plot colour, and each trace as a line
// with its newest sample at the right edge, samples `x_spacing` apart on an X axis `x_width` units wide.
#pragma once

#include <cstddef>
#include <string>

#include "instruments/stripchart/TraceHistory.h"
#include "platform/gdi/Gdi.h"

namespace fmvi {

struct StripChartLook {
  double y_min = -5;
  double y_max = 5;
  double x_spacing = 0.02;
  double x_width = 10;
  COLORREF plot_background = 0;  // a resolved colour, 0x00BBGGRR
  std::string caption;
};

// Where samples land in a plot area: age 0 (the newest) at the right edge, value y_max on the top row and y_min
// on the bottom one. Values far outside are held a plot height beyond the area, which clipping then cuts.
class ChartMapping {
 public:
  ChartMapping(const RECT& plot, const StripChartLook& look);
  int x_of_age(std::size_t age) const;
  int y_of(float value) const;

 private:
  RECT m_plot;
  double m_pixels_per_age;
  double m_y_top, m_y_span;
};

// The plot area within bounds (below the caption line when there is a caption).
RECT plot_area(const RECT& bounds, const StripChartLook& look);
void paint_strip_chart(HDC dc, const RECT& bounds, const StripChartLook& look, const TraceHistory& history);

}  // namespace fmvi
