#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/draw/Palettes.h"
#include "browser/state/FatalError.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surfaces.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

KestraFixture Channels(int n, int palette = 0) {
  KestraFixture f(254, static_cast<std::uint16_t>(n));
  f.withScans(3000, [](std::uint64_t scan, std::uint16_t ch) {
    return Unmarked(static_cast<int>((scan * (ch + 3) * 41) % 6000) - 3000, ch);
  });
  f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | palette);
  return f;
}

struct Modes {
  bool plane;
  int second, first;  // draw colours
  bool secondAnd, firstAnd;
};

Modes ModesOf(Browser& b, int palette) {
  b.View.PaletteNumber = palette;
  SelectPalette(b);
  const DrawingColours& c = b.Colours;
  return {c.Mode == DrawingMode::Plane, c.Waveform[1].DrawColour, c.Waveform[0].DrawColour, c.Waveform[1].And,
          c.Waveform[0].And};
}

TEST(Palettes, TheDrawingModeOfEachPalette) {
  Browser b;
  const struct { int palette; Modes modes; } cases[] = {
      {0, {false, 8, 3, false, false}},  // the first waveform would clear a bit the grid lacks
      {1, {true, 1, 2, false, false}},   // both drawn by OR on bits background and grid lack
      {2, {true, 7, 13, true, true}},    // both drawn by AND
  };
  for (const auto& c : cases) {
    const Modes m = ModesOf(b, c.palette);
    EXPECT_EQ(m.plane, c.modes.plane) << c.palette;
    EXPECT_EQ(m.second, c.modes.second) << c.palette;
    EXPECT_EQ(m.first, c.modes.first) << c.palette;
    EXPECT_EQ(m.secondAnd, c.modes.secondAnd) << c.palette;
    EXPECT_EQ(m.firstAnd, c.modes.firstAnd) << c.palette;
  }
  for (int p = 3; p < 16; ++p) {
    b.View.PaletteNumber = p;
    SelectPalette(b);
    EXPECT_EQ(b.Colours.StatusText, 15 - b.Colours.Background) << p;
  }
  // A waveform as the background forces exclusive-or.
  b.PaletteTable[1][5] = b.PaletteTable[1][0];
  EXPECT_FALSE(ModesOf(b, 1).plane);
  // Swapped greys: palette 1's grid becomes 7, whose bits the waveforms need.
  b.PaletteTable = BuiltInPalettes();
  b.Colours.GreysSwapped = true;
  EXPECT_FALSE(ModesOf(b, 1).plane);
  EXPECT_EQ(b.Colours.Grid, 7);
}

TEST(Palettes, TheDeviceTellsItsGreyOrderAndColours) {
  {
    ShownFile shown(Channels(2, 1), 1000, 300);
    ASSERT_TRUE(shown.started);
    Browser& b = shown.b;
    EXPECT_FALSE(b.Colours.GreysSwapped);
    EXPECT_EQ(b.Colours.DeviceColours, 16);
    EXPECT_EQ(b.Colours.Mode, DrawingMode::Plane);
    PALETTEENTRY e[16];
    ASSERT_EQ(GetPaletteEntries(b.Colours.Palette, 0, 16, e), 16u);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(e[i].peFlags, PC_EXPLICIT) << i;
      EXPECT_EQ(e[i].peRed | (e[i].peGreen << 8), i) << i;
    }
  }
  fm::gdi::swap_display_greys_for_test();
  ShownFile swapped(Channels(2, 1), 1000, 300);
  ASSERT_TRUE(swapped.started);
  EXPECT_TRUE(swapped.b.Colours.GreysSwapped);
  EXPECT_EQ(swapped.b.Colours.Mode, DrawingMode::ExclusiveOr);
  fm::gdi::reset_display();
}

TEST(Palettes, ATwoColourDevice) {
  fm::gdi::set_display_colours(2);
  ShownFile shown(Channels(2, 1), 1000, 300);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  EXPECT_TRUE(b.Colours.TwoColours);
  EXPECT_EQ(b.Colours.Mode, DrawingMode::ExclusiveOr);
  EXPECT_EQ(b.Colours.Background, 0);
  EXPECT_EQ(b.Colours.First, 1);
  EXPECT_EQ(b.Colours.Waveform[0].DrawOperation, kDSxn);
  PostMessage(b.MainWindow, WM_COMMAND, 305, 0);
  shown.run.Loop();
  EXPECT_EQ(b.View.PaletteNumber, 0);
  EXPECT_EQ(b.Colours.Background, 1);
  EXPECT_EQ(b.Colours.Grid, 0);
  PostMessage(b.MainWindow, WM_COMMAND, 306, 0);
  shown.run.Loop();
  EXPECT_EQ(b.View.PaletteNumber, 1);
  fm::gdi::reset_display();
}

