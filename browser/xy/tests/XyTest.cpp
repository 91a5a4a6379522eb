// The XY plot's points and segments, the areas the crosshair fills and empties, Adjust Area's sharing of the
// trace, Deltas, the channels every measurement needs, and the pane's memory with its menu.
#include "browser/xy/AreaMaps.h"
#include "browser/xy/XyMeasurements.h"
#include "browser/xy/XyPane.h"
#include "browser/xy/XyTrace.h"

#include "browser/state/Browser.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestraex {
namespace {

// A 200 x 100 pane plotting channel 1 against channel 0, both at scale 1 and slope 10/8192.
class XyTest : public ::testing::Test {
 protected:
  // Strip 1 puts channel 0 on X and strip 2 puts channel 1 on Y. At slope 10/8192 the 14-bit range
  // of 16384 spans 20 units, so a pixel is 20/200 by 20/100, or 0.02 units of area.
  XyTest() {
    b.File.ChannelCount = 2;
    b.Header.Channels.assign(kMaxEntries + 1, kestra::ChannelEntry::WriterDefault());
    b.Header.StripChannels[0] = 0;
    b.Header.StripChannels[1] = 1;
    b.Xy.Width = 200;
    b.Xy.Height = 100;
    b.Xy.TraceCountMap.assign(200 * 100, 0);
  }
  // The map is stored row by row. The width 200 is fixed here, so a test that changes Xy.Width
  // can't read pixels through this.
  std::uint8_t Count(int x, int y) const { return b.Xy.TraceCountMap[static_cast<std::size_t>(y) * 200 + x]; }
  // Both ends of a side are drawn, so the corners are counted twice. The ring takes 80 pixels and
  // encloses columns and rows 51 to 69, which is 19 x 19 = 361 pixels.
  void Square() {
    DrawXYLine(b, 50, 50, 70, 50, 1);
    DrawXYLine(b, 70, 50, 70, 70, 1);
    DrawXYLine(b, 70, 70, 50, 70, 1);
    DrawXYLine(b, 50, 70, 50, 50, 1);
  }
  // Rings of `length` columns for channels 0 and 1 holding x(i) and y(i) (14-bit values) in min and max.
  template <class X, class Y>
  void Rings(int length, X x, Y y) {
    b.Screen.RingLength = length;
    b.Screen.Rings.resize(2);
    for (int c = 0; c < 2; ++c) {
      ColumnRing& ring = b.Screen.Rings[static_cast<std::size_t>(c)];
      ring.Min.allocate(2u * length);
      ring.Max.allocate(2u * length);
      for (int i = 0; i < length; ++i) {
        // The value sits above the two low bits of a ring word. With min equal to max, the doubled
        // value is simply twice the value.
        const std::uint16_t w = static_cast<std::uint16_t>((c == 0 ? x(i) : y(i)) << 2);
        ring.min()[i] = ring.max()[i] = w;
      }
    }
  }
  // Returns the texts of the boxes shown since the last call and moves seen past them, so each
  // check covers only its own commands.
  static std::string Boxes(std::size_t& seen) {
    std::string out;
    const auto r = fm::dialog_records();
    for (; seen < r.size(); ++seen) out += r[seen].text + "\n";
    return out;
  }
  Browser b;
  std::size_t seen = 0;
};

TEST_F(XyTest, PointsOfDoubledValues) {
  // The offset from the centre is size x scale x doubled / 32768: 100 + 200 x 8192 / 32768 = 150.
  // Y grows upwards, so the next line gives 50 - 25 = 25.
  EXPECT_EQ(XYPointOfValue(b, 0, 8192), 150);
  EXPECT_EQ(XYPointOfValue(b, 1, 8192), 25);
  EXPECT_EQ(XYPointOfValue(b, 0, -16384), 0);
  b.Header.Channels[0].DisplayScale = 1700;  // W x 1700 x 16384 needs more than 32 bits
  b.Xy.Width = 1000;
  EXPECT_EQ(XYPointOfValue(b, 0, 16384), 500 + 850000);
  b.Header.StripChannels[1] = 2;  // no such channel: the centre
  EXPECT_EQ(XYPointOfValue(b, 1, 8192), 50);
}

TEST_F(XyTest, CrossingSegmentsKeepTheirCommonPixel) {
  DrawXYLine(b, 0, 0, 10, 10, 1);
  DrawXYLine(b, 0, 10, 10, 0, 1);
  // Each segment adds 2 to a pixel, so the crossing holds 4. Taking one segment out leaves 2
  // there, and the pixel stays lit.
  EXPECT_EQ(Count(5, 5), 4);
  DrawXYLine(b, 0, 0, 10, 10, -1);
  EXPECT_EQ(Count(5, 5), 2);
  EXPECT_EQ(Count(0, 0), 0);
  EXPECT_EQ(Count(10, 0), 2);
  const auto before = b.Xy.TraceCountMap;
  DrawXYLine(b, 3, 3, 3, 3, 1);  // zero length
  DrawXYLine(b, -50, -50, -10, -5, 1);  // wholly outside
  EXPECT_EQ(b.Xy.TraceCountMap, before);
  // With a transform in the pane only the erasing goes on.
  b.View.TransformMode = true;
  DrawXYLine(b, 0, 5, 10, 5, 1);
  EXPECT_EQ(b.Xy.TraceCountMap, before);
  DrawXYLine(b, 0, 10, 10, 0, -1);
  EXPECT_EQ(Count(5, 5), 0);
}

TEST_F(XyTest, AreaInsideTheSquareThenAgainRemovesIt) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  ASSERT_TRUE(AreaCommand(b));
  // The fill stops at the ring and doesn't count it, which leaves the 19 x 19 interior.
  EXPECT_EQ(b.Xy.NewAreaPixels, 361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 361);
  EXPECT_DOUBLE_EQ(b.Xy.NewAreaPixels * b.Xy.AreaPerPixel, 7.22);
  ASSERT_TRUE(AreaCommand(b));
  // A second Area inside a filled region empties it: the new area is reported as negative and the
  // total falls by the same amount.
  EXPECT_EQ(b.Xy.NewAreaPixels, -361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 0);
  // On the ring, and off the pane.
  b.Xy.CrossX = 50;
  fm::dialog_answer_next(IDOK, "Crosshair must not be on a line for area calculation.");
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.NewAreaPixels, 0);
  // Columns run from 0 to 199, so 200 is the first one off the pane. Both refusals still return
  // true, with a new area of 0.
  b.Xy.CrossX = 200;
  fm::dialog_answer_next(IDOK, "Crosshair intersection must be on screen for area calculation.");
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(Boxes(seen), "Crosshair must not be on a line for area calculation.\n"
                         "Crosshair intersection must be on screen for area calculation.\n");
}

