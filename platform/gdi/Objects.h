// Internal: the drawing objects behind the handles, and the device context state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"

namespace fm::gdi {

struct PenObject { int style = PS_SOLID; int width = 1; COLORREF colour = 0; };
struct BrushObject {
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int hatch = 0;
  // 8 x 8 pattern: for a mono pattern values 0/1 (text/background colour), else colours.
  bool mono = false;
  std::array<COLORREF, 64> pattern{};
  std::array<std::uint8_t, 64> bits{};
};
struct FontObject { LOGFONTA lf{}; };
struct PaletteObject { std::vector<PALETTEENTRY> entries; };
struct BitmapObject {
  std::unique_ptr<Surface> surface;
  bool dib = false;
  HDC selected_in = nullptr;
};
struct RegionObject { std::vector<RECT> rects; };  // disjoint rectangles

struct GdiObject {
  int type = 0;  // OBJ_*
  bool stock = false;
  std::variant<PenObject, BrushObject, FontObject, PaletteObject, BitmapObject, RegionObject> body;
};

struct PrintJob;

// The part of a DC that SaveDC keeps.
struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = 0, bk = 0xFFFFFF;
  int bk_mode = OPAQUE, rop2 = R2_COPYPEN, fill_mode = ALTERNATE, stretch_mode = BLACKONWHITE;
  UINT align = 0;
  POINT pos{0, 0};
  int map_mode = MM_TEXT;
  POINT win_org{0, 0}, vp_org{0, 0};
  SIZE win_ext{1, 1}, vp_ext{1, 1};
  POINT brush_org{0, 0};
  std::optional<std::vector<RECT>> clip;  // device coordinates; none = the whole surface
};

struct DeviceContext {
  enum class Kind { Memory, Window, Printer, Info } kind = Kind::Memory;
  DcState s;
  std::vector<DcState> saved;
  Surface* surface = nullptr;     // what drawing reaches
  HWND hwnd = nullptr;
  std::optional<RECT> paint_clip;  // window DCs inside BeginPaint
  PrintJob* job = nullptr;         // printer DCs
  bool own_dc = false;             // a window's persistent DC: ReleaseDC keeps it
  std::unique_ptr<Surface> own_surface;  // a display DC's private screen
};

// ---- handle table -----------------------------------------------------------------------------------------
GdiObject* object(HGDIOBJ h);
template <class T> T* object_as(HGDIOBJ h) {
  GdiObject* o = object(h);
  return o ? std::get_if<T>(&o->body) : nullptr;
}
HGDIOBJ add_object(int type, decltype(GdiObject::body) body);
DeviceContext* dc(HDC h);
HDC add_dc(std::unique_ptr<DeviceContext> d);
void remove_dc(HDC h);
void for_each_dc(const std::function<void(HDC, DeviceContext&)>& f);
HGDIOBJ stock(int which);
HBITMAP default_bitmap();  // the 1 x 1 mono bitmap of a new memory DC

// ---- drawing helpers shared by the implementation files -------------------------------------------------
// Device value of a colour on the DC's surface (palette index, mono bit or 0x00RRGGBB).
std::uint32_t device_value(DeviceContext& d, COLORREF c);
COLORREF resolve_palette_colour(DeviceContext& d, COLORREF c);  // PALETTEINDEX/PALETTERGB -> plain RGB
POINT to_device(const DeviceContext& d, POINT p);
int scale_x(const DeviceContext& d, int dx);  // logical lengths to device lengths
int scale_y(const DeviceContext& d, int dy);
// Visible rectangles in device coordinates (surface bounds, paint clip, clip region).
std::vector<RECT> visible_rects(const DeviceContext& d);
// The same test for one pixel at a time, without building the rectangles: what lines and points ask per pixel.
struct VisibleArea {
  RECT base{};                              // the surface within the paint clip
  const std::vector<RECT>* clip = nullptr;  // the clip region; none: all of base
  explicit VisibleArea(const DeviceContext& d);
  bool contains(int x, int y) const {
    if (x < base.left || x >= base.right || y < base.top || y >= base.bottom) return false;
    if (!clip) return true;
    for (const RECT& r : *clip)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }
  // Whether every pixel of [x0, x1] x [y0, y1] is: inside base and inside one rectangle of the clip.
  bool contains_box(int x0, int y0, int x1, int y1) const {
    auto holds = [&](const RECT& r) { return x0 >= r.left && x1 < r.right && y0 >= r.top && y1 < r.bottom; };
    if (!holds(base)) return false;
    if (!clip) return true;
    for (const RECT& r : *clip)
      if (holds(r)) return true;
    return false;
  }
};
// Calls f(x) for every visible pixel of row y in [x0, x1); the rectangles are disjoint, so no pixel twice.
template <class F> void for_span(const std::vector<RECT>& vis, int y, int x0, int x1, F&& f) {
  for (const RECT& r : vis) {
    if (y < r.top || y >= r.bottom) continue;
    int a = x0 > r.left ? x0 : int(r.left), b = x1 < r.right ? x1 : int(r.right);
    for (int x = a; x < b; ++x) f(x);
  }
}
inline bool visible(const std::vector<RECT>& vis, int x, int y) {
  for (const RECT& r : vis)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}
// A brush turned into device values once per operation.
struct Pattern {
  bool none = false;  // the null brush
  bool solid = true;
  std::uint32_t value = 0;
  std::uint32_t values[64] = {};
  int ox = 0, oy = 0;
  std::uint32_t at(int x, int y) const { return solid ? value : values[((y - oy) & 7) * 8 + ((x - ox) & 7)]; }
};
Pattern make_pattern(DeviceContext& d, HBRUSH brush);  // brush may be a system colour (COLOR_x + 1)
// Applies the ternary operation over a device rectangle with the given pattern (no source).
void rop3_rect(DeviceContext& d, RECT dev, std::uint8_t rop, const Pattern& pat);
std::uint32_t apply_rop2(int rop2, std::uint32_t pen, std::uint32_t dst, std::uint32_t mask);
std::uint32_t apply_rop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d);

// Text (Text.cpp).
void draw_text_line(DeviceContext& d, int x, int y, const std::string& text, const INT* dx, const RECT* opaque,
                    const RECT* clip_rect);
SIZE text_extent(DeviceContext& d, const std::string& text);
void text_metrics(DeviceContext& d, TEXTMETRICA* tm);

// Printing (Print.cpp). Text on a printer page is also kept as a text operation, so the PDF gets real text:
// the page image for the PDF has the text's ink taken out again, and the text is drawn over it by cairo.
int printer_caps(const DeviceContext& d, int index);
struct PrintText;  // Text.cpp
bool printing_page(const DeviceContext& d);
// Failure injection of a printer call the printer log leaves out (see PrinterSettings).
bool printer_call_fails(const DeviceContext& d, const char* call);
void add_print_text(DeviceContext& d, std::shared_ptr<PrintText> text);
void remove_text_ink(Surface& page, const PrintText& text);     // puts back the pixels the text inked
void draw_print_text(void* cairo_context, const PrintText& text);  // in page dots

}  // namespace fm::gdi
