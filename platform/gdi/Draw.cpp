// Pens, brushes and shapes, drawn pixel by pixel with the platform's rules: no smoothing, a line leaves out its
// end point, rectangles and ellipses stay inside right - 1 and bottom - 1, fills go through the ROP2 mix mode.
#include <algorithm>
#include <cmath>

#include "platform/gdi/Objects.h"

namespace fm::gdi {

// Draws lines, filled shapes, frames and regions into a device context's surface. Drawing calls
// map logical coordinates to device pixels, then build short-lived helpers that hold device colour
// values and the visible area: PenDrawer for outlines, BrushFiller for interiors. Both mix through
// apply_rop2, where the four bits of rop2 - 1 are a truth table over pen and destination:
// R2_XORPEN is 7, so code 6 sets the bits in which the two differ. Rectangle, edge and region
// fills go through rop3_rect with a fixed raster code instead and ignore the ROP2 mode.
std::uint32_t apply_rop2(int rop2, std::uint32_t p, std::uint32_t d, std::uint32_t mask) {
  unsigned code = unsigned(rop2 - 1) & 15u;
  std::uint32_t r = 0;
  if (code & 1) r |= ~p & ~d;
  if (code & 2) r |= ~p & d;
  if (code & 4) r |= p & ~d;
  if (code & 8) r |= p & d;
  return r & mask;
}

namespace {

// One byte per row, indexed by the HS_ constants. The highest bit is the leftmost pixel, as
// make_pattern shifts by 7 - column.
const std::uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Dash patterns of cosmetic pens (on, off, ...), in pixels.
const std::vector<int>& dashes(int style) {
  // The lists are static because PenDrawer keeps a pointer to one of them. An empty list means a
  // solid line.
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3}, none{};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
  }
}

// Draws with the selected pen through the ROP2 mode.
struct PenDrawer {
  DeviceContext& d;
  VisibleArea vis;
  std::uint32_t value = 0, bk = 0, mask = 0;
  int width = 1;
  bool null = false, opaque_gaps = false;
  const std::vector<int>* dash = nullptr;
  long style_pos = 0;

  // Resolves the pen once per drawing call. With a null pen or no surface it stops early and
  // leaves dash a null pointer, so callers must look at null before they use plot.
  explicit PenDrawer(DeviceContext& dc) : d(dc), vis(dc) {
    const PenObject* p = object_as<PenObject>(d.s.pen);
    PenObject def;
    // The fallback object lives only as long as this constructor, so everything needed is copied
    // from p here.
    if (!p) p = &def;
    null = p->style == PS_NULL || !d.surface;
    if (null) return;
    value = device_value(d, p->colour);
    bk = device_value(d, d.s.bk);
    mask = d.surface->value_mask();
    // Widths 0 and 1 mean one device pixel whatever the mapping; only larger widths are scaled.
    // The outer max catches a scaled width that comes out as zero or negative.
    width = std::max(1, p->width > 1 ? scale_x(d, p->width) : 1);
    // Dash patterns apply only to pens one pixel wide after scaling; wider pens draw solid.
    dash = width == 1 ? &dashes(p->style) : &dashes(PS_SOLID);
    opaque_gaps = d.s.bk_mode == OPAQUE;
  }

  // Each call mixes with what the surface holds now, so putting the same pixel twice in an XOR
  // mode cancels out.
  void put(int x, int y, std::uint32_t v) {
    if (!vis.contains(x, y)) return;
    d.surface->put(x, y, apply_rop2(d.s.rop2, v, d.surface->get(x, y), mask));
  }

  // Draws one step of a line, including its dash state and pen width. The dash position advances
  // before any clipping, so a partly hidden line keeps its pattern in place.
  void plot(int x, int y) {
    std::uint32_t v = value;
    if (width == 1 && dash->empty()) { put(x, y, v); return; }
    if (!dash->empty()) {
      long period = 0;
      for (int n : *dash) period += n;
      // For PS_DASHDOT the period is 24. Position 10 passes the first run of 9 and lands at 1 in
      // entry 1; odd entries are gaps, so this pixel is left out or takes the background colour.
      long at = style_pos++ % period;
      std::size_t i = 0;
      while (at >= (*dash)[i]) at -= (*dash)[i++];
      if (i % 2 == 1) {
        if (!opaque_gaps) return;
        v = bk;
      }
    }
    if (width == 1) { put(x, y, v); return; }
    // A wide pen is a square around the point. Width 3 covers x - 1 to x + 1, width 4 covers x - 2
    // to x + 1.
    int h = width / 2;
    for (int yy = y - h; yy < y - h + width; ++yy)
      for (int xx = x - h; xx < x - h + width; ++xx) put(xx, yy, v);
  }

