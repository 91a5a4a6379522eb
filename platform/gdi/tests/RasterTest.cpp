// Pixel rules: lines, shapes, raster operations on palette indices, mono-to-colour, clipping, scrolling.
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/gdi/FaultSeams.h"
#include "platform/win/LastError.h"

#include "platform/gdi/tests/GdiFixture.h"

namespace {

// The reference: each bit of the result is bit (P << 2 | S << 1 | D) of the operation's index byte.
int reference_rop3(int rop, int p, int s, int d) {
  int r = 0;
  for (int b = 0; b < 4; ++b) {
    // Each bit position of the three operands forms a number from 0 to 7 that picks one bit of
    // rop. With rop 0x66, p 6, s 12 and d 10 the numbers for bits 0 to 3 are 0, 5, 6 and 3; 0x66
    // has bits 1, 2, 5 and 6 set, so the result is 0110, which is 6, the same as 12 ^ 10.
    int i = (((p >> b) & 1) << 2) | (((s >> b) & 1) << 1) | ((d >> b) & 1);
    r |= ((rop >> i) & 1) << b;
  }
  return r;
}

}  // namespace

TEST_F(GdiTest, LineLeavesOutItsEndPoint) {
  struct Case { POINT from, to; const char* row0; const char* row1; };
  // Direction matters: from 0 to 10 columns 0 to 9 are lit, from 10 to 0 columns 10 to 1. On the
  // sloping line y is x / 4, so x = 2 gives exactly 0.5 and stays on row 0, x = 3 gives 0.75 and
  // goes to row 1, and the end (4, 1) stays dark.
  const Case cases[] = {
      {{0, 0}, {10, 0}, "FFFFFFFFFF00", "000000000000"},
      {{10, 0}, {0, 0}, "0FFFFFFFFFF0", "000000000000"},
      {{0, 0}, {4, 1}, "FFF000000000", "000F00000000"},
      {{3, 0}, {3, 2}, "000F00000000", "000F00000000"},
  };
  for (const Case& c : cases) {
    HDC d = surface_dc(12, 3);
    HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(15));
    HGDIOBJ old = SelectObject(d, pen);
    MoveToEx(d, c.from.x, c.from.y, nullptr);
    LineTo(d, c.to.x, c.to.y);
    // The pen has to leave the DC first, since DeleteObject refuses an object that is still
    // selected.
    SelectObject(d, old);
    DeleteObject(pen);
    EXPECT_EQ(row_text(d, 0, 0, 12), c.row0) << c.to.x;
    EXPECT_EQ(row_text(d, 1, 0, 12), c.row1) << c.to.x;
    // The current position moves onto the end point although that pixel was not painted. A
    // following LineTo starts there and paints it, so joined lines paint a shared corner once,
    // which matters under XOR.
    POINT cp;
    GetCurrentPositionEx(d, &cp);
    EXPECT_EQ(cp.x, c.to.x);
  }
}

TEST_F(GdiTest, LinesInsideTheSurfaceGiveThePixelsOfLinesCutAtItsEdge) {
  // The same 48 rays in every octant, copied then XORed, from (40, 40) on an 80 x 80 surface where every line
  // lies inside, and from (32, 32) on a 64 x 64 one that cuts every line: pixel for pixel the same.
  auto star = [&](int size, int centre) {
    HDC d = surface_dc(size, size);
    HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(12));
    HGDIOBJ old = SelectObject(d, pen);
    for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
      SetROP2(d, rop2);
      for (int k = 0; k < 48; ++k) {
        // Rays are 7.5 degrees apart. The XOR pass is turned by 0.05 radians because rays retraced
        // exactly would meet their own copied pixels, and 12 ^ 12 would wipe much of the star out.
        const double a = k * 3.14159265358979 / 24 + (rop2 == R2_XORPEN ? 0.05 : 0);
        MoveToEx(d, centre, centre, nullptr);
        // With a radius of 39 the ends lie between 1 and 79 on the 80 x 80 surface. Around centre
        // 32 the level and upright rays reach -7 and 71, well outside a 64 x 64 one.
        LineTo(d, centre + int(std::lround(39 * std::cos(a))), centre + int(std::lround(39 * std::sin(a))));
      }
    }
    SelectObject(d, old);
    DeleteObject(pen);
    return d;
  };
  HDC inside = star(80, 40), cut = star(64, 32);
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The centres differ by 40 - 32 = 8 on both axes, so adding 8 compares the same point of the
      // star. A line that was clipped by moving its end to the edge, and so stepped differently,
      // would show up here.
      ASSERT_EQ(index_at(inside, x + 8, y + 8), index_at(cut, x, y)) << x << ", " << y;
      lit += index_at(cut, x, y) != 0;
    }
  // Two blank surfaces would also be equal; this makes sure that the star was drawn.
  EXPECT_GT(lit, 1000);
}

TEST_F(GdiTest, RectangleFrameIsOnePixelWithoutSmoothing) {
  HDC d = surface_dc(8, 6);
  // Objects given to keep may stay selected to the end: TearDown deletes the DCs before the
  // objects, so the deletions are not refused.
  HPEN pen = keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
  HBRUSH br = keep(CreateSolidBrush(RGB(255, 0, 0)));
  SelectObject(d, pen);
  SelectObject(d, br);
  Rectangle(d, 1, 1, 7, 5);  // right and bottom are outside the figure
  // The figure covers columns 1 to 6 and rows 1 to 4. The frame takes the outer ring of those,
  // which leaves columns 2 to 5 of rows 2 and 3 to the red brush, index 9.
  const char* expect[] = {"00000000", "0FFFFFF0", "0F9999F0", "0F9999F0", "0FFFFFF0", "00000000"};
  for (int y = 0; y < 6; ++y) EXPECT_EQ(row_text(d, y, 0, 8), expect[y]) << y;
}

TEST_F(GdiTest, XorFiguresDrawnTwiceRestoreTheSurface) {
  HDC d = surface_dc(40, 30);
  // Sixteen stripes, two pixels wide, put every palette index under the figures; columns 32 to 39
  // keep index 0.
  for (int i = 0; i < 16; ++i) fill_index(d, RECT{i * 2, 0, i * 2 + 2, 30}, i);
  std::vector<int> before;
  for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) before.push_back(index_at(d, x, y));
  HPEN pen = keep(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
  SelectObject(d, pen);
  // Rectangle fills its inside with the selected brush, so an outline alone needs the null brush.
  SelectObject(d, GetStockObject(NULL_BRUSH));
  for (int mode : {R2_NOT, R2_XORPEN}) {
    SetROP2(d, mode);
    // Both modes undo themselves: a pixel crossed by two figures changes twice in one pass and
    // four times in all, so crossings come back as well.
    for (int pass = 0; pass < 2; ++pass) {
      MoveToEx(d, 20, 0, nullptr);
      LineTo(d, 20, 30);  // the cursor line
      POINT poly[] = {{0, 0}, {39, 29}, {5, 20}};
      Polyline(d, poly, 3);
      Rectangle(d, 3, 3, 30, 25);  // a drag outline
      if (pass == 0) {
        // Only the upright line crosses (20, 10). The stripe there has index 10, and both NOT and
        // XOR with white's index 15 make it 5. Without this check, figures that drew nothing would
        // pass the comparison at the end.
        EXPECT_NE(index_at(d, 20, 10), before[10 * 40 + 20]);
      }
    }
  }
  std::vector<int> after;
  for (int y = 0; y < 30; ++y) for (int x = 0; x < 40; ++x) after.push_back(index_at(d, x, y));
  EXPECT_EQ(after, before);
}

