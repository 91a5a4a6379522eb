// Handles, device contexts, coordinates, clipping, regions, colours and palettes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gdi/Display.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Printer.h"
#include "platform/gdi/Surfaces.h"

namespace fm::gdi {
namespace {

// Keeps GDI objects and device contexts in one process-wide table and builds on it the GDI calls
// for selection, saved state, coordinate mapping, clipping, regions, colours and palettes. A
// handle is a numeric id: object() and dc() turn it into a pointer, and a failed lookup becomes
// the failure value of the call. State calls edit the DcState held in the DC; logical points then
// pass through to_device, and visible_rects combines surface bounds, paint clip and clip region
// into what can be seen. Regions are lists of rectangles which combine() rebuilds as disjoint
// bands. Looking up a window's DC through dc() also records damage, so it is not a pure read.
struct Tables {
  // Objects and DCs draw ids from this one counter, so a value found in one map cannot also be in
  // the other; GetObjectType relies on that. Starting above zero keeps a null handle from matching
  // an entry.
  std::uintptr_t next = 0x100;
  // The table owns the objects through unique_ptr, so a GdiObject pointer stays put while other
  // entries come and go and dies when its own entry is erased.
  std::map<std::uintptr_t, std::unique_ptr<GdiObject>> objects;
  std::map<std::uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  // Maps a stock index to the handle made for it on first request, so repeated requests give the
  // same handle.
  std::map<int, HGDIOBJ> stock;
  HBITMAP default_bitmap = nullptr;
  std::map<int, HBRUSH> sys_brushes;
};

// A function-local static is built on first use, so the table is ready even if another static
// initialiser asks for a handle first.
Tables& tables() {
  static Tables t;
  return t;
}

// Swaps reversed edges so that left <= right and top <= bottom. Mapping with a negative extent
// turns rectangles over, and empty() would take such a rectangle for nothing.
RECT norm(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Right and bottom edges are exclusive, so equal edges hold no pixels. A reversed rectangle counts
// as empty too, which is why callers normalise first where the corner order is not known.
bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not overlap leave reversed edges here; they become one fixed zero rectangle
  // so that no stray coordinates reach the caller.
  if (empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// Boolean combination of two rectangle sets, rebuilt as disjoint bands.
std::vector<RECT> combine(const std::vector<RECT>& a, const std::vector<RECT>& b, int mode) {
  // The edges of both sets cut the plane into a grid. No rectangle edge runs through the inside of
  // a grid cell, so a cell lies wholly inside or wholly outside each set. Sorting and removing
  // duplicates keeps the cells from having zero width or height.
  std::vector<LONG> xs, ys;
  for (const auto* set : {&a, &b})
    for (const RECT& r : *set) {
      if (empty(r)) continue;
      xs.push_back(r.left); xs.push_back(r.right); ys.push_back(r.top); ys.push_back(r.bottom);
    }
  std::sort(xs.begin(), xs.end()); xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end()); ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Tests with inclusive left and top and exclusive right and bottom, so a point on a shared edge
  // belongs to the rectangle that starts there.
  auto inside = [](const std::vector<RECT>& set, LONG x, LONG y) {
    for (const RECT& r : set) if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  std::vector<RECT> out;
  std::vector<RECT> prev_band;
  // For {0,0,10,10} OR {5,5,15,15} the cuts are 0, 5, 10, 15 on both axes. The bands come out as x
  // 0..10 for y 0..5, x 0..15 for y 5..10 and x 5..15 for y 10..15: three disjoint rectangles.
  // With fewer than two cuts there are no cells and the result is empty.
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    std::vector<RECT> band;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      // The top left corner can stand for the whole cell because the cell is uniform.
      bool ia = inside(a, xs[i], ys[j]), ib = inside(b, xs[i], ys[j]);
      // A mode outside the four named ones falls through to membership in the first set alone.
      bool in = mode == RGN_AND ? (ia && ib) : mode == RGN_OR ? (ia || ib) : mode == RGN_XOR ? (ia != ib)
                : mode == RGN_DIFF ? (ia && !ib) : ia;
      if (!in) continue;
      // Joins cells that touch within the band, so a span is stored as one rectangle and
      // region_kind can report a plain rectangle as simple.
      if (!band.empty() && band.back().right == xs[i]) band.back().right = xs[i + 1];
      else band.push_back(RECT{xs[i], ys[j], xs[i + 1], ys[j + 1]});
    }
    // Merge with the band above when the spans are the same.
    bool same = !prev_band.empty() && prev_band.size() == band.size();
    for (std::size_t k = 0; same && k < band.size(); ++k)
      same = band[k].left == prev_band[k].left && band[k].right == prev_band[k].right &&
             prev_band[k].bottom == band[k].top;
    if (same) {
      // Output rectangles ending at this cut can only come from the band just above, so stretching
      // them extends exactly that band.
      for (RECT& r : out) if (r.bottom == ys[j]) r.bottom = ys[j + 1];
      // The copy of the previous band must grow as well, or its bottom would no longer meet the
      // next band and a third equal band would not merge.
      for (RECT& r : prev_band) r.bottom = ys[j + 1];
    } else {
      out.insert(out.end(), band.begin(), band.end());
      // An empty band is stored here too; it marks a vertical gap, and the next band then starts
      // new rectangles instead of merging across it.
      prev_band = band;
    }
  }
  return out;
}

// Counts rectangles, so the answer is only as good as the merging done before: one rectangle split
// in two would be reported as complex.
int region_kind(const std::vector<RECT>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The smallest rectangle around the list, or zeros for an empty list, which has no first element
// to start from.
RECT bounds(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects[0];
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left); b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right); b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

// A printer DC uses the printer's resolution only while it has a job; otherwise the screen's 96
// applies.
int dpi_of(const DeviceContext& d) {
  if (d.kind == DeviceContext::Kind::Printer && d.job) return printer_settings().dpi;
  return 96;
}

// Each fixed mode sets the window extent to its units per inch and the viewport extent to the
// device's dots per inch, so their ratio is the scale. The negative y extent makes logical y grow
// upwards. In MM_TWIPS at 96 dpi, 1440 units cover 96 pixels, or 15 twips a pixel, and y = 1440
// maps to -96 when both origins are zero.
void apply_map_mode_extents(DeviceContext& d) {
  int dpi = dpi_of(d);
  DcState& s = d.s;
  switch (s.map_mode) {
    case MM_LOMETRIC: s.win_ext = {254, 254}; s.vp_ext = {dpi, -dpi}; break;
    case MM_HIMETRIC: s.win_ext = {2540, 2540}; s.vp_ext = {dpi, -dpi}; break;
    case MM_LOENGLISH: s.win_ext = {100, 100}; s.vp_ext = {dpi, -dpi}; break;
    case MM_HIENGLISH: s.win_ext = {1000, 1000}; s.vp_ext = {dpi, -dpi}; break;
    case MM_TWIPS: s.win_ext = {1440, 1440}; s.vp_ext = {dpi, -dpi}; break;
    case MM_TEXT: s.win_ext = {1, 1}; s.vp_ext = {1, 1}; break;
    default: break;  // isotropic and anisotropic keep what was set
  }
}

// Moves to the window origin, scales by viewport over window extent, then adds the viewport
// origin. With extents 254 and 96 and zero origins, 100 gives 37.8 and rounds to 38. A zero window
// extent would divide by zero, so the point collapses onto the viewport origin.
LONG map1(LONG v, LONG worg, LONG wext, LONG vext, LONG vorg) {
  if (wext == 0) return vorg;
  // One to one (MM_TEXT): the product below is exact at these sizes, so the offset alone gives the same.
  if (wext == vext && wext < (1 << 21) && wext > -(1 << 21)) return v - worg + vorg;
  return LONG(std::lround(double(v - worg) * vext / wext)) + vorg;
}

// The inverse of map1 with its own rounding, so a round trip need not be exact: with extents 254
// and 96, 100 maps to 38, and 38 comes back as 100.5, rounded to 101.
LONG unmap1(LONG v, LONG worg, LONG wext, LONG vext, LONG vorg) {
  if (vext == 0) return worg;
  return LONG(std::lround(double(v - vorg) * wext / vext)) + worg;
}

// RGBQUAD and COLORREF keep red and blue in opposite byte order, so the channels are moved by name
// and not by copying the bits.
COLORREF quad_colour(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

const std::vector<PALETTEENTRY>& default_palette_entries() {
  static std::vector<PALETTEENTRY> entries = [] {
    // The default palette is the 16-colour device's table.
    std::vector<PALETTEENTRY> e;
    const BYTE t[16][3] = {{0, 0, 0}, {0x80, 0, 0}, {0, 0x80, 0}, {0x80, 0x80, 0}, {0, 0, 0x80}, {0x80, 0, 0x80},
                           {0, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0xFF, 0, 0}, {0, 0xFF, 0},
                           {0xFF, 0xFF, 0}, {0, 0, 0xFF}, {0xFF, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
    for (auto& c : t) e.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    return e;
  }();
  return entries;
}

// Falls back to the default table when the DC's palette handle does not resolve to a palette, so
// callers get a usable list either way. The reference points into the palette object and lasts no
// longer than that object.
const std::vector<PALETTEENTRY>& palette_entries(DeviceContext& d) {
  if (auto* p = object_as<PaletteObject>(d.s.palette)) return p->entries;
  return default_palette_entries();
}

}  // namespace

// ---- handle table ---------------------------------------------------------------------------------------
GdiObject* object(HGDIOBJ h) {
  auto& t = tables();
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second.get();
}

// Takes ownership of the body and returns its new handle. The caller must pass a type that matches
// what the body holds, because SelectObject and GetObjectA pick the std::get alternative from the
// type.
HGDIOBJ add_object(int type, decltype(GdiObject::body) body) {
  auto& t = tables();
  auto o = std::make_unique<GdiObject>();
  o->type = type;
  o->body = std::move(body);
  std::uintptr_t id = t.next;
  // Only distinctness matters to the lookups; the step of 4 just spaces the ids.
  t.next += 4;
  t.objects[id] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(id);
}

namespace {
// Every call through a window's DC may draw: its clipped bounds are damage the presenter sends.
void note_damage(DeviceContext& d) {
  RECT base{0, 0, d.surface->width(), d.surface->height()};
  if (d.paint_clip) base = intersect(base, *d.paint_clip);
  if (d.s.clip) {
    RECT box{};
    for (const RECT& r : *d.s.clip) {
      const RECT i = intersect(r, base);
      if (empty(i)) continue;
      box = empty(box) ? i : RECT{std::min(box.left, i.left), std::min(box.top, i.top), std::max(box.right, i.right),
                                  std::max(box.bottom, i.bottom)};
    }
    // When a clip exists but none of it meets the surface, the box is still empty and no damage is
    // added.
    base = box;
  }
  if (!empty(base)) d.surface->add_damage(base);
}
}  // namespace

// The lookup behind the public calls. For a window DC with a surface it records damage each time,
// even when the caller only reads state; RemoveDC-like cleanup goes through it as well, while
// for_each_dc does not.
DeviceContext* dc(HDC h) {
  auto& t = tables();
  auto it = t.dcs.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == t.dcs.end()) return nullptr;
  DeviceContext* d = it->second.get();
  if (d->kind == DeviceContext::Kind::Window && d->surface) note_damage(*d);
  return d;
}

// Takes ownership of the DC and fills unset pen, brush, font and palette with stock objects, so
// later selections have a valid previous object to return. The bitmap is left to the creator,
// since it must agree with the surface.
HDC add_dc(std::unique_ptr<DeviceContext> d) {
  auto& t = tables();
  // The id is claimed before the stock() calls below, because these may create objects and advance
  // the same counter.
  std::uintptr_t id = t.next;
  t.next += 4;
  if (!d->s.pen) d->s.pen = reinterpret_cast<HPEN>(stock(BLACK_PEN));
  if (!d->s.brush) d->s.brush = reinterpret_cast<HBRUSH>(stock(WHITE_BRUSH));
  if (!d->s.font) d->s.font = reinterpret_cast<HFONT>(stock(SYSTEM_FONT));
  if (!d->s.palette) d->s.palette = reinterpret_cast<HPALETTE>(stock(DEFAULT_PALETTE));
  t.dcs[id] = std::move(d);
  return reinterpret_cast<HDC>(id);
}

void remove_dc(HDC h) {
  DeviceContext* d = dc(h);
  if (!d) return;
  // The bitmap outlives the DC. Unless its back reference is cleared, SelectObject would refuse it
  // elsewhere and DeleteObject would refuse to free it.
  if (auto* b = object_as<BitmapObject>(d->s.bitmap)) b->selected_in = nullptr;
  tables().dcs.erase(reinterpret_cast<std::uintptr_t>(h));
}

// Walks the table directly and so adds no damage. The callback must not add or remove DCs, since
// erasing the current entry would invalidate the iterator in use.
void for_each_dc(const std::function<void(HDC, DeviceContext&)>& f) {
  for (auto& [id, d] : tables().dcs) f(reinterpret_cast<HDC>(id), *d);
}

// Creates the object on first request and caches it. An unknown index returns null and is not
// cached.
HGDIOBJ stock(int which) {
  auto& t = tables();
  auto it = t.stock.find(which);
  if (it != t.stock.end()) return it->second;
  HGDIOBJ h = nullptr;
  auto brush = [](COLORREF c) { BrushObject b; b.colour = c; return b; };
  auto pen = [](int style, COLORREF c) { PenObject p; p.style = style; p.colour = c; return p; };
  auto font = [](const char* face, int height, int weight, BYTE pitch) {
    FontObject f;
    f.lf.lfHeight = height;
    f.lf.lfWeight = weight;
    f.lf.lfPitchAndFamily = pitch;
    std::strncpy(f.lf.lfFaceName, face, LF_FACESIZE - 1);
    return f;
  };
  switch (which) {
    case WHITE_BRUSH: h = add_object(OBJ_BRUSH, brush(RGB(255, 255, 255))); break;
    case LTGRAY_BRUSH: h = add_object(OBJ_BRUSH, brush(RGB(192, 192, 192))); break;
    case GRAY_BRUSH: h = add_object(OBJ_BRUSH, brush(RGB(128, 128, 128))); break;
    case DKGRAY_BRUSH: h = add_object(OBJ_BRUSH, brush(RGB(64, 64, 64))); break;
    case BLACK_BRUSH: h = add_object(OBJ_BRUSH, brush(0)); break;
    // The null brush needs a style and no colour, so it does not use the brush helper.
    case NULL_BRUSH: { BrushObject b; b.style = BS_NULL; h = add_object(OBJ_BRUSH, b); break; }
    case WHITE_PEN: h = add_object(OBJ_PEN, pen(PS_SOLID, RGB(255, 255, 255))); break;
    case BLACK_PEN: h = add_object(OBJ_PEN, pen(PS_SOLID, 0)); break;
    case NULL_PEN: h = add_object(OBJ_PEN, pen(PS_NULL, 0)); break;
    case SYSTEM_FONT: case DEVICE_DEFAULT_FONT:
      h = add_object(OBJ_FONT, font("System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS)); break;
    case ANSI_VAR_FONT: case DEFAULT_GUI_FONT:
      // A negative lfHeight asks for character height, while a positive one, as in the other fonts
      // here, asks for cell height.
      h = add_object(OBJ_FONT, font("MS Sans Serif", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS)); break;
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT:
      h = add_object(OBJ_FONT, font("Courier", 16, FW_NORMAL, FIXED_PITCH | FF_MODERN)); break;
    case DEFAULT_PALETTE: {
      PaletteObject p;
      p.entries = default_palette_entries();
      h = add_object(OBJ_PAL, p);
      break;
    }
    default: return nullptr;
  }
  // This flag is what makes DeleteObject leave the object in place; without it a program could
  // free a handle that the cache still returns.
  object(h)->stock = true;
  t.stock[which] = h;
  return h;
}

// A shared 1x1 monochrome bitmap that stands in a memory DC until a real one is selected. It can
// be in many DCs at once, so its selected_in is kept null.
HBITMAP default_bitmap() {
  auto& t = tables();
  if (!t.default_bitmap) {
    BitmapObject b;
    b.surface = Surface::create(1, 1, 1, {});
    t.default_bitmap = reinterpret_cast<HBITMAP>(add_object(OBJ_BITMAP, std::move(b)));
    object(t.default_bitmap)->stock = true;
  }
  return t.default_bitmap;
}

// ---- colours ----------------------------------------------------------------------------------------------
COLORREF resolve_palette_colour(DeviceContext& d, COLORREF c) {
  BYTE kind = BYTE(c >> 24);
  if (kind == 1) {
    const auto& e = palette_entries(d);
    std::size_t i = c & 0xFFFF;
    // An index past the end uses entry 0. The empty test must follow, as entry 0 does not exist
    // either in an empty palette.
    if (i >= e.size()) i = 0;
    if (e.empty()) return 0;
    if (e[i].peFlags & PC_EXPLICIT) {
      // An explicit entry holds no colour: its red and green bytes are the low and high byte of a
      // system palette index. Red 5 and green 0 mean system entry 5; an index past the system
      // palette gives black.
      std::size_t sys = std::size_t(e[i].peRed) | (std::size_t(e[i].peGreen) << 8);
      const auto& sp = system_palette();
      return sys < sp.size() ? quad_colour(sp[sys]) : 0;
    }
    return RGB(e[i].peRed, e[i].peGreen, e[i].peBlue);
  }
  return c & 0xFFFFFF;
}

// Turns a colour into the pixel value the DC's surface stores, or 0 when there is no surface.
std::uint32_t device_value(DeviceContext& d, COLORREF c) {
  Surface* s = d.surface;
  if (!s) return 0;
  // On an 8-bit surface an explicit entry already names the pixel value. Going through its colour
  // and nearest() could land on another index, for instance when two entries share a colour, so
  // the index is used directly and cut to the surface's mask.
  if (BYTE(c >> 24) == 1 && s->bits() == 8) {
    const auto& e = palette_entries(d);
    std::size_t i = c & 0xFFFF;
    if (i >= e.size()) i = 0;
    if (!e.empty() && (e[i].peFlags & PC_EXPLICIT))
      return (std::uint32_t(e[i].peRed) | (std::uint32_t(e[i].peGreen) << 8)) & s->value_mask();
  }
  return s->nearest(resolve_palette_colour(d, c));
}

}  // namespace fm::gdi

using namespace fm::gdi;

namespace {

// Indexed by the COLOR_ constants. The bound of 25 is repeated in the range checks of GetSysColor,
// GetSysColorBrush and OleTranslateColor, so a change in length must reach those too.
const COLORREF kSysColours[25] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
};

DeviceContext* D(HDC h) { return fm::gdi::dc(h); }

}  // namespace

// An index out of range gives 0, which is also black, so the caller cannot tell the two apart from
// the result.
DWORD GetSysColor(int index) { return index >= 0 && index < 25 ? kSysColours[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 25) return nullptr;
  static std::map<int, HBRUSH> brushes;
  auto it = brushes.find(index);
  if (it != brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(kSysColours[index]);
  // Marked as stock so that DeleteObject reports success but keeps the brush; the cached handle
  // must stay valid for the next caller.
  object(b)->stock = true;
  brushes[index] = b;
  return b;
}

// A top byte of 0x80 means the rest is a system colour index: 0x80000005 becomes entry 5, white.
// Top bytes 0, 1 and 2 pass through with that byte kept, so palette forms are resolved later
// against a DC. The palette argument is not used.
HRESULT OleTranslateColor(OLE_COLOR c, HPALETTE, COLORREF* out) {
  COLORREF r;
  switch (c >> 24) {
    case 0x80:
      if ((c & 0xFFFFFF) >= 25) return HRESULT(0x80070057);  // E_INVALIDARG
      r = kSysColours[c & 0xFFFFFF];
      break;
    case 0x00: case 0x01: case 0x02: r = c; break;
    default: return HRESULT(0x80070057);
  }
  // A null output is accepted, which lets a caller merely test whether a colour is valid.
  if (out) *out = r;
  return 0;
}

// ---- device contexts --------------------------------------------------------------------------------------
HDC CreateCompatibleDC(HDC) {
  auto d = std::make_unique<DeviceContext>();
  d->kind = DeviceContext::Kind::Memory;
  HBITMAP bm = default_bitmap();
  d->s.bitmap = bm;
  d->surface = object_as<BitmapObject>(bm)->surface.get();
  return add_dc(std::move(d));
}

BOOL DeleteDC(HDC h) {
  DeviceContext* d = D(h);
  // Window DCs are refused here; they are not the caller's to destroy.
  if (!d || d->kind == DeviceContext::Kind::Window) return FALSE;
  // The job is released first because this needs the DeviceContext, which remove_dc destroys.
  if (d->kind == DeviceContext::Kind::Printer) release_print_job(*d);
  remove_dc(h);
  return TRUE;
}

// Dispatches on the type of the object and returns the one it replaces, so the caller can put it
// back. Nothing is freed, and failure returns null with the state unchanged.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DeviceContext* d = D(h);
  GdiObject* o = object(obj);
  if (!d || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = d->s.pen; d->s.pen = reinterpret_cast<HPEN>(obj); break;
    case OBJ_BRUSH: old = d->s.brush; d->s.brush = reinterpret_cast<HBRUSH>(obj); break;
    case OBJ_FONT: old = d->s.font; d->s.font = reinterpret_cast<HFONT>(obj); break;
    case OBJ_PAL: old = d->s.palette; d->s.palette = reinterpret_cast<HPALETTE>(obj); break;
    case OBJ_REGION:
      // For a region the result is the region kind cast to a handle, not a previous object, so it
      // must not be selected back. The DC keeps a copy of the region.
      return reinterpret_cast<HGDIOBJ>(std::intptr_t(SelectClipRgn(h, reinterpret_cast<HRGN>(obj))));
    case OBJ_BITMAP: {
      if (d->kind != DeviceContext::Kind::Memory) return nullptr;
      auto& b = std::get<BitmapObject>(o->body);
      if (b.selected_in && b.selected_in != h) return nullptr;  // a bitmap is in one DC at a time
      old = d->s.bitmap;
      // The old bitmap is released before the new one is claimed. When the same bitmap is selected
      // again both are one object, and the reverse order would leave it marked as free.
      if (auto* ob = object_as<BitmapObject>(old)) ob->selected_in = nullptr;
      b.selected_in = obj == default_bitmap() ? nullptr : h;
      d->s.bitmap = reinterpret_cast<HBITMAP>(obj);
      // The surface pointer must follow the bitmap, as drawing goes through it.
      d->surface = b.surface.get();
      // The clip is in device pixels of the previous surface and has no meaning on the new one.
      d->s.clip.reset();
      break;
    }
    default: return nullptr;
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  DeviceContext* d = D(h);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->s.pen;
    case OBJ_BRUSH: return d->s.brush;
    case OBJ_FONT: return d->s.font;
    case OBJ_PAL: return d->s.palette;
    case OBJ_BITMAP: return d->s.bitmap;
    default: return nullptr;
  }
}

// Refuses objects in current use, since a DC holds bare handles. Only current state is scanned,
// not saved states, which is why RestoreDC checks its handles again.
BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = object(obj);
  if (!o) return FALSE;
  // Deleting a stock object reports success and does nothing, so callers need not know where their
  // handle came from.
  if (o->stock) return TRUE;
  if (auto* b = std::get_if<BitmapObject>(&o->body); b && b->selected_in) return FALSE;
  // An object still selected into a DC stays alive (the platform refuses quietly the same way).
  auto& t = tables();
  for (auto& [id, d] : t.dcs) {
    const DcState& s = d->s;
    if (s.pen == obj || s.brush == obj || s.font == obj || s.palette == obj) return FALSE;
  }
  t.objects.erase(reinterpret_cast<std::uintptr_t>(obj));
  return TRUE;
}

HGDIOBJ GetStockObject(int which) { return stock(which); }

DWORD GetObjectType(HGDIOBJ obj) {
  if (GdiObject* o = object(obj)) return DWORD(o->type);
  // Tried second, once the handle is known not to be an object. Printer and info DCs are reported
  // as OBJ_DC along with window DCs.
  if (DeviceContext* d = D(reinterpret_cast<HDC>(obj)))
    return d->kind == DeviceContext::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
  return 0;
}

int GetObjectA(HGDIOBJ obj, int size, void* out) {
  GdiObject* o = object(obj);
  if (!o) return 0;
  // With no buffer it returns the size needed; otherwise it copies as much as fits and returns
  // that count, so a short buffer receives a truncated structure.
  auto put = [&](const void* src, int n) {
    if (!out) return n;
    if (size < n) n = size;
    std::memcpy(out, src, std::size_t(std::max(n, 0)));
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto& p = std::get<PenObject>(o->body);
      LOGPEN lp{UINT(p.style), POINT{p.width, 0}, p.colour};
      return put(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto& b = std::get<BrushObject>(o->body);
      LOGBRUSH lb{b.style, b.colour, std::uintptr_t(b.hatch)};
      return put(&lb, sizeof lb);
    }
    case OBJ_FONT: return put(&std::get<FontObject>(o->body).lf, sizeof(LOGFONTA));
    case OBJ_PAL: {
      WORD n = WORD(std::get<PaletteObject>(o->body).entries.size());
      return put(&n, sizeof n);
    }
    case OBJ_BITMAP: {
      auto& b = std::get<BitmapObject>(o->body);
      const Surface& s = *b.surface;
      DIBSECTION ds{};
      // The pixel pointer is given out only for DIB sections; other bitmaps report null. It points
      // at the live surface, so writes through it change the bitmap.
      ds.dsBm = BITMAP{0, s.width(), s.height(), s.stride(), 1, WORD(s.bits()),
                       b.dib ? const_cast<std::uint8_t*>(s.data()) : nullptr};
      if (b.dib) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = s.width();
        // The sign carries the row order: positive for rows stored bottom up, negative for top
        // down.
        ds.dsBmih.biHeight = s.bottom_up() ? s.height() : -s.height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(s.bits());
        ds.dsBmih.biSizeImage = DWORD(s.size_bytes());
        ds.dsBmih.biClrUsed = DWORD(s.palette().size());
        // The size given by the caller chooses the structure: room for a DIBSECTION gets the full
        // one, anything less gets just the BITMAP part. The choice is also made this way when the
        // buffer is null.
        if (size >= int(sizeof(DIBSECTION))) return put(&ds, sizeof ds);
      }
      return put(&ds.dsBm, sizeof(BITMAP));
    }
    default: return 0;
  }
}

// Pushes a copy of the state and returns the new depth, counted from 1, which is the level
// RestoreDC takes. The copy holds handles, not the objects, so it does not keep them alive.
int SaveDC(HDC h) {
  DeviceContext* d = D(h);
  if (!d) return 0;
  d->saved.push_back(d->s);
  return int(d->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  DeviceContext* d = D(h);
  if (!d) return FALSE;
  int n = int(d->saved.size());
  // With three saved states, -1 gives 3 + -1 + 1 = 3, the newest, and -3 gives 1, the oldest.
  // Level 0 gives 0 and is refused below.
  int target = level < 0 ? n + level + 1 : level;  // the level SaveDC returned, or relative from the top
  if (target < 1 || target > n) return FALSE;
  // Copied out before the resize, which destroys this entry together with the newer ones.
  DcState s = d->saved[std::size_t(target - 1)];
  d->saved.resize(std::size_t(target - 1));
  if (s.bitmap != d->s.bitmap && d->kind == DeviceContext::Kind::Memory) {
    if (!object_as<BitmapObject>(s.bitmap)) s.bitmap = default_bitmap();
    // Goes through SelectObject so that the surface pointer and the bitmap's back reference change
    // too. It must come before the final assignment: it clears the clip, and that assignment
    // brings the saved clip back.
    SelectObject(h, s.bitmap);
  }
  // Objects deleted since the save fall back to the stock ones.
  if (!object(s.pen)) s.pen = reinterpret_cast<HPEN>(stock(BLACK_PEN));
  if (!object(s.brush)) s.brush = reinterpret_cast<HBRUSH>(stock(WHITE_BRUSH));
  if (!object(s.font)) s.font = reinterpret_cast<HFONT>(stock(SYSTEM_FONT));
  if (!object(s.palette)) s.palette = reinterpret_cast<HPALETTE>(stock(DEFAULT_PALETTE));
  d->s = s;
  return TRUE;
}

// Printer and info DCs are answered by the printer code; the rest describe a fixed 1024x768
// display at 96 dpi, whose colour depth comes from display_colours(), where 0 stands for true
// colour.
int GetDeviceCaps(HDC h, int index) {
  DeviceContext* d = D(h);
  if (!d) return 0;
  if (d->kind == DeviceContext::Kind::Printer || d->kind == DeviceContext::Kind::Info) return printer_caps(*d, index);
  int colours = display_colours();
  bool palette = colours >= 16 && colours <= 256;
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return 1024;
    case VERTRES: return 768;
    // Pixels to millimetres: at 96 dpi, 960 pixels are ten inches or 254 mm. 1024 * 254 / 960
    // truncates to 270, and the height gives 203.
    case HORZSIZE: return 1024 * 254 / 960;
    case VERTSIZE: return 768 * 254 / 960;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case BITSPIXEL: {  // the bits a pixel of the device holds: 4 on the 16-colour device
      if (colours == 0) return 32;
      // Finds the smallest depth that holds the colours: 16 gives 4 and 256 gives 8.
      int bits = 1;
      while ((1 << bits) < colours) ++bits;
      return bits;
    }
    case PLANES: return 1;
    // Palette devices report at most the 20 static colours, so 256 colours give 20 while 16 give
    // 16. True colour reports -1, meaning too many to count.
    case NUMCOLORS: return colours == 0 ? -1 : palette ? std::min(colours, 20) : colours;
    case SIZEPALETTE: return palette ? colours : 0;
    case NUMRESERVED: return palette ? std::min(colours, 20) : 0;
    case COLORRES: return palette ? 18 : 24;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (palette ? RC_PALETTE : 0);
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel aspect, about 50.9, rounded.
    case ASPECTXY: return 51;
    default: return 0;
  }
}

// ---- state ------------------------------------------------------------------------------------------------
#define DC_OR(ret) DeviceContext* d = D(h); if (!d) return ret

// DC_OR declares d and returns the given failure value if the handle is unknown. It expands to two
// statements, so it belongs at the start of a function body and not under an unbraced if. The
// setters here use std::exchange to store the new value and return the old one in one step.
COLORREF SetTextColor(HDC h, COLORREF c) { DC_OR(CLR_INVALID); return std::exchange(d->s.text, c); }
COLORREF GetTextColor(HDC h) { DC_OR(CLR_INVALID); return d->s.text; }
COLORREF SetBkColor(HDC h, COLORREF c) { DC_OR(CLR_INVALID); return std::exchange(d->s.bk, c); }
COLORREF GetBkColor(HDC h) { DC_OR(CLR_INVALID); return d->s.bk; }
int SetBkMode(HDC h, int m) {
  DC_OR(0);
  // An unknown mode is refused before anything is stored, and 0 is not a valid mode, so it can
  // signal failure.
  if (m != OPAQUE && m != TRANSPARENT) return 0;
  return std::exchange(d->s.bk_mode, m);
}
int GetBkMode(HDC h) { DC_OR(0); return d->s.bk_mode; }
int SetROP2(HDC h, int m) {
  DC_OR(0);
  if (m < R2_BLACK || m > R2_WHITE) return 0;
  return std::exchange(d->s.rop2, m);
}
int GetROP2(HDC h) { DC_OR(0); return d->s.rop2; }
int SetPolyFillMode(HDC h, int m) { DC_OR(0); return std::exchange(d->s.fill_mode, m); }
int SetStretchBltMode(HDC h, int m) { DC_OR(0); return std::exchange(d->s.stretch_mode, m); }
UINT SetTextAlign(HDC h, UINT a) { DC_OR(GDI_ERROR); return std::exchange(d->s.align, a); }
UINT GetTextAlign(HDC h) { DC_OR(GDI_ERROR); return d->s.align; }

// The fixed modes overwrite both extents, while isotropic and anisotropic start from those of the
// previous mode. Origins are kept in either case.
int SetMapMode(HDC h, int mode) {
  DC_OR(0);
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = d->s.map_mode;
  d->s.map_mode = mode;
  apply_map_mode_extents(*d);
  return old;
}
int GetMapMode(HDC h) { DC_OR(0); return d->s.map_mode; }

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.win_org;
  d->s.win_org = {x, y};
  return TRUE;
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.vp_org;
  d->s.vp_org = {x, y};
  return TRUE;
}
// The offset is in device units and is added unscaled, unlike OffsetWindowOrgEx, whose offset is
// in logical units.
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.vp_org;
  d->s.vp_org.x += dx; d->s.vp_org.y += dy;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.win_org;
  d->s.win_org.x += dx; d->s.win_org.y += dy;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC h, POINT* out) { DC_OR(FALSE); if (out) *out = d->s.win_org; return TRUE; }
