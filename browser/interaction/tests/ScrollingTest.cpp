/*
 * Moves the view through scroll bar, key, menu and timer messages and checks the scan under the
 * cursor, the thumb and the picture. Scrolling goes in blocks of 16 scans and reuses what is on
 * the screen, so a scrolled plot is compared with one refilled at the same place. A test that sets
 * the cursor word itself calls RefillAtCursor afterwards, so that view and cursor agree before the
 * first message. The last test uses a very long recording to bound how much a jump of the thumb
 * reads.
 */
#include "browser/commands/PlaybackCommand.h"
#include "browser/draw/CursorLines.h"
#include "browser/interaction/Scrolling.h"
#include "browser/readouts/Readouts.h"
#include "browser/testing/MachineFiles.h"
#include "browser/text/NumberText.h"
#include "browser/testing/ShownFile.h"
#include "browser/testing/ShownFileTest.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// Two channels in two strips, a triangle and a slower ramp, so every scrolled block has its own picture.
KestraFixture Signals(std::uint64_t scans) {
  KestraFixture f(254, 2);
  f.withScans(scans, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    // Channel 0 rises from 0 to 2000 and falls again every 400 scans; channel 1 climbs from -1500
    // to 1499 every 3000, so blocks that look alike on the first differ on the second.
    if (ch == 0) return Unmarked(static_cast<int>(s % 400 < 200 ? s % 400 : 400 - s % 400) * 10, 0);
    return Unmarked(static_cast<int>(s % 3000) - 1500, 1);
  });
  f.header().StripCount = 2;
  f.header().StripChannels[0] = 0;
  f.header().StripChannels[1] = 1;
  f.header().StartTime = 1798380000;
  // One scan a second makes a scan's time the start time plus its number, which the thumb test
  // relies on.
  f.header().SampleInterval = 1.0;
  return f;
}

class ScrollingTest : public testing::ShownFileTest {
 protected:
  void Scroll(WORD code, int thumb = 0) {
    // The scroll code goes in the low word and the thumb in the high word; the bar's handle as
    // lParam marks the message as coming from that control.
    SendMessage(Main(), WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(b().Win.TopBar));
  }
};

TEST_F(ScrollingTest, LineRightMovesOneBlockAndEqualsARefillThere) {
  Show(Signals(20000));
  // The cursor word counts samples over both channels, so scan 5000 is word 10000.
  b().View.CursorWord = 2 * 5000;
  RefillAtCursor(b());
  const std::int64_t before = CursorScan();
  const int thumb = GetScrollPos(b().Win.TopBar, SB_CTL);
  Scroll(SB_LINERIGHT);
  EXPECT_EQ(CursorScan(), before + 16);
  // The thumb counts in units of 2 to the power ScrollShift scans; with a shift of 3 a block of 16
  // scans moves it by 2.
  EXPECT_EQ(GetScrollPos(b().Win.TopBar, SB_CTL), thumb + (16 >> b().Screen.ScrollShift));
  const std::string scrolled = Plot();
  RefillAtCursor(b());
  EXPECT_EQ(Plot(), scrolled);
  Scroll(SB_LINELEFT);
  EXPECT_EQ(CursorScan(), before);
}

TEST_F(ScrollingTest, PagesMoveAPlotLessOneBlockAndStopAtTheStart) {
  Show(Signals(20000));
  // The left edge of the plot on scan 0.
  b().View.CursorColumn = 0;
  // Column 0 is the centre of the plot, so a cursor there on scan HalfWidth has scan 0 at the left
  // edge.
  b().View.CursorWord = 2 * b().Screen.HalfWidth;
  RefillAtCursor(b());
  const std::int64_t start = CursorScan();
  Scroll(SB_PAGERIGHT);
  // Successive pages share one block: a view 900 columns wide would move by 884 scans.
  const std::int64_t page = VisibleWidth(b()) - 16;
  EXPECT_EQ(CursorScan(), start + page);
  Scroll(SB_PAGELEFT);
  EXPECT_EQ(CursorScan(), start);
  Scroll(SB_PAGELEFT);  // nothing is left of the view
  EXPECT_EQ(CursorScan(), start);
}

