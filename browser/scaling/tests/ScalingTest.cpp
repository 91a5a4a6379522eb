/*
 * Drives the scaling commands on a small generated recording and checks the stored scale and
 * offset, the undo slot, the menu ticks and the pixels. Commands are called directly, so a picture
 * taken afterwards shows what the command itself drew. Comparing that picture with one taken after
 * a full repaint reveals remains of an old trace. Show must run first in a test, since the other
 * helpers use the window it opens.
 */
#include "browser/commands/PlaybackCommand.h"
#include "browser/draw/CursorLines.h"
#include "browser/scaling/Scaling.h"
#include "browser/state/ChannelScaling.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

constexpr int kLeft = 88;

// One channel in one strip of a 401-row plot, selected.
class ScalingTest : public ::testing::Test {
 protected:
  // `value` gives the sample for a scan number. A second call in the same test replaces the shown
  // file and so starts from fresh settings.
  void Show(std::function<int(std::uint64_t)> value, int palette = 1, std::uint16_t inputMode = 0) {
    KestraFixture f(254, 1);
    f.withScans(3000, [value](std::uint64_t s, std::uint16_t) { return Unmarked(value(s), 0); });
    // Only the low four bits take the palette; the rest of the flags stay as the fixture set them.
    f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | palette);
    f.header().Channels[0].InputMode = inputMode;
    f.header().CursorScan = 1000;
    // 31 rows go to the parts outside the plot, which leaves the 401 that the first test asserts.
    shown = std::make_unique<ShownFile>(f, 1000, 401 + 31);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();  // the paint the resize asked for
    b().View.SelectedStrip = 0;
  }
  Browser& b() { return shown->b; }
  kestra::ChannelEntry& entry() { return b().Header.Channels[0]; }
  // The command alone: no paint may follow that would hide what it left on the screen.
  void Command(int id) { PlaybackCommand(b(), b().MainWindow, id); }
  // The cursors are hidden so that two pictures differ only by what is drawn in the plot, and
  // shown again for the next command.
  std::string Plot() {
    HideCursors(b(), 7);
    std::string p = shown->Picture(kLeft, kLeft + VisibleWidth(b()) - 1, 0, b().View.PlotHeight - 1);
    ShowCursors(b(), 7);
    return p;
  }
  // The reference picture: what the plot looks like when it is drawn from the stored state alone.
  std::string FullPaint() {
    RepaintView(b());
    return Plot();
  }
  std::unique_ptr<ShownFile> shown;
};

TEST_F(ScalingTest, GrowAndShrinkStayWithinTheLimits) {
  Show([](std::uint64_t s) { return static_cast<int>(s % 100); });
  ASSERT_EQ(b().View.PlotHeight, 401);
  EXPECT_EQ(MaxDisplayScale(401), 80);
  // Doubling 64 gives 128, above 80, so it is refused, while 40 just reaches 80. Halving 0.3 gives
  // 0.15, below 0.2, so it is refused, while 0.4 just reaches 0.2. The limits apply to the
  // magnitude, hence the row with -40.
  const struct { double from; int command; double to; } cases[] = {
      {64, 504, 64}, {40, 504, 80}, {0.3, 505, 0.3}, {0.4, 505, 0.2}, {-40, 504, -80}, {2, 506, -2}};
  for (const auto& c : cases) {
    entry().DisplayScale = static_cast<float>(c.from);
    Command(c.command);
    EXPECT_FLOAT_EQ(entry().DisplayScale, static_cast<float>(c.to)) << c.from << " " << c.command;
  }
}

TEST_F(ScalingTest, MovesStopAtTheOffsetLimitWithoutAnUndo) {
  Show([](std::uint64_t s) { return static_cast<int>(s % 100); });
  SetChannelScaling(b(), 0, 0.25, 0.49);  // 100 pixels per full scale
  ASSERT_DOUBLE_EQ(PixelsPerFullScale(b(), 0), 100);
  // Clearing the slot shows whether the next command saves an undo.
  b().View.UndoChannel = -1;
  // Ten pixels at 100 per full scale are 0.1, so 0.49 becomes 0.59 and is clamped to 0.5. The same
  // command again changes nothing and must leave the undo slot alone.
  Command(510);
  EXPECT_FLOAT_EQ(entry().DisplayOffset, 0.5f);
  EXPECT_EQ(b().View.UndoChannel, 0);
  b().View.UndoChannel = -1;
  Command(510);
  EXPECT_FLOAT_EQ(entry().DisplayOffset, 0.5f);
  EXPECT_EQ(b().View.UndoChannel, -1);
  Command(508);
  EXPECT_FLOAT_EQ(entry().DisplayOffset, 0.4f);
}