BOOL GetViewportOrgEx(HDC h, POINT* out) { DC_OR(FALSE); if (out) *out = d->s.vp_org; return TRUE; }
BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.win_ext;
  // The fixed modes own their extents, so the request is ignored but still succeeds, with the old
  // value already reported.
  if (d->s.map_mode != MM_ISOTROPIC && d->s.map_mode != MM_ANISOTROPIC) return TRUE;
  // Zero is refused because the extents serve as divisors in the mapping and in its inverse.
  if (x == 0 || y == 0) return FALSE;
  d->s.win_ext = {x, y};
  return TRUE;
}
// In MM_ISOTROPIC the requested size is a limit that gets shrunk to equal scales. The window
// extent in force now is used for this, so it should be set before the viewport extent.
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.vp_ext;
  if (d->s.map_mode != MM_ISOTROPIC && d->s.map_mode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  d->s.vp_ext = {x, y};
  if (d->s.map_mode == MM_ISOTROPIC) {
    // Keep the aspect ratio: the smaller scale wins on both axes.
    double sx = double(x) / d->s.win_ext.cx, sy = double(y) / d->s.win_ext.cy;
    if (std::fabs(sx) < std::fabs(sy))
      d->s.vp_ext.cy = LONG(std::lround(std::fabs(sx) * d->s.win_ext.cy * (sy < 0 ? -1 : 1)));
    else
      d->s.vp_ext.cx = LONG(std::lround(std::fabs(sy) * d->s.win_ext.cx * (sx < 0 ? -1 : 1)));
  }
  return TRUE;
}
// Converts in place; a count of zero or less changes nothing and still succeeds.
BOOL LPtoDP(HDC h, POINT* p, int n) {
  DC_OR(FALSE);
  for (int i = 0; i < n; ++i) p[i] = to_device(*d, p[i]);
  return TRUE;
}
BOOL DPtoLP(HDC h, POINT* p, int n) {
  DC_OR(FALSE);
  const DcState& s = d->s;
  for (int i = 0; i < n; ++i)
    p[i] = POINT{unmap1(p[i].x, s.win_org.x, s.win_ext.cx, s.vp_ext.cx, s.vp_org.x),
                 unmap1(p[i].y, s.win_org.y, s.win_ext.cy, s.vp_ext.cy, s.vp_org.y)};
  return TRUE;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  DC_OR(FALSE);
  if (old) *old = d->s.brush_org;
  d->s.brush_org = {x, y};
  return TRUE;
}