TEST_F(ScrollingTest, WithTheWholeFileHeldArrowsMoveTheCursorAndNothingScrolls) {
  Show(Signals(300));
  ASSERT_TRUE(WholeFileOnScreen(b()));
  const std::string plot = Plot();
  const int column = b().View.CursorColumn;
  SendMessage(Main(), WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(Main(), WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(Main(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(b().View.CursorColumn, column + 1);
  EXPECT_EQ(Plot(), plot);
  Scroll(SB_LINERIGHT);
  EXPECT_EQ(b().View.CursorColumn, column + 1);
  EXPECT_EQ(Plot(), plot);
}

TEST_F(ScrollingTest, EndWithoutShiftGoesToTheLimitColumnWhenNotAtTheFileEnd) {
  Show(Signals(20000));
  b().Params.Image[param::OptionBits] |= option::HomeNeedsShift;
  SendMessage(Main(), WM_KEYDOWN, VK_END, 0);
  // Columns run from -HalfWidth to HalfWidth - 1, and the limits narrow this further where the
  // data ends inside the plot.
  EXPECT_EQ(b().View.CursorColumn, std::min(b().View.RightLimit, b().Screen.HalfWidth - 1));
  SendMessage(Main(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(b().View.CursorColumn, std::max(b().View.LeftLimit, -b().Screen.HalfWidth));
  EXPECT_EQ(Messages(), "");
}

TEST_F(ScrollingTest, EndWithoutShiftIsRefusedWhenItWouldGoToTheFileEnd) {
  Show(Signals(300));
  ASSERT_TRUE(WholeFileOnScreen(b()));
  b().Params.Image[param::OptionBits] |= option::HomeNeedsShift;
  const std::int64_t word = b().View.CursorWord;
  // The expected text is queued with the answer before the key is sent; no answer left pending
  // afterwards shows that the box did appear.
  fm::dialog_answer_next(IDOK, "KESTRA was configured to ignore (Ctrl+)End without Shift.");
  SendMessage(Main(), WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(b().View.CursorWord, word);
  // Without the option End goes there.
  b().Params.Image[param::OptionBits] &= static_cast<std::uint8_t>(~option::HomeNeedsShift);
  SendMessage(Main(), WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(CursorScan(), 299);
}

TEST_F(ScrollingTest, ThumbTrackShowsTheThumbsTimeAndPositionRestoresTheLiveKind) {
  Show(Signals(20000));
  b().View.LiveKind = 2;
  b().View.TimeReadoutKind = 0;
  const int left = static_cast<int>(b().View.CursorColumn + b().Screen.HalfWidth);
  // The shift drops the low bits, so the thumb stands for a multiple of its unit: with a shift of
  // 4, 5000 becomes 312, which is scan 4992. The expected scan is therefore worked out from the
  // thumb and not from 5000.
  const int thumb = 5000 >> b().Screen.ScrollShift;
  Scroll(SB_THUMBTRACK, thumb);
  EXPECT_EQ(b().View.LiveKind, 0);
  const std::int64_t scan = left + (static_cast<std::int64_t>(thumb) << b().Screen.ScrollShift);
  const std::string time = "C: " + FormatDateTime(1798380000u + static_cast<std::uint32_t>(scan));
  EXPECT_EQ(StatusText(b()).substr(54, time.size()), time);
  // Tracking switches the live readout to the kind in TimeReadoutKind, here 0; releasing the thumb
  // has to bring back the 2 set above and move the cursor to the scan whose time was shown.
  Scroll(SB_THUMBPOSITION, thumb);
  EXPECT_EQ(b().View.LiveKind, 2);
  EXPECT_EQ(CursorScan(), scan);
}

TEST_F(ScrollingTest, AutoscrollStepsAtOnceAndEveryFiftyFiveMilliseconds) {
  Show(Signals(200000));
  const std::int64_t start = CursorScan();
  SendMessage(Main(), WM_COMMAND, 409, 0);
  EXPECT_EQ(CursorScan(), start + 16);
  fm::run_loop_for_ms(1000);
  // The command makes the first step itself, and 1000 ms hold 18 whole periods of 55 ms (990 ms),
  // so there are 19 steps in all, 304 scans.
  EXPECT_EQ(CursorScan(), start + 16 * 19);
  // Any key but Shift and Ctrl stops it.
  SendMessage(Main(), WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_TRUE(b().Win.Autoscroll);
  SendMessage(Main(), WM_KEYDOWN, 'Q', 0);
  EXPECT_FALSE(b().Win.Autoscroll);
  const std::int64_t stopped = CursorScan();
  fm::run_loop_for_ms(500);
  EXPECT_EQ(CursorScan(), stopped);
}

TEST_F(ScrollingTest, AutoscrollLeftStopsAtTheStartOfTheFile) {
  Show(Signals(20000));
  // Starting at scan 40 leaves room for few blocks, so autoscroll meets the start of the file well
  // within the two seconds.
  b().View.CursorWord = 2 * 40;
  RefillAtCursor(b());
  SendMessage(Main(), WM_COMMAND, 410, 0);
  fm::run_loop_for_ms(2000);
  EXPECT_FALSE(b().Win.Autoscroll);
  EXPECT_LE(CursorScan(), 40);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// A gigabyte of samples that were never written: the thumb's jumps read only what the screen shows.
TEST(LongRecording, TheThumbJumpsToTheMiddleAndTheEndReadingUnderAMegabyteEach) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, 1);
  h.StripCount = 1;
  testing::ShownFile shown(h, std::uint64_t{1} << 30, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  shown.run.Loop();
  const std::int64_t scans = ScansInFile(b);
  // One channel at two bytes a sample makes 2^29 scans of the 2^30 bytes.
  ASSERT_EQ(scans, std::int64_t{1} << 29);
  const int range = b.Screen.ScrollRange;
  ASSERT_GT(range, 0);
  for (int thumb : {range / 2, range}) {
    // The counter keeps adding up, so each jump is judged by the difference from its value just
    // before the message.
    const std::uint64_t before = b.Screen.BytesRead;
    SendMessage(b.MainWindow, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, thumb), reinterpret_cast<LPARAM>(b.Win.TopBar));
    EXPECT_LT(b.Screen.BytesRead - before, 1u << 20) << thumb;
    CursorWordFromColumn(b);
    const std::int64_t scan = b.View.CursorWord;
    if (thumb == range) {
      // The far end of the range must show the end of the file, so the cursor is less than one
      // view width from the last scan.
      EXPECT_GT(scan, scans - VisibleWidth(b)) << thumb;
    } else {
      EXPECT_NEAR(static_cast<double>(scan) / scans, 0.5, 0.01) << thumb;
    }
  }
}

}  // namespace
}  // namespace kestraex
