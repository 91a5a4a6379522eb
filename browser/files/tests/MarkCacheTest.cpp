/*
 * Checks how the marks stored behind the samples turn scan numbers into clock times and back. A
 * test opens a small image through Open, then moves the mark window in the shared state b with
 * StepMarksForward and StepMarksBackward, or lets TimeOfPosition and PositionOfTime read what they
 * need. In the trailers used here a negative value is a plain mark at that scan, a positive one is
 * followed by its seconds after the start, and a comment reference belongs to the mark before it.
 * The window keeps its place between calls, so some tests repeat a question after moving it.
 */
#include "browser/files/MarkCache.h"
#include "browser/files/DataFileAccess.h"
#include "browser/readouts/Readouts.h"
#include "browser/text/NumberText.h"
#include "browser/files/tests/OpenTestSupport.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;

// Start of the test recordings in seconds. With one-second scans and no stamp before it, scan n is
// at T + n.
constexpr std::uint32_t T = 1798380000;

class MarkCacheTest : public OpenFileTest {
 protected:
  // One channel, 1000 scans of one second each, the given trailer.
  void Open(std::vector<std::int32_t> trailer, std::uint64_t scans = 1000, double interval = 1.0) {
    // With one channel a word index equals a scan number, which the cursor readout test relies on.
    KestraFixture f(29, 1);
    f.header().SampleInterval = interval;
    f.header().StartTime = T;
    f.withScans(scans);
    if (!trailer.empty()) f.withTrailerValues(std::move(trailer));
    ASSERT_EQ(OpenImage(f.build()), 0);
  }
  // The slot of the window that holds a scan, if any.
  std::optional<MarkSlot> SlotOf(std::int64_t scan) {
    // An empty result means only that the scan is not in the window now, so a test moves the
    // window before it asks.
    for (int k = 0; k < kMarkSlots; ++k)
      if (MarkSlotAt(b, k).Scan == scan) return MarkSlotAt(b, k);
    return std::nullopt;
  }
  // Turns a file offset from PositionOfTime into a scan. The subtraction is unsigned, so the
  // offset must not lie before the end of the header.
  std::int64_t ScanAt(std::uint64_t offset) const {
    return static_cast<std::int64_t>((offset - b.Header.HeaderSize) / b.File.BytesPerScan);
  }
};

TEST_F(MarkCacheTest, RecordsOfPlainStampedAndCommentedMarks) {
  Open({-100, 400, 600, kestra::MakeCommentReference(5), -700});
  StepMarksForward(b, 11);
  // Five trailer values make three records: the pair 400, 600 is one mark and the comment
  // reference adds to it instead of counting.
  EXPECT_EQ(b.File.MarkCache.RecordCount, 3);
  ASSERT_TRUE(SlotOf(400));
  EXPECT_EQ(SlotOf(400)->Time, std::int64_t{T} + 600);
  EXPECT_EQ(SlotOf(400)->Comment, 5);
  ASSERT_TRUE(SlotOf(100));
  // A Time of -1 means a mark without a stamp, as a Comment of -1 means one without a comment.
  EXPECT_EQ(SlotOf(100)->Time, -1);
  ASSERT_TRUE(SlotOf(700));
  EXPECT_EQ(SlotOf(700)->Comment, -1);
  // Going back and forth again reads the same records and counts nothing twice.
  StepMarksBackward(b, 6);
  StepMarksForward(b, 6);
  EXPECT_EQ(b.File.MarkCache.RecordCount, 3);
  EXPECT_EQ(SlotOf(400)->Time, std::int64_t{T} + 600);
}

TEST_F(MarkCacheTest, MinusTheScanCountIsAReference) {
  Open({-100, -1000});
  StepMarksForward(b, 11);
  EXPECT_EQ(b.File.MarkCache.RecordCount, 1);
  ASSERT_TRUE(SlotOf(100));
  // With 1000 scans the value -1000 is no mark at scan 1000. Its low 31 bits, 0x7FFFFC18, become
  // the comment number of the mark before it, at 100.
  EXPECT_EQ(SlotOf(100)->Comment, 0x7FFFFC18);
  EXPECT_FALSE(SlotOf(1000));
}

TEST_F(MarkCacheTest, EightByteTrailerOfZeroIsATimeOffset) {
  // A lone pair that starts with 0 shifts the whole recording: scan 10 is at 30 + 10 = 40 seconds.
  Open({0, 30});
  EXPECT_EQ(TimeOfPosition(b, 10), T + 40);
  EXPECT_FALSE(b.File.MarkCache.FromTrailer);
  // The same length with a scan other than 0 is an ordinary stamp. It counts from scan 500 on (30
  // + 100 = 130), and scan 10 before it still runs from the start time.
  Open({500, 30});
  EXPECT_EQ(TimeOfPosition(b, 600), T + 130);
  EXPECT_TRUE(b.File.MarkCache.FromTrailer);
  EXPECT_EQ(TimeOfPosition(b, 10), T + 10);
}

