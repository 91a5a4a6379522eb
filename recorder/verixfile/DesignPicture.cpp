#include "recorder/verixfile/DesignPicture.h"

#include "platform/gdi/Gdi.h"

#include <array>

namespace verixfile {

namespace {

// 16 x 16 pictures: a sheet with a folded corner and an arrow into it (writer) or out of it (reader).
// '#' black, 'w' white, '.' left as the box.
using Bitmap = std::array<const char*, kBitmapSize>;
constexpr Bitmap kWriter = {
    "................", "...#######......", "...#wwwww##.....", "...#wwwww#w#....", "...#wwwww####...",
    "...#wwwwwwww#...", "...#ww#wwwww#...", "...#ww##wwww#...", "#######w#www#...", "#wwwwwwww#ww#...",
    "#######w#www#...", "...#ww##wwww#...", "...#ww#wwwww#...", "...#wwwwwwww#...", "...##########...",
    "................"};
constexpr Bitmap kReader = {
    "................", "#######.........", "#wwwww##........", "#wwwww#w#.......", "#wwwww####......",
    "#wwwwwwww#......", "#wwwwww#w#......", "#wwwwww##w#.....", "#wwwwwwwwww#####", "#wwwwwwwwwwwwww#",
    "#wwwwwwwwww#####", "#wwwwww##w#.....", "#wwwwww#w#......", "#wwwwwwww#......", "##########......",
    "................"};

constexpr COLORREF kBoxColour = RGB(192, 192, 192);

}  // namespace

void DrawDesignPicture(HDC dc, const RECT& bounds, BlockBitmap bitmap, std::string_view type_name) {
  HBRUSH box = CreateSolidBrush(kBoxColour);
  FillRect(dc, &bounds, box);
  DeleteObject(box);
  HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
  FrameRect(dc, &bounds, frame);
  DeleteObject(frame);

  const Bitmap& rows = bitmap == BlockBitmap::Writer ? kWriter : kReader;
  const int left = bounds.left + 1;
  const int top = bounds.top + (bounds.bottom - bounds.top - kBitmapSize) / 2;
  for (int y = 0; y < kBitmapSize; ++y)
    for (int x = 0; x < kBitmapSize; ++x) {
      const char c = rows[static_cast<std::size_t>(y)][x];
      if (c == '#') SetPixelV(dc, left + x, top + y, RGB(0, 0, 0));
      if (c == 'w') SetPixelV(dc, left + x, top + y, RGB(255, 255, 255));
    }

  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT text{left + kBitmapSize + 4, bounds.top + 1, bounds.right - 1, bounds.bottom - 1};
  DrawTextA(dc, type_name.data(), static_cast<int>(type_name.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace verixfile
