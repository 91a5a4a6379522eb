// The packed-file reader against the layout rules: set-up and extents, rebuilt words and marks, reads in both
// directions and from random places against the reference, seeks, growing files, short reads and the checks
// at open.
#include "browser/draw/ColumnProducer.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/files/OpenDataFile.h"
#include "browser/packed/PackedReader.h"
#include "browser/packed/testing/PackedFixture.h"
#include "browser/packed/testing/UnpackReference.h"
#include "browser/state/Browser.h"
#include "browser/state/FatalError.h"
#include "browser/testing/MachineFiles.h"
#include "platform/com/Memory.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/SampleWord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace kestraex {
namespace {

using testing::PackedFixture;
using testing::UnpackReference;

// The tests build packed images in memory, write them under one Windows name and open them through
// OpenDataFile. They then read the unpacked file with PackedSeek and PackedRead and compare it
// with words worked out by hand or by UnpackReference. The Browser in the test class carries the
// state from one step to the next, so lengths, data end and byte counters can be checked directly
// after an open or a read. Offsets are those of the unpacked file: the header, then 2 bytes per
// word scan by scan, then the trailer. A handle is acquired before seeking or reading and released
// afterwards.
constexpr const char* kName = "C:\\d\\p.ktq";

// The value sits above two mark bits: Raw(100, 3) is 400 | 3 = 403. The inner cast comes first so
// that a negative value is cut to 16 bits before the marks are added.
std::uint16_t Raw(int value, int marks = 0) { return static_cast<std::uint16_t>(static_cast<std::uint16_t>(value * 4) | marks); }
// Going through int16_t keeps the sign while the shift drops the marks: Raw(-1) is 0xFFFC, read as
// -4, and -4 >> 2 gives -1.
int RawOf(std::uint16_t word) { return static_cast<std::int16_t>(word) >> 2; }

class PackedTest : public ::testing::Test {
 protected:
  PackedTest() {
    b.View.PlotHeight = 401;
    b.View.PlotWidth = 640;
  }

  // Writes the image over the file of any earlier call and opens it on the same Browser, so a
  // second Open in one test also checks that the old reader state is replaced. The result is
  // OpenDataFile's code, 0 for success.
  int Open(const std::vector<std::uint8_t>& image) {
    kestraex::testing::WriteWindowsFile(kName, image);
    b.File.DataFileName = kName;
    return OpenDataFile(b);
  }
  // ASSERT_EQ needs a void function, and a failure leaves just this helper, not the test that
  // called it. The dialog texts are printed because a refused file explains itself there.
  void OpenOrFail(const PackedFixture& f) { ASSERT_EQ(Open(f.build()), 0) << Messages(); }
  static std::string Messages() {
    std::string out;
    for (const fm::DialogRequest& r : fm::dialog_records()) out += r.text + "\n";
    return out;
  }