namespace fm::gdi {
// The forward mapping shared by clipping, hit tests and LPtoDP; DPtoLP undoes it with the same
// four values per axis.
POINT to_device(const DeviceContext& d, POINT p) {
  const DcState& s = d.s;
  return POINT{map1(p.x, s.win_org.x, s.win_ext.cx, s.vp_ext.cx, s.vp_org.x),
               map1(p.y, s.win_org.y, s.win_ext.cy, s.vp_ext.cy, s.vp_org.y)};
}
// Scales a length, not a position: origins are left out and magnitudes are used, so a flipped axis
// does not make a width negative. With no window extent the value passes unchanged.
int scale_x(const DeviceContext& d, int v) {
  return d.s.win_ext.cx ? int(std::lround(double(v) * std::abs(d.s.vp_ext.cx) / std::abs(d.s.win_ext.cx))) : v;
}
int scale_y(const DeviceContext& d, int v) {
  return d.s.win_ext.cy ? int(std::lround(double(v) * std::abs(d.s.vp_ext.cy) / std::abs(d.s.win_ext.cy))) : v;
}

VisibleArea::VisibleArea(const DeviceContext& d) {
  if (!d.surface) return;
  base = RECT{0, 0, d.surface->width(), d.surface->height()};
  if (d.paint_clip) base = intersect(base, *d.paint_clip);
  // Keeps a pointer to the DC's own clip list instead of a copy, so this object must not be used
  // after the clip is changed or the DC is destroyed. Without a clip, base alone limits drawing.
  if (d.s.clip) clip = &*d.s.clip;
}

// Returns the drawable area in device pixels as a fresh list, so callers may change the clip
// afterwards. The list is empty when there is no surface or nothing is visible.
std::vector<RECT> visible_rects(const DeviceContext& d) {
  std::vector<RECT> out;
  if (!d.surface) return out;
  RECT base{0, 0, d.surface->width(), d.surface->height()};
  if (d.paint_clip) base = intersect(base, *d.paint_clip);
  if (empty(base)) return out;
  // No clip at all means the whole base is visible, whereas a clip that is present but has no
  // rectangles hides everything.
  if (!d.s.clip) { out.push_back(base); return out; }
  for (const RECT& r : *d.s.clip) {
    RECT i = intersect(r, base);
    if (!empty(i)) out.push_back(i);
  }
  return out;
}
}  // namespace fm::gdi

