// The Save As kinds on a shown file of 4 channels x 20 scans at 1 kHz, cursor at scan 0 and the time marker at
// scan 19: reviewed golden files for the text kinds, the layouts of the binary kinds, and outputs that never
// replace an older file unless they are whole.
#include "browser/export/SaveAsWriters.h"

#include "browser/export/ExportNumbers.h"
#include "browser/files/SaveChanges.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ViewUpdates.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/KestraFile.h"
#include "recorder/kestra/TavisHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;

// Saves a known signal in each output kind and checks the bytes that land on disk. Save opens the
// output, passes it to SaveAsFile and reads the finished file back under its final name; kind ':'
// gets no output because its writer creates the channel files itself. Since a sample is a linear
// function of scan and channel, expected values, means and extremes can be worked out by hand.
// Derived and separate fixtures repeat this with seven channels and with an older-header source.
constexpr int kScans = 20, kChannels = 4;

// A sample of each scan and channel: mark bits as the file keeps them, values of both signs.
std::uint16_t Sample(std::uint64_t scan, std::uint16_t ch) {
  // The value in counts is 10 x scan - 50 + 3 x channel: scan 0 of channel 0 gives -50, scan 19 of
  // channel 3 gives 190 - 50 + 9 = 149. Expected values further down rest on this formula.
  return testing::Unmarked(static_cast<int>(scan) * 10 - 50 + ch * 3, ch);
}

// Four annotations are given whatever the channel count, so with seven channels the last three get
// none here.
KestraFixture TwentyScans(int channels = kChannels) {
  KestraFixture f(29, static_cast<std::uint16_t>(channels));
  f.header().SampleInterval = 0.001;
  f.withScans(kScans, Sample).withAnnotations({"first", "second", "", "fourth"});
  return f;
}