TEST_F(GdiTest, Rop2ModesActOnIndices) {
  struct Case { int mode; int pen; int dst; int expect; };
  // The modes work on four-bit indices, not on colours. Pen 9 is 1001 and destination 6 is 0110,
  // so XOR gives 15 and its complement 0; NOT turns 6 into 9; 9 AND 14 is 8; 1 OR 4 is 5; the
  // complement of the pen alone is 6.
  const Case cases[] = {
      {R2_COPYPEN, 9, 6, 9},  {R2_NOT, 9, 6, 9},     {R2_XORPEN, 9, 6, 15},  {R2_NOTXORPEN, 9, 6, 0},
      {R2_MASKPEN, 9, 14, 8}, {R2_MERGEPEN, 9, 6, 15}, {R2_MERGEPEN, 1, 4, 5}, {R2_BLACK, 9, 6, 0},
      {R2_WHITE, 9, 6, 15},   {R2_NOP, 9, 6, 6},     {R2_NOTCOPYPEN, 9, 6, 6},
  };
  for (const Case& c : cases) {
    HDC d = surface_dc(4, 1, c.dst);
    HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(WORD(c.pen)));
    HGDIOBJ old = SelectObject(d, pen);
    SetROP2(d, c.mode);
    MoveToEx(d, 0, 0, nullptr);
    LineTo(d, 1, 0);
    SelectObject(d, old);
    DeleteObject(pen);
    EXPECT_EQ(index_at(d, 0, 0), c.expect) << "mode " << c.mode;
    // The line ends at x = 1 and leaves that pixel out, so it has to keep the starting index in
    // every mode, R2_BLACK and R2_WHITE included.
    EXPECT_EQ(index_at(d, 1, 0), c.dst) << "mode " << c.mode;
  }
}

TEST_F(GdiTest, GreyOrderProbeReadsDarkGrey) {
  // Cyan under a red pen with the pen-AND-screen mix gives the grey the device puts at index 8.
  HDC d = surface_dc(2, 2);
  SetPixel(d, 0, 0, RGB(0, 255, 255));
  HPEN pen = keep(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  SelectObject(d, pen);
  // The AND is taken on indices: red is 9 (1001) and cyan 14 (1110), which leaves 8 (1000), dark
  // grey. ANDing the colours channel by channel would give black, so the expected grey depends on
  // the palette's order.
  SetROP2(d, R2_MASKPEN);
  MoveToEx(d, 0, 0, nullptr);
  LineTo(d, 1, 0);
  EXPECT_EQ(GetPixel(d, 0, 0), RGB(0x80, 0x80, 0x80));
}

TEST_F(GdiTest, EveryTernaryOperationMatchesTheTruthTable) {
  // 16 source values x 16 destination values in one strip; the pattern is one index per run.
  const int patterns[] = {0, 5, 10, 15, 12};
  HDC src = surface_dc(256, 1);
  // The low four bits of the column are the source and the high four the destination. Column 0xAB,
  // for instance, lays source 11 over destination 10, so 256 columns hold every pair once.
  for (int x = 0; x < 256; ++x) fill_index(src, RECT{x, 0, x + 1, 1}, x & 15);
  // Between them the patterns set and clear each of the four bits, so both halves of the index
  // byte, the one for P = 0 and the one for P = 1, are used at every bit position.
  for (int p : patterns) {
    HBRUSH br = CreateSolidBrush(PALETTEINDEX(WORD(p)));
    for (int rop = 0; rop < 256; ++rop) {
      HDC dst = surface_dc(256, 1);
      for (int x = 0; x < 256; ++x) fill_index(dst, RECT{x, 0, x + 1, 1}, x >> 4);
      SelectObject(dst, br);
      ASSERT_TRUE(BitBlt(dst, 0, 0, 256, 1, src, 0, 0, MAKEROP3(BYTE(rop))));
      std::string got, want;
      for (int x = 0; x < 256; ++x) {
        got.push_back("0123456789ABCDEF"[index_at(dst, x, 0)]);
        want.push_back("0123456789ABCDEF"[reference_rop3(rop, p, x & 15, x >> 4)]);
      }
      ASSERT_EQ(got, want) << "rop " << rop << " pattern " << p;
      // Selecting a stock brush frees br, which the next round selects again and which is deleted
      // after the inner loop.
      SelectObject(dst, GetStockObject(WHITE_BRUSH));
      DeleteDC(dst);
      // surface_dc pushed this DC last, so pop_back takes out the right one and TearDown does not
      // delete it a second time. The DC's bitmap stays in m_objects until then.
      m_dcs.pop_back();
    }
    DeleteObject(br);
  }
}

TEST_F(GdiTest, NamedRasterOperationsOnIndexValues) {
  // Source 12 (1100) over destination 10 (1010) with pattern 6 (0110).
  struct Case { const char* name; DWORD rop; int expect; };
  // The expected values follow from the bits. MERGEPAINT ORs the inverted source with the
  // destination: the complement of 12 is 3, and 3 | 10 is 11. DPna ANDs the destination with the
  // inverted pattern: 10 & 9 is 8. MERGECOPY ANDs pattern and source: 6 & 12 is 4.
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, 12},          {"NOTSRCCOPY", NOTSRCCOPY, 3},   {"SRCINVERT", SRCINVERT, 6},
      {"SRCAND", SRCAND, 8},             {"SRCPAINT", SRCPAINT, 14},      {"DSxn", MAKEROP3(0x99), 9},
      {"DPno", MAKEROP3(0xAF), 11},      {"DPna", MAKEROP3(0x0A), 8},     {"DSTINVERT", DSTINVERT, 5},
      {"PATCOPY", PATCOPY, 6},           {"PATINVERT", PATINVERT, 12},    {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, 15},      {"MERGECOPY", MERGECOPY, 4},     {"MERGEPAINT", MERGEPAINT, 11},
  };
  HDC src = surface_dc(4, 4, 12);
  HBRUSH br = keep(CreateSolidBrush(PALETTEINDEX(6)));
  for (const Case& c : cases) {
    HDC dst = surface_dc(4, 4, 10);
    SelectObject(dst, br);
    BitBlt(dst, 1, 1, 2, 2, src, 0, 0, c.rop);
    EXPECT_EQ(index_at(dst, 1, 1), c.expect) << c.name;
    EXPECT_EQ(index_at(dst, 2, 2), c.expect) << c.name;
    // The 2 x 2 block starts at (1, 1) and so ends at (2, 2); the pixel after it must keep the
    // destination's 10.
    EXPECT_EQ(index_at(dst, 3, 3), 10) << c.name;
    SelectObject(dst, GetStockObject(WHITE_BRUSH));
  }
}