// ---- rectangles -------------------------------------------------------------------------------------------
BOOL SetRect(RECT* r, int l, int t, int rt, int b) { if (!r) return FALSE; *r = RECT{l, t, rt, b}; return TRUE; }
BOOL SetRectEmpty(RECT* r) { if (!r) return FALSE; *r = RECT{0, 0, 0, 0}; return TRUE; }
// A null pointer counts as empty.
BOOL IsRectEmpty(const RECT* r) { return !r || empty(*r); }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = intersect(*a, *b);
  return !empty(*out);
}
// An empty input is ignored rather than allowed to stretch the result: {0,0,0,0} joined with
// {50,50,60,60} gives the second rectangle alone.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (empty(*a)) *out = *b;
  else if (empty(*b)) *out = *a;
  else *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
  if (empty(*out)) { *out = RECT{0, 0, 0, 0}; return FALSE; }
  return TRUE;
}
BOOL SubtractRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  auto parts = combine({*a}, {*b}, RGN_DIFF);
  // The result must be one rectangle. Cutting {0,0,10,4} from {0,0,10,10} leaves {0,4,10,10};
  // cutting a corner such as {5,5,15,15} leaves two parts, so the first rectangle is returned
  // whole.
  RECT r = parts.size() == 1 ? parts[0] : *a;
  if (parts.empty()) r = RECT{0, 0, 0, 0};
  *out = r;
  return !empty(r);
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx; r->right += dx; r->top += dy; r->bottom += dy;
  return TRUE;
}
// Negative amounts shrink the rectangle, and shrinking by more than half its size reverses the
// edges, which empty() then reports as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx; r->right += dx; r->top -= dy; r->bottom += dy;
  return TRUE;
}
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL CopyRect(RECT* out, const RECT* in) { if (!out || !in) return FALSE; *out = *in; return TRUE; }

