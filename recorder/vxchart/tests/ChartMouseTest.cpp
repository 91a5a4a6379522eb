// The mouse on the chart: double-clicks and drags change the scale of an unlocked chart, a pressed button moves
// the crosshair of a locked one; the indicator is inverted on the window and erased without a trace.
#include "recorder/vxchart/tests/ChartScene.h"

#include <memory>

namespace {

using namespace vxchart::testing;
using fm::input::Button;

class ChartMouseTest : public ChartTest {
 protected:
  // A first block makes the window show the composition.
  void SetUp() override {
    place();
    flat_block(50, 0);
  }

  void down(int x, int y, Button b = Button::Left) {
    fm::input::mouse_down(hwnd, b, x, y);
    pump();
  }
  void up(int x, int y, Button b = Button::Left) {
    fm::input::mouse_up(hwnd, b, x, y);
    pump();
  }
  void move(int x, int y) {
    fm::input::mouse_move(hwnd, x, y);
    pump();
  }
  void double_click(int x, int y, Button b = Button::Left) {
    down(x, y, b);
    up(x, y, b);
    down(x, y, b);
    up(x, y, b);
  }
  std::string trace() {
    const std::string t = scene.trace();
    scene.box.clear_trace();
    return t;
  }
  // The window's pixel shows the composition's inverted.
  bool inverted(int x, int y) { return window().rgb_at(x, y) == (composition().rgb_at(x, y) ^ 0xFFFFFFu); }
};

TEST_F(ChartMouseTest, DoubleClicksScaleAnUnlockedChart) {
  const auto traces_before = traces().clone();
  // The press and release before the double-click already report the limits (a drag that did not move).
  double_click(100, 50);
  EXPECT_EQ(trace(), "ChartChanged(-32768,32768), ChartChanged(-65536,65536)");
  double_click(100, 50, Button::Right);
  EXPECT_EQ(trace(), "ChartChanged(-32768,32768)");
  EXPECT_EQ(chart().scale().half_range(), 32768);
  // The traces stay as they were drawn; a put would have drawn afresh.
  EXPECT_EQ(differing(traces(), *traces_before), 0);
  EXPECT_EQ(differing(window(), composition()), 0);

  down(100, 20);
  up(100, 70);
  EXPECT_EQ(trace(), "ChartChanged(0,65536)");
  fm::input::key_down(VK_SHIFT);
  pump();
  double_click(30, 30);
  fm::input::key_up(VK_SHIFT);
  pump();
  EXPECT_EQ(trace(), "ChartChanged(0,65536), ChartChanged(-32768,32768)");
  EXPECT_EQ(chart().scale().centre(), 0);
  EXPECT_EQ(chart().scale().half_range(), 32768);
}

TEST_F(ChartMouseTest, ADragShowsItsIndicatorThenMovesTheCentre) {
  down(100, 20);
  EXPECT_TRUE(inverted(80, 20));
  EXPECT_TRUE(inverted(119, 20));
  EXPECT_FALSE(inverted(120, 20));
  move(100, 70);
  // The anchor's line, the line down to the pointer, its short line and the arrow head pointing away.
  for (POINT p : {POINT{80, 20}, POINT{119, 20}, POINT{100, 45}, POINT{100, 69}, POINT{90, 70}, POINT{109, 70},
                  POINT{97, 67}, POINT{103, 67}})
    EXPECT_TRUE(inverted(p.x, p.y)) << p.x << "," << p.y;
  for (POINT p : {POINT{100, 10}, POINT{100, 80}, POINT{89, 70}, POINT{97, 73}}) EXPECT_FALSE(inverted(p.x, p.y));
  EXPECT_EQ(trace(), "");
  up(100, 70);
  EXPECT_EQ(differing(window(), composition()), 0);
  EXPECT_EQ(trace(), "ChartChanged(0,65536)");
  EXPECT_EQ(get_long("Ymin"), 0);
  EXPECT_EQ(get_long("Ymax"), 65536);
}

TEST_F(ChartMouseTest, ALockedChartMovesItsCrosshair) {
  put("Lock", fm::Variant(true));
  down(40, 50);
  move(60, 30);
  for (int y = 0; y < 100; ++y) {
    ASSERT_TRUE(inverted(60, y)) << y;
    ASSERT_FALSE(inverted(40, y)) << y;
  }
  up(60, 30);
  EXPECT_EQ(differing(window(), composition()), 0);
  EXPECT_EQ(trace(), "CrossHair(40), CrossHair(60)");
  // No double-click effect: only the first press shows and reports the crosshair.
  double_click(70, 70);
  EXPECT_EQ(trace(), "CrossHair(70)");
  EXPECT_EQ(get_long("Ymax"), 32768);
  EXPECT_EQ(differing(window(), composition()), 0);
}

TEST_F(ChartMouseTest, BlocksWhileTheButtonIsHeldWaitForTheRelease) {
  down(100, 20);
  const auto shown = window().clone();
  const int before = first_inked_column(traces());
  flat_block(10, 10000);  // row 35
  EXPECT_EQ(first_inked_column(traces()), before - 10);
  EXPECT_EQ(differing(window(), *shown), 0);
  up(100, 20);
  EXPECT_EQ(differing(window(), composition()), 0);
  EXPECT_EQ(rows_in(window(), 195, kBlue), std::vector<int>{});
  flat_block(1, 10000);
  EXPECT_EQ(rows_in(window(), 195, kBlue), std::vector<int>{35});
}

// A right double-click while the left button is held leaves the drawing; the next press erases it, unless the
// window was drawn over meanwhile, when there is nothing left to erase.
TEST_F(ChartMouseTest, ALeftOverDrawingIsErasedOnce) {
  for (bool block_between : {false, true}) {
    SCOPED_TRACE(block_between ? "a block between" : "no block between");
    down(100, 20);
    move(100, 60);
    double_click(150, 80, Button::Right);
    up(100, 60);
    EXPECT_FALSE(chart().button_held());
    if (block_between) {
      flat_block(3, 0);
      EXPECT_EQ(differing(window(), composition()), 0);
    } else {
      EXPECT_TRUE(inverted(100, 40));
    }
    down(20, 30);
    up(20, 30);
    EXPECT_EQ(differing(window(), composition()), 0);
  }
}

// A paint while the indicator shows keeps it showing, so that its erasure leaves the window clean.
TEST_F(ChartMouseTest, APaintKeepsTheIndicator) {
  ShowWindow(scene.box.window(), SW_SHOW);
  pump();
  down(100, 20);
  move(100, 70);
  const auto shown = window().clone();
  InvalidateRect(hwnd, nullptr, FALSE);
  pump();
  EXPECT_EQ(differing(window(), *shown), 0);
  up(100, 70);
  EXPECT_EQ(differing(window(), composition()), 0);
}

}  // namespace