// A golden file that cannot be opened reads as empty, so the comparison fails for any output that
// has bytes.
std::vector<std::uint8_t> Golden(const std::string& name) {
  std::ifstream in(std::string(KESTRAEX_EXPORT_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The output against its reviewed golden file; with KESTRAEX_WRITE_GOLDEN set the file is written instead.
void ExpectGolden(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // The variable counts as set even when its value is empty. Such a run returns before the
  // comparison, so it says nothing about whether the output is right.
  if (std::getenv("KESTRAEX_WRITE_GOLDEN")) {
    std::ofstream(std::string(KESTRAEX_EXPORT_TEST_DATA) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return;
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), [&] {
    const auto g = Golden(name);
    return std::string(g.begin(), g.end());
  }()) << name;
}

std::uint16_t U16(const std::vector<std::uint8_t>& v, std::size_t at) { return kestra::le::u16(&v[at]); }
float F32(const std::vector<std::uint8_t>& v, std::size_t at) { return kestra::le::f32(&v[at]); }

// Shows the signal and runs one kind at a time over the whole of it. The reference b is bound to
// shown.b, so shown must stay declared before it. The channel count is a constructor argument
// because the file is built before SetUp runs.
class SaveAsWritersTest : public ::testing::Test {
 protected:
  explicit SaveAsWritersTest(int channels = kChannels) : shown(TwentyScans(channels), 640, 480) {}
  void SetUp() override {
    ASSERT_TRUE(shown.started);
    std::filesystem::create_directories(fm::map_path("C:\\out"));
    b.View.CursorWord = 0;
    // Positions count words, not scans. The span includes both ends: (76 - 0) / 4 + 1 = 20 points.
    b.View.TimeMarkerWord = 19 * b.File.ChannelCount;
    b.View.TimeMarkerOn = true;
    b.Params.OutputOptions = 0;
    b.Params.SpreadsheetOptions = 0x1F;
    seen = fm::dialog_records().size();
  }
  // Runs the kind into `name` and returns what was written.
  std::vector<std::uint8_t> Save(int kind, const std::string& name = "C:\\out\\x.dat", bool visible = false) {
    SaveAsJob job;
    job.Kind = kind;
    job.Name = name;
    job.VisibleOnly = visible;
    // Every other kind needs its output opened before SaveAsFile is called.
    if (kind != kDacKind) {
      job.Output = std::make_unique<OutputFile>(name);
      EXPECT_TRUE(job.Output->Open());
    }
    result = SaveAsFile(b, job);
    return kind == kDacKind ? std::vector<std::uint8_t>{} : testing::ReadWindowsFile(name);
  }
  std::string Messages() { return testing::MessagesSince(seen); }

  ShownFile shown;
  Browser& b = shown.b;
  int result = -1;
  std::size_t seen = 0;
};

TEST_F(SaveAsWritersTest, AsciiIsEveryValueFollowedByAComma) {
  std::vector<std::uint8_t> text = Save(kAsciiKind, "C:\\out\\x.txt");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), kScans * kChannels);
  // Each value is 11 characters and its comma, the last one included, which gives 960 bytes.
  EXPECT_EQ(text.size(), 12u * kScans * kChannels);
  // The first value: scan 0 of channel 0 is -50 counts of 10/8192 V.
  EXPECT_EQ(std::string(text.begin(), text.begin() + 12), WriteValueE(-50 * 10.0 / 8192) + ",");
  ExpectGolden("ascii.txt", text);
  b.Params.OutputOptions = 1;
  text = Save(kAsciiKind, "C:\\out\\x.txt");
  // Output option 1 adds a single end-of-file byte after the last comma.
  EXPECT_EQ(text.size(), 12u * kScans * kChannels + 1);
  EXPECT_EQ(text.back(), 0x1A);
}

TEST_F(SaveAsWritersTest, SpreadsheetWithEveryOption) {
  b.Export.CommentBlock1 = "\"Samples per sec. = 4000/1\"\n\"my comment\"\n";
  b.Export.CommentLine2 = "\"second\"\n";
  const std::vector<std::uint8_t> bytes = Save(kSpreadsheetKind, "C:\\out\\x.csv");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(result, 0);
  // The comment texts hold bare line feeds and must come out as CR LF. The empty third annotation
  // still takes its quoted column, or the headings would shift against the values.
  EXPECT_EQ(text.find("\"Samples per sec. = 4000/1\"\r\n\"my comment\"\r\n\"second\"\r\n"
                      "\"Time\",\"first\",\"second\",\"\",\"fourth\"\r\n\"sec\",\"Volt\",\"Volt\",\"Volt\",\"Volt\"\r\n"),
            0u);
  // Five lines precede the data: two from the first comment block, one from the second comment,
  // the names and the units. Then comes one row per scan.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + kScans);
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  ExpectGolden("sheet.csv", bytes);
}

TEST_F(SaveAsWritersTest, DadispTextHeaderThenFloats) {
  b.Export.CommentBlock1 = "COMMENT text";
  const std::vector<std::uint8_t> bytes = Save(kDadispKind);
  const std::string head =
      "NUM_SIGS 4\r\nINTERVAL 0.001000\r\nHORZ_UNITS SEC\r\nVERT_UNITS Volt Volt Volt Volt\r\nCOMMENT text\r\n"
      "STORAGE_MODE INTERLACED\r\nFILE_TYPE FLOAT\r\nDATA\r\n";
  // The text header is followed directly by 4-byte floats, 320 bytes for 80 values, with no
  // padding.
  ASSERT_EQ(bytes.size(), head.size() + 4u * kScans * kChannels);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  // Scan 19 of channel 3: 190 - 50 + 9 counts.
  EXPECT_FLOAT_EQ(F32(bytes, bytes.size() - 4), static_cast<float>(149 * 10.0 / 8192));
  ExpectGolden("dadisp.dat", bytes);
}

TEST_F(SaveAsWritersTest, AsystIntegerLayout) {
  b.Export.AsystDataType = kAsystIntegerType;
  b.Export.CommentBlock1 = "Samples per sec. = 4000/1      ";
  b.Export.CommentLine2 = "line two";
  const std::vector<std::uint8_t> bytes = Save(kAsystKind);
  // The 160 bytes of values begin at 256 and end at 416; the remaining 96 bytes fill the file to
  // 512.
  ASSERT_EQ(bytes.size(), 512u);  // header 128, comments 128, data 256
  const std::uint16_t words[] = {1, 128, 2, 2, 0xA6A6, 0xA6A6, 40, 0, 0, 0, 0, 0, 1, 16, 2, 4, 2, 20, 4};
  for (std::size_t k = 0; k < std::size(words); ++k) EXPECT_EQ(U16(bytes, 2 * k), words[k]) << k;
  EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 159), "Samples per sec. = 4000/1      ");
  // The two comments sit in slots 64 bytes apart, at 128 and 192.
  EXPECT_EQ(std::string(bytes.begin() + 192, bytes.begin() + 200), "line two");
  // Channel after channel: channel 0's 20 values, then channel 1's ...
  EXPECT_EQ(static_cast<std::int16_t>(U16(bytes, 256)), -50);
  // Index 20 is the first value of channel 1, -50 + 3. In scan order it would be scan 5 of channel
  // 0 instead.
  EXPECT_EQ(static_cast<std::int16_t>(U16(bytes, 256 + 2 * 20)), -47);
  EXPECT_EQ(static_cast<std::int16_t>(U16(bytes, 256 + 2 * 79)), 149);
  EXPECT_EQ(std::count(bytes.begin() + 416, bytes.end(), 0), 96);
}