// ---- regions and clipping ---------------------------------------------------------------------------------
HRGN CreateRectRgn(int l, int t, int r, int b) {
  RegionObject rg;
  RECT n = norm(RECT{l, t, r, b});
  if (!empty(n)) rg.rects.push_back(n);
  return reinterpret_cast<HRGN>(add_object(OBJ_REGION, rg));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto* rg = object_as<RegionObject>(h);
  if (!rg) return FALSE;
  rg->rects.clear();
  RECT n = norm(RECT{l, t, r, b});
  if (!empty(n)) rg->rects.push_back(n);
  return TRUE;
}
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto* d = object_as<RegionObject>(dest);
  auto* ra = object_as<RegionObject>(a);
  auto* rb = object_as<RegionObject>(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
  // combine() finishes its new list before the assignment, so dest may be the same region as
  // either source. A copy runs as OR with nothing, which also rebuilds the list as merged bands;
  // the second source may then be null.
  d->rects = mode == RGN_COPY ? combine(ra->rects, {}, RGN_OR) : combine(ra->rects, rb->rects, mode);
  return region_kind(d->rects);
}
int OffsetRgn(HRGN h, int dx, int dy) {
  auto* rg = object_as<RegionObject>(h);
  if (!rg) return RGN_ERROR;
  for (RECT& r : rg->rects) OffsetRect(&r, dx, dy);
  return region_kind(rg->rects);
}
int GetRgnBox(HRGN h, RECT* out) {
  auto* rg = object_as<RegionObject>(h);
  if (!rg) return RGN_ERROR;
  if (out) *out = bounds(rg->rects);
  return region_kind(rg->rects);
}
BOOL PtInRegion(HRGN h, int x, int y) {
  auto* rg = object_as<RegionObject>(h);
  if (!rg) return FALSE;
  for (const RECT& r : rg->rects) if (PtInRect(&r, POINT{x, y})) return TRUE;
  return FALSE;
}
BOOL RectInRegion(HRGN h, const RECT* r) {
  auto* rg = object_as<RegionObject>(h);
  if (!rg || !r) return FALSE;
  for (const RECT& q : rg->rects) if (!empty(intersect(q, norm(*r)))) return TRUE;
  return FALSE;
}
BOOL EqualRgn(HRGN a, HRGN b) {
  auto* ra = object_as<RegionObject>(a);
  auto* rb = object_as<RegionObject>(b);
  if (!ra || !rb) return FALSE;
  // Two regions are equal when no point lies in just one of them. Comparing the lists directly
  // would fail for the same area split up differently.
  return combine(ra->rects, rb->rects, RGN_XOR).empty();
}

