/*
 * Drives the cursor and time marker commands on a generated two-channel file and checks where the
 * cursor lands and what is painted. A test shows a file, puts the cursor on a scan, sends a
 * command id or calls the function directly, then compares scans, ring words or the whole plot.
 * Where a message box is expected, its answer is queued before the command that opens it. Commands
 * 405 and 907 go to the time marker and switch it on or off; 403 and 404 are Peak and Valley.
 */
#include "browser/commands/PlaybackCommand.h"
#include "browser/cursor/Cursor.h"
#include "browser/draw/CursorLines.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/ShownFile.h"
#include "browser/testing/ShownFileTest.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

constexpr int kScans = 10000;

// Two channels in two strips; channel 0 a slow triangle, channel 1 one peak of 900 at scan 2100 and one valley
// of -900 at scan 2300 on a floor of 0.
KestraFixture Signals() {
  KestraFixture f(254, 2);
  f.withScans(kScans, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    // Period 400, rising to 200 and falling back: scan 1000 is 200 into its period and gives 200,
    // scan 1100 gives 100.
    if (ch == 0) return Unmarked(static_cast<int>(s % 400 < 200 ? s % 400 : 400 - s % 400), 0);
    return Unmarked(s == 2100 ? 900 : s == 2300 ? -900 : 0, 1);
  });
  f.header().StripCount = 2;
  f.header().StripChannels[0] = 0;
  f.header().StripChannels[1] = 1;
  return f;
}

class CursorTest : public testing::ShownFileTest {};

TEST_F(CursorTest, GoToTimeMarkerTwiceComesBack) {
  Show(Signals());
  CursorTo(1000);
  Command(907);
  ASSERT_TRUE(b().View.TimeMarkerOn);
  EXPECT_TRUE(Ticked(907));
  CursorTo(4000);
  // The place the second jump has to come back to, taken after CursorTo rather than assumed to be
  // 4000.
  const std::int64_t start = CursorScan();
  Command(405);
  EXPECT_EQ(CursorScan(), 1000);
  Command(405);
  EXPECT_EQ(CursorScan(), start);
  // In the full-file view the same two jumps.
  SetCompression(b(), MaxCompression(b()), 1);
  const std::int64_t full = CursorScan();
  // Scans per column, not words. In this view a column covers several scans and the cursor lands
  // on the first of them: at 16 scans per column, scan 1000 lies in column 62, which starts at
  // scan 992.
  const std::int64_t wpc = b().Screen.WordsPerColumn / b().File.ChannelCount;
  Command(405);
  EXPECT_EQ(CursorScan(), 1000 / wpc * wpc);
  Command(405);
  EXPECT_EQ(CursorScan(), full);
}

TEST_F(CursorTest, TheTimeMarkerNeedsAChannelInStripOneAndTheCursorInTheData) {
  Show(Signals());
  // The file has channels 0 and 1, so 9 names no channel and the strip counts as empty.
  b().Header.StripChannels[0] = 9;
  fm::dialog_answer_next(IDOK);
  Command(907);
  EXPECT_EQ(Messages(), "Strip 1 is empty.\n");
  EXPECT_FALSE(b().View.TimeMarkerOn);
  EXPECT_FALSE(Ticked(907));

  b().Header.StripChannels[0] = 0;
  b().View.CursorColumn = 0;
  CursorTo(0);
  // Set directly, since CursorTo takes a scan and no scan lies left of 0.
  b().View.CursorColumn = -100;  // left of scan 0
  fm::dialog_answer_next(IDOK);
  Command(907);
  EXPECT_EQ(Messages(), "Cursor is outside of data.\n");
  EXPECT_FALSE(b().View.TimeMarkerOn);
}

TEST_F(CursorTest, TheMarkerLineSurvivesScrollingAndGoesWithItsRemoval) {
  for (int e : {1, 3}) {
    Show(Signals());
    if (e > 1) SetCompression(b(), 1, e);
    CursorTo(1000);
    const std::string without = Plot();
    Command(907);
    const std::string with = Plot();
    EXPECT_TRUE(with != without) << e;
    // As many steps back as forward, so the view ends where it began and the two plots can be
    // compared whole.
    for (int k = 0; k < 80; ++k) StepView(b(), +1);
    for (int k = 0; k < 80; ++k) StepView(b(), -1);
    EXPECT_TRUE(Plot() == with) << e;
    Command(907);
    EXPECT_FALSE(b().View.TimeMarkerOn);
    EXPECT_TRUE(Plot() == without) << e;
  }
}