  // Bresenham from (x0, y0) towards (x1, y1), leaving out the end point.
  void line(int x0, int y0, int x1, int y1) {
    if (null) return;
    // A thin solid line whose box is visible: the same pixels without a visibility test each.
    if (width == 1 && dash->empty() &&
        vis.contains_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) {
      Surface& s = *d.surface;
      const int rop2 = d.s.rop2;
      // Copy mode yields just the masked pen value, so the surface need not be read for it.
      const std::uint32_t v = value & mask;
      if (rop2 == R2_COPYPEN) walk(x0, y0, x1, y1, [&](int x, int y) { s.put(x, y, v); });
      else walk(x0, y0, x1, y1, [&](int x, int y) { s.put(x, y, apply_rop2(rop2, value, s.get(x, y), mask)); });
      return;
    }
    walk(x0, y0, x1, y1, [&](int x, int y) { plot(x, y); });
  }

  // Calls plot_at for max(dx, dy) points, so equal end points draw nothing. The longer axis moves
  // on every step, and err decides when the shorter one follows.
  template <class Plot>
  static void walk(int x0, int y0, int x1, int y1, Plot&& plot_at) {
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int steps = std::max(dx, dy);
    if (dx >= dy) {
      int err = 2 * dy - dx;
      for (int i = 0; i < steps; ++i) {
        plot_at(x0, y0);
        // An exact tie is broken by direction, so a line and its reverse share the same pixels in
        // between. From (0, 0) to (2, 1) and back, both pass through (1, 0).
        if (err > 0 || (err == 0 && sx < 0)) { y0 += sy; err -= 2 * dx; }
        err += 2 * dy;
        x0 += sx;
      }
    } else {
      int err = 2 * dx - dy;
      for (int i = 0; i < steps; ++i) {
        plot_at(x0, y0);
        if (err > 0 || (err == 0 && sy < 0)) { x0 += sx; err -= 2 * dy; }
        err += 2 * dx;
        y0 += sy;
      }
    }
  }
};

// Fills device pixels with the selected brush through the ROP2 mode.
struct BrushFiller {
  DeviceContext& d;
  std::vector<RECT> vis;
  Pattern pat;
  std::uint32_t mask = 0;
  explicit BrushFiller(DeviceContext& dc) : d(dc), vis(visible_rects(dc)), pat(make_pattern(dc, dc.s.brush)) {
    if (d.surface) mask = d.surface->value_mask();
    // Without a surface the pattern counts as empty, which makes span return before it touches
    // d.surface.
    if (!d.surface) pat.none = true;
  }
  void span(int y, int x0, int x1) {
    if (pat.none) return;
    for_span(vis, y, x0, x1, [&](int x) {
      d.surface->put(x, y, apply_rop2(d.s.rop2, pat.at(x, y), d.surface->get(x, y), mask));
    });
  }
};

// A mapping can flip an axis and a caller can give the corners in either order. Sorting here lets
// the shapes rely on left <= right and top <= bottom.
RECT device_box(DeviceContext& d, int l, int t, int r, int b) {
  POINT p0 = to_device(d, POINT{l, t}), p1 = to_device(d, POINT{r, b});
  RECT o{p0.x, p0.y, p1.x, p1.y};
  if (o.left > o.right) std::swap(o.left, o.right);
  if (o.top > o.bottom) std::swap(o.top, o.bottom);
  return o;
}

// Draws a border one device pixel thick. The columns leave out the corner rows, and the tests for
// a second row or column keep a box one pixel high or wide from being painted twice.
void frame_with(DeviceContext& d, RECT r, const Pattern& pat, std::uint8_t rop) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  rop3_rect(d, RECT{r.left, r.top, r.right, r.top + 1}, rop, pat);
  if (r.bottom - 1 > r.top) rop3_rect(d, RECT{r.left, r.bottom - 1, r.right, r.bottom}, rop, pat);
  rop3_rect(d, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, rop, pat);
  if (r.right - 1 > r.left) rop3_rect(d, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, rop, pat);
}

}  // namespace