TEST_F(XyTest, AdjustAreaSharesTheTraceAndAreaTakesItBackOut) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  ASSERT_TRUE(AreaCommand(b));
  ASSERT_TRUE(AdjustAreaCommand(b));
  // The trace's share brings 361 up to 400 pixels, the 20 x 20 square between the middles of the
  // lines, and 400 x 0.02 = 8.0.
  EXPECT_EQ(b.Xy.AdjustPixels, 39);
  EXPECT_EQ(b.Xy.NewAreaPixels, 39);
  EXPECT_DOUBLE_EQ(b.Xy.TotalAreaPixels * b.Xy.AreaPerPixel, 8.0);
  EXPECT_FALSE(b.Xy.AreaEnabled);
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.AdjustPixels, 0);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 0);  // 39 out, then the region emptied
}

TEST_F(XyTest, AFillOfHalfThePaneIsCountedWhole) {
  DrawXYLine(b, 100, 0, 100, 99, 1);
  b.Xy.CrossX = 10;
  b.Xy.CrossY = 50;
  ASSERT_TRUE(AreaCommand(b));
  // Columns 0 to 99 lie left of the line, each 100 rows high. The line's own column isn't counted.
  EXPECT_EQ(b.Xy.NewAreaPixels, 100 * 100);
}

TEST_F(XyTest, AChangedTraceStartsTheNextAreaAfresh) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  ASSERT_TRUE(AreaCommand(b));
  DrawXYLine(b, 150, 10, 160, 20, 1);  // any change of the trace
  ASSERT_TRUE(AreaCommand(b));
  // With the trace unchanged this second command would have given -361. The new segment lies far
  // from the square, yet it is enough to drop the old area.
  EXPECT_EQ(b.Xy.NewAreaPixels, 361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 361);
}