TEST_F(CursorTest, ASavedMarkerIsDrawnInStripOnesChannel) {
  KestraFixture f = Signals();
  f.header().StripChannels[0] = 1;
  f.header().StripChannels[1] = 0;
  // This bit together with TimeMarkerScan makes the file open with its marker already on.
  f.header().DisplayFlags |= 0x08;
  f.header().TimeMarkerScan = 1000;
  f.header().CursorScan = 1000;
  Show(f);
  ASSERT_TRUE(b().View.TimeMarkerOn);
  int at = 0;
  ASSERT_TRUE(RingIndexOfColumn(b(), 1000, at));
  // Strip 1 shows channel 1 here, so the flag, pattern 1, belongs in that channel's ring and
  // channel 0's must stay clear.
  EXPECT_EQ(b().Screen.Rings[1].min()[at] & 3, 1);
  EXPECT_EQ(b().Screen.Rings[0].min()[at] & 3, 0);
  // The shift drops the two mark bits. At scan 1000 channel 1 is on its floor of 0 and channel 0
  // at the top of its triangle, 200.
  EXPECT_EQ(TimeMarkerValues(b())[1] >> 2, 0);
  EXPECT_EQ(TimeMarkerValues(b())[0] >> 2, 200);
}

TEST_F(CursorTest, TheCachedFullViewKeepsTheMarkerFlagOfItsOwn) {
  Show(Signals());
  SetCompression(b(), MaxCompression(b()), 1);
  const std::string fullWithout = Plot();
  SetCompression(b(), 1, 1);
  CursorTo(5000);
  Command(907);
  // The marker was placed at compression 1, so the full-file view has to pick it up although it
  // was painted earlier without it.
  SetCompression(b(), MaxCompression(b()), 1);
  const std::string fullWith = Plot();
  EXPECT_TRUE(fullWith != fullWithout);
  Command(907);  // removed in the full-file view
  EXPECT_EQ(Diff(Plot(), fullWithout), "");
  // Leaving the view and coming back must not bring the removed flag back from a cached copy.
  SetCompression(b(), 1, 1);
  SetCompression(b(), MaxCompression(b()), 1);
  EXPECT_EQ(Diff(Plot(), fullWithout), "");
}

TEST_F(CursorTest, CenterCursorMovesTheLineOrTheData) {
  // The key's state outlives the test, so it is noted here and put back at the end.
  const bool lit = (GetKeyState(VK_SCROLL) & 1) != 0;
  auto scrollLock = [this](bool on) {
    if (((GetKeyState(VK_SCROLL) & 1) != 0) == on) return;
    // A press and a release toggle the lock once, and the loop runs so that the new state is seen.
    // Nothing is sent when the state is already the wanted one.
    keybd_event(static_cast<BYTE>(VK_SCROLL), 0x46, 0, 0);
    keybd_event(static_cast<BYTE>(VK_SCROLL), 0x46, KEYEVENTF_KEYUP, 0);
    shown->run.Loop();
  };
  Show(Signals());
  scrollLock(false);
  ASSERT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
  CursorTo(3000);
  b().View.CursorColumn = 100;
  RefillAtCursor(b());
  ASSERT_EQ(CursorScan(), 3000);
  Command(406);
  EXPECT_EQ(b().View.CursorColumn, 0);
  // With Scroll Lock off the line moves and the data stays: 100 columns to the left at compression
  // 1 is 100 scans, from 3000 to 2900.
  EXPECT_EQ(CursorScan(), 2900);
  // Clamped to the limits.
  b().View.CursorColumn = 100;
  b().View.LeftLimit = 50;
  Command(406);
  EXPECT_EQ(b().View.CursorColumn, 50);

  b().View.LeftLimit = -b().Screen.HalfWidth;
  b().View.CursorColumn = 100;
  RefillAtCursor(b());
  scrollLock(true);
  const std::int64_t scan = CursorScan();
  // With Scroll Lock on the data moves instead, so the column becomes 0 while the scan stays the
  // same.
  Command(406);
  EXPECT_EQ(b().View.CursorColumn, 0);
  EXPECT_EQ(CursorScan(), scan);
  scrollLock(lit);
  ASSERT_EQ((GetKeyState(VK_SCROLL) & 1) != 0, lit);
}

