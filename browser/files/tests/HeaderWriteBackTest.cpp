/*
 * Tests what saving writes to disk: in-place saves of current headers, conversion of older ones,
 * failed and refused writes, and the header, marks and texts of a Save As output. A typical case
 * builds an image, opens it, changes the state in b, saves, and compares the bytes on disk with
 * the first image; some reopen the result to check that the state comes back. FileSave reports
 * success as 0, and the other writers and reopeners as false.
 */
#include "browser/files/HeaderWriteBack.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/MarkCache.h"
#include "browser/files/tests/OpenTestSupport.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "platform/services/FileHandles.h"

#include <cstring>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ReadWindowsFile;

// Start time of the fixtures that set one; the expected times further down are T plus a number of
// seconds.
constexpr std::uint32_t T = 1798380000;

// Bytes from `from` up to but not including `to`. Only `to` is cut at the end of v, so `from` must
// not lie beyond it.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(std::min(to, v.size()))};
}

class WriteBackTest : public OpenFileTest {
 protected:
  // 4 channels in a 29-slot header; slot 10 carries a slope of its own so that a rewrite of it shows.
  static KestraFixture FourChannels() {
    // 110 bytes, 29 slots of 36 bytes and a 2-byte end marker make a header of 1156 bytes, of
    // which the four channels use slots 0 to 3.
    KestraFixture f(29, 4);
    f.header().Channels[10].Slope = 77.0;
    f.header().StartTime = T;
    f.header().SampleInterval = 1.0;
    f.withScans(1000);
    return f;
  }
  // Reads the disk and not the state in b, so a change that was made only in memory does not pass
  // for a saved one.
  std::vector<std::uint8_t> File() const { return ReadWindowsFile(kName); }
};

TEST_F(WriteBackTest, FileSaveRewritesTheFixedPartTheChannelsAndTheEndMarkerOnly) {
  const std::vector<std::uint8_t> before = FourChannels().withMark(100).build();
  ASSERT_EQ(OpenImage(before), 0);
  ViewState& v = b.View;
  v.GridsOn = false;
  v.TimeMarkerOn = true;
  v.EventMarksOn = true;
  v.SelectedStrip = 2;
  v.PaletteNumber = 5;
  v.LiveKind = 2;
  v.Direction = -1;
  // The cursor is held as a word index, channels * scan; after the reopen below it must come back
  // as scan 321.
  v.CursorWord = 4 * 321;
  b.Header.Channels[1].DisplayScale = 4.0f;
  // What the in-memory header holds beyond the channel count and in bytes 0-3 is not written.
  b.Header.ChannelCountWord = 0x7777;
  b.Header.Channels[10].Slope = 5.0;
  ASSERT_EQ(FileSave(b), 0);
  EXPECT_EQ(Messages(), "");

  const std::vector<std::uint8_t> after = File();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Slice(after, 0, 4), Slice(before, 0, 4));
  // The used slots end at 110 + 36 * 4 = 254. Slot 10 starts at byte 470, inside this range, and
  // so must keep 77.0 on disk although memory holds 5.0.
  EXPECT_EQ(Slice(after, 110 + 36 * 4, 1154), Slice(before, 110 + 36 * 4, 1154));
  // From 1154 on come the end marker, the samples and the mark, none of which may change.
  EXPECT_EQ(Slice(after, 1154, after.size()), Slice(before, 1154, before.size()));
  EXPECT_NE(Slice(after, 4, 110 + 36 * 4), Slice(before, 4, 110 + 36 * 4));
  // The save must leave exactly one open handle: the file stays open for reading and nothing
  // leaks.
  EXPECT_EQ(fm::open_file_handles(), 1u);

  ASSERT_EQ(OpenImage(after), 0);
  EXPECT_FALSE(b.View.GridsOn);
  EXPECT_TRUE(b.View.TimeMarkerOn);
  EXPECT_TRUE(b.View.EventMarksOn);
  EXPECT_EQ(b.View.SelectedStrip, 2);
  EXPECT_EQ(b.View.PaletteNumber, 5);
  EXPECT_EQ(b.View.LiveKind, 2);
  EXPECT_EQ(b.View.Direction, -1);
  EXPECT_EQ(b.Header.CursorScan, 321u);
  EXPECT_FLOAT_EQ(b.Header.Channels[1].DisplayScale, 4.0f);
  EXPECT_EQ(b.Header.DisplayFlags & 0x20, 0);  // the inverse of the data cursor bit
}