TEST_F(GdiTest, MonoBlockTakesTextAndBackgroundColours) {
  // A 16 x 4 block in the platform's layout: MSB leftmost, one 16-bit word per row.
  const unsigned char rows[] = {0x80, 0x01, 0xFF, 0x00, 0x0F, 0xF0, 0x00, 0x00};
  HBITMAP mono = keep(CreateBitmap(16, 4, 1, 1, rows));
  HDC mdc = CreateCompatibleDC(nullptr);
  m_dcs.push_back(mdc);
  SelectObject(mdc, mono);
  // Two columns wider than the block and filled with 3, so that a blit that spills over on either
  // side changes the first or last digit of a row.
  HDC d = surface_dc(18, 4, 3);
  SetTextColor(d, PALETTEINDEX(12));
  SetBkColor(d, PALETTEINDEX(15));
  BitBlt(d, 1, 0, 16, 4, mdc, 0, 0, SRCCOPY);
  // The first row's bytes 0x80 0x01 set only the first and the last of 16 pixels. A 1 bit takes
  // the background colour, F, and a 0 bit the text colour, C.
  EXPECT_EQ(row_text(d, 0, 0, 18), "3FCCCCCCCCCCCCCCF3");
  EXPECT_EQ(row_text(d, 1, 0, 18), "3FFFFFFFFCCCCCCCC3");
  EXPECT_EQ(row_text(d, 2, 0, 18), "3CCCCFFFFFFFFCCCC3");
  EXPECT_EQ(row_text(d, 3, 0, 18), "3CCCCCCCCCCCCCCCC3");
  // And back: colour to mono makes background-coloured pixels 1.
  HBITMAP back = keep(CreateBitmap(16, 4, 1, 1, nullptr));
  // Selecting the new bitmap puts the first one out of mdc, so the blit below writes to back while
  // rows still holds the original bits to compare with.
  SelectObject(mdc, back);
  SetBkColor(d, PALETTEINDEX(15));
  // Starting at source column 1 skips the border. Pixels of index 15 match the background colour
  // and become 1, those of index 12 become 0, which restores the bytes the block was made from.
  BitBlt(mdc, 0, 0, 16, 4, d, 1, 0, SRCCOPY);
  unsigned char out[8];
  ASSERT_EQ(GetBitmapBits(back, 8, out), 8);
  EXPECT_EQ(std::memcmp(out, rows, 8), 0);
}

TEST_F(GdiTest, MonoBitmapRowsArePaddedTo16Bits) {
  HBITMAP bm = keep(CreateBitmap(20, 2, 1, 1, nullptr));
  BITMAP info;
  ASSERT_EQ(GetObjectA(bm, sizeof info, &info), int(sizeof info));
  // 20 pixels need 20 bits, which round up to two 16-bit words, 4 bytes a row.
  EXPECT_EQ(info.bmWidthBytes, 4);
  // With no buffer the call returns the size it would need: 2 rows of 4 bytes.
  EXPECT_EQ(GetBitmapBits(bm, 0, nullptr), 8);
  HDC mdc = CreateCompatibleDC(nullptr);
  m_dcs.push_back(mdc);
  SelectObject(mdc, bm);
  // The bitmap was made without initial bits, so its contents are undefined until this clears
  // them.
  PatBlt(mdc, 0, 0, 20, 2, BLACKNESS);
  SetPixel(mdc, 0, 0, RGB(255, 255, 255));
  // Row 1 starts at byte 4 and pixel 19 lies in that row's byte 2, at the fourth bit from the
  // left: byte 6 becomes 0x10.
  SetPixel(mdc, 19, 1, RGB(255, 255, 255));
  unsigned char out[8] = {};
  GetBitmapBits(bm, 8, out);
  const unsigned char expect[8] = {0x80, 0, 0, 0, 0, 0, 0x10, 0};
  EXPECT_EQ(std::memcmp(out, expect, 8), 0);
}