TEST_F(SaveAsWritersTest, EasyestLayoutPadsWithTheMean) {
  b.Export.AsystDataType = kAsystRealType;
  const std::vector<std::uint8_t> bytes = Save(kEasyestKind);
  EXPECT_EQ(U16(bytes, 2), 1024);
  EXPECT_EQ(U16(bytes, 6), 8);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "YYYY");
  EXPECT_EQ(U16(bytes, 0), 8);  // two subfiles (values and times) per channel
  const std::string offset(bytes.begin() + 1024 + 128 + 128 + 64, bytes.begin() + 1024 + 128 + 128 + 82);
  EXPECT_EQ(offset, "Subfile Offset = 0");
  // Channel 0's values fill 80 of the subfile's 512 bytes; the rest is their mean (scan 9.5 of -50 + 10 t).
  const std::size_t data = 1024 + 512;
  EXPECT_FLOAT_EQ(F32(bytes, data), static_cast<float>(-50 * 10.0 / 8192));
  // The first padding float: the 20 values end at byte 80, and their mean is -50 + 10 x 9.5 = 45
  // counts. Offset 508 is the last float of the same subfile.
  EXPECT_FLOAT_EQ(F32(bytes, data + 80), static_cast<float>(45 * 10.0 / 8192));
  EXPECT_FLOAT_EQ(F32(bytes, data + 508), static_cast<float>(45 * 10.0 / 8192));
  // Then its times, padded with their mean.
  EXPECT_FLOAT_EQ(F32(bytes, data + 512 + 4), 0.001f);
  // Times run from 0 to 0.019 s, so their mean is 0.0095 s.
  EXPECT_FLOAT_EQ(F32(bytes, data + 512 + 80), 0.0095f);
  EXPECT_EQ(bytes.size(), data + 8 * 512u);
}

