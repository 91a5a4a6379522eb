/*
 * Checks the lowest and highest word that a screen column keeps for each channel when scans are
 * squeezed together, shown singly or repeated. A test generates a recording from a function of
 * scan and channel, opens it through ShownFile, then changes compression, cursor or direction and
 * looks up the result in the rings by column number. Later tests turn to when columns are computed
 * and how file blocks are read. Drive types, faults and dialog answers are set up ahead of the
 * call that meets them.
 */
#include "browser/app/PlaybackWindow.h"
#include "browser/draw/ColumnProducer.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Volumes.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// Two channels: channel 0 rises by 100 a scan, channel 1 holds 7 x scan; marks where a test puts them.
KestraFixture Rising(std::uint64_t scans, std::function<std::uint16_t(std::uint64_t, std::uint16_t)> marks = {}) {
  KestraFixture f(254, 2);
  f.withScans(scans, [marks](std::uint64_t scan, std::uint16_t ch) {
    if (marks) {
      const std::uint16_t w = marks(scan, ch);
      // 0xFFFF stands for "no mark here", so a test cannot use that word itself as a sample.
      if (w != 0xFFFF) return w;
    }
    // The remainder keeps values below 8000, which still fit a signed 16-bit word after the shift
    // by two. Channel 0 therefore starts again from 0 every 80 scans.
    return ch == 0 ? Unmarked(static_cast<int>(scan * 100 % 8000), 0) : Unmarked(static_cast<int>(scan * 7 % 8000), 1);
  });
  return f;
}

// The ring index that holds column number `column`.
int RingOf(const Browser& b, std::int64_t column) {
  // Measures the distance from the leftmost shown column, then wraps it into the ring. The column
  // must be one the ring holds at the moment, so tests move the cursor and refill before asking
  // for a distant one.
  return RingIndex(b, b.Screen.LeftShown + (column - ColumnNumberOf(b, b.Screen.LeftShown)));
}
std::uint16_t Min(Browser& b, int ch, std::int64_t column) {
  return b.Screen.Rings[static_cast<std::size_t>(ch)].min()[RingOf(b, column)];
}
std::uint16_t Max(Browser& b, int ch, std::int64_t column) {
  return b.Screen.Rings[static_cast<std::size_t>(ch)].max()[RingOf(b, column)];
}