// Turns a brush handle into device pixel values for this DC. Text and background colours are read
// here, so a monochrome pattern brush follows the colours set when it is used, not when it was
// created.
Pattern make_pattern(DeviceContext& d, HBRUSH h) {
  Pattern p;
  p.ox = d.s.brush_org.x;
  p.oy = d.s.brush_org.y;
  std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(h);
  if (raw >= 1 && raw <= 25) {  // (HBRUSH)(COLOR_x + 1)
    // The handle value 16, for example, stands for COLOR_BTNFACE, which is 15.
    p.value = device_value(d, GetSysColor(int(raw - 1)));
    return p;
  }
  const BrushObject* b = object_as<BrushObject>(h);
  // A handle that is no brush gives an empty pattern, the same as a null brush.
  if (!b || b->style == BS_NULL) { p.none = true; return p; }
  if (b->style == BS_SOLID) { p.value = device_value(d, b->colour); return p; }
  p.solid = false;
  std::uint32_t fg = device_value(d, d.s.text), bg = device_value(d, d.s.bk);
  // Entry i is row i / 8 and column i % 8 of the 8 x 8 cell.
  for (int i = 0; i < 64; ++i) {
    if (b->style == BS_HATCHED) {
      bool on = (kHatch[std::clamp(b->hatch, 0, 5)][i / 8] >> (7 - i % 8)) & 1;
      p.values[i] = on ? device_value(d, b->colour) : bg;
    } else if (b->mono) {
      p.values[i] = b->bits[std::size_t(i)] ? bg : fg;  // a 0 bit takes the text colour, a 1 bit the background
    } else {
      p.values[i] = device_value(d, b->pattern[std::size_t(i)]);
    }
  }
  return p;
}

}  // namespace fm::gdi

using namespace fm::gdi;

// ---- pens and brushes -------------------------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF colour) {
  // An unknown style becomes a solid pen instead of failing. A negative width is stored as 0,
  // which draws one pixel wide.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  PenObject p{style, std::max(width, 0), colour};
  return reinterpret_cast<HPEN>(add_object(OBJ_PEN, p));
}
HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}
HBRUSH CreateSolidBrush(COLORREF colour) {
  BrushObject b;
  b.colour = colour;
  return reinterpret_cast<HBRUSH>(add_object(OBJ_BRUSH, b));
}
HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  BrushObject b;
  b.style = BS_HATCHED;
  b.hatch = hatch;
  b.colour = colour;
  return reinterpret_cast<HBRUSH>(add_object(OBJ_BRUSH, b));
}
// Copies the pixels into the brush, so later changes to the bitmap do not reach it. The modulo
// repeats a smaller bitmap: one 4 pixels wide fills columns 4 to 7 with its columns 0 to 3 again.
// In a larger one only the top left 8 x 8 pixels count.
HBRUSH CreatePatternBrush(HBITMAP bm) {
  auto* bo = object_as<BitmapObject>(bm);
  if (!bo || !bo->surface) return nullptr;
  const Surface& s = *bo->surface;
  BrushObject b;
  b.style = BS_PATTERN;
  // Only a 1-bit bitmap that is not a DIB takes its colours from the DC; a DIB brings its own,
  // kept in pattern.
  b.mono = s.is_mono() && !bo->dib;
  for (int i = 0; i < 64; ++i) {
    int x = (i % 8) % s.width(), y = (i / 8) % s.height();
    b.bits[std::size_t(i)] = std::uint8_t(s.get(x, y) & 1);
    b.pattern[std::size_t(i)] = s.rgb_at(x, y);
  }
  return reinterpret_cast<HBRUSH>(add_object(OBJ_BRUSH, b));
}
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    // For this style lbHatch carries a bitmap handle, not a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
  }
}

// ---- pixels and lines -------------------------------------------------------------------------------------
COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return CLR_INVALID;
  POINT p = to_device(*d, POINT{x, y});
  if (!VisibleArea(*d).contains(p.x, p.y)) return CLR_INVALID;
  std::uint32_t v = device_value(*d, c);
  d->surface->put(p.x, p.y, v);
  // The result is the colour the surface could store, which on a palette device may differ from c.
  // The ROP2 mode plays no part.
  return d->surface->colour_of(v);
}
BOOL SetPixelV(HDC h, int x, int y, COLORREF c) { return SetPixel(h, x, y, c) != CLR_INVALID; }
COLORREF GetPixel(HDC h, int x, int y) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return CLR_INVALID;
  POINT p = to_device(*d, POINT{x, y});
  if (!VisibleArea(*d).contains(p.x, p.y)) return CLR_INVALID;
  return d->surface->rgb_at(p.x, p.y);
}