TEST(Palettes, NextAndPreviousWrap) {
  ShownFile shown(Channels(2, 15), 1000, 300);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  PostMessage(b.MainWindow, WM_COMMAND, 305, 0);
  shown.run.Loop();
  EXPECT_EQ(b.View.PaletteNumber, 0);
  EXPECT_EQ(b.Header.DisplayFlags3 & 15, 0);
  PostMessage(b.MainWindow, WM_COMMAND, 306, 0);
  shown.run.Loop();
  EXPECT_EQ(b.View.PaletteNumber, 15);
  EXPECT_EQ(b.Colours.Background, 0);
  EXPECT_EQ(b.Colours.First, 8);
}

// RGB of the plot, for comparing devices.
std::vector<COLORREF> PlotColours(const ShownFile& s) {
  std::vector<COLORREF> out;
  HDC dc = GetDC(s.b.MainWindow);
  for (int y = 0; y < s.b.View.PlotHeight; ++y)
    for (int x = 88; x < 88 + VisibleWidth(s.b); ++x) out.push_back(GetPixel(dc, x, y));
  ReleaseDC(s.b.MainWindow, dc);
  return out;
}

TEST(Palettes, A256ColourDeviceShowsTheSameColours) {
  for (int palette : {0, 1}) {
    std::vector<COLORREF> sixteen;
    {
      ShownFile shown(Channels(2, palette), 1000, 300);
      ASSERT_TRUE(shown.started);
      HideCursors(shown.b, 7);
      sixteen = PlotColours(shown);
    }
    fm::gdi::set_display_colours(256);
    ShownFile shown(Channels(2, palette), 1000, 300);
    ASSERT_TRUE(shown.started);
    HideCursors(shown.b, 7);
    EXPECT_EQ(shown.b.Colours.DeviceColours, 256);
    PALETTEENTRY e[16];
    GetPaletteEntries(shown.b.Colours.Palette, 0, 16, e);
    EXPECT_EQ(e[3].peRed | (e[3].peGreen << 8), 3);
    EXPECT_EQ(e[12].peRed | (e[12].peGreen << 8), 252);
    EXPECT_TRUE(PlotColours(shown) == sixteen) << palette;
    fm::gdi::reset_display();
  }
}

// Two strips laid out in a plot of 200 rows (centres 50 and 149), for the grid patterns.
void LayOutTwoStrips(Browser& b) {
  b.View.PlotHeight = 200;
  b.Start.TextHeight = 16;
  b.Header.StripCount = 2;
  b.Header.WaveformsPerStrip = 1;
  b.Header.FormatFactor = 1;
  LayOutStrips(b);
}

// The pattern pixels of one 400-pixel period: every step-th, leaving out the multiples of skip.
std::string Every(int step, int skip = 0) {
  std::string s;
  for (int x = 0; x < 400; x += step)
    if (skip == 0 || x % skip != 0) s += std::to_string(x) + " ";
  return s;
}

TEST(Grid, ThePatternOfTheRows) {
  Browser b;
  LayOutTwoStrips(b);
  ASSERT_EQ(b.Screen.StripMid[0], 50);
  auto row = [&b](int y) {
    std::string s;
    for (int x = 0; x < 400; ++x)
      if (GridPixel(b, y, x)) s += std::to_string(x) + " ";
    return s;
  };
  for (int gs : {20, 25}) {
    b.Header.FormatFactor = static_cast<std::uint8_t>((gs << 2) | 1);
    EXPECT_EQ(row(50), Every(2)) << gs;
    EXPECT_EQ(row(50 + gs), Every(4)) << gs;
    EXPECT_EQ(row(50 - gs), Every(4)) << gs;
    for (int edge : {0, 99, 198, 199}) EXPECT_EQ(row(edge), Every(1)) << gs << " " << edge;
    EXPECT_EQ(row(56), Every(20)) << gs;      // even, a multiple of 3
    EXPECT_EQ(row(53), Every(20, 100)) << gs;  // odd, a multiple of 3
    EXPECT_EQ(row(52), Every(100)) << gs;      // even
    EXPECT_EQ(row(51), "") << gs;
    EXPECT_EQ(row(149 - 6), Every(20)) << gs;  // the second strip's own centre
  }
  EXPECT_EQ(row(75), Every(4));
  b.Header.FormatFactor = 1;
  EXPECT_EQ(row(70), Every(4));
}