  // Bytes of the virtual file from `offset`, read in pieces of `piece`; the reads' results in `results`.
  std::vector<std::uint8_t> ReadVirtual(std::int64_t offset, std::size_t count, std::size_t piece = 0x7F80) {
    // The handle is held for the whole loop, so the pieces follow each other from the position the
    // last read left; only the first piece needs a seek.
    HANDLE h = AcquireDataHandle(b);
    std::vector<std::uint8_t> out(count);
    EXPECT_EQ(PackedSeek(b, h, offset, 0), offset);
    std::size_t done = 0;
    while (done < count) {
      const auto want = static_cast<std::uint32_t>(std::min(piece, count - done));
      const std::int64_t got = PackedRead(b, h, out.data() + done, want);
      // An error (-1) and the end of the data (0) both end the loop. The buffer is then cut to
      // what arrived, so callers see a short read as a smaller size rather than as trailing zeros.
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    ReleaseDataHandle(b);
    return out;
  }
  // The header length is added here, so word 0 is channel 0 of scan 0. A short read gives fewer
  // words than asked for.
  std::vector<std::uint16_t> Words(std::int64_t firstWord, std::size_t words) {
    const std::vector<std::uint8_t> bytes = ReadVirtual(b.Header.HeaderSize + 2 * firstWord, 2 * words);
    std::vector<std::uint16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kestra::le::u16(&bytes[2 * i]);
    return out;
  }
  // Reads from scan 0 and picks word s * n + channel of each scan. The marks are dropped, so tests
  // of marks use Words instead.
  std::vector<int> ChannelValues(int channel, std::size_t scans) {
    const int n = b.File.ChannelCount;
    const std::vector<std::uint16_t> all = Words(0, scans * static_cast<std::size_t>(n));
    std::vector<int> out;
    for (std::size_t s = 0; s < scans; ++s) out.push_back(RawOf(all[s * static_cast<std::size_t>(n) + static_cast<std::size_t>(channel)]));
    return out;
  }

  Browser b;
};

// Channel 1 stores 100, 200, 300 at scans 3, 7 and the final scan 9; channel 0 counts the scans.
PackedFixture TwoChannelFile(int marks3 = 0, int marks7 = 0) {
  PackedFixture f({1, 4});
  f.withScans(10, [=](std::uint64_t s, std::uint16_t c) -> std::uint16_t {
    if (c == 0) return Raw(static_cast<int>(s) * 10, 1);
    if (s == 3) return Raw(100, marks3);
    if (s == 7) return Raw(200, marks7);
    // -999 is put at the scans where channel 1 stores nothing. If a wrong scan's sample were
    // taken, the expected ramps between 100, 200 and 300 would show it at once.
    return Raw(s == 9 ? 300 : -999);
  });
  return f;
}

TEST_F(PackedTest, SetUpGivesTheStoredAndTheUnpackedExtents) {
  const PackedFixture f = TwoChannelFile();
  OpenOrFail(f);
  const PackedReaderState& p = b.PackedReader;
  const std::uint64_t start = b.Header.HeaderSize;
  EXPECT_TRUE(p.Packed);
  // Channel 0 stores 10 words and channel 1 stores 3 (scans 3, 7 and 9): 13 words, 26 bytes.
  // Unpacked, 10 scans of 2 words make 40 bytes, so the virtual file is 14 bytes longer than the
  // real one.
  EXPECT_EQ(p.StoredBytes, 26u);
  EXPECT_EQ(b.Header.DataByteCount, 40u);
  EXPECT_EQ(p.VirtualLength, b.File.FileLength + 14);
  EXPECT_EQ(b.File.DataEnd, start + 40);
  EXPECT_EQ(b.File.DataFileEnd, start + 26);
  // The final scan holds a word of both channels, so it begins 4 bytes before the end of the
  // stored data: 26 - 4 = 22.
  EXPECT_EQ(p.FinalScanOffset, start + 22);
  // The weight comes from the divisors and not from this file's sizes: 2 channels / (1/1 + 1/4) =
  // 1.6, whereas 40 / 26 would be about 1.54 because of the extra final sample.
  EXPECT_DOUBLE_EQ(b.File.PackedWeight, 1.6);
}

TEST_F(PackedTest, MissingSamplesAreRampsBetweenTheBlocksMiddles) {
  OpenOrFail(TwoChannelFile());
  // With d = 4 a sample is drawn (4 - 1) div 2 = 1 scan early: 100 at scan 2, 200 at scan 6, and
  // the final 300 in place at 9. Scans 0 and 1 repeat 100, the first ramp climbs by 25, and the
  // second by 33.3, giving 233 and 267 after rounding.
  EXPECT_EQ(ChannelValues(1, 10), (std::vector<int>{100, 100, 100, 125, 150, 175, 200, 233, 267, 300}));
  // A channel of divisor 1 keeps its words as stored, marks included.
  const std::vector<std::uint16_t> all = Words(0, 20);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(all[2 * static_cast<std::size_t>(s)], Raw(10 * s, 1)) << s;
}

TEST_F(PackedTest, ARampRoundsHalfAwayFromZero) {
  PackedFixture f({1, 2});
  f.withScans(5, [](std::uint64_t s, std::uint16_t c) -> std::uint16_t {
    if (c == 0) return Raw(0, 1);
    return Raw(s == 1 ? -101 : s == 3 ? -100 : -100);
  });
  OpenOrFail(f);
  // With d = 2 the shift is (2 - 1) div 2 = 0, so -101 stays at scan 1 and -100 at scan 3. Scan 2
  // lies at -100.5 and must become -101; rounding half upwards would give -100.
  EXPECT_EQ(ChannelValues(1, 5), (std::vector<int>{-101, -101, -101, -100, -100}));
}

TEST_F(PackedTest, MarkBitsGoOnTheDrawnPositionAndTheOneBefore) {
  OpenOrFail(TwoChannelFile(1, 2));
  const std::vector<std::uint16_t> all = Words(0, 20);
  std::string marks;
  for (int s = 0; s < 10; ++s) marks += std::to_string(all[2 * static_cast<std::size_t>(s) + 1] & 3);
  // 01 stored at scan 3 (drawn at 2): 11 there, 10 on scan 1; 10 stored at scan 7: on scan 6 only.
  EXPECT_EQ(marks, "0230002000");
}

TEST_F(PackedTest, ReadingBackwardFromTheEndGivesTheSameWords) {
  PackedFixture f({1, 3, 7, 16});
  f.withScans(3000, kestra::testing::GeneratedSample);
  OpenOrFail(f);
  const std::vector<std::uint16_t> expected = UnpackReference(f.divisors(), f.scans(), true, f.storedWords());
  // Blocks of 100 scans from the last one to the first, as a display scrolling back reads them.
  HANDLE h = AcquireDataHandle(b);
  const std::size_t block = 100 * 4;
  // Filled from its end towards its start, each block at its own place, so one comparison at the
  // end covers the whole file.
  std::vector<std::uint16_t> got(expected.size());
  for (std::size_t at = expected.size(); at > 0;) {
    // The clamp lets the first block of the file be shorter than 100 scans, should the scan count
    // not divide evenly.
    const std::size_t from = at >= block ? at - block : 0;
    // After a read the position is at the block's end, so going backward needs a seek before each
    // read. Samples drawn inside the block may be stored behind it, which is what makes this
    // direction worth a test.
    ASSERT_GE(PackedSeek(b, h, static_cast<std::int64_t>(b.Header.HeaderSize + 2 * from), 0), 0);
    ASSERT_EQ(PackedRead(b, h, got.data() + from, static_cast<std::uint32_t>(2 * (at - from))),
              static_cast<std::int64_t>(2 * (at - from)));
    at = from;
  }
  ReleaseDataHandle(b);
  EXPECT_EQ(got, expected);
}

TEST_F(PackedTest, SeeksTakeTheirOriginAndRefuseWhatLiesOutside) {
  OpenOrFail(TwoChannelFile());
  HANDLE h = AcquireDataHandle(b);
  const auto length = static_cast<std::int64_t>(b.PackedReader.VirtualLength);
  // One byte past the end and one byte before the start are both refused, while the end itself is
  // a valid position, as the seek with origin 2 shows.
  EXPECT_EQ(PackedSeek(b, h, length + 1, 0), -1);
  EXPECT_EQ(PackedSeek(b, h, -1, 0), -1);
  EXPECT_EQ(PackedSeek(b, h, 0, 0), 0);
  EXPECT_EQ(PackedSeek(b, h, 0, 2), length);
  // Origin 1 counts from the current position, which the seek before left at the end: length - 10.
  EXPECT_EQ(PackedSeek(b, h, -10, 1), length - 10);
  // The header reads as it is in the file.
  std::uint8_t head[8];
  EXPECT_EQ(PackedSeek(b, h, 0, 0), 0);
  EXPECT_EQ(PackedRead(b, h, head, 8), 8);
  EXPECT_EQ(kestra::le::u32(&head[0]) & 0xFF, 2u);
  ReleaseDataHandle(b);
}

TEST_F(PackedTest, ASeekOntoTheCurrentPositionReadsNothing) {
  PackedFixture f({1, 5});
  f.withScans(2000, kestra::testing::GeneratedSample);
  OpenOrFail(f);
  HANDLE h = AcquireDataHandle(b);
  // A scan takes 4 bytes here, so 2000 bytes into the data is the start of scan 500.
  const std::int64_t middle = b.Header.HeaderSize + 2000;
  ASSERT_EQ(PackedSeek(b, h, middle, 0), middle);
  std::vector<std::uint8_t> buffer(400);
  ASSERT_EQ(PackedRead(b, h, buffer.data(), 400), 400);
  // The counter covers bytes taken from the real file. Display code that reads on block by block
  // seeks to where it already stands, and that must not start the unpacking again.
  const std::uint64_t before = b.PackedReader.FileBytesRead;
  EXPECT_EQ(PackedSeek(b, h, middle + 400, 0), middle + 400);
  EXPECT_EQ(b.PackedReader.FileBytesRead, before);
  EXPECT_EQ(PackedSeek(b, h, middle, 0), middle);  // elsewhere: a new pass reads again
  EXPECT_GT(b.PackedReader.FileBytesRead, before);
  ReleaseDataHandle(b);
}

TEST_F(PackedTest, AllDivisorsOneReadsLikeThePlainFile) {
  PackedFixture f({1, 1, 1});
  f.withScans(700, kestra::testing::GeneratedSample);
  f.base().withMark(5).withAnnotations({"a", "b", "c"});
  OpenOrFail(f);
  const std::vector<std::uint8_t> image = f.build();
  const std::uint64_t start = b.Header.HeaderSize;
  // With no word left out, the unpacked length equals the real one, mark and annotations included.
  ASSERT_EQ(b.PackedReader.VirtualLength, image.size());
  // Pieces of 777 and 3 bytes end in the middle of words, so the reader has to hand over the other
  // half of a word on the next call, and also cross from the data into the trailer.
  for (std::size_t piece : {std::size_t{0x7F80}, std::size_t{777}, std::size_t{3}}) {
    const std::vector<std::uint8_t> read = ReadVirtual(0, image.size(), piece);
    ASSERT_EQ(read.size(), image.size()) << piece;
    EXPECT_TRUE(std::equal(read.begin() + static_cast<std::ptrdiff_t>(start), read.end(),
                           image.begin() + static_cast<std::ptrdiff_t>(start)))
        << piece;
  }
}

TEST_F(PackedTest, WhatFollowsTheDataIsTheFilesTrailer) {
  PackedFixture f = TwoChannelFile();
  f.base().withMark(4);
  OpenOrFail(f);
  const std::vector<std::uint8_t> image = f.build();
  // In the real file the trailer follows the 26 stored bytes, but in the unpacked file it begins
  // at DataEnd, 40 bytes after the header. Reading there must be mapped back by 14 bytes.
  const std::uint64_t trailer = b.Header.HeaderSize + 26;
  const std::vector<std::uint8_t> read = ReadVirtual(static_cast<std::int64_t>(b.File.DataEnd), image.size() - trailer);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), image.begin() + static_cast<std::ptrdiff_t>(trailer)));
  EXPECT_EQ(read.size(), image.size() - trailer);
}