// The position is kept in logical units and mapped when a line is drawn, so a change of mapping in
// between moves the line's start on the device.
BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  if (old) *old = d->s.pos;
  d->s.pos = POINT{x, y};
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC h, POINT* out) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  if (out) *out = d->s.pos;
  return TRUE;
}
BOOL LineTo(HDC h, int x, int y) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  // A new drawer for each call restarts the dash pattern. Polyline shares one drawer among its
  // segments, so there the pattern runs on round the corners.
  PenDrawer pen(*d);
  POINT a = to_device(*d, d->s.pos), b = to_device(*d, POINT{x, y});
  pen.line(a.x, a.y, b.x, b.y);
  // The position moves even when nothing was drawn. The end pixel was left out, so a following
  // LineTo from here draws the joint exactly once.
  d->s.pos = POINT{x, y};
  return TRUE;
}
BOOL Polyline(HDC h, const POINT* pts, int n) {
  DeviceContext* d = dc(h);
  if (!d || !pts || n < 2) return FALSE;
  PenDrawer pen(*d);
  // Polyline starts at its own first point and neither reads nor changes the current position.
  POINT a = to_device(*d, pts[0]);
  for (int i = 1; i < n; ++i) {
    POINT b = to_device(*d, pts[i]);
    pen.line(a.x, a.y, b.x, b.y);
    a = b;
  }
  return TRUE;
}
BOOL PolylineTo(HDC h, const POINT* pts, DWORD n) {
  DeviceContext* d = dc(h);
  if (!d || !pts) return FALSE;
  PenDrawer pen(*d);
  POINT a = to_device(*d, d->s.pos);
  for (DWORD i = 0; i < n; ++i) {
    POINT b = to_device(*d, pts[i]);
    pen.line(a.x, a.y, b.x, b.y);
    a = b;
  }
  if (n) d->s.pos = pts[n - 1];
  return TRUE;
}

// ---- filled shapes ----------------------------------------------------------------------------------------
BOOL Polygon(HDC h, const POINT* pts, int n) {
  DeviceContext* d = dc(h);
  if (!d || !pts || n < 2) return FALSE;
  std::vector<POINT> p(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) p[std::size_t(i)] = to_device(*d, pts[i]);
  LONG ymin = p[0].y, ymax = p[0].y;
  for (const POINT& q : p) { ymin = std::min(ymin, q.y); ymax = std::max(ymax, q.y); }
  BrushFiller fill(*d);
  struct Cross { double x; int dir; };
  std::vector<Cross> xs;
  for (LONG y = ymin; y < ymax; ++y) {
    // Rows are sampled at pixel centres. Vertices have whole coordinates, so a scan line never
    // passes through one, and horizontal edges can be skipped.
    double yc = y + 0.5;
    xs.clear();
    for (int i = 0; i < n; ++i) {
      const POINT& a = p[std::size_t(i)];
      const POINT& b = p[std::size_t((i + 1) % n)];
      if (a.y == b.y) continue;
      double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
      if (yc < lo || yc >= hi) continue;
      // The edge from (0, 0) to (4, 8) meets row 1, at height 1.5, in x = 0.75. The direction, +1
      // downwards and -1 upwards, feeds the winding count.
      xs.push_back(Cross{a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y), b.y > a.y ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& u, const Cross& v) { return u.x < v.x; });
    int wind = 0;
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      wind += xs[k].dir;
      // Winding mode fills wherever the directions passed so far do not cancel, alternate mode
      // fills every other gap. The middle of a five-pointed star drawn in one stroke is therefore
      // filled only in winding mode.
      bool in = d->s.fill_mode == WINDING ? wind != 0 : (k % 2) == 0;
      if (!in) continue;
      // Rounds to the first pixel whose centre is at or right of the crossing: 0.75 gives pixel 1.
      // Using the same rounding on both sides lets polygons with a common edge meet without gap or
      // overlap.
      int x0 = int(std::ceil(xs[k].x - 0.5)), x1 = int(std::ceil(xs[k + 1].x - 0.5));
      fill.span(int(y), x0, x1);
    }
  }
  PenDrawer pen(*d);
  for (int i = 0; i < n; ++i) {
    const POINT& a = p[std::size_t(i)];
    const POINT& b = p[std::size_t((i + 1) % n)];
    pen.line(a.x, a.y, b.x, b.y);
  }
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  RECT o = device_box(*d, l, t, r, b);
  PenDrawer pen(*d);
  BrushFiller fill(*d);
  if (pen.null) {
    // Without a pen the figure is one pixel smaller on the right and at the bottom.
    for (LONG y = o.top; y < o.bottom - 1; ++y) fill.span(int(y), o.left, o.right - 1);
    return TRUE;
  }
  if (pen.width > 1) {
    int w = pen.width, hw = w / 2;
    // The interior may reach under the inner part of the pen's band, so the frame has to be drawn
    // after it.
    RECT in{o.left + w - hw, o.top + w - hw, o.right - hw - 1, o.bottom - hw - 1};
    for (LONG y = in.top; y < in.bottom; ++y) fill.span(int(y), in.left, in.right);
    // The pen's centre line is inset so that the wide pen stays within the box. At width 3 and
    // left edge 0 it runs at x = 1 and covers 0 to 2. The fifth point repeats the first to close
    // the loop, and each line starts on the corner the one before left out.
    POINT c[5] = {{o.left + hw, o.top + hw}, {o.right - 1 - (w - hw - 1), o.top + hw},
                  {o.right - 1 - (w - hw - 1), o.bottom - 1 - (w - hw - 1)}, {o.left + hw, o.bottom - 1 - (w - hw - 1)},
                  {o.left + hw, o.top + hw}};
    for (int i = 0; i < 4; ++i) pen.line(c[i].x, c[i].y, c[i + 1].x, c[i + 1].y);
    return TRUE;
  }
  for (LONG y = o.top + 1; y < o.bottom - 1; ++y) fill.span(int(y), o.left + 1, o.right - 1);
  if (o.right <= o.left || o.bottom <= o.top) return TRUE;
  // The frame, each pixel once (so an XOR frame drawn twice restores).
  for (LONG x = o.left; x < o.right; ++x) pen.plot(x, o.top);
  // The frame runs clockwise through plot, so a dash pattern continues round the corners. A 3 x 3
  // box takes 3 pixels on top, 2 at the right, 2 at the bottom and 1 at the left: 8 in all.
  for (LONG y = o.top + 1; y < o.bottom; ++y) pen.plot(o.right - 1, y);
  if (o.bottom - 1 > o.top)
    for (LONG x = o.right - 2; x >= o.left; --x) pen.plot(x, o.bottom - 1);
  if (o.right - 1 > o.left)
    for (LONG y = o.bottom - 2; y > o.top; --y) pen.plot(o.left, y);
  return TRUE;
}

