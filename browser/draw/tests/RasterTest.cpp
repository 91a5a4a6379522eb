/*
 * Checks the waveform painter by reading pixels back from a shown window. Most tests use one strip
 * of known size with grids off, hide the cursor lines, and compare the painted rows of a column
 * with rows worked out from the sample value by RowOf. The last test compares pictures instead:
 * scrolling in steps must leave the same pixels as a full repaint.
 */
#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Raster.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

constexpr int kWidth = 1000;
constexpr int kHeight = 140;  // H = 109: one strip of 108 rows, top 1, bottom 108, centre 54
constexpr int kLeft = 88;      // the label margin of the Courier face

// One channel, shown alone, palette 1 (background 0, first waveform 2), grids off unless asked.
KestraFixture OneChannel(std::function<std::uint16_t(std::uint64_t)> word, float scale = 1.0f, bool grids = false) {
  // The cursor starts on scan 0 in the middle of the plot, so the left half of the picture lies
  // before the data.
  KestraFixture f(254, 1);
  f.withScans(2000, [word](std::uint64_t scan, std::uint16_t) { return word(scan); });
  // The low four bits hold the palette number; the upper four are kept as they were.
  f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | 1);
  f.header().DisplayFlags2 = static_cast<std::uint8_t>((f.header().DisplayFlags2 & ~1) | (grids ? 1 : 0));
  f.header().Channels[0].DisplayScale = scale;
  return f;
}

// The rows of a plot column that are not background.
std::vector<int> Rows(const ShownFile& s, int plotX) {
  std::vector<int> rows;
  // Anything that is not background counts, cursor lines and grid dots included, so callers hide
  // the cursors and leave the grids off.
  for (int y = 0; y < s.b.View.PlotHeight; ++y)
    if (s.Pixel(kLeft + plotX, y) != static_cast<std::uint32_t>(s.b.Colours.Background)) rows.push_back(y);
  return rows;
}

// Both ends are included. Rows grow downward, so the larger value gives the first argument when
// the scale is positive.
std::vector<int> Span(int from, int to) {
  std::vector<int> rows;
  for (int y = from; y <= to; ++y) rows.push_back(y);
  return rows;
}

int RowOf(const Browser& b, int value) {
  // Repeats the scaling in whole numbers for channel 0. The shift rounds toward minus infinity: a
  // product of 32768 gives row 53, but -1 already gives row 55. The centre 54 and the limits 1 and
  // 108 hold only for a window of kHeight.
  const std::int64_t product = std::int64_t{2 * value + b.Screen.OffsetWord[0]} * b.Screen.ScaleWord[0];
  return std::clamp<int>(54 - static_cast<int>(product >> 15), 1, 108);
}

// Plot column of scan s with the cursor on scan 0 in the centre.
int XOf(const Browser& b, int scan) { return b.Screen.HalfWidth + scan; }

TEST(Raster, AFlatSignalPaintsOneRowPerColumn) {
  ShownFile shown(OneChannel([](std::uint64_t) { return Unmarked(1000, 0); }), kWidth, kHeight);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  // The row numbers used throughout rest on this height, so a change of layout stops the test
  // here.
  ASSERT_EQ(b.View.PlotHeight, 109);
  ASSERT_EQ(b.Colours.First, 2);
  HideCursors(b, 7);
  const int row = RowOf(b, 1000);
  // The columns on either side of the data's start are joined halfway; every other column is one pixel.
  for (int x = XOf(b, 1); x < VisibleWidth(b); ++x) ASSERT_EQ(Rows(shown, x), std::vector<int>{row}) << x;
  // Columns before the data are drawn as value 0.
  for (int x = 0; x < XOf(b, -1); ++x) ASSERT_EQ(Rows(shown, x), std::vector<int>{RowOf(b, 0)}) << x;
  // The jump from 0 to 1000 is shared at its midpoint, 500. Scan 0 paints the upper half and the
  // column before it the lower, which is why both loops leave that pair out.
  EXPECT_EQ(Rows(shown, XOf(b, 0)), Span(row, RowOf(b, 500)));
  EXPECT_EQ(shown.Pixel(kLeft + XOf(b, 5), row), 2u);
}