TEST_F(PackedTest, AGrowingFileShowsTheScansNoLaterSampleChanges) {
  PackedFixture f({1, 4});
  f.growing(9, kestra::testing::GeneratedSample);
  // Nine scans of channel 0 and the samples of channel 1 at scans 3 and 7 make 11 words. A growing
  // file has no complete final scan yet.
  ASSERT_EQ(f.storedWords().size() * 2, 22u);
  OpenOrFail(f);
  const std::uint64_t start = b.Header.HeaderSize;
  EXPECT_DOUBLE_EQ(b.File.PackedWeight, 1.6);
  EXPECT_EQ(b.PackedReader.Scans, 9u);
  // Only 4 of the 9 scans are shown (16 bytes), although the virtual length counts 9 scans of 4
  // bytes, 36. A ramp or mark bit in the later scans could still change when more samples arrive.
  EXPECT_EQ(b.File.DataEnd, start + 16);
  EXPECT_EQ(b.PackedReader.VirtualLength, start + 36);
  const std::vector<std::uint16_t> expected = UnpackReference(f.divisors(), 9, false, f.storedWords());
  const std::vector<std::uint16_t> got = Words(0, 8);
  EXPECT_EQ(got, std::vector<std::uint16_t>(expected.begin(), expected.begin() + 8));
  // A read across the end hands over what is there, as at the end of a plain file.
  HANDLE h = AcquireDataHandle(b);
  std::uint8_t buffer[64];
  ASSERT_EQ(PackedSeek(b, h, static_cast<std::int64_t>(start + 8), 0), static_cast<std::int64_t>(start + 8));
  // From byte 8 of the data just 8 bytes remain before DataEnd at 16. The read stops there and not
  // at the virtual length.
  EXPECT_EQ(PackedRead(b, h, buffer, 64), 8);
  ReleaseDataHandle(b);

  // More stored words arrive: the refresh takes them.
  PackedFixture more({1, 4});
  more.growing(20, kestra::testing::GeneratedSample);
  kestraex::testing::WriteWindowsFile(kName, more.build());
  // The longer image replaces the file under the open Browser; false means the refresh met no
  // failure.
  EXPECT_FALSE(RefreshDataFile(b));
  EXPECT_EQ(b.PackedReader.Scans, 20u);
  const std::vector<std::uint16_t> longer = UnpackReference(more.divisors(), 20, false, more.storedWords());
  const std::size_t shown = (b.File.DataEnd - start) / 2;
  // Guards the comparison below: if the refresh left the extent at the old 8 words, the test would
  // otherwise pass on data it had already seen.
  ASSERT_GT(shown, 16u);
  EXPECT_EQ(Words(0, shown), std::vector<std::uint16_t>(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(shown)));
}