namespace {

// A closed figure given by which pixels (centres) lie inside: the pen takes the pixels with a neighbour outside
// (within the pen's width), the brush the rest. `outline` limits the pen to part of the boundary (arcs), and
// `fill` false draws no interior.
template <class Inside, class Outline>
void draw_figure(DeviceContext& d, const RECT& o, Inside inside, Outline outline, bool fill_it) {
  PenDrawer pen(d);
  BrushFiller fill(d);
  // With a null pen no pixel counts as edge, and the brush takes the whole figure.
  int w = pen.null ? 0 : pen.width;
  for (LONG y = o.top; y < o.bottom; ++y) {
    for (LONG x = o.left; x < o.right; ++x) {
      if (!inside(x, y)) continue;
      bool edge = false;
      for (int k = 1; k <= w && !edge; ++k)
        edge = !inside(x - k, y) || !inside(x + k, y) || !inside(x, y - k) || !inside(x, y + k);
      if (edge) {
        // The band already has the pen's width, so put is used; plot would widen each pixel again.
        // Edge pixels that outline refuses stay untouched, by the brush too.
        if (outline(x, y)) pen.put(int(x), int(y), pen.value);
      } else if (fill_it && !fill.pat.none && visible(fill.vis, int(x), int(y))) {
        d.surface->put(int(x), int(y),
                       apply_rop2(d.s.rop2, fill.pat.at(int(x), int(y)), d.surface->get(int(x), int(y)), fill.mask));
      }
    }
  }
}

// Tests pixel centres against the ellipse that fits the box. In a 4 x 4 box at the origin, pixel
// (0, 0) gives 0.75² + 0.75² = 1.125 and is outside, while (1, 0) gives 0.625 and is inside. The
// box must not be empty, since a and b are divisors.
struct EllipseShape {
  RECT o;
  double cx, cy, a, b;
  explicit EllipseShape(RECT box) : o(box) {
    cx = (o.left + o.right) / 2.0;
    cy = (o.top + o.bottom) / 2.0;
    a = (o.right - o.left) / 2.0;
    b = (o.bottom - o.top) / 2.0;
  }
  bool operator()(LONG x, LONG y) const {
    if (x < o.left || x >= o.right || y < o.top || y >= o.bottom) return false;
    double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
    return u * u + v * v <= 1.0 + 1e-9;
  }
  // Angle of a point seen from the centre, counter-clockwise on the screen (y grows downwards).
  double angle(double x, double y) const { return std::atan2(-(y - cy), x - cx); }
};

// The counter-clockwise sweep from the radial through (x1, y1) to the radial through (x2, y2).
struct Sweep {
  double start = 0, span = 2 * M_PI;
  Sweep(const EllipseShape& e, POINT p1, POINT p2) {
    start = e.angle(p1.x, p1.y);
    double end = e.angle(p2.x, p2.y);
    // Adding 4 pi keeps the argument of fmod positive. From the top (pi / 2) to the right (0) the
    // span is 3 pi / 2, the long way round through left and bottom.
    span = std::fmod(end - start + 4 * M_PI, 2 * M_PI);
    if (span < 1e-12) span = 2 * M_PI;  // the same radial twice: the whole ellipse
  }
  bool contains(double a) const { return std::fmod(a - start + 4 * M_PI, 2 * M_PI) <= span + 1e-12; }
};

enum class Curve { Arc, Pie, Chord };

// Arc, Pie and Chord differ only in the two tests they hand to draw_figure. An empty box counts as
// success and draws nothing.
BOOL curve(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2, Curve kind) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return FALSE;
  RECT o = device_box(*d, l, t, r, b);
  if (o.right - o.left < 1 || o.bottom - o.top < 1) return TRUE;
  EllipseShape e(o);
  Sweep sw(e, to_device(*d, POINT{x1, y1}), to_device(*d, POINT{x2, y2}));
  auto in_sweep = [&](LONG x, LONG y) { return sw.contains(e.angle(x + 0.5, y + 0.5)); };
  auto always = [](LONG, LONG) { return true; };
  if (kind == Curve::Arc) {
    // The sweep limits only the pen here. As part of the inside test it would make the arc's cut
    // ends count as edges and be stroked.
    draw_figure(*d, o, e, in_sweep, false);
    return TRUE;
  }
  if (kind == Curve::Pie) {
    // Here the sweep belongs to the shape, so the pixels along both radials have neighbours
    // outside and the pen draws them as well.
    draw_figure(*d, o, [&](LONG x, LONG y) { return e(x, y) && in_sweep(x, y); }, always, true);
    return TRUE;
  }
  // Chord: the ellipse on the arc's side of the line between the arc's ends.
  auto on_ellipse = [&](double ang) { return std::pair<double, double>{e.cx + e.a * std::cos(ang), e.cy - e.b * std::sin(ang)}; };
  // Plain pairs, not structured bindings: clang before 16 cannot capture those.
  const std::pair<double, double> from = on_ellipse(sw.start), to = on_ellipse(sw.start + sw.span);
  const std::pair<double, double> mid = on_ellipse(sw.start + sw.span / 2);
  // A cross product whose sign tells on which side of the line between from and to a point lies.
  auto side = [&](double x, double y) {
    return (to.first - from.first) * (y - from.second) - (to.second - from.second) * (x - from.first);
  };
  double arc_side = side(mid.first, mid.second);
  // For a full sweep both ends coincide and the line has no direction, so the side test is
  // skipped.
  bool whole = sw.span >= 2 * M_PI - 1e-9;
  draw_figure(*d, o, [&](LONG x, LONG y) {
    if (!e(x, y)) return false;
    if (whole) return true;
    double sd = side(x + 0.5, y + 0.5);
    return arc_side >= 0 ? sd >= -1e-9 : sd <= 1e-9;
  }, always, true);
  return TRUE;
}

}  // namespace

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return FALSE;
  RECT o = device_box(*d, l, t, r, b);
  if (o.right - o.left < 1 || o.bottom - o.top < 1) return TRUE;
  draw_figure(*d, o, EllipseShape(o), [](LONG, LONG) { return true; }, true);
  return TRUE;
}