TEST_F(GdiTest, BlitsClipAtSurfaceEdgesAndClipRectangles) {
  HDC src = surface_dc(8, 8, 9);
  HDC d = surface_dc(6, 6, 0);
  // The target runs from 4 to 11 on a surface of 6, so only columns and rows 4 and 5 are painted.
  BitBlt(d, 4, 4, 8, 8, src, 0, 0, SRCCOPY);  // hangs over the right and bottom
  // Here the target runs from -6 to 1. The source start has to move along with the clipped edge,
  // so the two visible columns come from source columns 6 and 7.
  BitBlt(d, -6, -6, 8, 8, src, 0, 0, SRCCOPY);  // hangs over the left and top
  EXPECT_EQ(row_text(d, 0, 0, 6), "990000");
  EXPECT_EQ(row_text(d, 2, 0, 6), "000000");
  EXPECT_EQ(row_text(d, 5, 0, 6), "000099");
  // A source that runs out leaves the destination alone.
  HDC d2 = surface_dc(6, 1, 0);
  // Source columns 4 to 9 are asked for but the source ends at 7. The first four pixels are copied
  // and the last two keep 0.
  BitBlt(d2, 0, 0, 6, 1, src, 4, 0, SRCCOPY);
  EXPECT_EQ(row_text(d2, 0, 0, 6), "999900");
  // Clip rectangles, saved and restored.
  HDC d3 = surface_dc(6, 1, 0);
  int saved = SaveDC(d3);
  IntersectClipRect(d3, 1, 0, 5, 1);
  // Columns 1 to 4 without column 2 leave two pieces. That makes the region complex, while its
  // bounding box still runs from 1 to 5.
  ExcludeClipRect(d3, 2, 0, 3, 1);
  RECT box;
  EXPECT_EQ(GetClipBox(d3, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 5);
  BitBlt(d3, 0, 0, 6, 1, src, 0, 0, SRCCOPY);
  // Read from the surface, since row_text goes through GetPixel: a clipped pixel gives -1 there,
  // and -1 & 15 would print as F.
  EXPECT_EQ(raw_row(d3, 0, 0, 6), "090990");
  EXPECT_EQ(GetPixel(d3, 0, 0), CLR_INVALID);  // reading is clipped too
  RestoreDC(d3, saved);
  BitBlt(d3, 0, 0, 6, 1, src, 0, 0, SRCCOPY);
  EXPECT_EQ(row_text(d3, 0, 0, 6), "999999");
  // The rectangle lies wholly outside the 6 x 1 surface, so nothing is left to draw on.
  IntersectClipRect(d3, 10, 10, 20, 20);
  EXPECT_EQ(GetClipBox(d3, &box), NULLREGION);
}

TEST_F(GdiTest, OverlappingBlitOntoItselfMovesLeft) {
  HDC d = surface_dc(8, 1);
  for (int x = 0; x < 8; ++x) fill_index(d, RECT{x, 0, x + 1, 1}, x);
  // Columns 0 to 5 take 2 to 7; columns 6 and 7 are outside the target and keep their 6 and 7.
  BitBlt(d, 0, 0, 6, 1, d, 2, 0, SRCCOPY);
  EXPECT_EQ(row_text(d, 0, 0, 8), "23456767");
  // The other direction needs the opposite copy order or a temporary copy. Copied from left to
  // right, columns would be read after being overwritten and the row would end as 23232323.
  BitBlt(d, 2, 0, 6, 1, d, 0, 0, SRCCOPY);
  EXPECT_EQ(row_text(d, 0, 0, 8), "23234567");
}

TEST_F(GdiTest, ScrollDcMovesBitsAndReportsTheExposedBand) {
  HDC d = surface_dc(64, 4);
  // Bands four pixels wide count through all 16 indices once, so a shift by 16 moves four whole
  // bands and a wrong distance changes the text.
  for (int x = 0; x < 64; ++x) fill_index(d, RECT{x, 0, x + 1, 4}, (x / 4) & 15);
  std::string before = row_text(d, 2, 0, 64);
  RECT rc{0, 0, 64, 4}, update{};
  HRGN rgn = keep(CreateRectRgn(0, 0, 0, 0));
  // Pixels 16 to 63 move to 0 to 47. Nothing inside the rectangle can fill columns 48 to 63, so
  // that band is reported twice, as a region and as a rectangle.
  ASSERT_TRUE(ScrollDC(d, -16, 0, &rc, &rc, rgn, &update));
  EXPECT_EQ(row_text(d, 2, 0, 48), before.substr(16));
  EXPECT_EQ(update.left, 48);
  EXPECT_EQ(update.right, 64);
  EXPECT_EQ(update.top, 0);
  EXPECT_EQ(update.bottom, 4);
  EXPECT_TRUE(PtInRegion(rgn, 50, 1));
  EXPECT_FALSE(PtInRegion(rgn, 47, 1));
}

TEST_F(GdiTest, PatternBrushTilesFromTheBrushOrigin) {
  // A mono 8 x 8 checker: 0 bits take the text colour, 1 bits the background colour.
  const unsigned char checker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP bm = keep(CreateBitmap(8, 8, 1, 1, checker));
  HBRUSH br = keep(CreatePatternBrush(bm));
  HDC d = surface_dc(10, 2);
  SetTextColor(d, PALETTEINDEX(4));
  SetBkColor(d, PALETTEINDEX(14));
  RECT r{0, 0, 10, 2};
  FillRect(d, &r, br);
  // 0xAA starts with a 1 bit, so the row begins with the background's E and alternates. Columns 8
  // and 9 repeat the first two of the 8-pixel tile.
  EXPECT_EQ(row_text(d, 0, 0, 10), "E4E4E4E4E4");
  EXPECT_EQ(row_text(d, 1, 0, 10), "4E4E4E4E4E");
  // With the origin at 1, column 0 takes the tile's last column, a 0 bit in 0xAA, and the row
  // starts with the text colour instead.
  SetBrushOrgEx(d, 1, 0, nullptr);
  FillRect(d, &r, br);
  EXPECT_EQ(row_text(d, 0, 0, 10), "4E4E4E4E4E");
}

TEST_F(GdiTest, FilledShapesStayInsideTheirBox) {
  HDC d = surface_dc(12, 12);
  SelectObject(d, GetStockObject(NULL_PEN));
  HBRUSH br = keep(CreateSolidBrush(PALETTEINDEX(10)));
  SelectObject(d, br);
  // The centre of pixel (x, y) is at x + 0.5, y + 0.5, so it lies inside when x + y + 1 < 8. Row 0
  // gets 7 pixels, row 4 gets 3 and row 6 gets 1. With the null pen nothing paints the pixels on
  // the slanted edge itself.
  POINT tri[] = {{0, 0}, {8, 0}, {0, 8}};
  Polygon(d, tri, 3);
  // Pixels whose centres lie inside; the slanted edge's pixels belong to the outline.
  EXPECT_EQ(row_text(d, 0, 0, 12), "AAAAAAA00000");
  EXPECT_EQ(row_text(d, 4, 0, 12), "AAA000000000");
  EXPECT_EQ(row_text(d, 6, 0, 12), "A00000000000");
  EXPECT_EQ(row_text(d, 8, 0, 12), "000000000000");
  HDC e = surface_dc(12, 12);
  HPEN pen = keep(CreatePen(PS_SOLID, 1, PALETTEINDEX(15)));
  SelectObject(e, pen);
  SelectObject(e, br);
  // The box ends before 11, so the figure spans 1 to 10. On row 6 the pen takes columns 1 and 10
  // and the brush the eight columns between.
  Ellipse(e, 1, 1, 11, 11);
  EXPECT_EQ(row_text(e, 0, 0, 12), "000000000000");
  EXPECT_EQ(row_text(e, 11, 0, 12), "000000000000");
  EXPECT_EQ(row_text(e, 6, 0, 12), "0FAAAAAAAAF0");
  EXPECT_EQ(index_at(e, 1, 1), 0);  // corners stay outside
  EXPECT_EQ(index_at(e, 5, 1), 15);
}

TEST_F(GdiTest, TwipsMapModeScalesAndFlipsY) {
  HDC d = surface_dc(200, 200);
  SetMapMode(d, MM_TWIPS);
  // A twip is 1/1440 inch. At 96 pixels an inch 1440 becomes 96, and -720, half an inch, becomes
  // 48: y grows upwards in this mode, so negative values lie below the origin.
  POINT p[] = {{1440, -720}, {0, 0}};
  LPtoDP(d, p, 2);
  EXPECT_EQ(p[0].x, 96);
  EXPECT_EQ(p[0].y, 48);
  SetMapMode(d, MM_TEXT);
  SetViewportOrgEx(d, 10, 20, nullptr);
  SetPixel(d, 1, 1, PALETTEINDEX(9));
  // GetPixel takes logical coordinates too, so the origin goes back to zero before device pixel (1
  // + 10, 1 + 20) is read.
  SetViewportOrgEx(d, 0, 0, nullptr);
  EXPECT_EQ(index_at(d, 11, 21), 9);
}

TEST_F(GdiTest, PaletteIndexColoursFollowTheLogicalPalette) {
  // Explicit entries: entry i names system entry i for i < 8 and i + colours - 16 above.
  for (int colours : {16, 256}) {
    fm::gdi::set_display_colours(colours);
    // LOGPALETTE already contains one entry, so 16 more leave room for one beyond those used.
    std::vector<unsigned char> buf(sizeof(LOGPALETTE) + 16 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 16;
    for (int i = 0; i < 16; ++i) {
      int sys = i < 8 ? i : i + colours - 16;
      // With PC_EXPLICIT the entry holds a system palette index instead of a colour, low byte in
      // peRed and high byte in peGreen. With 256 colours entry 12 names 12 + 240 = 252.
      lp->palPalEntry[i] = PALETTEENTRY{BYTE(sys & 0xFF), BYTE(sys >> 8), 0, PC_EXPLICIT};
    }
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), colours);
    EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
    HDC d = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, 4, 1);
    SelectObject(d, bm);
    SelectPalette(d, pal, FALSE);
    // Realizing has to follow the selection and come before the drawing, as it maps the logical
    // entries onto the system palette.
    RealizePalette(d);
    SetPixel(d, 0, 0, PALETTEINDEX(12));
    SetPixel(d, 1, 0, PALETTEINDEX(3));
    EXPECT_EQ(GetPixel(d, 0, 0), RGB(0, 0, 255)) << colours;
    EXPECT_EQ(GetPixel(d, 1, 0), RGB(0x80, 0x80, 0)) << colours;
    EXPECT_EQ(GetNearestColor(d, PALETTEINDEX(8)), RGB(0x80, 0x80, 0x80)) << colours;
    // An index blit: DSTINVERT turns entry 12's system index into its complement, which is entry 3's.
    PatBlt(d, 0, 0, 1, 1, DSTINVERT);
    // With 16 colours the complement of 12 is 3; with 256 that of 252 is also 3. The same colour
    // is expected for both depths, which is why the upper entries are counted from the end of the
    // palette.
    EXPECT_EQ(GetPixel(d, 0, 0), RGB(0x80, 0x80, 0)) << colours;
    // The default palette goes back in so that pal is free to be deleted. For the same reason
    // DeleteDC comes before the deletion of bm.
    SelectPalette(d, reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteDC(d);
    DeleteDC(screen);
    DeleteObject(bm);
    DeleteObject(pal);
  }
}