TEST_F(SaveAsWritersTest, KestraFileWithHeaderDecodes) {
  for (const int c : {1, 2}) {
    SCOPED_TRACE(c);
    b.View.SamplesPerColumn = c;
    const std::vector<std::uint8_t> bytes = Save(kBinaryKind, "C:\\out\\y.ktq");
    ASSERT_EQ(result, 0);
    kestra::Result<kestra::TavisHeader> h = kestra::DecodeHeader(bytes, bytes.size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->channelCount(), kChannels);
    // At two samples per column the span gives 76 / (2 x 4) + 1 = 10 points by integer division,
    // thus 80 bytes, while the sample interval doubles so that the duration is kept.
    EXPECT_EQ(h->DataByteCount, 2u * kChannels * kScans / c);
    EXPECT_DOUBLE_EQ(h->SampleInterval, 0.001 * c);
    // The first channel keeps its unmarked 01; no marks while Event Marks are hidden.
    for (int p = 0; p < kScans / c; ++p) {
      EXPECT_EQ(U16(bytes, h->HeaderSize + 8u * p) & 3, 1);
      EXPECT_EQ(U16(bytes, h->HeaderSize + 8u * p + 2) & 3, 0);
    }
  }
  // The loop leaves two samples per column behind; without this reset the raw words would come out
  // as 10 points instead of 20.
  b.View.SamplesPerColumn = 1;
  const std::vector<std::uint8_t> words = Save(kWordsKind);
  // This kind has no header: the file is 160 bytes of sample words from its first byte on.
  ASSERT_EQ(words.size(), 2u * kChannels * kScans);
  EXPECT_EQ(U16(words, 0), Sample(0, 0));
  EXPECT_EQ(U16(words, words.size() - 2), Sample(19, 3));
}

TEST_F(SaveAsWritersTest, VisibleChannelsGoInStripOrder) {
  b.Header.StripChannels[0] = 2;
  b.Header.StripChannels[1] = 0;
  b.Header.StripChannels[2] = static_cast<std::uint8_t>(b.File.EntryCount);  // empty
  // Three slots are in use, so the strip without a channel is looked at and skipped rather than
  // lying beyond the end.
  b.Screen.WaveformSlots = 3;
  EXPECT_EQ(OutputChannels(b, true), (std::vector<int>{2, 0}));
  const std::vector<std::uint8_t> words = Save(kWordsKind, "C:\\out\\x.dat", true);
  ASSERT_EQ(words.size(), 2u * 2 * kScans);
  // Channel 2 leads each point and takes the first channel's bit 0; channel 0 loses its 01.
  EXPECT_EQ(U16(words, 0), Sample(0, 2) | 1);
  EXPECT_EQ(U16(words, 2), Sample(0, 0) & ~1);
}

TEST_F(SaveAsWritersTest, HardCopyDescribesTheSpan) {
  b.Export.HardCopyComment = "hcu";
  const std::vector<std::uint8_t> bytes = Save(kHardCopyKind);
  // The comment and the source name take 80 bytes each, as zero-terminated texts. Then come 4
  // bytes that start with the channel count word, 106 bytes copied from header byte 4 on, and 36
  // bytes per channel: 414 in all.
  ASSERT_EQ(bytes.size(), 80u + 80 + 4 + 106 + 36 * kChannels);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "hcu");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 80)), b.File.DataFileName);
  EXPECT_EQ(U16(bytes, 160), b.Header.ChannelCountWord);
  EXPECT_EQ(bytes[164 + 0], 110);  // bytes 4.. of the header: the table offset
}

