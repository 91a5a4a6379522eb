// The instruments' shared drawing steps.
#include "instruments/base/Drawing.h"

#include <string>

namespace fmvi {

// Paints solid shapes and caption text onto a caller's device context. Each function creates the
// GDI objects it needs and deletes them before it returns, and those that select objects or change
// text settings put the old ones back.
void fill_rect(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void draw_caption(HDC dc, const RECT& r, std::string_view text, COLORREF colour) {
  if (text.empty()) return;
  HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HGDIOBJ old_font = SelectObject(dc, font);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, colour);
  RECT box = r;
  const std::string s(text);
  DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old_font);
  DeleteObject(font);
}

void fill_polygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  // A brush or pen must not be deleted while it is selected, so the old ones return to the context
  // first.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

}  // namespace fmvi