TEST_F(PackedTest, SavingAFinishedRecordingWritesTheLastShownScanWhole) {
  PackedFixture f({1, 4});
  f.growing(20, kestra::testing::GeneratedSample);
  OpenOrFail(f);
  const std::uint64_t start = b.Header.HeaderSize;
  ASSERT_EQ(b.File.DataEnd, start + 64);  // 16 scans shown
  const std::vector<std::uint16_t> shown = Words(0, 32);
  // The answer has to be queued before SaveHeader, which asks the question while it runs.
  fm::dialog_answer_next(IDYES, "Is acquisition complete on this file?");
  ASSERT_FALSE(SaveHeader(b)) << Messages();

  // 15 scans' stored words (15 + 3), then the complete scan: the file ends there.
  const std::vector<std::uint8_t> image = kestraex::testing::ReadWindowsFile(kName);
  // Channel 1 has samples at scans 3, 7 and 11 within the first 15 scans, so 15 + 3 = 18 words,
  // then 2 words of scan 15: 20 words, 40 bytes.
  ASSERT_EQ(image.size(), start + 40);
  // The header's data count is that of the unpacked words: 16 scans of 4 bytes. Words 30 and 31
  // are scan 15, written at byte 2 * 18 = 36.
  EXPECT_EQ(kestra::le::u32(&image[8]), 64u);
  EXPECT_EQ(kestra::le::u16(&image[start + 36]), shown[30]);
  EXPECT_EQ(kestra::le::u16(&image[start + 38]), shown[31]);
  EXPECT_TRUE(b.PackedReader.Finished);

  ASSERT_EQ(Open(image), 0) << Messages();
  std::vector<std::uint16_t> stored(18 + 2);
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = kestra::le::u16(&image[start + 2 * i]);
  const std::vector<std::uint16_t> reread = Words(0, 32);
  EXPECT_EQ(reread, UnpackReference({1, 4}, 16, true, stored));
  // Just scans 0 to 11 are compared with what was shown before saving. Scans 12 to 14 are left to
  // the reference check above, and scan 15 is checked by itself below.
  EXPECT_EQ(std::vector<std::uint16_t>(reread.begin(), reread.begin() + 24), std::vector<std::uint16_t>(shown.begin(), shown.begin() + 24));
  EXPECT_EQ(reread[30], shown[30]);
  EXPECT_EQ(reread[31], shown[31]);
}