TEST_F(CursorTest, PeakAndValleyGoToTheVisualExtremes) {
  Show(Signals());
  CursorTo(2200);
  b().View.SelectedStrip = 1;
  // A negative display scale turns the trace upside down, so Peak has to find the lowest sample,
  // at scan 2300, and Valley the highest, at 2100.
  const struct { bool inverted; int id; std::int64_t scan; } cases[] = {
      {false, 403, 2100}, {false, 404, 2300}, {true, 403, 2300}, {true, 404, 2100}};
  for (const auto& c : cases) {
    b().Header.Channels[1].DisplayScale = c.inverted ? -1.0f : 1.0f;
    Command(c.id);
    EXPECT_EQ(CursorScan(), c.scan) << c.inverted << " " << c.id;
  }
  // In split mode the span lies between the limits: the peak outside them is not found.
  b().Header.Channels[1].DisplayScale = 1.0f;
  CursorTo(2200);
  // A bottom pane is what makes the split mode, in which the limits bound the search.
  b().Screen.BottomPaneHeight = 40;
  b().View.LeftLimit = 50;
  b().View.RightLimit = 200;
  b().View.CursorColumn = 60;
  Command(403);
  EXPECT_GE(b().View.CursorColumn, 50);
  EXPECT_LE(b().View.CursorColumn, 201);
  EXPECT_NE(CursorScan(), 2100);
}

TEST_F(CursorTest, TheLimitCommandsMakeALimitActive) {
  Show(Signals());
  b().Screen.BottomPaneHeight = 40;
  Command(313);
  EXPECT_EQ(b().Screen.ActiveElement, 1);
  Command(314);
  EXPECT_EQ(b().Screen.ActiveElement, 2);
  EXPECT_EQ(ActiveElementColumn(b()), b().View.RightLimit);
}

TEST_F(CursorTest, HomeAndEnd) {
  Show(Signals());
  CursorTo(5000);
  CursorHome(b());
  EXPECT_EQ(b().View.CursorWord, 0);
  EXPECT_EQ(CursorScan(), 0);
  CursorEnd(b());
  // A cursor word counts both channels, so it is twice the scan: scan 9999 is word 19998.
  EXPECT_EQ(b().View.CursorWord, 2 * b().Screen.LastCursorScan);
  EXPECT_EQ(CursorScan(), kScans - 1);
}

TEST_F(CursorTest, EndAndRefreshFollowAGrowingFile) {
  KestraFixture f = Signals();
  f.growing();
  Show(f);
  // A file still being recorded has no byte count in its header, so its length must come from
  // elsewhere.
  EXPECT_EQ(b().Header.DataByteCount, 0u);
  CursorTo(3000);
  // The recorder writes 2000 more scans.
  KestraFixture more = Signals();
  more.withScans(kScans + 2000, [](std::uint64_t s, std::uint16_t ch) { return Unmarked(static_cast<int>(s % 50), ch); });
  more.growing();
  // Replaces the file on disk while it is being shown, as a recorder adding data would.
  testing::WriteWindowsFile(testing::kDataFile, more.build());
  Command(315);
  EXPECT_EQ(CursorScan(), 3000);
  // 12000 scans: the length was taken anew, while the cursor kept its scan.
  EXPECT_EQ(ScansInFile(b()), kScans + 2000);
  CursorEnd(b());
  EXPECT_EQ(CursorScan(), kScans + 2000 - 1);
  EXPECT_EQ(b().View.Direction, -1);

  // A finished file: Refresh does nothing.
  Show(Signals());
  CursorTo(3000);
  // An unchanged block count shows that the command did not read the file at all, which the cursor
  // position alone could not tell.
  const std::uint64_t reads = b().Screen.BlocksRead;
  Command(315);
  EXPECT_EQ(b().Screen.BlocksRead, reads);
  EXPECT_EQ(CursorScan(), 3000);
}

TEST_F(CursorTest, AFoundPointComesToTheCentre) {
  Show(Signals());
  CursorTo(100);
  // Word 15555 is channel 1 of scan 7777; a found point may lie on a later channel, and the cursor
  // must still land on its scan.
  GoToFoundPoint(b(), 2 * 7777 + 1);
  EXPECT_EQ(b().View.CursorColumn, 0);
  EXPECT_EQ(CursorScan(), 7777);
}

}  // namespace
}  // namespace kestraex
