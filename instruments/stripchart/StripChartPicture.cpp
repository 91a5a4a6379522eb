// Drawing the strip chart with plain pens (no smoothing), so every sample lands on a known pixel.
#include "instruments/stripchart/StripChartPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "instruments/base/Drawing.h"
#include "instruments/base/TraceColours.h"

namespace fmvi {
namespace {

// Turns a trace history and a look into GDI drawing calls. paint_strip_chart fills the face, takes
// the inner rectangle from plot_area, frames and fills it, clips to it and then draws the traces
// through a ChartMapping built from that same rectangle. The mapping turns a sample's age into a
// column and its value into a row. The device context is saved at the start and restored on both
// ways out.
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kCaptionText = RGB(0, 0, 0);
constexpr int kBorder = 2;  // the sunken edge around the plot area

}  // namespace

ChartMapping::ChartMapping(const RECT& plot, const StripChartLook& look) : m_plot(plot) {
  const LONG w = std::max<LONG>(plot.right - plot.left, 1);
  // Eleven columns have ten gaps, hence w - 1: width 10 and spacing 1 give 1 pixel per age, and
  // age 10 lands on the left column.
  m_pixels_per_age = look.x_width > 0 ? look.x_spacing / look.x_width * double(w - 1) : 0;
  m_y_top = look.y_max;
  m_y_span = look.y_max - look.y_min;
}

int ChartMapping::x_of_age(std::size_t age) const {
  return int(m_plot.right - 1 - std::lround(double(age) * m_pixels_per_age));
}

int ChartMapping::y_of(float value) const {
  const LONG h = std::max<LONG>(m_plot.bottom - m_plot.top, 1);
  // A flat range puts every sample on the middle row.
  const double f = m_y_span != 0 ? (m_y_top - double(value)) / m_y_span : 0.5;
  const double y = double(m_plot.top) + f * double(h - 1);
  // Clamping comes before rounding because a value such as 1e30 would not fit an integer. A plot
  // from row 2 to 13 holds results within -9 to 24.
  return int(std::lround(std::clamp(y, double(m_plot.top - h), double(m_plot.bottom + h))));
}

RECT plot_area(const RECT& bounds, const StripChartLook& look) {
  RECT plot = bounds;
  if (!look.caption.empty()) plot.top += kCaptionHeight;
  InflateRect(&plot, -kBorder, -kBorder);
  // Bounds too small for the border come out inverted; they collapse to an empty area, at which
  // painting stops after the edge.
  if (plot.bottom < plot.top) plot.bottom = plot.top;
  if (plot.right < plot.left) plot.right = plot.left;
  return plot;
}

void paint_strip_chart(HDC dc, const RECT& bounds, const StripChartLook& look, const TraceHistory& history) {
  const int saved = SaveDC(dc);
  fill_rect(dc, bounds, kFace);
  const RECT plot = plot_area(bounds, look);
  if (!look.caption.empty())
    draw_caption(dc, RECT{bounds.left, bounds.top, bounds.right, bounds.top + kCaptionHeight}, look.caption,
                 kCaptionText);
  RECT edge = plot;
  InflateRect(&edge, kBorder, kBorder);
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  fill_rect(dc, plot, look.plot_background);
  if (plot.right <= plot.left || plot.bottom <= plot.top) {
    RestoreDC(dc, saved);
    return;
  }

  IntersectClipRect(dc, plot.left, plot.top, plot.right, plot.bottom);
  const ChartMapping map(plot, look);
  std::vector<POINT> run;
  for (std::size_t t = 0; t < history.trace_count(); ++t) {
    const std::size_t n = history.size(t);
    if (n == 0) continue;
    HPEN pen = CreatePen(PS_SOLID, 1, trace_colour(t));
    HGDIOBJ old = SelectObject(dc, pen);
    // Non-finite samples break the line; each unbroken run is one polyline plus its end point, which lines
    // leave out.
    auto flush = [&] {
      if (run.size() > 1) Polyline(dc, run.data(), int(run.size()));
      if (!run.empty()) SetPixel(dc, run.back().x, run.back().y, trace_colour(t));
      run.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
      const float v = history.at(t, i);
      if (!std::isfinite(v)) {
        flush();
        continue;
      }
      // Age counts back from the newest: with n = 3, sample 0 has age 2.
      run.push_back(POINT{map.x_of_age(n - 1 - i), map.y_of(v)});
    }
    flush();
    // GDI does not delete a pen that is still selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  RestoreDC(dc, saved);
}

}  // namespace fmvi
