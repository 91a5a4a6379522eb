// The scope's picture read back pixel by pixel: plot area, points, gaps, clipping, caption colour, cursor.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/scope/ScopePainter.h"
#include "instruments/scope/tests/ScopeArrays.h"
#include "testing/TestContainer.h"

namespace fmvi {
namespace {

using Picture = fm::testing::TestContainer::Picture;
using test::plot_array;

// Paints a scope picture into an in-memory bitmap and checks single pixels of it. A Scene loads
// the data, fills in a picture description with a 0..10 range and works out the plot area. Tests
// adjust pic first and then call draw, which paints whatever pic holds at that moment. column and
// row turn a point into the pixel to look at, using the same geometry functions as other scope
// code. The last test leaves painting aside and checks the tick values.
constexpr int kWidth = 400, kHeight = 250;
constexpr COLORREF kBack = 0xC0C0C0, kPlotBack = 0xFFFFFF;

// pic.plots points at the plots member of the same object, so a Scene must stay where it was
// built; a copy would still refer to the original's data.
struct Scene {
  ScopePlots plots;
  ScopePicture pic;
  RECT area;

  explicit Scene(const fm::Variant& data) {
    EXPECT_EQ(plots.assign(data), DataRefusal::None);
    pic.plots = &plots;
    // The last field is the point count, left at 0 here; column() passes the real count from plots
    // instead.
    pic.x = {0, 1, 0};
    pic.y_bottom = 0;
    pic.y_top = 10;
    pic.background = kBack;
    pic.plot_background = kPlotBack;
    area = plot_area(kWidth, kHeight, text_height(nullptr));
  }
  // Each call paints a new bitmap, so a test can keep one picture, change pic and compare it with
  // a second.
  std::unique_ptr<Picture> draw() const {
    auto p = std::make_unique<Picture>(kWidth, kHeight);
    draw_scope(p->dc(), RECT{0, 0, kWidth, kHeight}, pic);
    return p;
  }
  int column(double i) const {
    // The small addition keeps a column that arithmetic puts at 2.9999999999 from being floored to
    // 2 instead of 3.
    return int(std::floor(x_to_column(area, {pic.x.xmin, pic.x.spacing, plots.point_count()}, i * pic.x.spacing) + 1e-6));
  }
  // The result of y_to_row is dereferenced unchecked, so call this only while the Y range can be
  // mapped. The test of unusable ranges stays away from it.
  int row(double y) const { return int(std::lround(*y_to_row(area, pic.y_bottom, pic.y_top, y))); }
};

TEST(ScopePainter, PointsOfEachPlotInItsColourOnThePlotBackground) {
  Scene s(plot_array(2, 11, [](long p, long i) { return p == 0 ? i : 10 - i; }));
  auto pic = s.draw();
  for (int i = 0; i <= 10; ++i) {
    if (i == 5) continue;  // the two plots cross there
    EXPECT_EQ(pic->pixel(s.column(i), s.row(i)), plot_colour(0)) << i;
    EXPECT_EQ(pic->pixel(s.column(i), s.row(10 - i)), plot_colour(1)) << i;
  }
  // COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
  EXPECT_EQ(plot_colour(0), COLORREF(0x0000FF));  // red, then blue
  EXPECT_EQ(plot_colour(1), COLORREF(0xFF0000));
  // Away from the lines: the plot area's colour inside, the control's outside, a black frame between.
  EXPECT_EQ(pic->pixel(s.column(2), s.row(5)), kPlotBack);
  EXPECT_EQ(pic->pixel(s.area.right + 2, s.area.top + 5), kBack);
  EXPECT_EQ(pic->pixel(s.area.left + 5, s.area.top - 1), COLORREF(0));
  // A segment is continuous: every column between two points holds plot 0's colour somewhere.
  for (int x = s.column(1); x < s.column(2); ++x) {
    bool found = false;
    // Rows grow downwards, so the larger value 2 has the smaller row and the search starts there.
    for (int y = s.row(2); y <= s.row(1); ++y) found = found || pic->pixel(x, y) == plot_colour(0);
    EXPECT_TRUE(found) << x;
  }
}

TEST(ScopePainter, NonFiniteValuesBreakTheLine) {
  // Only point 2 is missing, yet both segments touching it must go: the line runs 0 to 1 and 3 to
  // 4, with nothing between points 1 and 3.
  Scene s(plot_array(0, 5, [](long, long i) { return i == 2 ? NAN : 5.0; }));
  auto pic = s.draw();
  const int y = s.row(5);
  EXPECT_EQ(pic->pixel(s.column(1), y), plot_colour(0));
  EXPECT_EQ(pic->pixel(s.column(3), y), plot_colour(0));
  for (int x = s.column(1) + 1; x < s.column(3); ++x) EXPECT_EQ(pic->pixel(x, y), kPlotBack) << x;
  EXPECT_EQ(pic->pixel(s.column(0) + 1, y), plot_colour(0));
}

TEST(ScopePainter, PointsBeyondTheRangeAreClippedToThePlotArea) {
  // Such values lie far beyond any pixel coordinate. The first segment leaves through the top, and
  // the second crosses the whole range on its way out through the bottom.
  Scene s(plot_array(0, 3, [](long, long i) { return i == 1 ? 1e30 : (i == 2 ? -1e30 : 5.0); }));
  auto pic = s.draw();
  // The rising line reaches the top edge and stops there; the frame above keeps its colour.
  bool top = false, bottom = false;
  for (int x = s.area.left; x < s.area.right; ++x) {
    top = top || pic->pixel(x, s.area.top) == plot_colour(0);
    bottom = bottom || pic->pixel(x, s.area.bottom - 1) == plot_colour(0);
    // The frame lies just outside the area, at rows top - 1 and bottom, so a line clipped one
    // pixel too late would paint over it.
    EXPECT_EQ(pic->pixel(x, s.area.top - 1), COLORREF(0)) << x;
    EXPECT_EQ(pic->pixel(x, s.area.bottom), COLORREF(0)) << x;
  }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
}

TEST(ScopePainter, CaptionInItsColourAndPlotBackgroundFill) {
  struct Case {
    COLORREF fore, plot_back;
  } cases[] = {{0x0000FF, 0x80FFFF}, {0x000000, 0xFFFFFF}};
  for (const Case& c : cases) {
    Scene s(plot_array(0, 2, [](long, long) { return 5; }));
    s.pic.caption = "HHHH Heart Rate";
    s.pic.caption_colour = c.fore;
    s.pic.plot_background = c.plot_back;
    auto pic = s.draw();
    auto ink = [&](const Picture& p) {
      int n = 0;  // text is smoothed: count the glyphs' fully covered pixels
      // Stops short of the frame's row at top - 1. The frame is black and would count as ink in
      // the case with a black caption.
      for (int y = 0; y < s.area.top - 1; ++y)
        for (int x = s.area.left; x < s.area.right; ++x) n += p.pixel(x, y) == c.fore;
      return n;
    };
    EXPECT_GT(ink(*pic), 3) << std::hex << c.fore;
    s.pic.caption.clear();
    // Without a caption the same count must be 0, which proves that the ink found before came from
    // the text.
    EXPECT_EQ(ink(*s.draw()), 0) << std::hex << c.fore;
    // The data is flat at 5, the middle of the range, so the corners of the area show the fill
    // alone.
    EXPECT_EQ(pic->pixel(s.area.left + 3, s.area.top + 3), c.plot_back);
    EXPECT_EQ(pic->pixel(s.area.right - 3, s.area.bottom - 3), c.plot_back);
  }
}

TEST(ScopePainter, CursorIsAnInvertedColumnOnADrawnPoint) {
  // A flat line at 9 leaves the top and bottom rows of the area empty, so what the cursor inverts
  // there is the plain white background, giving black.
  Scene s(plot_array(0, 11, [](long, long) { return 9; }));
  s.pic.cursor = 4;
  auto pic = s.draw();
  const int x = s.column(4);
  EXPECT_EQ(pic->pixel(x, s.area.top), kPlotBack ^ 0xFFFFFF);
  EXPECT_EQ(pic->pixel(x, s.area.bottom - 1), kPlotBack ^ 0xFFFFFF);
  EXPECT_EQ(pic->pixel(x + 1, s.area.top + 20), kPlotBack);
  // Eleven points have indices 0 to 10, so 11 is the first one without a point.
  s.pic.cursor = 11;  // past the data: not drawn
  auto none = s.draw();
  for (int col = s.area.left; col < s.area.right; ++col) EXPECT_EQ(none->pixel(col, s.area.bottom - 1), kPlotBack);
}

TEST(ScopePainter, RangesThatCannotBeMappedDrawNoPlots) {
  struct Case {
    // An empty span, an infinite one and a NaN end: none of them gives a usable scale from value
    // to row.
    double bottom, top;
  } cases[] = {{5, 5}, {0, INFINITY}, {NAN, 1}};
  for (const Case& c : cases) {
    Scene s(plot_array(0, 11, [](long, long i) { return i; }));
    s.pic.y_bottom = c.bottom;
    s.pic.y_top = c.top;
    auto pic = s.draw();
    for (int x = s.area.left; x < s.area.right; x += 7)
      for (int y = s.area.top; y < s.area.bottom; y += 3) ASSERT_NE(pic->pixel(x, y), plot_colour(0));
  }
  // An inverted range draws upside down rather than nothing.
  Scene inverted(plot_array(0, 11, [](long, long i) { return i; }));
  inverted.pic.y_bottom = 10;
  inverted.pic.y_top = 0;
  auto pic = inverted.draw();
  // With 10 at the bottom and 0 at the top, point 0, whose value is 0, lands on the top row.
  EXPECT_EQ(pic->pixel(inverted.column(0), inverted.area.top), plot_colour(0));
}

TEST(ScopePainter, TinyControlsDrawWithoutAPlotArea) {
  Scene s(plot_array(0, 11, [](long, long i) { return i; }));
  // Nothing is compared here; the calls only have to return for sizes with no room for a plot. The
  // bitmap stays larger than each size drawn.
  for (int size : {0, 1, 10, 30}) {
    Picture pic(40, 40);
    draw_scope(pic.dc(), RECT{0, 0, size, size}, s.pic);
  }
  EXPECT_EQ(plot_area(10, 10, 13).right, 0);
}

TEST(ScopeTicks, OneTwoFiveSteps) {
  // In each case the step is the finest of the 1, 2, 5 series that gives at most ten ticks. For
  // 0..200 a step of 20 would make 11 ticks, so it is 50. For 0.001..10 a step of 1 just fits,
  // because 0 lies outside and the ticks are 1 to 10, while 0..10 has 11 and needs 2.
  struct Case {
    double lo, hi;
    double step;
  } cases[] = {
      {0, 200, 50}, {300, 700, 50}, {60, 100, 5}, {-10, 500, 100}, {0, 100.1, 20}, {-1e-3, 1e-3, 5e-4},
      {100, 0, 20}, {0.001, 10, 1}, {0, 10, 2},
  };
  for (const Case& c : cases) {
    const std::vector<double> t = axis_ticks(c.lo, c.hi);
    // Must stop the test on failure, since the lines below read t[1], front and back.
    ASSERT_GE(t.size(), 4u) << c.lo << ".." << c.hi;
    EXPECT_LE(t.size(), 10u) << c.lo << ".." << c.hi;
    // The tolerance scales with the step, as the steps run from 5e-4 to 100. The difference is
    // positive for 100..0 too, so ticks ascend even on a reversed range.
    EXPECT_NEAR(t[1] - t[0], c.step, c.step * 1e-9) << c.lo << ".." << c.hi;
    EXPECT_GE(t.front(), std::min(c.lo, c.hi) - 1e-9);
    EXPECT_LE(t.back(), std::max(c.lo, c.hi) + 1e-9);
  }
  EXPECT_TRUE(axis_ticks(5, 5).empty());
  EXPECT_TRUE(axis_ticks(0, NAN).empty());
}

}  // namespace
}  // namespace fmvi