BOOL Arc(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return curve(h, l, t, r, b, x1, y1, x2, y2, Curve::Arc);
}
BOOL Pie(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return curve(h, l, t, r, b, x1, y1, x2, y2, Curve::Pie);
}
BOOL Chord(HDC h, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return curve(h, l, t, r, b, x1, y1, x2, y2, Curve::Chord);
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int w, int hh) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return FALSE;
  RECT o = device_box(*d, l, t, r, b);
  if (o.right - o.left < 1 || o.bottom - o.top < 1) return TRUE;
  // The mapping can give negative sizes, hence abs. A corner ellipse larger than the box is cut
  // down to it.
  int cw = std::min<int>(std::abs(scale_x(*d, w)), int(o.right - o.left));
  int ch = std::min<int>(std::abs(scale_y(*d, hh)), int(o.bottom - o.top));
  // Each corner is a quarter of a cw x ch ellipse.
  EllipseShape tl(RECT{o.left, o.top, o.left + cw, o.top + ch});
  EllipseShape tr(RECT{o.right - cw, o.top, o.right, o.top + ch});
  EllipseShape bl(RECT{o.left, o.bottom - ch, o.left + cw, o.bottom});
  EllipseShape br(RECT{o.right - cw, o.bottom - ch, o.right, o.bottom});
  auto inside = [&](LONG x, LONG y) {
    if (x < o.left || x >= o.right || y < o.top || y >= o.bottom) return false;
    // Only the outer half of each corner ellipse is consulted. With cw = 8 the left corners cover
    // 4 columns; with cw = 0 no column is in a corner, so the zero-sized ellipses are never asked.
    bool left = x < o.left + cw / 2, right = x >= o.right - cw / 2;
    bool top = y < o.top + ch / 2, bottom = y >= o.bottom - ch / 2;
    if (left && top) return tl(x, y);
    if (right && top) return tr(x, y);
    if (left && bottom) return bl(x, y);
    if (right && bottom) return br(x, y);
    return true;
  };
  draw_figure(*d, o, inside, [](LONG, LONG) { return true; }, true);
  return TRUE;
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  DeviceContext* d = dc(h);
  if (!d || !r) return 0;
  Pattern pat = make_pattern(*d, brush);
  // 0xF0 is the raster code of PATCOPY: the brush replaces what was there.
  rop3_rect(*d, device_box(*d, r->left, r->top, r->right, r->bottom), 0xF0, pat);
  return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  DeviceContext* d = dc(h);
  if (!d || !r) return 0;
  Pattern pat = make_pattern(*d, brush);
  // The frame is one device pixel thick whatever the mapping, as the box is converted before
  // frame_with cuts it into strips.
  frame_with(*d, device_box(*d, r->left, r->top, r->right, r->bottom), pat, 0xF0);
  return 1;
}