TEST_F(PackedTest, AShortFileReadEndsThePassWithTheRestOfTheScanZero) {
  PackedFixture f({1, 1, 2});
  f.withScans(3000, [](std::uint64_t, std::uint16_t c) { return Raw(50 + c); });
  OpenOrFail(f);
  // The file loses its tail while it is shown: stored words stop in the middle of scan 2000's words.
  const std::uint64_t start = b.Header.HeaderSize;
  // Two scans store 2 + 3 = 5 words, so the 2000 scans before the cut hold 2000 * 2 + 1000 = 5000
  // words.
  const std::uint64_t cut = start + 2 * (2000 * 2 + 1000 + 1);  // scan 2000's channel 0 word is the last one left
  std::filesystem::resize_file(fm::map_path(kName), cut);
  HANDLE h = AcquireDataHandle(b);
  // Room for 10 scans more than can be delivered. The 0xEE filling makes the zeros at scan 2000
  // prove that the reader wrote them.
  std::vector<std::uint8_t> buffer(6 * 2001 + 60, 0xEE);
  ASSERT_EQ(PackedSeek(b, h, static_cast<std::int64_t>(start), 0), static_cast<std::int64_t>(start));
  EXPECT_EQ(PackedRead(b, h, buffer.data(), static_cast<std::uint32_t>(buffer.size())), -1);
  // The result is -1 for the failure, so the amount that did arrive is told by LastDelivered: 2001
  // whole scans of 6 bytes, the cut one filled up with zeros.
  EXPECT_EQ(b.PackedReader.LastDelivered, static_cast<std::int64_t>(6 * 2001));
  auto word = [&](std::size_t scan, std::size_t ch) { return kestra::le::u16(&buffer[2 * (scan * 3 + ch)]); };
  EXPECT_EQ(word(1999, 2), Raw(52));
  EXPECT_EQ(word(2000, 0), Raw(50));
  EXPECT_EQ(word(2000, 1), 0);
  EXPECT_EQ(word(2000, 2), 0);
  ReleaseDataHandle(b);
}

