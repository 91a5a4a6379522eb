// What the strip chart's picture shows: where samples land, the plot colour, clipping and broken lines.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "instruments/stripchart/StripChartPicture.h"
#include "testing/TestContainer.h"

namespace fmvi {
namespace {

using Picture = fm::testing::TestContainer::Picture;
using Floats = std::vector<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 15 x 15 chart without caption: an 11 x 11 plot area at (2, 2). Width 10 and spacing 1 give one sample per
// pixel column; the range -5 .. 5 gives row 7 - v for value v.
constexpr RECT kBounds{0, 0, 15, 15};
// The bounds less a border of 2 on each side: 15 - 4 leaves 11 rows and columns. The right and
// bottom edges, 13, lie just outside the area.
constexpr RECT kPlot{2, 2, 13, 13};

// Ten units over the ten gaps between 11 pixels, on both axes, so whole values and ages land
// exactly on pixels without rounding.
StripChartLook small_look() {
  StripChartLook look;
  look.x_width = 10;
  look.x_spacing = 1;
  look.y_min = -5;
  look.y_max = 5;
  look.plot_background = RGB(0, 0, 0);
  return look;
}

// Red is trace 0 and blue trace 1 in the cases below. Other colours become '?', which no expected
// picture contains, so a blended or stray pixel fails the comparison.
char letter(COLORREF c) {
  switch (c) {
    case RGB(0, 0, 0): return '.';
    case RGB(255, 0, 0): return 'R';
    case RGB(0, 0, 255): return 'B';
    default: return '?';
  }
}

// The plot area, one line of letters per row.
std::string plot_text(const Picture& p, const RECT& plot = kPlot) {
  // Each row is as many letters as the plot is wide plus a line break, 12 characters for kPlot;
  // the clipping test relies on this to pick out rows.
  std::string s;
  for (int y = plot.top; y < plot.bottom; ++y) {
    for (int x = plot.left; x < plot.right; ++x) s += letter(p.pixel(x, y));
    s += '\n';
  }
  return s;
}

TEST(StripChartPicture, SamplesLandNewestAtTheRight) {
  // With both bounds at 3 the range is 0, so the value 100 lands on the middle row instead of
  // being divided by zero.
  const StripChartLook flat = [] { StripChartLook l = small_look(); l.y_min = l.y_max = 3; return l; }();
  // With the bounds swapped the span is -10, and value 5 gives (-5 - 5) / -10 = 1, the bottom row.
  const StripChartLook inverted = [] { StripChartLook l = small_look(); std::swap(l.y_min, l.y_max); return l; }();
  // Half a pixel per age: ages 0 to 4 round to 0, 1, 1, 2 and 2 columns from the right, so five
  // samples cover three columns.
  const StripChartLook halves = [] { StripChartLook l = small_look(); l.x_spacing = 0.5; return l; }();
  struct Case {
    const char* what;
    StripChartLook look;
    std::vector<Floats> traces;
    const char* expected;
  } cases[] = {
      {"a full trace and a short one", small_look(), {Floats(11, 0.0f), {5, 5, 5}},
       "........BBB\n...........\n...........\n...........\n...........\n"
       "RRRRRRRRRRR\n...........\n...........\n...........\n...........\n...........\n"},
      {"a broken line", small_look(), {{-5, -5, kNaN, -5, -5}},
       "...........\n...........\n...........\n...........\n...........\n"
       "...........\n...........\n...........\n...........\n...........\n......RR.RR\n"},
      {"one sample", small_look(), {{4}},
       "...........\n..........R\n...........\n...........\n...........\n"
       "...........\n...........\n...........\n...........\n...........\n...........\n"},
      {"a flat range: the middle row", flat, {{100, 100}},
       "...........\n...........\n...........\n...........\n...........\n"
       ".........RR\n...........\n...........\n...........\n...........\n...........\n"},
      {"an inverted range", inverted, {{5, 5, 5}},
       "...........\n...........\n...........\n...........\n...........\n"
       "...........\n...........\n...........\n...........\n...........\n........RRR\n"},
      {"two samples a pixel", halves, {Floats(5, -1.0f)},
       "...........\n...........\n...........\n...........\n...........\n"
       "...........\n........RRR\n...........\n...........\n...........\n...........\n"},
  };
  for (const Case& c : cases) {
    // Sized from the look as for a real chart: 11 samples at spacing 1, 21 at spacing 0.5.
    TraceHistory history(history_capacity(c.look.x_width, c.look.x_spacing));
    for (std::size_t t = 0; t < c.traces.size(); ++t) history.append(t, c.traces[t]);
    Picture p(15, 15);
    paint_strip_chart(p.dc(), kBounds, c.look, history);
    EXPECT_EQ(plot_text(p), c.expected) << c.what;
  }
}

TEST(StripChartPicture, FarValuesAreClippedToThePlotArea) {
  TraceHistory history(11);
  // The huge values test the clamp before rounding. 6 and -6 are one unit outside the range, which
  // puts them on rows 1 and 13, in the border, where a missing clip would show.
  history.append(0, Floats{0, 1e30f, -1e30f, 0, 6, -6, 0});
  Picture p(15, 15), empty(15, 15);
  paint_strip_chart(p.dc(), kBounds, small_look(), history);
  // The same chart without samples is the reference for the border, so the test need not know the
  // edge's colours.
  paint_strip_chart(empty.dc(), kBounds, small_look(), TraceHistory(11));
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x)
      if (!PtInRect(&kPlot, POINT{x, y})) {
        EXPECT_EQ(p.pixel(x, y), empty.pixel(x, y)) << x << "," << y;
      }
  // The steep segments still cross the plot's top and bottom rows.
  const std::string rows = plot_text(p);
  EXPECT_NE(rows.substr(0, 11).find('R'), std::string::npos) << rows;
  // Row 10, the last, starts after ten rows of 11 letters and a line break, at character 120.
  EXPECT_NE(rows.substr(10 * 12, 11).find('R'), std::string::npos) << rows;
}

TEST(StripChartPicture, PlotAreaTakesThePlotColour) {
  for (COLORREF colour : {RGB(0, 0, 0), RGB(64, 64, 0), RGB(255, 255, 255)}) {
    StripChartLook look;
    look.plot_background = colour;
    Picture p(120, 80);
    paint_strip_chart(p.dc(), RECT{0, 0, 120, 80}, look, TraceHistory(10));
    const RECT plot = plot_area(RECT{0, 0, 120, 80}, look);
    EXPECT_EQ(plot.left, 2);
    // 80 rows less the border of 2. Without a caption no band is taken from the top.
    EXPECT_EQ(plot.bottom, 78);
    for (POINT at : {POINT{plot.left, plot.top}, POINT{plot.right - 1, plot.bottom - 1}, POINT{60, 40}})
      EXPECT_EQ(p.pixel(at.x, at.y), colour) << std::hex << colour << " at " << at.x << "," << at.y;
    // The corner belongs to the border, which must not take the plot colour.
    EXPECT_NE(p.pixel(0, 0), colour);
  }
}

TEST(StripChartPicture, CaptionTakesABandAboveThePlot) {
  StripChartLook look;
  look.caption = "Pulse Pleth";
  look.plot_background = RGB(64, 64, 0);
  Picture p(160, 100);
  const RECT plot = plot_area(RECT{0, 0, 160, 100}, look);
  EXPECT_GT(plot.top, 10);
  paint_strip_chart(p.dc(), RECT{0, 0, 160, 100}, look, TraceHistory(10));
  EXPECT_EQ(p.pixel(80, plot.top), RGB(64, 64, 0));
  // Counts the pixels in the band that differ from its background. The test asks for more than ten
  // rather than an exact picture, since the shapes of the letters depend on the font.
  int ink = 0;  // caption text in the band
  const COLORREF face = p.pixel(0, 0);
  // Stops two rows above the plot, where the sunken edge begins, so that its lines are not counted
  // as text.
  for (int y = 0; y < plot.top - 2; ++y)
    for (int x = 0; x < 160; ++x) ink += p.pixel(x, y) != face;
  EXPECT_GT(ink, 10);
}

}  // namespace
}  // namespace fmvi