// The region is taken in device pixels and copied, so it can be changed or deleted afterwards
// without touching the DC. Null removes the clip, while an empty region clips everything away.
int SelectClipRgn(HDC h, HRGN rgn) {
  DC_OR(RGN_ERROR);
  if (!rgn) { d->s.clip.reset(); return SIMPLEREGION; }
  auto* rg = object_as<RegionObject>(rgn);
  if (!rg) return RGN_ERROR;
  d->s.clip = rg->rects;
  // The kind describes what is visible after the surface bounds and paint clip, not the region as
  // passed in.
  return region_kind(visible_rects(*d));
}

// Maps two opposite corners and then sorts the edges, because a mode with a negative y extent puts
// the logical top below the bottom.
static RECT device_rect(DeviceContext& d, int l, int t, int r, int b) {
  POINT p0 = to_device(d, POINT{l, t}), p1 = to_device(d, POINT{r, b});
  return norm(RECT{p0.x, p0.y, p1.x, p1.y});
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  DC_OR(RGN_ERROR);
  RECT dr = device_rect(*d, l, t, r, b);
  // With no clip set, the whole surface is the starting area. The paint clip is left out of the
  // stored clip; visible_rects applies it on its own.
  std::vector<RECT> cur = d->s.clip ? *d->s.clip
                                    : std::vector<RECT>{RECT{0, 0, d->surface ? d->surface->width() : 0,
                                                             d->surface ? d->surface->height() : 0}};
  d->s.clip = combine(cur, {dr}, RGN_AND);
  return region_kind(visible_rects(*d));
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  DC_OR(RGN_ERROR);
  RECT dr = device_rect(*d, l, t, r, b);
  // A difference needs a finite area to cut from, so an absent clip first becomes the full
  // surface. Excluding the middle of it leaves several rectangles and a complex region.
  std::vector<RECT> cur = d->s.clip ? *d->s.clip
                                    : std::vector<RECT>{RECT{0, 0, d->surface ? d->surface->width() : 0,
                                                             d->surface ? d->surface->height() : 0}};
  d->s.clip = combine(cur, {dr}, RGN_DIFF);
  return region_kind(visible_rects(*d));
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  DC_OR(RGN_ERROR);
  if (d->s.clip) for (RECT& r : *d->s.clip) OffsetRect(&r, scale_x(*d, dx), scale_y(*d, dy));
  return region_kind(visible_rects(*d));
}