TEST_F(WriteBackTest, RecordingFileAsksWhetherAcquisitionIsComplete) {
  struct Case {
    int answer;
    std::uint32_t dataByteCount;
    bool written;
  };
  // Yes stores the real data size, 1000 scans * 4 channels * 2 bytes = 8000. No still saves the
  // header but leaves the count at 0, so the file goes on counting as one being recorded. Cancel
  // writes nothing and makes FileSave return 1.
  for (const Case c : {Case{IDYES, 8000, true}, Case{IDNO, 0, true}, Case{IDCANCEL, 0, false}}) {
    const std::vector<std::uint8_t> before = FourChannels().growing().build();
    ASSERT_EQ(OpenImage(before), 0);
    // Gives the save something to change, since the No case leaves the data count as it was.
    b.View.GridsOn = false;
    fm::dialog_reset();
    fm::dialog_answer_next(c.answer, "Is acquisition complete on this file?");
    EXPECT_EQ(FileSave(b), c.written ? 0 : 1);
    const std::vector<std::uint8_t> after = File();
    EXPECT_EQ(kestra::le::u32(&after[8]), c.dataByteCount) << c.answer;
    EXPECT_EQ(after != before, c.written) << c.answer;
    EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  }
}

TEST_F(WriteBackTest, SaveAllTurnsAnOlderHeaderIntoACurrentOne) {
  // Marks at scans 11, 100 and 0 of a 2-channel file: word positions (1156 + 4 s) / 2.
  testing::OldHeaderBuilder old(2);
  // The three word positions come from (1156 + 44) / 2 = 600, (1156 + 400) / 2 = 778 and 1156 / 2
  // = 578.
  old.withWord2(13).withScans(1001).withMarkWord(0, 600).withMarkWord(1, 778).withMarkWord(2, 578);
  const std::vector<std::uint8_t> before = old.build();
  ASSERT_EQ(OpenImage(before), 0);
  ASSERT_FALSE(b.File.CurrentHeader);
  ASSERT_EQ(FileSave(b), 0);
  EXPECT_EQ(Messages(), "");

  const std::vector<std::uint8_t> after = File();
  // 1001 scans * 2 channels * 2 bytes = 4004. The four 4-byte trailer values behind the data
  // account for the 16 bytes the file grows by.
  const std::size_t dataEnd = 1156 + 4004;
  ASSERT_EQ(after.size(), dataEnd + 16);
  EXPECT_EQ(kestra::le::u16(&after[0]), (1 << 5) | 2);  // numerator 1, two channels
  EXPECT_EQ(kestra::le::u16(&after[2]), 50);
  EXPECT_EQ(after[4], 110);
  EXPECT_EQ(after[5], 36);
  EXPECT_EQ(kestra::le::u16(&after[6]), 1156);
  EXPECT_EQ(kestra::le::u32(&after[8]), 4004u);
  EXPECT_EQ(kestra::le::u32(&after[12]), 16u);
  EXPECT_EQ(kestra::le::u16(&after[1154]), 0x8001);
  // The data starts at 1156 under both headers, so the conversion must leave the samples where
  // they are.
  EXPECT_EQ(Slice(after, 1156, dataEnd), Slice(before, 1156, dataEnd));
  // The mark at scan 0 is the pair (0, 0): a plain 0 would start a pair.
  const std::int32_t trailer[] = {-11, -100, 0, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(kestra::le::i32(&after[dataEnd + 4 * k]), trailer[k]) << k;

  ASSERT_EQ(OpenImage(after), 0);
  EXPECT_TRUE(b.File.CurrentHeader);
  EXPECT_EQ(b.File.EntryCount, 29);
  // Follows from the timing pair checked above: 1 / 50 for each sample, times two channels.
  EXPECT_DOUBLE_EQ(b.Header.SampleInterval, 0.04);
  EXPECT_EQ(b.Header.TrailerByteCount, 16u);
}

TEST_F(WriteBackTest, AFailedWriteIsReportedAndKeepsTheFileReadable) {
  const std::vector<std::uint8_t> before = FourChannels().build();
  ASSERT_EQ(OpenImage(before), 0);
  b.View.GridsOn = false;
  // Applies to the next write only, so it has to be armed after OpenImage has put the file on
  // disk.
  fm::fail_next_file_write_for_test();
  ExpectMessage("Cannot write C:\\d\\x.ktq.");
  EXPECT_EQ(FileSave(b), 1);
  EXPECT_EQ(File(), before);
  // After the failure the file must be back in its normal reading mode with a working handle,
  // which the small read below proves.
  EXPECT_EQ(b.File.AccessMode, 0);
  ASSERT_NE(b.File.DataHandle, nullptr);
  std::uint8_t word[2];
  EXPECT_TRUE(ReadAt(b.File.DataHandle, 6, word, 2));
}

TEST_F(WriteBackTest, AWriterElsewhereRefusesTheModesThatDenyWriting) {
  ASSERT_EQ(OpenImage(FourChannels().build()), 0);
  // The recorder shares reading and writing, so it does not itself shut others out. A later open
  // fails only when its own share mode denies the write access that is already held here.
  HANDLE recorder = CreateFileA(kName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  ASSERT_NE(recorder, INVALID_HANDLE_VALUE);
  ExpectMessage("Another process has file C:\\d\\x.ktq open for write.");
  EXPECT_TRUE(ReopenForAccess(b, AccessMode::ReadForCopy));
  ExpectMessage("Cannot reopen C:\\d\\x.ktq for write.");
  EXPECT_TRUE(SaveHeader(b));
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  // Both refusals must still leave a usable read handle, or the rest of the program would have no
  // file to read from.
  ASSERT_NE(b.File.DataHandle, nullptr);
  std::uint8_t word[2];
  EXPECT_TRUE(ReadAt(b.File.DataHandle, 6, word, 2));
  // With the writer gone the same request succeeds, and ReopenForReading then returns the file to
  // mode 0.
  CloseHandle(recorder);
  EXPECT_FALSE(ReopenForAccess(b, AccessMode::ReadForCopy));
  EXPECT_FALSE(ReopenForReading(b));
  EXPECT_EQ(b.File.AccessMode, 0);
}

TEST_F(WriteBackTest, StoringTheViewStateReloadsTheAnnotationsOfAFinishedFile) {
  ASSERT_EQ(OpenImage(FourChannels().withAnnotations({"a", "bb"}).build()), 0);
  // Clears the count and the texts together, so what is found afterwards can only have been loaded
  // from the file again.
  b.Header.AnnotationByteCount = 0;
  b.File.Annotations.reset();
  EXPECT_FALSE(StoreViewStateInHeader(b));
  EXPECT_EQ(b.Header.AnnotationByteCount, 7);  // "a", "bb" and two empty texts
  ASSERT_FALSE(b.File.Annotations.empty());
  // The texts lie back to back, each with its null: "a" takes bytes 0 and 1, so "bb" starts at 2,
  // and the total is 2 + 3 + 1 + 1 = 7.
  EXPECT_STREQ(reinterpret_cast<const char*>(b.File.Annotations.data()) + 2, "bb");
}

// Save As output of scans 100..599 of a file marked at 100 (plain) and at 300 (time-stamped, with a comment).
class OutputTest : public WriteBackTest {
 protected:
  // Runs a whole Save As by hand and returns the bytes of the output file. The order is fixed:
  // header, then samples, then trailer and texts, as they follow each other in the file.
  std::vector<std::uint8_t> SaveRange(int samplesPerColumn) {
    KestraFixture f(29, 1);
    f.header().StartTime = T;
    f.header().SampleInterval = 1.0;
    f.withScans(1000).withAnnotations({"ch0"}).withMark(100).withMark(300, 500, "hello");
    EXPECT_EQ(OpenImage(f.build()), 0);
    const char* name = "C:\\d\\out.ktq";
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    SaveAsOutput out;
    out.File = file;
    out.StartScan = 100;
    // The end is exclusive: 600 - 100 = 500 scans, or 50 when ten samples go into one column.
    out.EndScan = 600;
    out.SamplesPerColumn = samplesPerColumn;
    out.Channels = {0};
    EXPECT_FALSE(WriteOutputHeader(b, out));
    // One channel of 2-byte samples; the trailer is later looked for right behind them, so their
    // size must match the header's data count.
    const std::vector<std::uint8_t> samples(static_cast<std::size_t>(2 * out.OutputScans()), 0x11);
    DWORD written = 0;
    WriteFile(file, samples.data(), static_cast<DWORD>(samples.size()), &written, nullptr);
    EXPECT_FALSE(CopyTrailerAndTexts(b, out));
    CloseHandle(file);
    return ReadWindowsFile(name);
  }
};

TEST_F(OutputTest, MarksMoveToTheOutputsScansAndTimes) {
  struct Case {
    int compression;
    std::uint32_t scans;
    double interval;
    std::int32_t stampedScan;
  };
  // The stamped mark moves to (300 - 100) / 1 = 200 or (300 - 100) / 10 = 20. The interval grows
  // as the scans shrink, so both outputs span 500 seconds of samples.
  for (const Case c : {Case{1, 500, 1.0, 200}, Case{10, 50, 10.0, 20}}) {
    const std::vector<std::uint8_t> image = SaveRange(c.compression);
    kestra::Result<kestra::TavisHeader> h = kestra::DecodeHeader(image, image.size());
    ASSERT_TRUE(h) << c.compression;
    EXPECT_EQ(h->HeaderSize, 1156);
    EXPECT_EQ(h->DataByteCount, 2 * c.scans);
    EXPECT_DOUBLE_EQ(h->SampleInterval, c.interval);
    EXPECT_EQ(h->Compression, 1);
    EXPECT_EQ(h->StartTime, T + 100);
    // Time after a stamped mark runs on from its stamp: scan 600 lies 300 one-second scans past
    // scan 300, and 500 + 300 = 800.
    EXPECT_EQ(h->EndTime, T + 800);  // scan 600, 100 after the stamp of T + 500 at 300
    // The source range held 16 bytes of records: the plain mark at the first scan became a pair.
    EXPECT_EQ(h->TrailerByteCount, 20u);
    EXPECT_EQ(h->AnnotationByteCount, 4);
    const std::size_t trailer = 1156 + 2 * c.scans;
    // Stamps count from the output's own start, so 500 becomes 500 - 100 = 400. The comment
    // reference holds 4 because "hello" starts behind the four bytes of "ch0" and its null.
    const std::int32_t expected[] = {0, 0, c.stampedScan, 400, kestra::MakeCommentReference(4)};
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(kestra::le::i32(&image[trailer + 4 * k]), expected[k]) << c.compression << " " << k;
    const std::vector<std::uint8_t> texts = Slice(image, trailer + 20, image.size());
    // The explicit length of 10 is needed, since a string built from the literal alone would end
    // at the first null.
    EXPECT_EQ(std::string(texts.begin(), texts.end()), std::string("ch0\0hello\0", 10));
  }
}

}  // namespace
}  // namespace kestraex