TEST_F(MarkCacheTest, TimeOfPositionAndBack) {
  Open({-100, 400, 600, kestra::MakeCommentReference(5), -700});
  EXPECT_EQ(TimeOfPosition(b, 399), T + 399);
  EXPECT_EQ(TimeOfPosition(b, 400), T + 600);
  EXPECT_EQ(TimeOfPosition(b, 500), T + 700);
  EXPECT_EQ(TimeOfPosition(b, 0), T);

  struct Case {
    std::uint32_t time;
    std::int64_t scan;
    const char* message;
  };
  // Scan 399 is at T + 399 and scan 400 at T + 600, so the seconds between belong to no scan and
  // lead to the stamped mark with a message. Times outside the data lead to the first or last
  // scan.
  const Case cases[] = {
      {T + 700, 500, nullptr},
      {T + 399, 399, nullptr},  // the last second before the gap
      {T + 599, 400, "Specifed time falls in gap preceding event mark now at cursor."},
      {T + 500, 400, "Specifed time falls in gap preceding event mark now at cursor."},
      {T - 10, 0, "Specified time is before earliest data in file."},
      {T + 10000, 999, "Specified time is after latest data in file."},
  };
  for (const Case& c : cases) {
    fm::dialog_reset();
    if (c.message) ExpectMessage(c.message);
    EXPECT_EQ(ScanAt(PositionOfTime(b, c.time)), c.scan) << c.time - T;
    EXPECT_EQ(Messages(), c.message ? std::string(c.message) + "\n" : "") << c.time - T;
  }
}

TEST_F(MarkCacheTest, CursorTimeReadoutCountsFromTheLatestStamp) {
  Open({-100, 400, 600});
  b.View.TimeReadoutKind = 0;
  b.View.CursorWord = 500;
  EXPECT_EQ(TimeReadoutText(b), "C: " + FormatDateTime(T + 700));
}

TEST_F(MarkCacheTest, StampAfterTheEndOfAnEstimateIsTheGap) {
  // Stamps at 100 (T + 100) and 900 (T + 5000): T + 2000 estimates scan 2000, past the data, before the stamp.
  Open({100, 100, 900, 5000});
  ExpectMessage("Specifed time falls in gap preceding event mark now at cursor.");
  EXPECT_EQ(ScanAt(PositionOfTime(b, T + 2000)), 900);
}

TEST_F(MarkCacheTest, SubSecondScansGiveTheLastScanOfTheSecond) {
  Open({}, 10000, 0.001);
  // Scans 3000 to 3999 share second T + 3, and the last of them is the answer.
  EXPECT_EQ(ScanAt(PositionOfTime(b, T + 3)), 3999);
  EXPECT_EQ(TimeOfPosition(b, 3999), T + 3);
  EXPECT_EQ(TimeOfPosition(b, 4000), T + 4);
  EXPECT_EQ(Messages(), "");
}

// Many marks, read in every order: each answer equals the one computed from the whole list.
TEST_F(MarkCacheTest, WindowMovesBothWaysToTheSameAnswers) {
  struct Mark {
    std::int64_t scan;
    std::int64_t seconds;  // -1: plain
  };
  std::vector<Mark> marks;
  std::vector<std::int32_t> trailer;
  std::int64_t gap = 0;
  for (int k = 1; k < 100; ++k) {
    const std::int64_t scan = 20 * k;
    // Each third mark is stamped and adds 50 seconds to the gap: scan 60 is at T + 110, scan 120
    // at T + 220.
    if (k % 3 == 0) {
      gap += 50;
      marks.push_back({scan, scan + gap});
      trailer.push_back(static_cast<std::int32_t>(scan));
      trailer.push_back(static_cast<std::int32_t>(scan + gap));
    } else {
      marks.push_back({scan, -1});
      trailer.push_back(static_cast<std::int32_t>(-scan));
    }
    if (k % 4 == 0) trailer.push_back(kestra::MakeCommentReference(static_cast<std::uint32_t>(k)));
  }
  Open(trailer, 2000);
  // The reference answer: a linear search for the last stamp at or before the scan. Scan 70 gives
  // T + 110 + 10.
  auto expected = [&](std::int64_t scan) {
    std::int64_t base = T, baseScan = 0;
    for (const Mark& m : marks)
      if (m.seconds >= 0 && m.scan <= scan) base = T + m.seconds, baseScan = m.scan;
    return static_cast<std::uint32_t>(base + (scan - baseScan));
  };
  std::vector<std::int64_t> order;
  for (std::int64_t s = 0; s < 2000; s += 7) order.push_back(s);
  for (std::int64_t s = 1999; s >= 0; s -= 13) order.push_back(s);
  std::uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    // Unsigned overflow wraps by definition, so the sequence is the same in each run. The shift
    // drops the low bits, which repeat quickly in this kind of generator.
    x = x * 1103515245u + 12345u;
    order.push_back((x >> 8) % 2000);
  }
  for (std::int64_t s : order) ASSERT_EQ(TimeOfPosition(b, s), expected(s)) << s;
  EXPECT_EQ(b.File.MarkCache.RecordCount, 99);
  // Every time stamp leads back to its own scan.
  for (const Mark& m : marks) {
    if (m.seconds < 0) continue;
    ASSERT_EQ(ScanAt(PositionOfTime(b, static_cast<std::uint32_t>(T + m.seconds))), m.scan);
  }
  EXPECT_EQ(Messages(), "");
}

TEST_F(MarkCacheTest, LargeTimesAreClampedNotWrapped) {
  Open({}, 1000, 1.0e7);
  // 999 scans of 1.0e7 seconds are far beyond 32 bits, so the time stops at the largest value.
  EXPECT_EQ(TimeOfPosition(b, 999), 0xFFFFFFFFu);
  EXPECT_EQ(TimeOfPosition(b, 0), T);
}

TEST_F(MarkCacheTest, FileOpenedPerAccessIsClosedAfterAConversion) {
  Open({-100, 400, 600});
  // From here no handle is held, so the conversion has to open the file itself and must leave the
  // handle null again.
  b.File.KeptOpen = false;
  CloseDataHandle(b);
  EXPECT_EQ(TimeOfPosition(b, 500), T + 700);
  EXPECT_EQ(b.File.DataHandle, nullptr);
}

}  // namespace
}  // namespace kestraex