BOOL InvertRect(HDC h, const RECT* r) {
  DeviceContext* d = dc(h);
  if (!d || !r) return FALSE;
  // 0x55 is the raster code of DSTINVERT, which needs no brush, so an empty Pattern will do.
  // Inverting the same rectangle again restores it.
  rop3_rect(*d, device_box(*d, r->left, r->top, r->right, r->bottom), 0x55, Pattern{});
  return TRUE;
}

// Inverts every second border pixel, chosen by the parity of x + y in device coordinates. A second
// call with the same rectangle hits the same pixels and removes the mark.
BOOL DrawFocusRect(HDC h, const RECT* r) {
  DeviceContext* d = dc(h);
  if (!d || !r || !d->surface) return FALSE;
  RECT o = device_box(*d, r->left, r->top, r->right, r->bottom);
  if (o.right <= o.left || o.bottom <= o.top) return TRUE;
  auto vis = visible_rects(*d);
  std::uint32_t mask = d->surface->value_mask();
  auto dot = [&](LONG x, LONG y) {
    if (((x + y) & 1) == 0 && visible(vis, int(x), int(y)))
      d->surface->put(int(x), int(y), d->surface->get(int(x), int(y)) ^ mask);
  };
  for (LONG x = o.left; x < o.right; ++x) dot(x, o.top);
  // In a box one pixel high the top row is also the bottom row, and a second XOR would erase it.
  // The test for the right column does the same for a box one pixel wide.
  if (o.bottom - 1 > o.top) for (LONG x = o.left; x < o.right; ++x) dot(x, o.bottom - 1);
  for (LONG y = o.top + 1; y < o.bottom - 1; ++y) {
    dot(o.left, y);
    if (o.right - 1 > o.left) dot(o.right - 1, y);
  }
  return TRUE;
}

