/*
 * Checks format codes, strip and scale layout, compression limits and the redraws of the view. Two
 * tests work on a bare Browser and one runs WinMain to its exit code; the rest open a file in a
 * window through ShownFile and look at state, menu marks, bytes read or pixels. Pixel checks
 * compare two pictures reached by different routes, such as a partial redraw and a full repaint,
 * so no stored image is needed. The count of bytes read tells whether columns came from the file
 * or from the saved copy.
 */
#include "browser/draw/CursorLines.h"
#include "browser/draw/Raster.h"
#include "browser/state/FatalError.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScaleWords.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "browser/app/PlaybackWindow.h"
#include "platform/com/Memory.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// Each value follows from scan and channel, so a test can predict a column: scan 150 of channel 1
// holds 150 * 7 + 100 = 1150.
KestraFixture File(int channels, std::uint64_t scans) {
  KestraFixture f(254, static_cast<std::uint16_t>(channels));
  f.withScans(scans, [](std::uint64_t scan, std::uint16_t ch) {
    return Unmarked(static_cast<int>((scan * 7 + ch * 100) % 4000), ch);
  });
  return f;
}

TEST(ScreenFormats, CodesOfTheFormatsAndWhatTheyDecodeTo) {
  // Totals that are powers of two take codes in pairs, overlapped before separate: 2 gives 1 and
  // 2, 32 gives 9 and 10. The totals 3 and 6 lie outside that series, at 17 and 22, and a total of
  // 0 shares code 0 with a single waveform.
  const struct { int total; bool overlapped; int code; } cases[] = {
      {1, false, 0}, {2, true, 1}, {2, false, 2}, {16, false, 8}, {32, true, 9},
      {32, false, 10}, {3, false, 17}, {6, true, 22}, {0, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIndex(c.total, c.overlapped), c.code) << c.total << c.overlapped;

  Browser b;
  b.View.PlotHeight = 400;
  b.Start.TextHeight = 16;
  const struct { int code; int perStrip; int strips; } formats[] = {
      {0, 1, 1}, {1, 2, 1}, {2, 1, 2}, {7, 2, 8}, {8, 1, 16}, {9, 2, 16}, {17, 1, 3}, {22, 2, 3}};
  for (const auto& f : formats) {
    // Reset so that a count left by the previous format cannot pass for the new one.
    b.Header.StripCount = 1;
    SelectScreenFormat(b, f.code);
    EXPECT_EQ(b.Header.WaveformsPerStrip, f.perStrip) << f.code;
    EXPECT_EQ(b.Header.StripCount, f.strips > 11 ? 11 : f.strips) << f.code;  // 399 rows hold 11 strips of 34
  }
}

TEST(ScreenFormats, StripsTooLowForTwoTextLinesAreDropped) {
  KestraFixture f = File(4, 50);
  // Sixteen strips are asked for, but 199 rows at 34 per strip hold only 5, and 199 / 5 then gives
  // the height 39.
  f.header().StripCount = 16;
  ShownFile shown(f, 1000, 200 + 16 + 16 - 1);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  ASSERT_EQ(b.View.PlotHeight, 200);
  EXPECT_EQ(b.Header.StripCount, 5);
  EXPECT_EQ(b.View.StripHeight, 39);
  // The tops advance by 39 or 40 rows, so the fraction lost from 39.8 rows per strip does not add
  // up down the plot.
  const int tops[] = {1, 40, 80, 120, 160}, bottoms[] = {39, 78, 118, 158, 198};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(b.Screen.StripTop[static_cast<std::size_t>(k)], tops[k]) << k;
    EXPECT_EQ(b.Screen.StripBottom[static_cast<std::size_t>(k)], bottoms[k]) << k;
  }
  EXPECT_EQ(b.View.ScreenFormat, 21);
  // Format 21 lies beyond the ten that commands 321 to 330 select, and its mark goes to item 331.
  // Item 329 belongs to format 8, the 16 strips that were asked for.
  EXPECT_EQ(GetMenuState(b.Win.Menu, 331, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(b.Win.Menu, 329, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST(ScaleWords, AnOddStripIsCentredByHalfAPixel) {
  Browser b;
  b.View.PlotHeight = 40;
  b.Start.TextHeight = 16;
  b.File.ChannelCount = 1;
  b.Header.StripCount = 1;
  b.Header.WaveformsPerStrip = 1;
  b.Header.FormatFactor = 1;
  b.Header.Channels[0].DisplayScale = 1;
  b.Header.Channels[0].DisplayOffset = 0;
  LayOutStrips(b);
  ComputeDrawingWords(b, 0);
  ASSERT_EQ(b.View.StripHeight, 39);
  EXPECT_EQ(b.Screen.ScaleWord[0], 39);
  // In integer division 16384 / 39 + 1 = 421; the same form gives 211 for the scale 78 further
  // down.
  EXPECT_EQ(b.Screen.OffsetWord[0], 421);
  // The ends of the value range must reach the strip's first and last rows, 1 and 39, and 0 must
  // fall on row 20, midway between them.
  const struct { int value; int row; } cases[] = {{8191, 1}, {0, 20}, {-8192, 39}};
  for (const auto& c : cases) {
    RasterColumns columns;
    columns.First.fill(static_cast<std::uint16_t>(c.value * 4));
    columns.Second.fill(static_cast<std::uint16_t>(c.value * 4));
    std::vector<std::uint16_t> rows(41);
    EXPECT_EQ(RasterizeStrip(b, rows, 0, 0, columns).top, c.row) << c.value;
  }
  // A new scale takes its own correction instead of the old one.
  SetScaleWord(b, 78, 0);
  EXPECT_EQ(b.Screen.OffsetWord[0], 16384 / 78 + 1);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(2.5), 3);
}

TEST(Layout, WidthsMarginsRangeAndMaxCompression) {
  ShownFile shown(File(2, 1000000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  EXPECT_EQ(b.View.PlotWidth, 912);
  EXPECT_EQ(b.Screen.OverlapMargin, 96);
  EXPECT_EQ(b.Screen.RightMargin, 0);
  EXPECT_EQ(b.View.PlotHeight, 449);
  // The overlapped margin is taken off the width even though this format has no right margin:
  // 1000000 / (912 - 96) is 1225, plus 1.
  EXPECT_EQ(MaxCompression(b), 1226);
  const fm::win::ScrollBarState bar = fm::win::scroll_bar_state(b.Win.TopBar, SB_CTL);
  EXPECT_EQ(bar.min, 0);
  // With a shift of 5 one scroll unit stands for 32 scans, and the range covers what lies beyond
  // one screen: (1000000 - 912) / 32 = 31221.
  EXPECT_EQ(bar.max, 31221);
  EXPECT_EQ(b.Screen.ScrollShift, 5);
  EXPECT_FALSE(WholeFileOnScreen(b));

  SelectScreenFormat(b, 1);
  EXPECT_EQ(b.Screen.RightMargin, 96);
  EXPECT_EQ(b.Screen.HalfWidth, 408);
  EXPECT_EQ(b.Header.PlotWidth, 824);
  EXPECT_EQ(MaxCompression(b), 1226);  // the overlapped margin in every format
}

TEST(Layout, AWindowWithoutColumnsStillHasAMaxCompression) {
  ShownFile shown(File(2, 1000), 1000, 480);
  ASSERT_TRUE(shown.started);
  shown.SetClient(180, 480);  // W = OverlapMargin = 80: narrower than two label margins and a block
  // Taking the margin off the width leaves no columns, and the limit comes out as if there were
  // one: 4000 bytes at 4 per scan are 1000 scans, plus 1.
  EXPECT_EQ(MaxCompression(shown.b), 4000 / 4 + 1);
  EXPECT_EQ(ExpansionBound(0, 912), 10);
}

TEST(View, AFileShorterThanTheScreen) {
  ShownFile shown(File(2, 300), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  EXPECT_TRUE(WholeFileOnScreen(b));
  EXPECT_FALSE(b.Win.Idle);
  EXPECT_EQ(fm::win::scroll_bar_state(b.Win.TopBar, SB_CTL).disabled, ESB_DISABLE_BOTH);
  // The file's middle column sits at the centre; columns beyond the data show 0.
  const int centre = b.Screen.LeftShown + b.Screen.HalfWidth;
  // With 300 columns, scan 150 sits at the centre, scan 0 lies 150 columns to the left and scan
  // 299 lies 149 to the right. One step further on either side is already outside the data.
  EXPECT_EQ(ColumnValue(b, 1, RingIndex(b, centre)), (150 * 7 + 100) % 4000);
  EXPECT_EQ(ColumnValue(b, 1, RingIndex(b, centre - 150)), 100);
  EXPECT_EQ(ColumnValue(b, 1, RingIndex(b, centre + 149)), (299 * 7 + 100) % 4000);
  EXPECT_EQ(ColumnValue(b, 1, RingIndex(b, centre + 150)), 0);
  EXPECT_EQ(ColumnValue(b, 1, RingIndex(b, centre - 151)), 0);
}

TEST(View, ReturningToTheFullFileViewReadsTheFileOnce) {
  ShownFile shown(File(2, 100000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  const int m = MaxCompression(b);
  // With a limit of 1, the pair (1, 1) would itself be the full-file view and there would be no
  // switch to test.
  ASSERT_GT(m, 1);
  SetCompression(b, m, 1);
  EXPECT_TRUE(WholeFileOnScreen(b));
  const std::uint64_t first = b.Screen.BytesRead;
  SetCompression(b, 1, 1);
  EXPECT_FALSE(WholeFileOnScreen(b));
  const std::string picture = shown.Picture(88, 999, 0, 448);
  const std::uint64_t atNormal = b.Screen.BytesRead;
  SetCompression(b, m, 1);
  // An unchanged byte count shows that the columns came from the saved copy.
  EXPECT_EQ(b.Screen.BytesRead, atNormal);
  SetCompression(b, 1, 1);
  EXPECT_EQ(shown.Picture(88, 999, 0, 448), picture);
  EXPECT_GT(first, 0u);
}

TEST(View, TheExpansionBoundOfALongRecording) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, 1);
  ShownFile shown(h, std::uint64_t{1} << 30, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  // One channel of two-byte samples: 2^30 bytes are 2^29 scans.
  EXPECT_EQ(ScansInFile(b), std::int64_t{1} << 29);
  SetCompression(b, 1, 10);
  ASSERT_EQ(b.View.ColumnsPerSample, 10);
  shown.SetClient(1200, 480);
  // SetCompression took the 10 without consulting a bound; the resize is where ExpansionBound cuts
  // it, here to 3.
  EXPECT_EQ(b.View.ColumnsPerSample, 3);
  EXPECT_LT(b.Screen.BytesRead, 4u << 20);
}

TEST(View, AWidthChangeRebuildsTheRingsAndDropsTheFullFileView) {
  ShownFile shown(File(2, 100000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  const int m = MaxCompression(b);
  SetCompression(b, m, 1);
  ASSERT_TRUE(b.Screen.SavedFullViewExists);
  shown.SetClient(1200, 480);
  EXPECT_EQ(b.Screen.RingLength, 2 * b.View.PlotWidth + 2);
  // The old compression is no longer the limit at the new width, so the resize refreshes into an
  // ordinary view. Were the limit unchanged, the full-file view would be filled and saved again
  // and the checks below would fail.
  ASSERT_NE(MaxCompression(b), m);
  EXPECT_FALSE(b.Screen.SavedFullViewExists);
  EXPECT_EQ(b.Screen.SavedCompression, 0);
}

TEST(View, RingsThatCannotBeAllocatedEndTheProgram) {
  testing::RunningBrowser one;
  // The failure is armed inside the running program, just before the resize, so that the
  // allocations made at start still succeed. The answer to the message box has to be queued before
  // WinMain, because the box opens while WinMain runs.
  fm::input::at_ms(10, [&one] {
    RECT r{0, 0, 1200, 480};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
    fm::fail_allocations(0, 1);
    SetWindowPos(one.Main(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  });
  fm::dialog_answer_next(IDOK, "Not enough memory to playback file with so many channels.");
  EXPECT_EQ(WinMain(one.b, nullptr, nullptr, testing::kDataFile, SW_SHOWNORMAL), 8);
  // Left armed, the failure could reach the tests that follow.
  fm::clear_allocation_faults();
}

TEST(View, WithoutMemoryForTheFullFileViewTheViewGoesOn) {
  ShownFile shown(File(2, 100000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  fm::dialog_answer_next(IDOK, "Not enough memory to save maximum compressed data.");
  {
    // Allocation fails only within this block, so the later return to the full-file view can get
    // its memory.
    fm::AllocationFailure refused;
    SetCompression(b, MaxCompression(b), 1);
  }
  EXPECT_FALSE(b.Screen.SavedFullViewExists);
  EXPECT_TRUE(WholeFileOnScreen(b));
  const std::uint64_t before = b.Screen.BytesRead;
  SetCompression(b, 1, 1);
  SetCompression(b, MaxCompression(b), 1);
  EXPECT_GT(b.Screen.BytesRead, before);  // each return recomputes
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

TEST(View, FormatCommandsAndADisplayChangeKeepThePicture) {
  ShownFile shown(File(4, 20000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  shown.run.Loop();
  PostMessage(b.MainWindow, WM_COMMAND, 326, 0);  // 8 waveforms, overlapped: 4 strips of two
  shown.run.Loop();
  EXPECT_EQ(b.View.ScreenFormat, 5);
  EXPECT_EQ(b.Header.StripCount, 4);
  EXPECT_EQ(b.Header.WaveformsPerStrip, 2);
  EXPECT_EQ(GetMenuState(b.Win.Menu, 326, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(b.Win.Menu, 321, MF_BYCOMMAND) & MF_CHECKED, 0u);
  const std::string picture = shown.Picture(88, 999, 0, b.View.PlotHeight - 1);
  // Palette and colour objects are dropped and made again and the view passes through a resize;
  // with the window size unchanged the pixels must match.
  SendMessage(b.MainWindow, WM_DISPLAYCHANGE, 4, 0);
  shown.run.Loop();
  const std::string after = shown.Picture(88, 999, 0, b.View.PlotHeight - 1);
  const auto differ = std::mismatch(after.begin(), after.end(), picture.begin());
  EXPECT_EQ(after, picture) << "first difference at " << (differ.first - after.begin());
}

// A slot emptied of its channel and redrawn shows what a full repaint of the new layout shows: the trace's bits
// taken back from grid and background. In exclusive-or mode the screen is left as it was.
TEST(View, AnEmptiedSlotIsClearedUnlessTracesAreExclusiveOr) {
  const struct { int palette; bool grids; int format; bool cleared; } cases[] = {
      {1, true, 2, true},    // drawn by OR over the grid
      {2, true, 2, true},    // drawn by AND
      {1, false, 2, true},   // copy mode
      {1, true, 1, true},    // the second waveform of an overlapped strip
      {2, true, 1, true},
      {0, true, 2, false},   // exclusive-or
  };
  for (const auto& c : cases) {
    KestraFixture f = File(2, 20000);
    // Palette and grids are set in the header before the file opens: the low four bits of
    // DisplayFlags3 and bit 0 of DisplayFlags2. Together they decide the drawing mode under test.
    f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | c.palette);
    f.header().DisplayFlags2 = static_cast<std::uint8_t>((f.header().DisplayFlags2 & ~1) | (c.grids ? 1 : 0));
    ShownFile shown(f, 1000, 300);
    ASSERT_TRUE(shown.started);
    Browser& b = shown.b;
    SelectScreenFormat(b, c.format);
    HideCursors(b, 7);
    // The plot only: the labels in the margins are not the slot's to redraw.
    const int right = 88 + VisibleWidth(b) - 1;
    auto picture = [&] { return shown.Picture(88, right, 0, b.View.PlotHeight - 1); };
    const std::string before = picture();
    // 255 is above the channel count, which RedrawSlot treats as an empty slot. The trace is
    // deliberately not erased beforehand, so in exclusive-or mode it must still be on the screen.
    b.Header.StripChannels[1] = 255;
    RedrawSlot(b, 1);
    const std::string redrawn = picture();
    RepaintView(b);
    // RepaintView shows the cursor lines again; they are hidden so that the pictures can differ
    // only in the plot.
    HideCursors(b, 7);
    const std::string repainted = picture();
    // The emptied slot must have shown a trace, otherwise the comparison below would prove
    // nothing.
    EXPECT_NE(before, repainted) << c.palette << " " << c.format;
    // The first differing pixel as (x, y), or "same".
    const int stride = right - 88 + 2;  // with the newline
    auto difference = [&](const std::string& x, const std::string& y) {
      // The text holds one line per pixel row, so with a stride of 913 index 1830 is x = 4, y = 2.
      // Passing both end iterators stops the search at the shorter text.
      const auto at = std::mismatch(x.begin(), x.end(), y.begin(), y.end()).first - x.begin();
      if (at == static_cast<std::ptrdiff_t>(x.size()) && x.size() == y.size()) return std::string("same");
      return std::to_string(at % stride) + ", " + std::to_string(at / stride);
    };
    EXPECT_EQ(difference(redrawn, c.cleared ? repainted : before), "same")
        << "palette " << c.palette << " grids " << c.grids << " format " << c.format;
  }
}

// Grids (914) toggled on a shown file gives the picture of the file opened that way, and back again.
TEST(View, TogglingGridsGivesThePictureOfAFileShownThatWay) {
  auto opened = [](bool grids) {
    KestraFixture f = File(2, 20000);
    f.header().DisplayFlags3 = static_cast<std::uint8_t>((f.header().DisplayFlags3 & 0xF0) | 1);
    f.header().DisplayFlags2 = static_cast<std::uint8_t>((f.header().DisplayFlags2 & ~1) | (grids ? 1 : 0));
    return f;
  };
  std::string pictures[2];
  for (int grids : {0, 1}) {
    ShownFile shown(opened(grids != 0), 1000, 300);
    ASSERT_TRUE(shown.started);
    pictures[grids] = shown.Picture(88, 999, 0, shown.b.View.PlotHeight - 1);
  }
  // If grids changed no pixel, the comparisons after each toggle would pass without testing
  // anything.
  ASSERT_NE(pictures[0], pictures[1]);
  ShownFile shown(opened(false), 1000, 300);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  // The file opens without grids, so the first command turns them on and the second off again.
  for (int grids : {1, 0}) {
    PostMessage(b.MainWindow, WM_COMMAND, 914, 0);
    shown.run.Loop();
    EXPECT_EQ(b.View.GridsOn, grids != 0);
    EXPECT_EQ(GetMenuState(b.Win.Menu, 914, MF_BYCOMMAND) & MF_CHECKED, grids ? MF_CHECKED : 0u);
    EXPECT_TRUE(shown.Picture(88, 999, 0, b.View.PlotHeight - 1) == pictures[grids]) << grids;
  }
}

}  // namespace
}  // namespace kestraex
