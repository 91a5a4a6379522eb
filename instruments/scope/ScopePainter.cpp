// The scope's picture. Plots are plain one-pixel lines (no smoothing), so a point's pixel can be read back
// exactly; every segment is clipped to the plot area in double precision before it reaches the line drawer.
#include "instruments/scope/ScopePainter.h"

#include "instruments/base/Drawing.h"
#include "instruments/base/TraceColours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fmvi {
namespace {

struct Segment {
  double x0, y0, x1, y1;
};

// Liang-Barsky: the part of s inside [left, right] x [top, bottom]; false when nothing is.
bool clip(Segment& s, double left, double top, double right, double bottom) {
  double t0 = 0, t1 = 1;
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x0 - left, right - s.x0, s.y0 - top, bottom - s.y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  s = {std::clamp(s.x0 + t0 * dx, left, right), std::clamp(s.y0 + t0 * dy, top, bottom),
       std::clamp(s.x0 + t1 * dx, left, right), std::clamp(s.y0 + t1 * dy, top, bottom)};
  return true;
}

int pixel(double v) { return static_cast<int>(std::lround(v)); }

bool inside(const RECT& r, double x, double y) {
  return x >= r.left - 0.5 && x < r.right - 0.5 && y >= r.top - 0.5 && y < r.bottom - 0.5;
}

std::string tick_text(double v) {
  if (std::abs(v) < 1e-12) v = 0;  // no "-0" and no rounding noise at the origin
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

class Painter {
 public:
  Painter(HDC dc, const RECT& bounds, const ScopePicture& pic) : m_dc(dc), m_bounds(bounds), m_pic(pic) {
    m_font = pic.font ? pic.font : reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RECT local = plot_area(bounds.right - bounds.left, bounds.bottom - bounds.top, text_height(m_font));
    m_area = {local.left + bounds.left, local.top + bounds.top, local.right + bounds.left, local.bottom + bounds.top};
    if (local.right == 0) m_area = {0, 0, 0, 0};
    m_x = pic.x;
    m_x.count = pic.plots ? pic.plots->point_count() : 0;
  }

  void paint() {
    const int saved = SaveDC(m_dc);
    SelectObject(m_dc, m_font);
    SetBkMode(m_dc, TRANSPARENT);
    fill(m_bounds, m_pic.background);
    caption();
    if (m_area.right > m_area.left) {
      fill(m_area, m_pic.plot_background);
      frame();
      y_ticks();
      x_ticks();
      IntersectClipRect(m_dc, m_area.left, m_area.top, m_area.right, m_area.bottom);
      plots();
      cursor();
    }
    RestoreDC(m_dc, saved);
  }

 private:
  void fill(const RECT& r, COLORREF c) { fill_rect(m_dc, r, c); }

  void caption() {
    const RECT r{m_bounds.left, m_bounds.top, m_bounds.right,
                 m_area.right > m_area.left ? m_area.top - 1 : m_bounds.bottom};
    draw_caption(m_dc, r, m_pic.caption, m_pic.caption_colour);
  }

  void frame() {
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ old = SelectObject(m_dc, pen);
    SelectObject(m_dc, GetStockObject(NULL_BRUSH));
    Rectangle(m_dc, m_area.left - 1, m_area.top - 1, m_area.right + 1, m_area.bottom + 1);
    SelectObject(m_dc, old);
    DeleteObject(pen);
  }

  void y_ticks() {
    SetTextColor(m_dc, 0);
    for (double v : axis_ticks(m_pic.y_bottom, m_pic.y_top)) {
      const std::optional<double> row = y_to_row(m_area, m_pic.y_bottom, m_pic.y_top, v);
      if (!row) return;
      const int y = pixel(*row);
      line(m_area.left - 4, y, m_area.left - 1, y);
      const std::string text = tick_text(v);
      RECT r{m_bounds.left, y - 10, m_area.left - 5, y + 10};
      DrawTextA(m_dc, text.c_str(), static_cast<int>(text.size()), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  }

  void x_ticks() {
    if (m_x.count == 0 || !(m_x.spacing > 0)) return;
    SetTextColor(m_dc, 0);
    for (double v : axis_ticks(m_x.xmin, m_x.xmin + m_x.span())) {
      const int x = pixel(x_to_column(m_area, m_x, v));
      if (x >= m_area.right) continue;
      line(x, m_area.bottom, x, m_area.bottom + 4);
      const std::string text = tick_text(v);
      RECT r{x - 40, m_area.bottom + 4, x + 40, m_bounds.bottom};
      DrawTextA(m_dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
  }

  void line(int x0, int y0, int x1, int y1) {
    MoveToEx(m_dc, x0, y0, nullptr);
    LineTo(m_dc, x1, y1);
  }

  // Column of point i: the left edge of the pixel its X falls in.
  double column(std::size_t i) const {
    return std::floor(x_to_column(m_area, m_x, m_x.xmin + static_cast<double>(i) * m_x.spacing) + 1e-6);
  }

  void plots() {
    if (!m_pic.plots || m_pic.plots->empty() || !(m_x.spacing > 0)) return;
    if (!y_to_row(m_area, m_pic.y_bottom, m_pic.y_top, 0)) return;
    for (std::size_t p = 0; p < m_pic.plots->plot_count(); ++p) plot(p);
  }

  void plot(std::size_t p) {
    const COLORREF colour = plot_colour(p);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(m_dc, pen);
    const std::span<const float> ys = m_pic.plots->plot(p);
    // The clip box is half a pixel wider than the area so a clipped end still rounds onto its edge pixel.
    const double l = m_area.left - 0.5, t = m_area.top - 0.5, r = m_area.right - 0.5, b = m_area.bottom - 0.5;
    bool have_prev = false;
    double px = 0, py = 0;
    for (std::size_t i = 0; i < ys.size(); ++i) {
      if (!std::isfinite(ys[i])) {
        have_prev = false;  // a gap breaks the line
        continue;
      }
      const double x = column(i);
      // Far-off rows are pulled in first: the clip then works on sizes where double precision still has pixels.
      const double y = std::clamp(*y_to_row(m_area, m_pic.y_bottom, m_pic.y_top, ys[i]), m_area.top - 1e7,
                                  m_area.bottom + 1e7);
      if (have_prev) {
        Segment s{px, py, x, y};
        if (clip(s, l, t, r, b)) {
          line(pixel(s.x0), pixel(s.y0), pixel(s.x1), pixel(s.y1));
          // A line cut at the area's edge still reaches the edge pixel.
          if (inside(m_area, s.x1, s.y1)) SetPixel(m_dc, pixel(s.x1), pixel(s.y1), colour);
        }
      }
      // Lines leave out their end point; each point's own pixel is set.
      if (inside(m_area, x, y)) SetPixel(m_dc, pixel(x), pixel(y), colour);
      px = x;
      py = y;
      have_prev = true;
    }
    SelectObject(m_dc, old);
    DeleteObject(pen);
  }

  void cursor() {
    if (!m_pic.cursor || *m_pic.cursor >= m_x.count || !(m_x.spacing > 0)) return;
    const int x = static_cast<int>(column(*m_pic.cursor));
    HPEN pen = CreatePen(PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ old = SelectObject(m_dc, pen);
    const int rop = SetROP2(m_dc, R2_XORPEN);
    line(x, m_area.top, x, m_area.bottom);
    SetROP2(m_dc, rop);
    SelectObject(m_dc, old);
    DeleteObject(pen);
  }

  HDC m_dc;
  RECT m_bounds;
  const ScopePicture& m_pic;
  HFONT m_font;
  RECT m_area;
  XAxisMap m_x;
};

}  // namespace

COLORREF plot_colour(std::size_t p) { return trace_colour(p); }

int text_height(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max<int>(tm.tmHeight, 1);
}

void draw_scope(HDC dc, const RECT& bounds, const ScopePicture& picture) { Painter(dc, bounds, picture).paint(); }

}  // namespace fmvi