BOOL DrawEdge(HDC h, RECT* r, UINT edge, UINT flags) {
  DeviceContext* d = dc(h);
  if (!d || !r) return FALSE;
  RECT o = *r;
  auto strip = [&](RECT s, int colour) {
    // Colour + 1 as a handle is the system colour form that make_pattern recognises, so no brush
    // object has to be created or deleted.
    Pattern p = make_pattern(*d, reinterpret_cast<HBRUSH>(std::uintptr_t(colour + 1)));
    rop3_rect(*d, device_box(*d, s.left, s.top, s.right, s.bottom), 0xF0, p);
  };
  // Draws one layer of the edge and shrinks o by the sides drawn, so the next layer lies inside
  // it. Right and bottom come last and so take the two corners they share with left and top.
  auto ring = [&](int tl, int br) {
    if (o.right <= o.left || o.bottom <= o.top) return;
    if (flags & BF_LEFT) strip(RECT{o.left, o.top, o.left + 1, o.bottom}, tl);
    if (flags & BF_TOP) strip(RECT{o.left, o.top, o.right, o.top + 1}, tl);
    if (flags & BF_RIGHT) strip(RECT{o.right - 1, o.top, o.right, o.bottom}, br);
    if (flags & BF_BOTTOM) strip(RECT{o.left, o.bottom - 1, o.right, o.bottom}, br);
    if (flags & BF_LEFT) ++o.left;
    if (flags & BF_TOP) ++o.top;
    if (flags & BF_RIGHT) --o.right;
    if (flags & BF_BOTTOM) --o.bottom;
  };
  // The outer layer must come first, because ring works on what is left of o. If both the raised
  // and the sunken flag of a layer are set, raised wins.
  if (edge & BDR_RAISEDOUTER) ring(COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  else if (edge & BDR_SUNKENOUTER) ring(COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  if (edge & BDR_RAISEDINNER) ring(COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  else if (edge & BDR_SUNKENINNER) ring(COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  if ((flags & BF_MIDDLE) && o.right > o.left && o.bottom > o.top) strip(o, COLOR_BTNFACE);
  // The caller gets the area inside the edge: two layers on all four sides turn 0, 0, 20, 20 into
  // 2, 2, 18, 18.
  if (flags & BF_ADJUST) *r = o;
  return TRUE;
}

// ---- regions --------------------------------------------------------------------------------------------
namespace {

// Calls f once for each rectangle of the region, mapped to device pixels. An empty region succeeds
// without a call; a bad DC or region handle gives FALSE.
template <class F> BOOL for_region_rects(HDC h, HRGN rgn, F f) {
  DeviceContext* d = dc(h);
  auto* rg = object_as<RegionObject>(rgn);
  if (!d || !rg) return FALSE;
  for (const RECT& r : rg->rects) f(*d, device_box(*d, r.left, r.top, r.right, r.bottom));
  return TRUE;
}

}  // namespace

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  return for_region_rects(h, rgn, [&](DeviceContext& d, RECT r) { rop3_rect(d, r, 0xF0, make_pattern(d, brush)); });
}
BOOL PaintRgn(HDC h, HRGN rgn) {
  DeviceContext* d = dc(h);
  return d ? FillRgn(h, rgn, d->s.brush) : FALSE;
}
BOOL InvertRgn(HDC h, HRGN rgn) {
  // This depends on the region's rectangles not overlapping, since a pixel inverted twice would be
  // back where it began.
  return for_region_rects(h, rgn, [&](DeviceContext& d, RECT r) { rop3_rect(d, r, 0x55, Pattern{}); });
}
BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
  // The region minus itself shrunk by w x h: each pixel of the frame band once.
  auto* rg = object_as<RegionObject>(rgn);
  if (!rg || w < 1 || hh < 1) return FALSE;
  HRGN inner = CreateRectRgn(0, 0, 0, 0);
  HRGN band = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(inner, rgn, nullptr, RGN_COPY);
  for (int dy : {-hh, hh})
    for (int dx : {-w, w}) {
      HRGN moved = CreateRectRgn(0, 0, 0, 0);
      CombineRgn(moved, rgn, nullptr, RGN_COPY);
      OffsetRgn(moved, dx, dy);
      // A pixel stays in inner only if all four diagonally shifted copies cover it too. For a
      // square from 0 to 10 and w = hh = 1 the copies leave 1 to 9, so the band is a ring one unit
      // thick.
      CombineRgn(inner, inner, moved, RGN_AND);
      DeleteObject(moved);
    }
  CombineRgn(band, rgn, inner, RGN_DIFF);
  // The result is kept until the temporary regions are deleted, so they are released when the fill
  // fails too.
  BOOL ok = FillRgn(h, band, brush);
  DeleteObject(inner);
  DeleteObject(band);
  return ok;
}