// With a single scan in a column both words carry the same value, so any difference between them
// comes from the low mark bits: the digital bit goes into the maximum, the time marker's into the
// minimum.
TEST(Columns, OneScanAColumnKeepsTheWordAndItsMarks) {
  KestraFixture f = Rising(400);
  f.header().Channels[1].InputMode = 0x6000;  // channel 1 plotted digitally
  f.header().DisplayFlags |= 0x08;            // the time marker on, at scan 7 of channel 0
  f.header().TimeMarkerScan = 7;
  ShownFile shown(f, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  ASSERT_EQ(b.View.SamplesPerColumn, 1);
  EXPECT_EQ(Min(b, 0, 5), 500 << 2);  // the unmarked 01 of channel 0 is stored as 00
  EXPECT_EQ(Max(b, 0, 5), 500 << 2);
  EXPECT_EQ(Min(b, 1, 5), 35 << 2);
  EXPECT_EQ(Max(b, 1, 5), (35 << 2) | 1);  // digital
  EXPECT_EQ(Min(b, 0, 7), (700 << 2) | 1);  // the time marker
  EXPECT_EQ(Max(b, 0, 7), 700 << 2);
  // The word as it was before the marker changed it, 700 for scan 7, is kept aside.
  EXPECT_EQ(b.Screen.TMSavedWord, 700 << 2);
}

TEST(Columns, CompressedColumnsReduceTheirScans) {
  auto marks = [](std::uint64_t scan, std::uint16_t ch) -> std::uint16_t {
    if (ch == 1 && scan == 23) return static_cast<std::uint16_t>((1 << 2) | 2);   // pattern 10
    if (ch == 1 && scan == 35) return static_cast<std::uint16_t>((1 << 2) | 3);   // pattern 11
    return 0xFFFF;
  };
  ShownFile shown(Rising(20005, marks), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  // Ten scans now share a column: column 0 covers scans 0 to 9 and column 4 scans 40 to 49, hence
  // 4000 and 4900 below.
  SetCompression(b, 10, 1);
  EXPECT_EQ(Min(b, 0, 0), 0);
  EXPECT_EQ(Max(b, 0, 0), 900 << 2);
  EXPECT_EQ(Min(b, 0, 4), 4000 << 2);
  EXPECT_EQ(Max(b, 0, 4), 4900 << 2);
  // Scan 23 falls in column 2 and scan 35 in column 3. Pattern 10 survives in the minimum and
  // pattern 11 in the maximum, while the other word of each column stays unmarked.
  EXPECT_EQ(Min(b, 1, 2) & 3, 2);
  EXPECT_EQ(Max(b, 1, 2) & 3, 0);
  EXPECT_EQ(Max(b, 1, 3) & 3, 3);
  EXPECT_EQ(Min(b, 1, 3) & 3, 0);
  // Wholly before the data: 0; straddling its end: only the samples inside.
  EXPECT_EQ(Min(b, 1, -1), 0);
  EXPECT_EQ(Max(b, 1, -1), 0);
  // Positions count words across both channels, so scan 19999 begins at word 2 x 19999.
  b.View.CursorWord = 2 * 19999;
  RefillAtCursor(b);
  // Of column 2000 only scans 20000 to 20004 exist. Their values run from 140000 % 8000 = 4000 to
  // 4028; a zero taken from past the end would have become the minimum.
  EXPECT_EQ(Min(b, 1, 2000), (20000 * 7 % 8000) << 2);
  EXPECT_EQ(Max(b, 1, 2000), (20004 * 7 % 8000) << 2);
  EXPECT_EQ(Min(b, 1, 2001), 0);
}

TEST(Columns, DigitalChannelsReduceByAndAndOr) {
  KestraFixture f(254, 2);
  f.withScans(4000, [](std::uint64_t scan, std::uint16_t ch) -> std::uint16_t {
    if (ch == 0) return Unmarked(0, 0);
    // The inputs sit in the high byte. Scan 3 of each ten adds 0x0C00 and scan 6 adds 0x8000, so
    // AND over a column leaves 0x0300 and OR gives 0x8F00.
    return static_cast<std::uint16_t>((scan % 10 == 3 ? 0x0F00 : 0x0300) | ((scan % 10 == 6) ? 0x8000 : 0));
  });
  f.header().Channels[1].InputMode = 0x6000;
  f.header().Channels[1].GainCode = 0x40;  // input 6 drawn when low
  ShownFile shown(f, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  SetCompression(b, 10, 1);
  EXPECT_EQ(Min(b, 1, 0), 0x0300);
  EXPECT_EQ(Max(b, 1, 0), 0x8F00 | 1);
  // Input 6 is bit 14, or 0x4000. As it is drawn when low, its inactive state is high, and filling
  // with plain zero would draw it where there is no data.
  EXPECT_EQ(Min(b, 1, -1), 0x4000);  // outside the data: every input inactive
  EXPECT_EQ(Max(b, 1, -1), 0x4001);
}

TEST(Columns, ExpansionRepeatsEachScan) {
  ShownFile shown(Rising(4000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  b.View.CursorWord = 2 * 1000;
  SetCompression(b, 1, 3);
  // Scan 1001 owns columns 3003 to 3005, and scan 1002 starts at column 3006.
  for (int copy = 0; copy < 3; ++copy) {
    EXPECT_EQ(Min(b, 0, 3 * 1001 + copy), (100100 % 8000) << 2) << copy;
    EXPECT_EQ(Min(b, 1, 3 * 1001 + copy), (7007 % 8000) << 2) << copy;
  }
  EXPECT_EQ(Min(b, 0, 3 * 1002), (100200 % 8000) << 2);
  // Going backward, the copies come the other way.
  const int right = RingIndex(b, b.Screen.LeftShown - 1);
  const std::int64_t column = ColumnNumberOf(b, right) + 1;
  SetDirectionAndReposition(b, -1);
  // Seven columns at three copies a scan cross two scan boundaries, so copies counted in the wrong
  // order would show up as shifted values.
  for (int k = 0; k < 7; ++k) ASSERT_EQ(AdvanceColumn(b), 0);
  for (int k = 1; k <= 7; ++k) {
    const std::int64_t c = column - 1 - k;
    EXPECT_EQ(Min(b, 1, c), ((c / 3) * 7 % 8000) << 2) << c;
  }
}

TEST(Columns, OutputModeHandsOutValuesInsteadOfStoring) {
  KestraFixture f(254, 2);
  f.withScans(4000, [](std::uint64_t scan, std::uint16_t ch) {
    const int first[10] = {-5, 0, 2, 1, -1, 0, 0, 0, 0, 0};
    return Unmarked(scan < 10 ? first[scan] : 0, ch);
  });
  ShownFile shown(f, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  SetCompression(b, 10, 1);
  ScreenState& s = b.Screen;
  // A copy of the ring's minimums, compared at the end to show that none of these calls wrote to
  // them.
  const std::vector<std::uint16_t> before(s.Rings[1].min(), s.Rings[1].min() + s.RingLength);
  auto column = [&](int mode, int kind) {
    s.OutputMode = mode;
    b.View.CompressedDisplay = kind;
    b.View.Direction = 1;
    // Each call moves the reader on, so it is put back to the start for every case; otherwise
    // later cases would reduce other scans.
    s.ReaderWord = 0;
    s.ReaderChannel = 1;
    const std::uint32_t first = static_cast<std::uint32_t>(CompressColumns(b));
    const std::uint32_t second = static_cast<std::uint32_t>(CompressColumns(b));
    s.OutputMode = 0;
    return std::pair{first, second};
  };
  // The first column's extremes are (-5, 2) on both channels; MID is their midpoint rounded down.
  EXPECT_EQ(column(1, 0), (std::pair<std::uint32_t, std::uint32_t>{0xFFF9, 0xFFF8}));
  EXPECT_EQ(column(1, 1).second, 0xFFECu);
  // Both extremes come packed together: 2 x 4 = 8 in the high half, -5 x 4 = 0xFFEC in the low
  // half.
  EXPECT_EQ(column(-1, 3).second, 0x0008FFECu);
  EXPECT_EQ(std::vector<std::uint16_t>(s.Rings[1].min(), s.Rings[1].min() + s.RingLength), before);
}

TEST(Columns, TheIdleFillComputesInBatchesUntilTheRingIsFull) {
  KestraFixture f(254, 4);
  f.withScans(200000, [](std::uint64_t scan, std::uint16_t ch) { return Unmarked(static_cast<int>(scan % 1000), ch); });
  ShownFile shown(f, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  SetCompression(b, 100, 1);
  // At 100 scans a column the file makes 2000 columns, more than the window is wide, so there is
  // work left for the idle fill.
  b.Win.Idle = !WholeFileOnScreen(b);
  ASSERT_TRUE(b.Win.Idle);
  int batches = 0;
  // The limit of 1000 batches stops the test if the fill never reports that it is done.
  while (b.Win.Idle && batches < 1000) {
    const int before = b.Screen.RightFilled;
    RunIdleBatch(b);
    // RingIndex wraps the difference, which goes negative when the fill passes the end of the
    // ring.
    const int made = RingIndex(b, b.Screen.RightFilled - before);
    // The batch that ends the fill may be shorter than four columns, so its size is not checked.
    if (b.Win.Idle) {
      ASSERT_EQ(made, 4) << batches;
    }
    ++batches;
  }
  EXPECT_FALSE(b.Win.Idle);
  // The ring is full when the filled part, running right from the screen, has come round to the
  // slot just before the leftmost shown column. AdvanceColumn then returns 1 instead of 0.
  EXPECT_EQ(RingIndex(b, b.Screen.LeftFilled + 1), b.Screen.LeftShown);
  EXPECT_EQ(b.Screen.RightFilled, b.Screen.LeftFilled);
  EXPECT_EQ(AdvanceColumn(b), 1);
}

TEST(Columns, ARemovableDriveReopensTheFileForEveryBlock) {
  // Set before the file is opened, so that opening already sees a removable drive.
  fm::set_drive_type_for_test('C', DRIVE_REMOVABLE);
  ShownFile shown(Rising(40000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  EXPECT_FALSE(b.File.KeptOpen);
  EXPECT_EQ(b.File.DataHandle, nullptr);
  EXPECT_GT(b.Screen.BlocksRead, 0u);
  const std::uint64_t blocks = b.Screen.BlocksRead;
  b.View.CursorWord = 2 * 30000;
  RefillAtCursor(b);
  EXPECT_GT(b.Screen.BlocksRead, blocks);
  EXPECT_EQ(b.File.DataHandle, nullptr);
}

TEST(Columns, AFailedReadInsideTheDataIsReportedWithItsBlock) {
  ShownFile shown(Rising(100000), 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  // Armed only after the start has succeeded, so the failure hits a read of the refill and not the
  // opening.
  fm::fail_next_file_seek_for_test(ERROR_SEEK);
  fm::dialog_answer_next(IDOK);
  b.View.CursorWord = 2 * 90000;
  RefillAtCursor(b);
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  const std::string text = fm::dialog_records()[0].text;
  // rfind from position 0 finds the text only at the very beginning.
  EXPECT_EQ(text.rfind("DATA FILE BLOCK ", 0), 0u) << text;
  EXPECT_NE(text.find(" DISK ERROR " + std::to_string(ERROR_SEEK) + "."), std::string::npos) << text;
}

// Scrolling reads only the blocks the new columns need.
TEST(Columns, AThousandStepsThroughALongRecordingReadLittle) {
  kestra::TavisHeader h = kestra::TavisHeader::Current(254, 4);
  h.CursorScan = 100000000;
  ShownFile shown(h, std::uint64_t{1} << 30, 1000, 480);
  ASSERT_TRUE(shown.started);
  Browser& b = shown.b;
  const std::uint64_t before = b.Screen.BytesRead;
  const std::int64_t first = ColumnNumberOf(b, b.Screen.LeftShown);
  // 600 steps forward and 400 back leave 200 steps of 16 columns, the 3200 checked below.
  for (int k = 0; k < 1000; ++k) StepView(b, k < 600 ? +1 : -1);
  EXPECT_EQ(ColumnNumberOf(b, b.Screen.LeftShown), first + 16 * 200);
  EXPECT_LT(b.Screen.BytesRead - before, 4u << 20);
}

}  // namespace
}  // namespace kestraex