int GetClipBox(HDC h, RECT* out) {
  DC_OR(RGN_ERROR);
  auto vis = visible_rects(*d);
  RECT b = bounds(vis);
  POINT p[2] = {{b.left, b.top}, {b.right, b.bottom}};
  // With nothing visible the conversion is skipped, so the box stays all zeros instead of turning
  // into the logical position of device point 0,0.
  if (!vis.empty()) DPtoLP(h, p, 2);
  if (out) *out = norm(RECT{p[0].x, p[0].y, p[1].x, p[1].y});
  return region_kind(vis);
}

// Returns 1 after copying the clip, 0 if none is set, with the region left as it was, and -1 on
// error. The paint clip is not part of the answer.
int GetClipRgn(HDC h, HRGN rgn) {
  DC_OR(-1);
  auto* rg = object_as<RegionObject>(rgn);
  if (!rg) return -1;
  if (!d->s.clip) return 0;
  rg->rects = *d->s.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  DC_OR(FALSE);
  POINT p = to_device(*d, POINT{x, y});
  for (const RECT& r : visible_rects(*d)) if (PtInRect(&r, p)) return TRUE;
  return FALSE;
}

// The rectangle is given in logical units. Sharing a single pixel with the visible area is enough;
// merely touching an edge is not.
BOOL RectVisible(HDC h, const RECT* r) {
  DC_OR(FALSE);
  if (!r) return FALSE;
  RECT dr = device_rect(*d, r->left, r->top, r->right, r->bottom);
  for (const RECT& v : visible_rects(*d)) if (!empty(intersect(v, dr))) return TRUE;
  return FALSE;
}