TEST_F(PackedTest, BlockReadsOfTheDisplayAreTheUnpackedWords) {
  PackedFixture f({2, 1, 9});
  f.withScans(12000, kestra::testing::GeneratedSample);
  OpenOrFail(f);
  const std::vector<std::uint16_t> expected = UnpackReference(f.divisors(), f.scans(), true, f.storedWords());
  const std::int64_t words = static_cast<std::int64_t>(expected.size());
  // The first and last word, the middle, a far jump and a jump back near the start: the block has
  // to be moved in both directions and kept within the file at its two ends.
  for (std::int64_t word : {std::int64_t{0}, words - 1, words / 2, std::int64_t{20000}, std::int64_t{5}}) {
    ReadDataBlock(b, 0, word);
    const std::int64_t first = b.Screen.BlockStart[0];
    const auto* half = b.Screen.ReadBuffer.data();
    // A block may begin before the data, in the header; those bytes are skipped because the
    // reference has no words for them. The end is the nearer of the block's end and DataEnd.
    for (std::int64_t at = std::max<std::int64_t>(first, b.Header.HeaderSize);
         at < first + b.File.ReadBlockSize && at < static_cast<std::int64_t>(b.File.DataEnd); at += 2) {
      const auto w = static_cast<std::size_t>((at - b.Header.HeaderSize) / 2);
      ASSERT_EQ(kestra::le::u16(half + (at - first)), expected[w]) << "word " << w;
    }
  }
  EXPECT_EQ(fm::dialog_records().size(), 0u) << Messages();
}

