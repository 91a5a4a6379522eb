// The XY pane on a shown file: opened by More Bottom Y, its trace kept equal to a fresh drawing while the view
// scrolls, painted in the pane, and the Deltas readouts in the status line.
#include "browser/testing/ShownFileTest.h"

#include "browser/xy/XyMeasurements.h"
#include "browser/xy/XyPane.h"
#include "browser/xy/XyTrace.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <cmath>

namespace kestraex {
namespace {

class XyScreenTest : public testing::ShownFileTest {
 protected:
  void SetUp() override {
    kestra::testing::KestraFixture f(29, 2);
    f.header().StripCount = 2;
    f.withScans(6000, [](std::uint64_t scan, std::uint16_t channel) {
      const double a = static_cast<double>(scan) * 0.05;
      const int v = static_cast<int>(4000 * (channel == 0 ? std::cos(a) : std::sin(a)));
      return testing::Unmarked(v, channel);
    });
    Show(f);
    for (int i = 0; i < 4; ++i) Command(310);
  }
  // The trace as upkeep left it, against a drawing from nothing.
  void ExpectFreshTrace(const char* when) {
    const auto kept = b().Xy.TraceCountMap;
    b().Xy.RebuildTrace = true;
    UpdateXYTrace(b());
    EXPECT_EQ(kept, b().Xy.TraceCountMap) << when;
  }
};

TEST_F(XyScreenTest, TheTraceFollowsTheScrollAndIsPainted) {
  ASSERT_EQ(b().View.SplitState, 4);
  ASSERT_TRUE(b().Xy.HasTraceMap());
  EXPECT_GT(b().Xy.DrawnCount, 100);
  ExpectFreshTrace("opened");
  for (int i = 0; i < 3; ++i) {
    StepView(b(), +1);
    ExpectFreshTrace("forward");
  }
  StepView(b(), -1);
  ExpectFreshTrace("back");

  PaintXyPane(b());
  const XyState& xy = b().Xy;
  int lit = 0, painted = 0;
  for (int y = 0; y < xy.Height; ++y)
    for (int x = 0; x < xy.Width; ++x)
      if (xy.TraceCountMap[static_cast<std::size_t>(y) * xy.Width + x] >= 2) {
        ++lit;
        painted += shown->Pixel(b().Start.PaneLeft + x, b().Screen.BottomPaneTop + y) ==
                   shown->Pixel(b().Start.PaneLeft + xy.CrossX, b().Screen.BottomPaneTop + xy.CrossY);
      }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(painted, lit);  // the crosshair's point lies on the trace, in the trace colour
}

TEST_F(XyScreenTest, DeltasShowInTheStatusLine) {
  Command(802);
  EXPECT_GT(b().Xy.DeltaX, 0);
  EXPECT_NE(b().Screen.StatusText.find("DELTA X "), std::string::npos);
  EXPECT_NE(b().Screen.StatusText.find("DELTA Y "), std::string::npos);
  Command(801);  // closes the pane and its memory
  EXPECT_FALSE(b().Xy.HasTraceMap());
  EXPECT_EQ(b().View.SplitState, 0);
}

}  // namespace
}  // namespace kestraex