TEST_F(SaveAsWritersTest, AFailedWriteKeepsTheOlderFile) {
  testing::WriteWindowsText("C:\\out\\old.txt", "old");
  SaveAsJob job;
  job.Kind = kAsciiKind;
  job.Name = "C:\\out\\old.txt";
  job.Output = std::make_unique<OutputFile>(job.Name);
  ASSERT_TRUE(job.Output->Open());
  // The failure is armed after the older file is written and the output is open, so that it
  // strikes a write of the export itself.
  fm::fail_next_file_write_for_test();
  fm::dialog_answer_next(IDOK, "Cannot write");
  EXPECT_NE(SaveAsFile(b, job), 0);
  EXPECT_EQ(Messages(), "Cannot write C:\\out\\old.txt.\n");
  EXPECT_EQ(testing::ReadWindowsFile("C:\\out\\old.txt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // One entry in the folder means that the temporary file was removed as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm::map_path("C:\\out")), {}), 1);
}

// Uses seven channels, more than the four annotated ones, so that a channel file well past the
// first can be checked by its number.
class ChannelFilesTest : public SaveAsWritersTest {
 protected:
  ChannelFilesTest() : SaveAsWritersTest(7) {}
};

TEST_F(ChannelFilesTest, OneFilePerChannelWithItsStatistics) {
  Save(kDacKind, "C:\\out\\data.dat");
  ASSERT_EQ(result, 0);
  // The name is made from channel + 1, so channel 6 goes to 07, which replaces the last two
  // characters of "data".
  const std::vector<std::uint8_t> f = testing::ReadWindowsFile("C:\\out\\da07.dat");
  ASSERT_EQ(f.size(), 1024u);  // 512 header, 80 bytes of values, zeros up to 1024
  const double slope = 10.0 / 8192;
  EXPECT_FLOAT_EQ(F32(f, 0), 20.0f);
  EXPECT_FLOAT_EQ(F32(f, 4), 1000.0f);
  EXPECT_FLOAT_EQ(F32(f, 12), 0.001f);
  // Channel 6: -50 + 18 + 10 t counts, t = 0 .. 19.
  EXPECT_FLOAT_EQ(F32(f, 16), static_cast<float>((-32 + 95) * slope));
  // The deviation divides by n - 1: the variance of 0 .. 19 is 20 x 21 / 12 = 35, scaled by 10
  // squared. Dividing by n would give 33.25.
  EXPECT_FLOAT_EQ(F32(f, 20), static_cast<float>(std::sqrt(35.0 * 100.0) * slope));
  EXPECT_FLOAT_EQ(F32(f, 32), static_cast<float>(158 * slope));
  EXPECT_FLOAT_EQ(F32(f, 36), static_cast<float>(-32 * slope));
  double squares = 0;
  for (int t = 0; t < 20; ++t) squares += std::pow((-32 + 10 * t) * slope, 2);
  // Unlike the deviation, the root mean square divides by all 20 points.
  EXPECT_NEAR(F32(f, 68), std::sqrt(squares / 20), 1e-6);
  EXPECT_EQ(U16(f, 128), 1);
  EXPECT_EQ(U16(f, 180), 1);
  EXPECT_FLOAT_EQ(F32(f, 500), 0.0f);   // the maximum is the last point
  EXPECT_FLOAT_EQ(F32(f, 504), 19.0f);  // the minimum 19 points before it
  EXPECT_FLOAT_EQ(F32(f, 508), 0.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[448]), "Secs");
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[432]), "Volt");
  // Byte 76 of the data is value 19, the last one: -32 + 190 = 158 counts, which is also the
  // maximum.
  EXPECT_FLOAT_EQ(F32(f, 512 + 76), static_cast<float>(158 * slope));
  EXPECT_EQ(std::count(f.begin() + 592, f.end(), 0), 1024 - 592);
  for (const char* other : {"C:\\out\\da01.dat", "C:\\out\\da02.dat", "C:\\out\\da06.dat"})
    EXPECT_EQ(testing::ReadWindowsFile(other).size(), 1024u) << other;
}

// The source name is 128 characters long, more than its field at 260 holds. It must be cut to 95
// characters with the terminator at 355, because the annotation begins at 356.
TEST_F(ChannelFilesTest, ALongSourceNameStaysOutOfTheAnnotation) {
  const std::string folder = "C:\\" + std::string(60, 'f');
  const std::string name = folder + "\\" + std::string(60, 'n') + ".ktq";
  std::filesystem::create_directories(fm::map_path(folder));
  std::filesystem::copy_file(fm::map_path(testing::kDataFile), fm::map_path(name));
  // Setting the name directly puts the long path into the output without showing the file again;
  // the copy makes that path exist.
  b.File.DataFileName = name;
  Save(kDacKind, "C:\\out\\data.dat");
  const std::vector<std::uint8_t> f = testing::ReadWindowsFile("C:\\out\\da01.dat");
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[260])).size(), 95u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[356]), "first");
}