TEST_F(XyTest, MeasurementsNeedBothChannels) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  // Only channels 0 and 1 exist, so 5 leaves the axis unassigned. Here the command returns false,
  // unlike the refusals over the crosshair's place.
  b.Header.StripChannels[0] = 5;
  fm::dialog_answer_next(IDOK);
  EXPECT_FALSE(AreaCommand(b));
  b.Header.StripChannels[0] = 0;
  b.Header.StripChannels[1] = 5;
  fm::dialog_answer_next(IDOK);
  EXPECT_FALSE(ClearAreasCommand(b));
  EXPECT_EQ(Boxes(seen), "X channel not assigned.\nY channel not assigned.\n");
  EXPECT_EQ(b.Xy.TotalAreaPixels, 0);
  b.Xy.FailAreaMapAllocation = true;
  b.Header.StripChannels[1] = 1;
  // The maps are freed so that the next Area has to allocate them again and meets the failure set
  // above.
  FreeAreaMaps(b);
  fm::dialog_answer_next(IDOK, "Insufficient memory to calculate area on so large a bottom pane.");
  EXPECT_FALSE(AreaCommand(b));
}

TEST_F(XyTest, DeltasOverTheColumns) {
  b.Screen.RingLength = 4;
  b.Screen.Rings.resize(2);
  const std::int16_t xs[4] = {-500, 1500, 0, 700}, ys[4] = {10, 20, 30, 40};
  for (int c = 0; c < 2; ++c) {
    b.Screen.Rings[static_cast<std::size_t>(c)].Min.allocate(8);
    b.Screen.Rings[static_cast<std::size_t>(c)].Max.allocate(8);
    for (int i = 0; i < 4; ++i) {
      const std::uint16_t w = static_cast<std::uint16_t>((c == 0 ? xs[i] : ys[i]) << 2);
      b.Screen.Rings[static_cast<std::size_t>(c)].min()[i] = w;
      b.Screen.Rings[static_cast<std::size_t>(c)].max()[i] = w;
    }
  }
  MeasureDeltas(b, 0, 3);
  EXPECT_DOUBLE_EQ(b.Xy.DeltaX, 4000 * (10.0 / 8192) * 0.5);  // doubled -1000 .. 3000
  EXPECT_DOUBLE_EQ(b.Xy.DeltaY, 60 * (10.0 / 8192) * 0.5);
  // From column 3 the range wraps to column 0 and leaves out 1 and 2: doubled 1400 and -1000 are
  // 2400 apart. Taking in all columns would give 4000 again.
  MeasureDeltas(b, 3, 0);  // wrapping
  EXPECT_DOUBLE_EQ(b.Xy.DeltaX, 2400 * (10.0 / 8192) * 0.5);
}

TEST_F(XyTest, ScrollingKeepsTheTraceOfAFreshDrawing) {
  Rings(66, [](int i) { return (i * 37 % 200 - 100) * 40; }, [](int i) { return (i * 53 % 200 - 100) * 40; });
  int first = 5;
  const auto step = [&](int by) {
    b.View.Direction = by > 0 ? 1 : -1;
    // Adding 66 keeps the remainder from going negative: 3 - 16 becomes 53. The ranges starting at
    // 53 run over the ring's end to position 6.
    first = (first + by + 66) % 66;
    const int last = (first + 19) % 66;
    UpdateXYTraceTo(b, first, last);
    const auto kept = b.Xy.TraceCountMap;
    EXPECT_EQ(b.Xy.DrawnCount, 20);
    // The kept map is compared with one drawn from nothing over the same range. Steps of 16 in a
    // range of 20 leave four points in common, so segments must both leave and enter.
    b.Xy.RebuildTrace = true;
    UpdateXYTraceTo(b, first, last);
    EXPECT_EQ(kept, b.Xy.TraceCountMap) << "first " << first;
  };
  step(0);
  for (int i = 0; i < 4; ++i) step(16);
  for (int i = 0; i < 4; ++i) step(-16);
  // A lone point stands on its pixel, and goes with it.
  UpdateXYTraceTo(b, 3, 3);
  EXPECT_EQ(b.Xy.DrawnCount, 1);
  int lit = 0;
  for (const std::uint8_t c : b.Xy.TraceCountMap) lit += c != 0;
  EXPECT_EQ(lit, 1);
}