TEST(Grid, GridsOffLeaveTheBackgroundAndAFailedBitmapEndsTheProgram) {
  Browser b;
  LayOutTwoStrips(b);
  b.View.GridsOn = false;
  BuildGridBitmaps(b);
  std::vector<std::uint8_t> bits(52 * 200);
  ASSERT_EQ(GetBitmapBits(b.Colours.GridBitmap, static_cast<LONG>(bits.size()), bits.data()), 52 * 200);
  EXPECT_EQ(std::count(bits.begin(), bits.end(), 0xFF), 52 * 200);
  b.View.GridsOn = true;
  BuildGridBitmaps(b);
  GetBitmapBits(b.Colours.GridBitmap, static_cast<LONG>(bits.size()), bits.data());
  EXPECT_EQ(bits[0], 0x00);        // row 0: a strip edge, stored inverted
  EXPECT_EQ(bits[50 * 52], 0x55);  // the centre: every second pixel

  fm::gdi::fail_bitmap_creation(1);
  fm::dialog_answer_next(IDOK, "Not enough memory to display such a large window.");
  try {
    BuildGridBitmaps(b);
    ADD_FAILURE() << "no fatal end";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_EQ(b.Colours.GridBitmap, nullptr);
}

// The pane's grid rows, read back from its bitmap (stored inverted), as the pattern pixels set in 0..399.
TEST(Grid, TheBottomPaneGridAndAPaneTooLargeForItsBitmap) {
  Browser b;
  LayOutTwoStrips(b);
  b.View.GridsOn = false;  // the pane's grid is drawn all the same
  auto rows = [&](int width) {
    const int height = b.Screen.BottomPaneHeight;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(width / 8 * height));
    EXPECT_EQ(GetBitmapBits(b.Colours.PaneGridBitmap, static_cast<LONG>(bits.size()), bits.data()),
              static_cast<LONG>(bits.size()));
    std::vector<std::string> out(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      auto set = [&](int x) { return !(bits[static_cast<std::size_t>(y * (width / 8) + x / 8)] & (0x80 >> (x % 8))); };
      for (int x = 0; x < 400; ++x)
        if (set(x)) out[static_cast<std::size_t>(y)] += std::to_string(x) + " ";
      // The columns past the period repeat its start.
      for (int x = 400; x < width; ++x) EXPECT_EQ(set(x), set(x - 400)) << y << " " << x;
    }
    return out;
  };

  b.Screen.BottomPaneHeight = 81;  // the XY pane: centre row 40
  BuildGridBitmaps(b);
  ASSERT_NE(b.Colours.PaneGridBitmap, nullptr);
  std::vector<std::string> xy = rows(kXYPaneGridWidth);
  EXPECT_EQ(xy[40], Every(2));
  for (int y : {0, 80}) EXPECT_EQ(xy[static_cast<std::size_t>(y)], Every(3)) << y;  // 40 from the centre
  for (int y : {20, 60}) EXPECT_EQ(xy[static_cast<std::size_t>(y)], Every(4)) << y;
  EXPECT_EQ(xy[38], Every(80));      // even
  EXPECT_EQ(xy[37], Every(20, 80));  // odd, a multiple of 3
  EXPECT_EQ(xy[46], Every(20));      // even, a multiple of 3
  EXPECT_EQ(xy[41], "");

  b.View.TransformMode = true;  // the transform pane: the centre is its bottom row
  b.Screen.BottomPaneHeight = 60;
  BuildGridBitmaps(b);
  std::vector<std::string> transform = rows(kTransformPaneGridWidth);
  EXPECT_EQ(transform[59], Every(2));
  EXPECT_EQ(transform[19], Every(3));
  EXPECT_EQ(transform[39], Every(4));
  EXPECT_EQ(transform[57], Every(100));
  EXPECT_EQ(transform[56], Every(20, 100));
  EXPECT_EQ(transform[53], Every(20));
  EXPECT_EQ(transform[58], "");

  // Without a pane there is no pane bitmap; one too large for a bitmap ends the program, the plot's kept.
  b.Screen.BottomPaneHeight = 0;
  BuildGridBitmaps(b);
  EXPECT_EQ(b.Colours.PaneGridBitmap, nullptr);
  b.Screen.BottomPaneHeight = 1000000;
  fm::dialog_answer_next(IDOK, "Not enough memory to display such a large bottom pane.");
  try {
    BuildGridBitmaps(b);
    ADD_FAILURE() << "no fatal end";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_EQ(b.Colours.PaneGridBitmap, nullptr);
  EXPECT_NE(b.Colours.GridBitmap, nullptr);
  FreeGridBitmaps(b);
}

TEST(CursorLines, InvertedSolidAndDashed) {
  ShownFile shown(Channels(2, 1), 1000, 300);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  HideCursors(b, 7);
  const std::string before = shown.Picture(88, 999, 0, b.View.PlotHeight - 1);
  const int x = 88 + b.Screen.HalfWidth + b.View.CursorColumn;
  const std::uint32_t under = shown.Pixel(x, 10);
  ShowCursors(b, 7);
  EXPECT_EQ(shown.Pixel(x, 10), 15 - under);
  ShowCursors(b, 7);  // a second show changes nothing
  EXPECT_EQ(shown.Pixel(x, 10), 15 - under);
  HideCursors(b, 7);
  EXPECT_EQ(shown.Picture(88, 999, 0, b.View.PlotHeight - 1), before);

  // With the bottom pane shown every element has its line: the active one solid, the others dashed.
  b.Screen.BottomPaneHeight = 40;
  b.View.LeftLimit = -100;
  b.View.RightLimit = 100;
  auto pixels = [&](int at) {
    std::vector<std::uint32_t> v;
    for (int y = 0; y < 20; ++y) v.push_back(shown.Pixel(88 + b.Screen.HalfWidth + at, y));
    return v;
  };
  const std::vector<std::uint32_t> plain[3] = {pixels(b.View.CursorColumn), pixels(-100), pixels(100)};
  ShowCursors(b, 7);
  // '#' where the line inverted the pixel.
  auto column = [&](int at) {
    const std::vector<std::uint32_t>& was = plain[at == -100 ? 1 : at == 100 ? 2 : 0];
    const std::vector<std::uint32_t> now = pixels(at);
    std::string s;
    for (std::size_t y = 0; y < now.size(); ++y) s += now[y] == 15 - was[y] ? '#' : now[y] == was[y] ? '.' : '?';
    return s;
  };
  EXPECT_EQ(column(b.View.CursorColumn), "####################");
  EXPECT_EQ(column(-100).substr(0, 18), "...###......###...");
  EXPECT_EQ(column(100).substr(0, 18), "......###......###");
  HideCursors(b, 7);
  EXPECT_EQ(shown.Picture(88, 999, 0, b.View.PlotHeight - 1), before);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// The whole client of a 4-channel file in format 4 against a picture reviewed by eye. With
// KESTRAEX_WRITE_PICTURES set to a folder the pictures are written there instead.
TEST(Pictures, FourWaveformsInPalettesZeroAndOne) {
  for (int palette : {0, 1}) {
    KestraFixture f(254, 4);
    f.withScans(3000, [](std::uint64_t scan, std::uint16_t ch) {
      const int shapes[4] = {static_cast<int>(scan % 200) * 40 - 4000, static_cast<int>(scan % 60 < 30 ? 3000 : -3000),
                             static_cast<int>((scan * scan) % 7919) - 3960, static_cast<int>(scan % 90) * 60};
      if (ch == 1 && scan % 250 == 120) return static_cast<std::uint16_t>((shapes[1] << 2) | 3);
      return Unmarked(shapes[ch], ch);
    });
    f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | palette);
    f.header().DisplayFlags |= 0x80;
    f.header().CursorScan = 700;
    ShownFile shown(f, 640, 420);
    ASSERT_TRUE(shown.started);
    SelectScreenFormat(shown.b, 4);
    shown.run.Loop();  // the paint the resize asked for
    const std::string name = "format4_palette" + std::to_string(palette) + ".png";
    // The plot with its margins; the status line below it belongs to the readouts.
    HDC window = GetDC(shown.b.MainWindow);
    const int h = shown.b.View.PlotHeight;
    HBITMAP picture = CreateCompatibleBitmap(window, 640, h);
    HDC dc = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(dc, picture);
    BitBlt(dc, 0, 0, 640, h, window, 0, 0, SRCCOPY);
    ReleaseDC(shown.b.MainWindow, window);
    EXPECT_EQ(testing::PixelsDifferingFromReviewed(dc, KESTRAEX_DRAW_TEST_DATA, name), 0) << name;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
  }
}

}  // namespace
}  // namespace kestraex