TEST_F(GdiTest, DibSectionsAndDibBits) {
  std::vector<unsigned char> buf(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(buf.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  // bmiColors is declared with a single element, and the further colours sit in the buffer behind
  // it.
  reinterpret_cast<RGBQUAD*>(bi->bmiColors)[1] = RGBQUAD{0, 0, 255, 0};  // red
  void* bits = nullptr;
  HBITMAP dib = keep(CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  // Bottom-up, rows padded to 32 bits: the first stored row is the bottom one.
  static_cast<unsigned char*>(bits)[0] = 1;
  HDC mdc = CreateCompatibleDC(nullptr);
  m_dcs.push_back(mdc);
  SelectObject(mdc, dib);
  // The height of 2 is positive, which stores rows from the bottom up, so byte 0 is the left pixel
  // of y = 1.
  EXPECT_EQ(GetPixel(mdc, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(0, 0, 0));
  // Onto the display format by colour.
  HDC d = surface_dc(5, 2, 15);
  BitBlt(d, 0, 0, 5, 2, mdc, 0, 0, SRCCOPY);
  // The DIB's own index for red is 1. It arrives as 9, the display's red, because the two palettes
  // are matched by colour and not by index.
  EXPECT_EQ(index_at(d, 0, 1), 9);
  EXPECT_EQ(index_at(d, 0, 0), 0);
  // GetDIBits of a 16-colour bitmap as a 4-bit DIB keeps the indices.
  HBITMAP bm = reinterpret_cast<HBITMAP>(GetCurrentObject(d, OBJ_BITMAP));
  std::vector<unsigned char> ibuf(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
  auto* oi = reinterpret_cast<BITMAPINFO*>(ibuf.data());
  oi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 2, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  unsigned char out[8] = {};
  EXPECT_EQ(GetDIBits(d, bm, 0, 2, out, oi, DIB_RGB_COLORS), 2);
  // Five 4-bit pixels need 20 bits, padded to 4 bytes a row. The left pixel is the high half of a
  // byte, so 9 followed by 0 is 0x90, and the top row starts at out[4].
  EXPECT_EQ(out[0], 0x90);  // bottom row first: red, then black
  EXPECT_EQ(out[4], 0x00);
  // StretchDIBits doubles the DIB.
  HDC big = surface_dc(10, 4, 15);
  // Each source pixel becomes a 2 x 2 block, so the red one at the bottom left covers columns 0
  // and 1 of rows 2 and 3.
  StretchDIBits(big, 0, 0, 10, 4, 0, 0, 5, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(row_text(big, 3, 0, 10), "9900000000");
  EXPECT_EQ(row_text(big, 1, 0, 10), "0000000000");
}

TEST_F(GdiTest, DrawingOnAMonochromeDevice) {
  fm::gdi::set_display_colours(2);
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  m_dcs.push_back(screen);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 1);
  EXPECT_FALSE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
  HDC d = CreateCompatibleDC(screen);
  m_dcs.push_back(d);
  HBITMAP bm = keep(CreateCompatibleBitmap(screen, 4, 1));
  SelectObject(d, bm);
  PatBlt(d, 0, 0, 4, 1, WHITENESS);
  // One bit holds no grey: RGB(40, 40, 40) is nearer to black than to white and reads back as
  // black.
  SetPixel(d, 1, 0, RGB(40, 40, 40));
  PatBlt(d, 3, 0, 1, 1, DSTINVERT);
  EXPECT_EQ(GetPixel(d, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(d, 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(d, 3, 0), RGB(0, 0, 0));
}

TEST_F(GdiTest, SaveAndRestoreKeepSelectedObjectsAndAttributes) {
  HDC d = surface_dc(4, 4);
  HPEN red = keep(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  HGDIOBJ first = SelectObject(d, red);
  // SelectObject returns what it replaces, which on a new DC is the stock black pen.
  EXPECT_EQ(first, GetStockObject(BLACK_PEN));
  SetTextColor(d, RGB(1, 2, 3));
  int level = SaveDC(d);
  SelectObject(d, GetStockObject(WHITE_PEN));
  SetTextColor(d, RGB(9, 9, 9));
  SetROP2(d, R2_XORPEN);
  SaveDC(d);
  // Going back to the first level also drops the one saved after it, and ROP2 returns to the
  // default that was in force when that level was saved.
  ASSERT_TRUE(RestoreDC(d, level));
  EXPECT_EQ(GetCurrentObject(d, OBJ_PEN), red);
  EXPECT_EQ(GetTextColor(d), RGB(1, 2, 3));
  EXPECT_EQ(GetROP2(d), R2_COPYPEN);
  EXPECT_FALSE(RestoreDC(d, level));  // that level is gone
  EXPECT_FALSE(DeleteObject(red));    // still selected
  SelectObject(d, GetStockObject(BLACK_PEN));
}

TEST_F(GdiTest, OleColoursAndSystemColours) {
  COLORREF c = 0;
  // The high bit marks the low part as a system colour index: 5 is COLOR_WINDOW and 0x0F the
  // button face. Without it the value is a plain colour and passes unchanged.
  EXPECT_EQ(OleTranslateColor(0x80000005, nullptr, &c), 0);
  EXPECT_EQ(c, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(OleTranslateColor(0x8000000F, nullptr, &c), 0);
  EXPECT_EQ(c, RGB(192, 192, 192));
  EXPECT_EQ(OleTranslateColor(0x00123456, nullptr, &c), 0);
  EXPECT_EQ(c, 0x00123456u);
  // Failure is a negative result. 0x99 is beyond the system colours, and 0x40000000 has a high
  // byte of no known kind.
  EXPECT_LT(OleTranslateColor(0x80000099, nullptr, &c), 0);
  EXPECT_LT(OleTranslateColor(0x40000000, nullptr, &c), 0);
  HDC d = surface_dc(4, 1);
  RECT r{0, 0, 4, 1};
  // A system colour can stand in for a brush handle as its index plus one; the one is added
  // because index 0 would otherwise be a null handle.
  FillRect(d, &r, reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1)));
  EXPECT_EQ(GetPixel(d, 0, 0), RGB(192, 192, 192));
}

TEST_F(GdiTest, TransparentBltLeavesTheKeyColour) {
  // A bitmap drawn with its top-left pixel's colour transparent, stretched to twice its size.
  HDC src = surface_dc(4, 1, 2);
  SetPixel(src, 1, 0, PALETTEINDEX(9));
  SetPixel(src, 3, 0, PALETTEINDEX(12));
  HDC d = surface_dc(8, 1, 7);
  // The source row is 2, 9, 2, 12 and the key is the colour of index 2. Each pixel is doubled, and
  // where the key falls the destination's 7 stays, which gives 77 99 77 CC.
  ASSERT_TRUE(TransparentBlt(d, 0, 0, 8, 1, src, 0, 0, 4, 1, GetPixel(src, 0, 0)));
  EXPECT_EQ(row_text(d, 0, 0, 8), "779977CC");
  // Only the product is fixed, as four bits a pixel may be reported as one plane of four bits or
  // as four planes of one.
  EXPECT_EQ(GetDeviceCaps(d, BITSPIXEL) * GetDeviceCaps(d, PLANES), 4);  // the 16-colour device
}

TEST_F(GdiTest, PiesChordsArcsAndRoundedRectangles) {
  HPEN pen = keep(CreatePen(PS_SOLID, 1, PALETTEINDEX(15)));
  HBRUSH br = keep(CreateSolidBrush(PALETTEINDEX(10)));
  auto prepare = [&] {
    HDC d = surface_dc(20, 20, 0);
    SelectObject(d, pen);
    SelectObject(d, br);
    return d;
  };
  // The quarter from east (20, 10) counter-clockwise to north (10, 0): the top right.
  HDC pie = prepare();
  Pie(pie, 0, 0, 20, 20, 20, 10, 10, 0);
  // One point in each quarter: only the top right one may be filled.
  EXPECT_EQ(index_at(pie, 14, 6), 10);
  EXPECT_EQ(index_at(pie, 5, 5), 0);
  EXPECT_EQ(index_at(pie, 14, 14), 0);
  EXPECT_EQ(index_at(pie, 5, 14), 0);
  EXPECT_EQ(index_at(pie, 10, 3), 15);  // the north radial
  EXPECT_EQ(index_at(pie, 16, 9), 15);  // the east radial
  HDC chord = prepare();
  Chord(chord, 0, 0, 20, 20, 20, 10, 10, 0);
  // The chord joins (20, 10) and (10, 0), the line x - y = 10. (15, 4) gives 11, on the arc's
  // side, and (12, 8) gives 4, on the centre's side.
  EXPECT_EQ(index_at(chord, 15, 4), 10);  // between the chord and the arc
  EXPECT_EQ(index_at(chord, 12, 8), 0);   // the centre's side of the chord
  EXPECT_EQ(index_at(chord, 5, 14), 0);
  HDC arc = prepare();
  Arc(arc, 0, 0, 20, 20, 20, 10, 10, 0);
  int pen_pixels = 0, brush_pixels = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      int v = index_at(arc, x, y);
      pen_pixels += v == 15;
      brush_pixels += v == 10;
      if (v == 15) {
        // An arc is an open line, so all its pixels lie in the top right quarter, give or take one
        // pixel at the ends, and the brush that is selected leaves no trace.
        EXPECT_TRUE(x >= 9 && y <= 10) << x << "," << y;
      }
    }
  EXPECT_GT(pen_pixels, 10);
  EXPECT_EQ(brush_pixels, 0);
  HDC round = prepare();
  // The last two arguments are the full width and height of the corner ellipse, so each corner is
  // rounded with a radius of 3, and (0, 0) and (19, 9) fall outside.
  RoundRect(round, 0, 0, 20, 10, 6, 6);
  EXPECT_EQ(index_at(round, 0, 0), 0);  // the corner is cut
  EXPECT_EQ(index_at(round, 10, 0), 15);
  EXPECT_EQ(index_at(round, 0, 5), 15);
  EXPECT_EQ(index_at(round, 10, 5), 10);
  EXPECT_EQ(index_at(round, 19, 9), 0);
}

TEST_F(GdiTest, PackedDibsRoundTripAndRefuseTruncation) {
  HDC d = surface_dc(5, 3, 4);
  SetPixel(d, 0, 0, PALETTEINDEX(12));
  SetPixel(d, 4, 2, PALETTEINDEX(9));
  HBITMAP bm = reinterpret_cast<HBITMAP>(GetCurrentObject(d, OBJ_BITMAP));
  std::vector<std::uint8_t> packed = fm::gdi::packed_dib_from_bitmap(bm);
  // 40-byte header, 16 colours, 3 rows of 8 bytes.
  ASSERT_EQ(packed.size(), 40u + 16 * 4 + 3 * 8);
  // Eight bytes a row are five 8-bit pixels padded to a multiple of four; the colour table still
  // has just 16 entries. The bitmap made from these bytes must give back the colours set above.
  HBITMAP back = keep(fm::gdi::bitmap_from_packed_dib(packed.data(), packed.size()));
  ASSERT_NE(back, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  m_dcs.push_back(mem);
  SelectObject(mem, back);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(mem, 4, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 2, 1), RGB(0, 0, 0x80));
  struct Case { std::size_t size; const char* why; };
  const Case cases[] = {{packed.size() - 1, "bits cut short"}, {40 + 10, "colour table cut short"}, {20, "header"}};
  // Of the 128 bytes, 127 lack the last byte of pixels, 50 end inside the third colour entry and
  // 20 inside the header. The size passed in has to be checked against what the header asks for
  // before anything is read.
  for (const Case& c : cases) EXPECT_EQ(fm::gdi::bitmap_from_packed_dib(packed.data(), c.size), nullptr) << c.why;
  // As a .BMP file, read back; a 4-bit file becomes an 8-bit section with its colours.
  std::vector<std::uint8_t> file(sizeof(BITMAPFILEHEADER));
  BITMAPFILEHEADER fh{0x4D42, DWORD(file.size() + 40 + 16 * 4 + 4), 0, 0, DWORD(file.size() + 40 + 16 * 4)};
  std::memcpy(file.data(), &fh, sizeof fh);
  BITMAPINFOHEADER h{40, 2, 1, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
  const auto* hp = reinterpret_cast<const std::uint8_t*>(&h);
  file.insert(file.end(), hp, hp + 40);
  // A colour entry starts with blue, so entry i is blue with strength i * 16. Pixels 3 and 15,
  // packed as 0x3F with the left one in the high half, read back as 48 and 240.
  for (int i = 0; i < 16; ++i) file.insert(file.end(), {BYTE(i * 16), 0, 0, 0});
  file.insert(file.end(), {0x3F, 0, 0, 0});  // pixels 3 and 15
  auto path = (temp_dir() / "four.bmp").string();
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the file is loaded.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  HBITMAP four = keep(fm::gdi::load_bitmap_file(path));
  ASSERT_NE(four, nullptr);
  SelectObject(mem, four);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 48));
  EXPECT_EQ(GetPixel(mem, 1, 0), RGB(0, 0, 240));
  EXPECT_EQ(fm::gdi::load_bitmap_file((temp_dir() / "absent.bmp").string()), nullptr);
}

TEST_F(GdiTest, BitmapCreationFailsWhenTold) {
  HDC d = surface_dc(4, 4);
  // A count of 1 makes only the next creation fail: the same call succeeds straight after. With -1
  // both following calls fail, through two different functions, until 0 ends it.
  fm::gdi::fail_bitmap_creation(1);
  // Cleared so that the error read below can only come from the failed creation.
  SetLastError(0);
  EXPECT_EQ(CreateCompatibleBitmap(d, 416, 300), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HBITMAP ok = keep(CreateCompatibleBitmap(d, 416, 300));
  EXPECT_NE(ok, nullptr);
  fm::gdi::fail_bitmap_creation(-1);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Starts as a non-null pointer, so the check proves that a failed call sets it to null.
  void* bits = &bi;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(CreateBitmap(16, 16, 1, 1, nullptr), nullptr);
  fm::gdi::fail_bitmap_creation(0);
  EXPECT_NE(keep(CreateBitmap(16, 16, 1, 1, nullptr)), nullptr);
  // Sizes no machine can hold fail the same way instead of throwing.
  EXPECT_EQ(CreateCompatibleBitmap(d, 1 << 20, 1 << 20), nullptr);
}

TEST_F(GdiTest, RegionsFillFrameAndInvert) {
  HDC d = surface_dc(10, 4, 0);
  HRGN a = keep(CreateRectRgn(0, 0, 4, 4));
  HRGN b = keep(CreateRectRgn(6, 1, 10, 3));
  HRGN both = keep(CreateRectRgn(0, 0, 0, 0));
  // The two rectangles share no pixel, so their union keeps a gap in columns 4 and 5 and is no
  // simple rectangle.
  EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
  HBRUSH br = keep(CreateSolidBrush(PALETTEINDEX(9)));
  FillRgn(d, both, br);
  EXPECT_EQ(row_text(d, 1, 0, 10), "9999009999");
  EXPECT_EQ(row_text(d, 0, 0, 10), "9999000000");
  // Inverting acts on the index, so 9 becomes 6. Region b covers only rows 1 and 2, and the block
  // on the left, which belongs to a alone, stays 9.
  InvertRgn(d, b);
  EXPECT_EQ(row_text(d, 2, 0, 10), "9999006666");
  HDC e = surface_dc(6, 4, 0);
  HRGN box = keep(CreateRectRgn(0, 0, 6, 4));
  // One pixel on each side: the first and last rows are full, and the rows between keep only their
  // end columns.
  FrameRgn(e, box, br, 1, 1);
  EXPECT_EQ(row_text(e, 0, 0, 6), "999999");
  EXPECT_EQ(row_text(e, 1, 0, 6), "900009");
  EXPECT_EQ(row_text(e, 3, 0, 6), "999999");
}

TEST_F(GdiTest, NearestColourFollowsAPaletteChangedThroughItsReference) {
  auto s = fm::gdi::Surface::create(2, 2, 8, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{200, 200, 200, 0}, RGBQUAD{0, 0, 255, 0}});
  ASSERT_TRUE(s);
  // Asked twice (the second answer remembered), then the palette gains an exact match.
  EXPECT_EQ(s->nearest(RGB(250, 0, 0)), 2u);
  EXPECT_EQ(s->nearest(RGB(250, 0, 0)), 2u);
  EXPECT_EQ(s->nearest(RGB(210, 210, 210)), 1u);
  // The change goes through the returned reference, with no call to tell the surface of it. The
  // remembered answer 2, red 255, must still give way to entry 0, now exactly 250, while the grey
  // keeps its entry.
  s->palette()[0] = RGBQUAD{0, 0, 250, 0};
  EXPECT_EQ(s->nearest(RGB(250, 0, 0)), 0u);
  EXPECT_EQ(s->nearest(RGB(210, 210, 210)), 1u);
}

TEST_F(GdiTest, ASolidFillOnTrueColourMatchesTheSamePatternFill) {
  // The same colour through a solid brush and through an 8 x 8 pattern of it, over the same clip region.
  auto drawn = [&](bool solid) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 9, 5, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = keep(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    for (int i = 0; i < 45; ++i) static_cast<std::uint32_t*>(bits)[i] = 0x00102030u * std::uint32_t(i % 7);
    HDC d = CreateCompatibleDC(nullptr);
    m_dcs.push_back(d);
    SelectObject(d, dib);
    // The hole in the middle splits rows 1 and 2 of the fill into separate spans, so both brushes
    // have to start afresh beyond it.
    ExcludeClipRect(d, 3, 1, 5, 3);
    HBRUSH brush = nullptr;
    if (solid) {
      brush = CreateSolidBrush(RGB(200, 100, 50));
    } else {
      std::uint32_t cells[64];
      // The pixels are 0x00RRGGBB, so C8, 64 and 32 are the 200, 100 and 50 of the solid brush; a
      // COLORREF holds red in the lowest byte instead.
      std::fill(std::begin(cells), std::end(cells), 0x00C86432u);
      HBITMAP cell = keep(CreateBitmap(8, 8, 1, 32, cells));
      brush = CreatePatternBrush(cell);
    }
    const RECT r{1, 0, 8, 4};
    FillRect(d, &r, brush);
    DeleteObject(brush);
    std::string pixels;
    // The whole surface is read, including column 0, column 8 and row 4, which the fill must not
    // touch. Pixels in the hole read as CLR_INVALID in both drawings.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) pixels += std::to_string(GetPixel(d, x, y) & 0xFFFFFF) + " ";
    return pixels;
  };
  const std::string solid = drawn(true), pattern = drawn(false);
  // Equality alone would also hold if neither brush had painted anything.
  EXPECT_NE(solid.find(std::to_string(RGB(200, 100, 50))), std::string::npos);
  EXPECT_EQ(solid, pattern);
}

TEST_F(GdiTest, EveryTernaryOperationOnTrueColourMatchesTheTruthTableBitByBit) {
  // Random 24-bit source and destination values on a true-colour display's bitmaps, a solid pattern colour;
  // each of the 24 bits is the operation's index byte at (P, S, D).
  fm::gdi::set_display_colours(0);
  // The seed fixes the whole sequence, so a failing pixel comes back on the next run. put and get
  // work on stored values and bypass the clip and colour matching.
  auto random_dc = [&](std::uint32_t seed) {
    HDC d = surface_dc(37, 3);
    fm::gdi::Surface* s = fm::gdi::dc_surface(d);
    EXPECT_EQ(s->bits(), 32);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 37; ++x) s->put(x, y, (seed = seed * 1103515245u + 12345u) & 0xFFFFFFu);
    return d;
  };
  auto values = [](HDC d) {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 37; ++x) v.push_back(fm::gdi::dc_surface(d)->get(x, y));
    return v;
  };
  HDC src = random_dc(7);
  const std::vector<std::uint32_t> s = values(src);
  const std::uint32_t p = 0x5AC30Fu;  // 0x00RRGGBB
  HBRUSH br = CreateSolidBrush(RGB(0x5A, 0xC3, 0x0F));
  for (int rop = 0; rop < 256; ++rop) {
    // The destination seeds start at 11 and so never equal the source's 7. Equal seeds would make
    // S and D the same everywhere and leave the index byte's bits for S different from D unread.
    HDC dst = random_dc(std::uint32_t(rop) + 11);
    // A copy taken before the blit, since the operation overwrites the destination values the
    // expected result is built from.
    const std::vector<std::uint32_t> d = values(dst);
    SelectObject(dst, br);
    ASSERT_TRUE(BitBlt(dst, 0, 0, 37, 3, src, 0, 0, MAKEROP3(BYTE(rop))));
    const std::vector<std::uint32_t> got = values(dst);
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::uint32_t want = 0;
      for (int b = 0; b < 24; ++b) {
        const int at = int(((p >> b) & 1) << 2 | ((s[i] >> b) & 1) << 1 | ((d[i] >> b) & 1));
        want |= std::uint32_t((rop >> at) & 1) << b;
      }
      ASSERT_EQ(got[i], want) << "rop " << rop << " pixel " << i;
    }
    SelectObject(dst, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(br);
}

TEST_F(GdiTest, MonoSourceUnderEveryOperationMatchesTheTruthTable) {
  // A random one-bit block onto random palette indices and random true colours: 0 bits take the text colour's
  // value, 1 bits the background's, then each bit of the result is the operation's index byte at (P, S, D).
  // The block starts one pixel in, so its right edge cuts short the codes that read it.
  struct Device { int colours; COLORREF text, bk, pattern; std::uint32_t tv, bv, pv; };
  // The last three fields are the values stored in a pixel for the three colours: the index on the
  // palette device, 0x00RRGGBB on the true-colour one.
  const Device devices[] = {{16, PALETTEINDEX(12), PALETTEINDEX(5), PALETTEINDEX(9), 12, 5, 9},
                            {0, RGB(0x12, 0x34, 0x56), RGB(0xA5, 0x0F, 0xC3), RGB(0x5A, 0xC3, 0x0F), 0x123456u,
                             0xA50FC3u, 0x5AC30Fu}};
  for (const Device& dev : devices) {
    fm::gdi::set_display_colours(dev.colours);
    std::uint32_t seed = 3;
    // The low bit of such a generator merely alternates between 0 and 1, so the low eight bits are
    // dropped before one is taken for the mono block.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    HBITMAP mono = keep(CreateBitmap(37, 3, 1, 1, nullptr));
    HDC mdc = CreateCompatibleDC(nullptr);
    m_dcs.push_back(mdc);
    SelectObject(mdc, mono);
    fm::gdi::Surface* ms = fm::gdi::dc_surface(mdc);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 37; ++x) ms->put(x, y, next() & 1);
    HBRUSH br = CreateSolidBrush(dev.pattern);
    const std::uint32_t mask = dev.colours == 16 ? 15u : 0xFFFFFFu;
    for (int rop = 0; rop < 256; ++rop) {
      HDC dst = surface_dc(40, 3);
      fm::gdi::Surface* ds = fm::gdi::dc_surface(dst);
      std::vector<std::uint32_t> before;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) ds->put(x, y, next() & mask), before.push_back(ds->get(x, y));
      SelectObject(dst, br);
      SetTextColor(dst, dev.text);
      SetBkColor(dst, dev.bk);
      // Target columns 2 to 37 read block columns 1 to 36; columns 38 and 39 would read past its
      // right edge at 37.
      ASSERT_TRUE(BitBlt(dst, 2, 0, 38, 3, mdc, 1, 0, MAKEROP3(BYTE(rop))));
      // Tells whether the operation reads the source: S is worth 2 in the index, so bits i and i +
      // 2 are compared for i = 0, 1, 4 and 5, the mask 0x33. 0xCC differs there and stops at 38;
      // 0xF0 does not and paints up to 40.
      const int end = ((rop >> 2) ^ rop) & 0x33 ? 38 : 40;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
          const std::uint32_t d = before[std::size_t(y * 40 + x)];
          std::uint32_t want = d;
          if (x >= 2 && x < end) {
            // Beyond column 37 the block has no pixel to read. Such columns are only reached when
            // the operation ignores S, so the text value put in here has no effect.
            const std::uint32_t s = x < 38 && ms->get(x - 1, y) ? dev.bv : dev.tv;
            want = 0;
            for (int b = 0; b < 24; ++b) {
              const int at = int(((dev.pv >> b) & 1) << 2 | ((s >> b) & 1) << 1 | ((d >> b) & 1));
              want |= std::uint32_t((rop >> at) & 1) << b;
            }
            // The loop works out 24 bits for both devices; a palette pixel keeps only four of
            // them.
            want &= mask;
          }
          ASSERT_EQ(ds->get(x, y), want) << "colours " << dev.colours << " rop " << rop << " at " << x << "," << y;
        }
      SelectObject(dst, GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(br);
  }
}

TEST_F(GdiTest, ScrollDcMovesEveryPixelInsideTheClipAndTheVisibleParts) {
  // Random pixels on a palette and a true-colour surface, a scroll rectangle, a smaller clip rectangle and a
  // clip region with a hole: each pixel either takes the one dx, dy away or stays.
  struct Move { int dx, dy; };
  // The last move is longer than the 28-pixel width of the scroll rectangle, so no pixel finds a
  // source inside it and the surface has to stay as it was.
  const Move moves[] = {{5, 0}, {-5, 0}, {0, 3}, {0, -3}, {4, -2}, {-3, 2}, {40, 0}};
  const RECT scroll{2, 1, 30, 18}, clip{3, 2, 28, 17};
  for (int colours : {16, 0}) {
    fm::gdi::set_display_colours(colours);
    for (const Move& m : moves) {
      HDC d = surface_dc(32, 20);
      fm::gdi::Surface* s = fm::gdi::dc_surface(d);
      std::uint32_t seed = std::uint32_t(m.dx * 31 + m.dy + 100);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x) s->put(x, y, ((seed = seed * 1103515245u + 12345u) >> 8) & s->value_mask());
      // ScrollDC works in place, so the expected values must come from a copy.
      auto before = s->clone();
      HRGN rgn = keep(CreateRectRgn(0, 0, 32, 20));
      HRGN hole = keep(CreateRectRgn(10, 5, 14, 9));
      CombineRgn(rgn, rgn, hole, RGN_DIFF);
      SelectClipRgn(d, rgn);
      ASSERT_TRUE(ScrollDC(d, m.dx, m.dy, &scroll, &clip, nullptr, nullptr));
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x) {
          const int sx = x - m.dx, sy = y - m.dy;
          // A pixel changes only if it lies in the clip rectangle and outside the hole and its
          // source lies in the scroll rectangle. The source itself may be under the hole: moving
          // by (5, 0), pixel (15, 5) takes the one at (10, 5).
          const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom &&
                              sx >= scroll.left && sx < scroll.right && sy >= scroll.top && sy < scroll.bottom &&
                              !(x >= 10 && x < 14 && y >= 5 && y < 9);
          ASSERT_EQ(s->get(x, y), inside ? before->get(sx, sy) : before->get(x, y))
              << "colours " << colours << " move " << m.dx << "," << m.dy << " at " << x << "," << y;
        }
    }
  }
}