TEST_F(ScalingTest, InvertTwiceAndUndo) {
  Show([](std::uint64_t s) { return static_cast<int>(s % 300) * 20 - 3000; });
  const std::string first = Plot();
  Command(506);
  EXPECT_EQ(GetMenuState(b().Win.Menu, 506, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  const std::string inverted = Plot();
  EXPECT_NE(inverted, first);
  const std::string repainted = FullPaint();
  // The trace drawn by the command alone must match a complete repaint.
  EXPECT_EQ(inverted, repainted);
  Command(506);
  EXPECT_EQ(GetMenuState(b().Win.Menu, 506, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(Plot(), first);
  Command(201);  // undo of the second invert inverts again
  EXPECT_LT(entry().DisplayScale, 0);
  Command(201);
  EXPECT_GT(entry().DisplayScale, 0);
  EXPECT_EQ(Plot(), first);
}

TEST_F(ScalingTest, AutoscaleFillsTheStrip) {
  for (float sign : {1.0f, -1.0f}) {
    Show([](std::uint64_t s) { return static_cast<int>(s % 400) - 100; });
    entry().DisplayScale = sign;
    Command(502);
    // The samples run from -100 to 299, which is 400 steps, and 16384 / 400 = 40.96. The offset
    // differs with the sign because the other extreme lies on the lower edge.
    EXPECT_FLOAT_EQ(entry().DisplayScale, sign * 40.96f);
    EXPECT_FLOAT_EQ(entry().DisplayOffset, sign > 0 ? -0.006103515625f : -0.00604248046875f);
  }
  // A constant signal has no range to fill, so the scale and the undo slot must stay as they were.
  Show([](std::uint64_t) { return 1234; });
  b().View.UndoChannel = -1;
  Command(502);
  EXPECT_FLOAT_EQ(entry().DisplayScale, 1.0f);
  EXPECT_EQ(b().View.UndoChannel, -1);
}

TEST_F(ScalingTest, AScaleChangeLeavesNoOldTraceInAnyMode) {
  for (int palette : {0, 1, 2}) {
    Show([](std::uint64_t s) { return static_cast<int>(s % 300) * 20 - 3000; }, palette);
    for (int id : {504, 509, 506, 505, 507}) {
      const std::string before = Plot();
      const float scale = entry().DisplayScale;
      Command(id);
      const std::string after = Plot();
      // The picture may stay the same only when the scale did too; a change of scale has to be
      // visible.
      EXPECT_TRUE(after != before || entry().DisplayScale == scale) << "palette " << palette << " command " << id;
      EXPECT_EQ(after, FullPaint()) << "palette " << palette << " command " << id;
    }
  }
}

TEST_F(ScalingTest, AnalogPlotSwitchesTheKindAndMakesTheColumnsAgain) {
  Show([](std::uint64_t s) { return (s % 7 == 0) ? 0x200 : 0x40; }, 1, 0x6000);
  ASSERT_EQ(b().File.DigitalPlot[0], 0xFF);
  const int at = RingIndex(b(), b().Screen.LeftShown + 10);
  // In this test the low two bits of a ring word tell the plot kinds apart: 1 while digital, 0
  // while analog.
  EXPECT_EQ(b().Screen.Rings[0].max()[at] & 3, 1);
  Command(511);
  EXPECT_EQ(entry().InputMode, 0x2000);
  EXPECT_EQ(b().File.DigitalPlot[0], 1);
  EXPECT_EQ(GetMenuState(b().Win.Menu, 511, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(b().Win.Menu, 512, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(b().Screen.Rings[0].max()[at] & 3, 0);
  // Switching back must restore both the mode bits and the marks in the remade columns.
  Command(511);
  EXPECT_EQ(entry().InputMode, 0x6000);
  EXPECT_EQ(b().Screen.Rings[0].max()[at] & 3, 1);
}

}  // namespace
}  // namespace kestraex