TEST(Raster, AStepIsJoinedHalfwayByBothColumns) {
  // The scale of 20 spreads a step of only 100 over enough rows to show which column paints which
  // half.
  ShownFile shown(OneChannel([](std::uint64_t s) { return Unmarked(s < 10 ? 0 : 100, 0); }, 20.0f), kWidth, kHeight);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  HideCursors(b, 7);
  EXPECT_EQ(Rows(shown, XOf(b, 9)), Span(RowOf(b, 50), RowOf(b, 0)));
  EXPECT_EQ(Rows(shown, XOf(b, 10)), Span(RowOf(b, 100), RowOf(b, 50)));
  // One column further out on either side nothing of the join may remain.
  EXPECT_EQ(Rows(shown, XOf(b, 8)), std::vector<int>{RowOf(b, 0)});
  EXPECT_EQ(Rows(shown, XOf(b, 11)), std::vector<int>{RowOf(b, 100)});
}

TEST(Raster, MarksAndTheTimeMarkerDrawToTheStripEdges) {
  auto word = [](std::uint64_t s) -> std::uint16_t {
    // The low two bits are the mark and 1000 is the value, so these scans differ from their
    // neighbours in the mark alone.
    if (s == 20) return static_cast<std::uint16_t>((1000 << 2) | 2);
    if (s == 30) return static_cast<std::uint16_t>((1000 << 2) | 3);
    return Unmarked(1000, 0);
  };
  // A negative scale turns the waveform upside down, and the mark lines must turn with it: pattern
  // 10 runs toward lower values, which are then at the top.
  for (float scale : {1.0f, -1.0f}) {
    KestraFixture f = OneChannel(word, scale);
    f.header().DisplayFlags |= 0x80 | 0x08;  // Event Marks, Time Marker
    f.header().TimeMarkerScan = 40;
    ShownFile shown(f, kWidth, kHeight);
    ASSERT_TRUE(shown.started);
    Browser& b = shown.b;
    HideCursors(b, 7);
    const int row = RowOf(b, 1000);
    const std::vector<int> down = scale > 0 ? Span(row, 108) : Span(1, row);
    const std::vector<int> up = scale > 0 ? Span(1, row) : Span(row, 108);
    EXPECT_EQ(Rows(shown, XOf(b, 20)), down) << scale;
    EXPECT_EQ(Rows(shown, XOf(b, 30)), up) << scale;
    // The time marker runs the same way as pattern 10.
    EXPECT_EQ(Rows(shown, XOf(b, 40)), down) << scale;
    // Event Marks off: the marks go, the time marker's line stays.
    PostMessage(b.MainWindow, WM_COMMAND, 913, 0);
    // The posted command takes effect only when the loop handles it, so this must come before the
    // checks.
    shown.run.Loop();
    ASSERT_FALSE(b.View.EventMarksOn);
    // Hidden again, since the redraw may have brought the cursor lines back.
    HideCursors(b, 7);
    EXPECT_EQ(Rows(shown, XOf(b, 20)), std::vector<int>{row}) << scale;
    EXPECT_EQ(Rows(shown, XOf(b, 30)), std::vector<int>{row}) << scale;
    EXPECT_EQ(Rows(shown, XOf(b, 40)), down) << scale;
  }
}

TEST(Raster, AnInvertedDigitalInputShowsItsBandWhereItWasLow) {
  // Bit 11 is input 3. It is high everywhere except at scan 50, and the low bit stays set in both
  // words.
  KestraFixture f = OneChannel([](std::uint64_t s) { return static_cast<std::uint16_t>(s == 50 ? 1 : 0x0801); });
  f.header().Channels[0].InputMode = 0x6000;
  f.header().Channels[0].GainCode = 0x08;  // input 3 drawn when low
  ShownFile shown(f, kWidth, kHeight);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  HideCursors(b, 7);
  const int h = b.View.StripHeight;
  // The strip is split into eight bands, one for each input. With 108 rows, input 3 gets 1 + 324 /
  // 8 = 41 to 1 + 432 / 8 - 1 = 54.
  EXPECT_EQ(Rows(shown, XOf(b, 50)), Span(1 + 3 * h / 8, 1 + 4 * h / 8 - 1));
  // The other seven inputs are low too but not inverted, so they leave no pixels and the column is
  // empty.
  EXPECT_EQ(Rows(shown, XOf(b, 49)), std::vector<int>{});
  EXPECT_EQ(Rows(shown, XOf(b, 51)), std::vector<int>{});
}