// ---- palettes ---------------------------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp) {
  // Version 0x300 is the one that LOGPALETTE defines, and a palette without entries is refused.
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) return nullptr;
  PaletteObject p;
  p.entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return reinterpret_cast<HPALETTE>(add_object(OBJ_PAL, std::move(p)));
}

// The background flag has no effect here. A handle that is not a palette is refused, so the DC
// keeps its current one.
HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL) {
  DC_OR(nullptr);
  if (!object_as<PaletteObject>(pal)) return nullptr;
  return std::exchange(d->s.palette, pal);
}

UINT RealizePalette(HDC h) {
  DC_OR(GDI_ERROR);
  // Explicit entries and the static colours need no system entries; the others are matched to the nearest
  // system colour, which is what the count reports as mapped.
  auto* p = object_as<PaletteObject>(d->s.palette);
  // Stock palettes have nothing to map and report 0. The null test comes first, so the second
  // lookup is known to find an object.
  if (!p || object(d->s.palette)->stock) return 0;
  return UINT(p->entries.size());
}

// Without a buffer it returns the total number of entries. Otherwise it stops at the end of the
// palette: with 16 entries, start 14 and count 10 copy two and return 2.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  auto* p = object_as<PaletteObject>(pal);
  if (!p) return 0;
  if (!out) return UINT(p->entries.size());
  UINT n = 0;
  for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) out[n] = p->entries[i];
  return n;
}

// Overwrites existing entries and does not grow the palette; what would go past the end is dropped
// and left out of the returned count.
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto* p = object_as<PaletteObject>(pal);
  if (!p || !in) return 0;
  UINT n = 0;
  for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) p->entries[i] = in[n];
  return n;
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* out) {
  const auto& sp = system_palette();
  if (!out) return UINT(sp.size());
  UINT n = 0;
  for (UINT i = start; i < sp.size() && n < count; ++i, ++n)
    out[n] = PALETTEENTRY{sp[i].rgbRed, sp[i].rgbGreen, sp[i].rgbBlue, 0};
  return n;
}

UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  auto* p = object_as<PaletteObject>(pal);
  if (!p || p->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  // A negative distance marks that nothing has been compared yet, so the first entry is taken.
  // Later ones must be strictly closer, hence the lowest index wins a tie.
  long best_d = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    long dr = GetRValue(c) - e.peRed, dg = GetGValue(c) - e.peGreen, db = GetBValue(c) - e.peBlue;
    long dist = dr * dr + dg * dg + db * db;
    if (best_d < 0 || dist < best_d) { best_d = dist; best = i; }
  }
  return best;
}

COLORREF GetNearestColor(HDC h, COLORREF c) {
  DC_OR(CLR_INVALID);
  if (!d->surface) return CLR_INVALID;
  // Goes to the surface's pixel value and back, giving the colour that would really appear on that
  // surface.
  return d->surface->colour_of(device_value(*d, c));
}

// ---- access for tests and the presenter ----------------------------------------------------------------
namespace fm::gdi {
// The surface belongs to the bitmap object, so the pointer is good only until the bitmap is
// deleted. A handle that is not a bitmap gives null.
Surface* bitmap_surface(HBITMAP h) {
  auto* b = object_as<BitmapObject>(h);
  return b ? b->surface.get() : nullptr;
}
// Uses dc(), so asking for a window's surface also adds damage to it.
Surface* dc_surface(HDC h) {
  DeviceContext* d = dc(h);
  return d ? d->surface : nullptr;
}
// Returns false for a bad handle as well as for a failed write.
bool write_bitmap_png(HBITMAP h, const std::string& path) {
  Surface* s = bitmap_surface(h);
  return s && s->write_png(path);
}
bool write_dc_png(HDC h, const std::string& path) {
  Surface* s = dc_surface(h);
  return s && s->write_png(path);
}
}  // namespace fm::gdi