// An older-header source: its own words 0 and 2 when nothing changes the timing, a refitted fraction (message 9
// when inexact) at 4 samples per column, and its calibration beside the output.
class OldHeaderSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Word 0 with bit 15 and word 2 all ones: 2024 / 131071, and 4 x 2024 over 131071 does not fit the fields.
    testing::WriteWindowsFile("C:\\data\\old.dat", testing::OldHeaderBuilder(4).withWord0(0xFD04).withWord2(0xFFFF).withScans(40).build());
    ASSERT_TRUE(rb.Start("C:\\data\\old.dat"));
    // Guards the fixture: if the file were taken for one with a current header, the tests would
    // exercise the wrong header writer.
    ASSERT_FALSE(rb.b.File.CurrentHeader);
    std::filesystem::create_directories(fm::map_path("C:\\out"));
    rb.b.View.CursorWord = 0;
    rb.b.View.TimeMarkerWord = 39 * 4;
    rb.b.View.TimeMarkerOn = true;
    seen = fm::dialog_records().size();
  }
  std::vector<std::uint8_t> Save() {
    SaveAsJob job;
    job.Kind = kBinaryKind;
    job.Name = "C:\\out\\y.dat";
    job.Output = std::make_unique<OutputFile>(job.Name);
    EXPECT_TRUE(job.Output->Open());
    // Zero is expected even when the timing message appears: lost precision is a warning, and the
    // output is still complete.
    EXPECT_EQ(SaveAsFile(rb.b, job), 0);
    return testing::ReadWindowsFile(job.Name);
  }
  testing::RunningBrowser rb;
  std::size_t seen = 0;
};

TEST_F(OldHeaderSaveTest, TimingWordsAndTheCalibrationFile) {
  std::vector<std::uint8_t> out = Save();
  // The older header takes 1156 bytes, followed by 40 scans of four 2-byte words.
  ASSERT_EQ(out.size(), 1156u + 2 * 4 * 40);
  EXPECT_EQ(U16(out, 0), 0xFD04);
  EXPECT_EQ(U16(out, 2), 0xFFFF);
  EXPECT_EQ(testing::MessagesSince(seen), "");
  // No calibration is loaded at this point, so none may be written beside the output.
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\out\\y.CAL")));

  rb.b.View.SamplesPerColumn = 4;
  rb.b.File.CalLoaded = true;
  fm::dialog_answer_next(IDOK, "Compression degraded timing precision in output file.");
  out = Save();
  // At four samples per column the span is 156 / (4 x 4) + 1 = 10 points by integer division.
  ASSERT_EQ(out.size(), 1156u + 2 * 4 * 10);
  EXPECT_EQ(testing::MessagesSince(seen), "Compression degraded timing precision in output file.\n");
  EXPECT_EQ(U16(out, 0) & 0x1F, 4);
  // Word 0 keeps the channel count in bits 0 to 4 and the numerator in bits 5 to 14. Bit 15 is the
  // denominator's 17th bit, adding 65536 to word 2.
  const double numerator = (U16(out, 0) >> 5) & 0x3FF;
  const double denominator = U16(out, 2) + ((U16(out, 0) & 0x8000) ? 65536.0 : 0.0);
  const double wanted = 4.0 * rb.b.File.TimeNumerator / rb.b.File.TimeDenominator;
  // The refitted fraction can't be exact, so it is held to within a thousandth of four times the
  // source's time per scan.
  EXPECT_NEAR(numerator / denominator, wanted, wanted * 1e-3);
  EXPECT_EQ(testing::ReadWindowsFile("C:\\out\\y.CAL").size(), 336u);
}

// Answers the switch-file box through the same question a user gets, and checks that the
// calibration lands under the browser's own calibration name, with the same 336 bytes as beside an
// export.
TEST_F(OldHeaderSaveTest, SaveCalibrationOfTheSwitchBoxWritesTheCalFile) {
  fm::dialog_answer_next(1201, "SWFILEBOX");
  EXPECT_EQ(AskSaveChanges(rb.b, kSwitchFileBox, 1), 1);
  EXPECT_EQ(testing::ReadWindowsFile(rb.b.File.CalFileName).size(), 336u);
}

}  // namespace
}  // namespace kestraex