TEST(Raster, AValueBeyondTheStripIsClampedToItsEdge) {
  // 8191 and -8192 are the ends of the 14-bit sample range; the scale of 10 pushes both well
  // outside the strip.
  ShownFile shown(OneChannel([](std::uint64_t s) { return Unmarked(s < 100 ? 8191 : -8192, 0); }, 10.0f), kWidth,
                  kHeight);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  HideCursors(b, 7);
  EXPECT_EQ(Rows(shown, XOf(b, 50)), std::vector<int>{1});
  const int at = RingIndex(b, b.Screen.LeftShown + XOf(b, 150));
  // -8192 x 4 is 0x8000, the lowest 16-bit word. Checking it first separates a wrong stored value
  // from a wrong clamp; the maximum is printed on failure.
  EXPECT_EQ(b.Screen.Rings[0].min()[at], 0x8000) << b.Screen.Rings[0].max()[at];
  EXPECT_EQ(Rows(shown, XOf(b, 150)), std::vector<int>{108});
}

// Steps of 16 pixels leave the picture a full paint gives at the same place, in each drawing mode.
TEST(Raster, ScrollingByBlocksMatchesAFullPaint) {
  const struct { int palette; bool grids; int format; } modes[] = {
      {1, false, 2}, {1, true, 2}, {0, true, 2}, {1, true, 1}, {0, true, 1}, {1, false, 1}};
  for (const auto& m : modes) {
    KestraFixture f(254, 2);
    f.withScans(20000, [](std::uint64_t s, std::uint16_t ch) {
      // The waves repeat every 37 and 53 scans, so together only after 1961. A strip copied from
      // the wrong place cannot match by chance within the window.
      return Unmarked(static_cast<int>(ch == 0 ? (s % 37) * 120 - 2000 : 3000 - (s % 53) * 90), ch);
    });
    f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | m.palette);
    f.header().DisplayFlags2 = static_cast<std::uint8_t>((f.header().DisplayFlags2 & ~1) | (m.grids ? 1 : 0));
    // Scan 5000 leaves data on both sides for the steps in either direction.
    f.header().CursorScan = 5000;
    ShownFile shown(f, kWidth, 300);
    ASSERT_TRUE(shown.started);
    Browser& b = shown.b;
    SelectScreenFormat(b, m.format);
    const int right = kLeft + VisibleWidth(b) - 1;
    const int bottom = b.View.PlotHeight - 1;
    auto steps = [&](int count, int direction) {
      for (int k = 0; k < count; ++k) StepView(b, direction);
      // The cursor lines are inverted pixels and would spoil the comparison, so they are hidden
      // before both pictures.
      HideCursors(b, 7);
      const std::string stepped = shown.Picture(kLeft, right, 0, bottom);
      RepaintView(b);
      HideCursors(b, 7);
      EXPECT_EQ(stepped, shown.Picture(kLeft, right, 0, bottom))
          << "palette " << m.palette << " grids " << m.grids << " format " << m.format << " direction " << direction;
      // Shown again so that the next steps scroll with the cursor lines on the screen.
      ShowCursors(b, 7);
    };
    steps(5, +1);
    // Nine steps back pass the starting point, so columns beyond the first view have to be
    // computed in the new direction.
    steps(9, -1);
    steps(3, +1);
    // A dotted time line (rows 6 below a centre) lies on the scans that are multiples of 20 columns.
    if (m.grids && m.format == 2) {
      HideCursors(b, 7);
      const int row = b.Screen.StripMid[1] + 6;
      const std::int64_t first = ColumnNumberOf(b, b.Screen.LeftShown);
      int lines = 0;
      for (int x = 0; x < VisibleWidth(b); ++x) {
        const bool grid = shown.Pixel(kLeft + x, row) == static_cast<std::uint32_t>(b.Colours.Grid);
        if (grid) {
          ++lines;
          // The dots belong to column numbers, not screen positions, so they must move with the
          // data. PositiveMod keeps the remainder from going negative.
          EXPECT_EQ(PositiveMod(first + x, 20), 0) << x;
        }
      }
      // At most 912 columns hold no more than 46 multiples of 20, and the waveform may cover some
      // of them, so the test asks for only about half.
      EXPECT_GT(lines, 20);
    }
  }
}

}  // namespace
}  // namespace kestraex
