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
  XyTest() {
    b.File.ChannelCount = 2;
    b.Header.Channels.assign(kMaxEntries + 1, kestra::ChannelEntry::WriterDefault());
    b.Header.StripChannels[0] = 0;
    b.Header.StripChannels[1] = 1;
    b.Xy.Width = 200;
    b.Xy.Height = 100;
    b.Xy.TraceCountMap.assign(200 * 100, 0);
  }
  std::uint8_t Count(int x, int y) const { return b.Xy.TraceCountMap[static_cast<std::size_t>(y) * 200 + x]; }
  void Square() {
    DrawXYLine(b, 50, 50, 70, 50, 1);
    DrawXYLine(b, 70, 50, 70, 70, 1);
    DrawXYLine(b, 70, 70, 50, 70, 1);
    DrawXYLine(b, 50, 70, 50, 50, 1);
  }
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
  EXPECT_EQ(Count(5, 5), 4);
  DrawXYLine(b, 0, 0, 10, 10, -1);
  EXPECT_EQ(Count(5, 5), 2);
  EXPECT_EQ(Count(0, 0), 0);
  EXPECT_EQ(Count(10, 0), 2);
  const auto before = b.Xy.TraceCountMap;
  DrawXYLine(b, 3, 3, 3, 3, 1);  // zero length
  DrawXYLine(b, -50, -50, -10, -5, 1);  // wholly outside
  EXPECT_EQ(b.Xy.TraceCountMap, before);
}

TEST_F(XyTest, AreaInsideTheSquareThenAgainRemovesIt) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.NewAreaPixels, 361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 361);
  EXPECT_DOUBLE_EQ(b.Xy.NewAreaPixels * b.Xy.AreaPerPixel, 7.22);
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.NewAreaPixels, -361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 0);
  // On the ring, and off the pane.
  b.Xy.CrossX = 50;
  fm::dialog_answer_next(IDOK, "Crosshair must not be on a line for area calculation.");
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.NewAreaPixels, 0);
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
  EXPECT_EQ(b.Xy.NewAreaPixels, 100 * 100);
}

TEST_F(XyTest, AChangedTraceStartsTheNextAreaAfresh) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
  ASSERT_TRUE(AreaCommand(b));
  DrawXYLine(b, 150, 10, 160, 20, 1);  // any change of the trace
  ASSERT_TRUE(AreaCommand(b));
  EXPECT_EQ(b.Xy.NewAreaPixels, 361);
  EXPECT_EQ(b.Xy.TotalAreaPixels, 361);
}

TEST_F(XyTest, MeasurementsNeedBothChannels) {
  Square();
  b.Xy.CrossX = b.Xy.CrossY = 60;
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
  MeasureDeltas(b, 3, 0);  // wrapping
  EXPECT_DOUBLE_EQ(b.Xy.DeltaX, 2400 * (10.0 / 8192) * 0.5);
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
  EXPECT_EQ(SetBottomPane(b, 10), 1);
  EXPECT_EQ(b.Xy.BottomPaneStep, 8);
  EXPECT_TRUE(b.Xy.HasTraceMap());
  EXPECT_TRUE(b.Xy.PaneMessagePending);
  FreeXYMemory(b);
  for (UINT id = 802; id <= 806; ++id) EXPECT_NE(state(id), 0u) << id;
}

}  // namespace
}  // namespace kestraex