TEST_F(PackedTest, RandomLayoutsReadLikeTheReference) {
  // The fixed seed gives the same sequence on a repeated run, and the divisors and scan count in
  // `where` identify a failing layout.
  std::mt19937 random(20261228);
  for (int round = 0; round < 40; ++round) {
    const int n = std::uniform_int_distribution<int>(1, 8)(random);
    std::vector<int> divisors;
    for (int c = 0; c < n; ++c) divisors.push_back(std::uniform_int_distribution<int>(1, 16)(random));
    const std::uint64_t scans = std::uniform_int_distribution<std::uint64_t>(1, 3000)(random);
    PackedFixture f(divisors);
    std::vector<std::uint16_t> unpacked(scans * static_cast<std::size_t>(n));
    // Values span the 14-bit range. About a fifth of the words draw marks from 0 to 3, so marked
    // words usually stand next to unmarked ones.
    for (std::uint16_t& w : unpacked)
      w = Raw(std::uniform_int_distribution<int>(-8192, 8191)(random), std::uniform_int_distribution<int>(0, 9)(random) < 2 ? std::uniform_int_distribution<int>(0, 3)(random) : 0);
    f.withScans(scans, [&](std::uint64_t s, std::uint16_t c) { return unpacked[s * static_cast<std::size_t>(n) + c]; });
    ASSERT_EQ(Open(f.build()), 0) << Messages();
    const std::vector<std::uint16_t> expected = UnpackReference(divisors, scans, true, f.storedWords());
    const auto total = static_cast<std::int64_t>(expected.size());
    std::string where = "divisors";
    for (int d : divisors) where += " " + std::to_string(d);
    where += ", scans " + std::to_string(scans);

    // Forward from random places in random pieces, backward by blocks, and seeks either way.
    for (int probe = 0; probe < 6; ++probe) {
      const std::int64_t from = std::uniform_int_distribution<std::int64_t>(0, total - 1)(random);
      // The count is limited to the words left after `from`, so a short result here is an error
      // and not the end of the file.
      const std::int64_t count = std::uniform_int_distribution<std::int64_t>(1, total - from)(random);
      // The size is in bytes and may be odd, so pieces also split words.
      const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 0x7F80)(random);
      const std::vector<std::uint8_t> bytes = ReadVirtual(b.Header.HeaderSize + 2 * from, 2 * static_cast<std::size_t>(count), piece);
      ASSERT_EQ(bytes.size(), 2 * static_cast<std::size_t>(count)) << where;
      for (std::int64_t i = 0; i < count; ++i)
        ASSERT_EQ(kestra::le::u16(&bytes[2 * static_cast<std::size_t>(i)]), expected[static_cast<std::size_t>(from + i)])
            << where << ", word " << from + i << ", read from " << from << " in pieces of " << piece;
    }
    HANDLE h = AcquireDataHandle(b);
    // The step is in words and need not be a multiple of the channel count, so backward blocks
    // begin in the middle of scans.
    const std::int64_t step = std::uniform_int_distribution<std::int64_t>(1, 500)(random);
    std::vector<std::uint16_t> back(static_cast<std::size_t>(total));
    for (std::int64_t at = total; at > 0;) {
      const std::int64_t from = std::max<std::int64_t>(at - step, 0);
      ASSERT_GE(PackedSeek(b, h, b.Header.HeaderSize + 2 * from, 0), 0);
      ASSERT_EQ(PackedRead(b, h, back.data() + from, static_cast<std::uint32_t>(2 * (at - from))), 2 * (at - from)) << where;
      at = from;
    }
    ReleaseDataHandle(b);
    EXPECT_EQ(back, expected) << where;
  }
}

TEST_F(PackedTest, ADivisorOfZeroIsAnIllegalHeaderValue) {
  PackedFixture f({1, 4, 2});
  f.withScans(10, kestra::testing::GeneratedSample);
  f.header().Channels[2].SampleRateDivisor = 0;
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(Open(f.build()), 13);
  // The channel entries begin at byte 110 and take 36 bytes each; the divisor lies 31 bytes into
  // an entry. For channel 2 that is 110 + 72 + 31 = 213.
  EXPECT_EQ(Messages(), "Illegal header value " + std::to_string(110 + 36 * 2 + 31) + " bytes from start of file.\n");
}

TEST_F(PackedTest, ADataCountOfPartScansIsAnIllegalHeaderValue) {
  std::vector<std::uint8_t> image = TwoChannelFile().build();
  // Two channels need 4 bytes per scan, so 38 bytes would be nine and a half scans. The message
  // names byte 8, where the count is stored.
  kestra::le::put32(&image[8], 38);
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(Open(image), 13);
  EXPECT_EQ(Messages(), "Illegal header value 8 bytes from start of file.\n");
}

TEST_F(PackedTest, NoMemoryForTheBuffersIsFatal) {
  fm::dialog_answer_next(IDOK, "Not enough memory to review packed files.");
  // Open is not used here: the file and its name are prepared first, so that the failing
  // allocations hit OpenDataFile and not the test's own set-up.
  kestraex::testing::WriteWindowsFile(kName, TwoChannelFile().build());
  b.File.DataFileName = kName;
  fm::AllocationFailure failure(0, -1);
  try {
    OpenDataFile(b);
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  // One message and no second one from a caller further up, and it has to be system modal.
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].style & MB_SYSTEMMODAL, static_cast<UINT>(MB_SYSTEMMODAL));
}

TEST_F(PackedTest, APlainFileOpenedAfterAPackedOneIsReadPlain) {
  OpenOrFail(TwoChannelFile());
  kestra::testing::KestraFixture plain(29, 2);
  plain.withScans(10, kestra::testing::GeneratedSample);
  ASSERT_EQ(Open(plain.build()), 0);
  // The Browser still carries the packed file's state at this point. If Packed stayed set, the
  // plain words would be unpacked once more.
  EXPECT_FALSE(b.PackedReader.Packed);
  EXPECT_EQ(Words(0, 20).back(), kestra::testing::GeneratedSample(9, 1));
}

}  // namespace
}  // namespace kestraex