TEST_F(XyTest, SlopesFromTheTimeMarkerOrTheTangent) {
  // Y = 2X over the columns; the cursor at column 0 (ring 10), the limits -10 .. 9.
  Rings(40, [](int i) { return 100 * i - 1000; }, [](int i) { return 2 * (100 * i - 1000); });
  b.Screen.HalfWidth = 10;
  b.View.LeftLimit = -10;
  b.View.RightLimit = 9;
  b.File.ChannelCount = 2;
  b.View.CursorWord = 100;
  b.View.TimeMarkerOn = true;
  // A scan is two words, one per channel. Column 5 is ring position 15, where X is 500 and Y is
  // 1000; the cursor's point is 0, 0.
  b.View.TimeMarkerWord = 100 + 2 * 5;  // five scans on: column 5
  MeasureSlopes(b);
  EXPECT_DOUBLE_EQ(b.Xy.RegressionSlope, 2);
  EXPECT_DOUBLE_EQ(b.Xy.TwoPointSlope, 2);
  EXPECT_EQ(b.Xy.LeftLabel, 288);
  EXPECT_EQ(b.Xy.RightLabel, 300);
  EXPECT_TRUE(b.Xy.SlopeLineShown);
  // Word 160 is 30 scans on, beyond the right limit of 9. The slope is 2 either way, so the labels
  // and the hidden line show which method ran.
  for (const std::int64_t tm : {100, 100 + 2 * 30}) {  // on the cursor, outside the limits: the tangent
    b.View.TimeMarkerWord = tm;
    MeasureSlopes(b);
    EXPECT_FALSE(b.Xy.SlopeLineShown);
    EXPECT_DOUBLE_EQ(b.Xy.TwoPointSlope, 2);
    EXPECT_EQ(b.Xy.LeftLabel, 289);
    EXPECT_EQ(b.Xy.RightLabel, 301);
  }
  // Equal X at both ends: +infinity, printed as the overflow text.
  Rings(40, [](int) { return 7; }, [](int i) { return i; });
  MeasureSlopes(b);
  EXPECT_TRUE(std::isinf(b.Xy.TwoPointSlope));
  EXPECT_EQ(b.Xy.LeftValue, b.Xy.RightValue);
}

TEST(XyPaneTest, AFailedMapLowersTheStepAndGreysTheMenuUntilOneFits) {
  testing::RunningBrowser rb;
  ASSERT_TRUE(rb.Start());
  Browser& b = rb.b;
  ASSERT_EQ(SetBottomPane(b, 8), 0);
  EXPECT_TRUE(b.Xy.HasTraceMap());
  EXPECT_GT(b.Xy.Height, 0);
  const auto state = [&](UINT id) { return GetMenuState(b.Win.Menu, id, MF_BYCOMMAND) & MF_GRAYED; };
  EXPECT_EQ(state(804), 0u);
  EXPECT_NE(state(805), 0u);  // Adjust Area needs an area
  b.Xy.FailTraceMapAllocations = 2;
  // Steps 10 and 9 use up the two failures and step 8 fits, so the pane ends with a map and a
  // pending message.
  EXPECT_EQ(SetBottomPane(b, 10), 1);
  EXPECT_EQ(b.Xy.BottomPaneStep, 8);
  EXPECT_TRUE(b.Xy.HasTraceMap());
  EXPECT_TRUE(b.Xy.PaneMessagePending);
  FreeXYMemory(b);
  for (UINT id = 802; id <= 806; ++id) EXPECT_NE(state(id), 0u) << id;
}

TEST(XyPaneTest, MoreAndLessBottomYAndTheToggle) {
  testing::RunningBrowser rb;
  ASSERT_TRUE(rb.Start());
  Browser& b = rb.b;
  const int before = b.View.SplitState;
  ASSERT_EQ(before, 0);
  EXPECT_TRUE(XyCommand(b, 310));
  EXPECT_EQ(b.View.SplitState, 1);
  EXPECT_TRUE(XyCommand(b, 310));
  EXPECT_EQ(b.View.SplitState, 2);
  EXPECT_GT(b.Screen.BottomPaneHeight, 0);
  EXPECT_TRUE(b.Xy.HasTraceMap());
  EXPECT_TRUE(XyCommand(b, 801));  // closes, remembering the step
  EXPECT_EQ(b.View.SplitState, 0);
  EXPECT_FALSE(b.Xy.HasTraceMap());
  // The toggle reopens the pane at step 2, where 801 closed it, and not at step 1.
  EXPECT_TRUE(XyCommand(b, 309));
  EXPECT_EQ(b.View.SplitState, 2);
  EXPECT_TRUE(XyCommand(b, 311));
  EXPECT_EQ(b.View.SplitState, 1);
  EXPECT_FALSE(XyCommand(b, 312));
}

}  // namespace
}  // namespace kestraex
