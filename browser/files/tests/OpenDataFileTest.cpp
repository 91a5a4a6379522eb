/*
 * Checks opening and refreshing of data files with the current header, from recognition through
 * header checks to the view state. Most tests shape a header with KestraFixture, let OpenImage
 * write and open it, and then read the results in b. A failed open must leave no handle behind,
 * and a second open must release the first one's. Errors that show a message need ExpectMessage
 * before the call. RefreshDataFile works on the file already open, so its tests change the bytes
 * under the same path between the two calls.
 */
#include "browser/files/tests/OpenTestSupport.h"

#include "browser/files/DataFileAccess.h"
#include "platform/com/Memory.h"
#include "browser/state/FatalError.h"
#include "platform/services/FileHandles.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/Volumes.h"
#include "platform/win/Input.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;

TEST_F(OpenFileTest, WriterDefaultFileOpens) {
  ASSERT_EQ(OpenImage(KestraFixture(254, 7).withScans(100).build()), 0);
  EXPECT_TRUE(b.File.FileOpen);
  EXPECT_TRUE(b.File.CurrentHeader);
  EXPECT_EQ(b.File.EntryCount, 254);
  // The mask is all ones and wide enough for the slot numbers: 0xFF for 254 slots, 0x1F for 29 in
  // the tests below.
  EXPECT_EQ(b.File.ChannelMask, 0xFF);
  EXPECT_EQ(b.File.ChannelCount, 7);
  // The header takes 9256 bytes, and 100 scans of seven two-byte samples take 1400.
  EXPECT_EQ(b.File.DataEnd, 10656u);
  EXPECT_DOUBLE_EQ(b.File.SecondsPerByte, 0.001 / 14);
  EXPECT_DOUBLE_EQ(b.File.TotalRate, 1.0);
  EXPECT_EQ(b.File.ChannelDecimals[0], 3);
  EXPECT_TRUE(b.File.KeptOpen);
  EXPECT_NE(b.File.DataHandle, nullptr);
  EXPECT_EQ(b.File.DataFilePath, kName);
  EXPECT_EQ(b.File.CalFileName, "C:\\d\\x.CAL");
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
  EXPECT_EQ(b.View.TimeDecimals, 3);
  // Without marks the index splits the data into 256 equal steps, each rounded down to a whole
  // scan. Entry 128 is 700 bytes, or 50 scans, into the data.
  EXPECT_EQ(b.File.MarkIndex[128], 9256u + (128u * 1400 / 256 / 14) * 14);
  EXPECT_EQ(Messages(), "");
}

TEST_F(OpenFileTest, ScrollLockFollowsTheLayoutOption) {
  ASSERT_EQ(OpenImage(KestraFixture(254, 7).withScans(10).build()), 0);
  ASSERT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
  KestraFixture plain(254, 7);
  // Bit 0 of the key state is the toggle, so opening a file switches the lock on or off to match
  // its header.
  plain.header().DisplayFlags = 0x17;
  ASSERT_EQ(OpenImage(plain.withScans(10).build()), 0);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
  EXPECT_EQ(fm::open_file_handles(), 1u);  // the first file's handle went with the second open
}

TEST_F(OpenFileTest, EmptyStripsAreRepairedBeforeStripZeroIsChecked) {
  KestraFixture f(254, 7);
  f.header().StripChannels[0] = 200;
  // The value 9 names no channel of this file. Strip 2 is therefore set to 254, while strip 9
  // keeps it, and strip 0 ends on channel 0 instead of being left empty.
  f.header().StripChannels[2] = 9;
  f.header().StripChannels[9] = 9;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_EQ(b.Header.StripChannels[0], 0);
  EXPECT_EQ(b.Header.StripChannels[2], 254);
  EXPECT_EQ(b.Header.StripChannels[9], 9);
}

TEST_F(OpenFileTest, RateCodes) {
  KestraFixture f(29, 4);
  // The denominator is a code here, not a number to divide by: 13 stands for a total rate of 50
  // and 40 for 8000.
  f.header().SampleTimeDenominator = 13;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_EQ(b.File.ChannelMask, 0x1F);
  EXPECT_DOUBLE_EQ(b.File.TotalRate, 50.0);
  EXPECT_EQ(b.File.TimeDenominator, 50u);
  f.header().SampleTimeDenominator = 40;
  ASSERT_EQ(OpenImage(f.build()), 0);
  EXPECT_DOUBLE_EQ(b.File.TotalRate, 8000.0);
}

TEST_F(OpenFileTest, OlderTimingPair) {
  KestraFixture f(29, 4);
  // The low bits under the slot mask are the channel count: 0x64 & 0x1F = 4. With the top bit set,
  // the timing pair 1027 / 65536 is used, and the total rate follows from it, while SecondsPerByte
  // still comes from the sample interval.
  f.header().ChannelCountWord = 0x8064;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_EQ(b.File.ChannelCount, 4);
  EXPECT_EQ(b.File.TimeNumerator, 1027u);
  EXPECT_EQ(b.File.TimeDenominator, 65536u);
  EXPECT_DOUBLE_EQ(b.File.TotalRate, 4 / (1027.0 * 4 / 65536));
  EXPECT_DOUBLE_EQ(b.File.SecondsPerByte, 0.001 / 8);

  // The same low byte without the top bit is refused, at byte 2 and not at byte 0.
  f.header().ChannelCountWord = 0x0064;
  ExpectMessage("Illegal header value 2 bytes from start of file.");
  EXPECT_EQ(OpenImage(f.build()), 13);
  EXPECT_FALSE(b.File.FileOpen);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

// One way to spoil a good header. The change works on the fixture before the image is built; the
// patch works on the finished bytes, for counts that must disagree with the real contents. Either
// may be null. The message is a part of the expected text, not the whole.
struct BadHeader {
  const char* what;
  std::function<void(KestraFixture&)> change;
  std::function<void(std::vector<std::uint8_t>&)> patch;
  const char* message;
};

class BadHeaderTest : public OpenFileTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(BadHeaderTest, FailsWithItsMessageAndCloses) {
  KestraFixture f(254, 7);
  // The mark and the annotations give the file a trailer and an annotation block, so the rows that
  // spoil those counts start from a valid file.
  f.withScans(20).withMark(3).withAnnotations({"a", "b"});
  if (GetParam().change) GetParam().change(f);
  std::vector<std::uint8_t> image = f.build();
  if (GetParam().patch) GetParam().patch(image);
  ExpectMessage(GetParam().message);
  EXPECT_EQ(OpenImage(image), 13);
  // No answer left over means that the expected message was really shown.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_FALSE(b.File.FileOpen);
  EXPECT_EQ(b.File.DataHandle, nullptr);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

std::string Illegal(int offset) {
  return "Illegal header value " + std::to_string(offset) + " bytes from start of file.";
}

// Slopes lie 36 bytes apart, one channel slot: channel 1 is at 154 and channel 6 at 154 + 5 * 36 =
// 334. The leading space in " 8 bytes" keeps it from matching "28 bytes". The wrapping data count
// plus the 9256 header bytes is 255 in 32 bits, which would look like a position inside the file,
// so the sum must be made wider.
const BadHeader kBadHeaders[] = {
    {"slope 0", [](KestraFixture& f) { f.header().Channels[1].Slope = 0; }, nullptr, "154 bytes"},
    {"slope NaN", [](KestraFixture& f) { f.header().Channels[1].Slope = std::nan(""); }, nullptr, "154 bytes"},
    {"slope infinite", [](KestraFixture& f) { f.header().Channels[6].Slope = -HUGE_VAL; }, nullptr, "334 bytes"},
    {"16-bit data", [](KestraFixture& f) { f.header().FileFlags = 2; },
     nullptr, "File C:\\d\\x.ktq contains 16-bit data, which this application does not support."},
    {"data beyond", nullptr, [](auto& i) { Put32(i, 8, 280 + 1000); }, " 8 bytes"},
    {"data count wraps", nullptr, [](auto& i) { Put32(i, 8, 0xFFFFFFFFu - 9000); }, " 8 bytes"},
    {"trailer beyond", nullptr, [](auto& i) { Put32(i, 12, 0xFFFFFFF0u); }, "12 bytes"},
    {"annotations beyond", nullptr, [](auto& i) { Put16(i, 16, 0xFFF0); }, "16 bytes"},
    {"waveforms 3", [](KestraFixture& f) { f.header().WaveformsPerStrip = 3; }, nullptr, "24 bytes"},
    {"factor 0", [](KestraFixture& f) { f.header().FormatFactor = 0x40; }, nullptr, "25 bytes"},
    {"strips 17", [](KestraFixture& f) { f.header().StripCount = 17; }, nullptr, "26 bytes"},
    {"2 x 2 x 9",
     [](KestraFixture& f) {
       // Each value is acceptable alone. With two waveforms already, factor 2 doubles the strips,
       // and 18 is over the limit of 16, so the strip count at byte 26 is reported.
       f.header().WaveformsPerStrip = 2;
       f.header().FormatFactor = 2;
       f.header().StripCount = 9;
     },
     nullptr, "26 bytes"},
    {"interval 0", [](KestraFixture& f) { f.header().SampleInterval = 0; }, nullptr, "28 bytes"},
    {"interval NaN", [](KestraFixture& f) { f.header().SampleInterval = std::nan(""); }, nullptr, "28 bytes"},
    {"interval infinite", [](KestraFixture& f) { f.header().SampleInterval = HUGE_VAL; }, nullptr, "28 bytes"},
    {"compression 0", [](KestraFixture& f) { f.header().Compression = 0; }, nullptr, "44 bytes"},
    {"compression -1", [](KestraFixture& f) { f.header().Compression = -1; }, nullptr, "44 bytes"},
    {"compression -11", [](KestraFixture& f) { f.header().Compression = -11; }, nullptr, "44 bytes"},
    {"count 0", [](KestraFixture& f) { f.header().ChannelCountWord = 0; }, nullptr, "Illegal header value 0 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Headers, BadHeaderTest, ::testing::ValuesIn(kBadHeaders),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ: "2 x 2 x 9" becomes 2_x_2_x_9. The cast matters because
                           // isalnum is undefined for negative char values.
                           std::string name;
                           for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(OpenFileTest, ChannelCountMustFitTheSlots) {
  KestraFixture f(29, 7);
  f.header().ChannelCountWord = 30;
  ExpectMessage(Illegal(0));
  EXPECT_EQ(OpenImage(f.withScans(10).build()), 13);

  // 28 slots: a current header, but fewer than the standard 29.
  KestraFixture small(28, 7);
  std::vector<std::uint8_t> image = small.withScans(10).build();
  // At 36 bytes a slot, this is the last word of a 29-slot header. The header of 28 slots ends at
  // 1120, so the word falls among the samples.
  Put16(image, 1154, 0x8001);
  ExpectMessage(Illegal(0));
  EXPECT_EQ(OpenImage(image), 13);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

TEST_F(OpenFileTest, TheDeepestExpansionOpens) {
  KestraFixture f(254, 7);
  // A negative compression widens samples: -10 draws one sample over ten columns. The table above
  // shows that -11 and -1 are refused.
  f.header().Compression = -10;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_EQ(b.View.ColumnsPerSample, 10);
  EXPECT_EQ(b.View.SamplesPerColumn, 1);
}

TEST_F(OpenFileTest, AHeaderWithoutData) {
  KestraFixture f(254, 7);
  // The count is set by hand because the tail is raw bytes. Annotations alone do not count as
  // data.
  f.header().AnnotationByteCount = 4;
  const std::vector<std::uint8_t> image = f.growing().withTail({'a', 0, 'b', 0}).build();
  ExpectMessage("File has a header but no data.");
  EXPECT_EQ(OpenImage(image), 13);
  // In automatic mode the same failure returns 14 and stays silent, so the log still holds just
  // the message from the first open.
  b.Start.AutoMode = true;
  EXPECT_EQ(OpenImage(image), 14);
  EXPECT_EQ(Messages(), "File has a header but no data.\n");
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(OpenFileTest, ScaleAndOffsetAreClampedIntoTheirLimits) {
  KestraFixture f(254, 7);
  // Limits apply to the size of the scale and keep its sign: -0.05 becomes -0.2 and 500 becomes
  // 80. Zero becomes 0.2. NaN cannot be clamped by comparison, so it gets the defaults, scale 1
  // and offset 0.
  f.header().Channels[0].DisplayScale = -0.05f;
  f.header().Channels[0].DisplayOffset = 0.7f;
  f.header().Channels[1].DisplayScale = 500.0f;
  f.header().Channels[1].DisplayOffset = -3.0f;
  f.header().Channels[2].DisplayScale = std::numeric_limits<float>::quiet_NaN();
  f.header().Channels[2].DisplayOffset = std::numeric_limits<float>::quiet_NaN();
  f.header().Channels[3].DisplayScale = 0.0f;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_FLOAT_EQ(b.Header.Channels[0].DisplayScale, -0.2f);
  EXPECT_FLOAT_EQ(b.Header.Channels[0].DisplayOffset, 0.5f);
  EXPECT_FLOAT_EQ(b.Header.Channels[1].DisplayScale, 80.0f);
  EXPECT_FLOAT_EQ(b.Header.Channels[1].DisplayOffset, -0.5f);
  EXPECT_FLOAT_EQ(b.Header.Channels[2].DisplayScale, 1.0f);
  EXPECT_FLOAT_EQ(b.Header.Channels[2].DisplayOffset, 0.0f);
  EXPECT_FLOAT_EQ(b.Header.Channels[3].DisplayScale, 0.2f);
}

TEST_F(OpenFileTest, FormatFactorTwoIsFolded) {
  KestraFixture f(254, 7);
  // The low part of the byte is the factor, and bit 0x40 survives the folding. A factor of 2 turns
  // one waveform per strip into two; where there are two already, it doubles the strips, 3 to 6.
  f.header().FormatFactor = 0x42;
  ASSERT_EQ(OpenImage(f.withScans(10).build()), 0);
  EXPECT_EQ(b.Header.WaveformsPerStrip, 2);
  EXPECT_EQ(b.Header.StripCount, 1);
  EXPECT_EQ(b.Header.FormatFactor, 0x41);

  f.header().WaveformsPerStrip = 2;
  f.header().StripCount = 3;
  ASSERT_EQ(OpenImage(f.build()), 0);
  EXPECT_EQ(b.Header.WaveformsPerStrip, 2);
  EXPECT_EQ(b.Header.StripCount, 6);
  EXPECT_EQ(b.Header.FormatFactor, 0x41);
}

TEST_F(OpenFileTest, ViewStateComesFromTheHeader) {
  KestraFixture f(254, 7);
  f.header().Compression = 5;
  // The header counts positions in scans and the view counts them in words. Of 20 scans the last
  // is 19, so the cursor lands on word 19 * 7 = 133.
  f.header().CursorScan = 1000;  // beyond the data: the last scan
  f.header().TimeMarkerScan = 4;
  f.header().DisplayFlags = 0x8A;
  f.header().DisplayFlags2 = 0x3A;
  f.header().DisplayFlags3 = 0xE5;
  f.header().SelectedStrip = 2;
  f.header().FileFlags = 0x2400;
  // The low bits give split state 5. The top two bits hold 3, which is no valid pane value.
  f.header().SplitSettings = 0xC5;
  f.header().LeftLimitColumn = -40;
  f.header().RightLimitColumn = 30;
  f.header().CursorColumn = 7;
  f.header().TransformDisplay = 0x34;
  f.header().TransformSettings = 0x6000 | 12;
  ASSERT_EQ(OpenImage(f.withScans(20).build()), 0);
  const ViewState& v = b.View;
  EXPECT_EQ(v.SamplesPerColumn, 5);
  EXPECT_EQ(v.CursorWord, 19 * 7);
  EXPECT_EQ(v.TimeMarkerWord, 4 * 7);
  EXPECT_FALSE(v.DataCursorOn);
  EXPECT_TRUE(v.DataDisplayOn);
  EXPECT_TRUE(v.TimeMarkerOn);
  EXPECT_TRUE(v.EventMarksOn);
  EXPECT_FALSE(v.GridsOn);
  EXPECT_TRUE(v.UserAnnotationOn);
  EXPECT_EQ(v.LabelKind, 2);
  EXPECT_EQ(v.CompressedDisplay, 3);
  EXPECT_EQ(v.SelectedStrip, 2);
  EXPECT_EQ(v.PaletteNumber, 5);
  EXPECT_EQ(v.TimeReadoutKind, 2);
  EXPECT_EQ(v.Direction, -1);
  EXPECT_TRUE(v.DisplayOption);
  EXPECT_EQ(v.LiveKind, 1);
  EXPECT_EQ(v.MarkerKind, 2);
  EXPECT_EQ(v.SplitState, 5);
  EXPECT_EQ(v.PaneValue, 0);  // 3 reads as 0
  EXPECT_EQ(v.LeftLimit, -40);
  EXPECT_EQ(v.RightLimit, 30);
  EXPECT_EQ(v.CursorColumn, 7);
  EXPECT_EQ(v.PowerSmoothing, 3);
  EXPECT_EQ(v.FrequencyZoom, 1);
  EXPECT_EQ(v.FrequencyCompression, 2);
  EXPECT_EQ(v.FirstFrequencyBin, 12);
  EXPECT_EQ(v.WindowType, 2);
  EXPECT_TRUE(v.TransformMode);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
}

TEST_F(OpenFileTest, GrowingFileUsesWholeWordsAndFollowsAppends) {
  KestraFixture f(254, 7);
  // 1000 words are not a whole number of seven-channel scans, yet all 2000 bytes count. Just the
  // odd last byte is left out until its partner arrives.
  f.growing().withSampleWords(std::vector<std::uint16_t>(1000, 4)).withTail({1});
  ASSERT_EQ(OpenImage(f.build()), 0);
  EXPECT_EQ(b.File.DataEnd, 9256u + 2000);

  testing::AppendWindowsFile(kName, std::vector<std::uint8_t>(139, 0));  // 140 bytes with the odd one: 10 scans
  // False means that the refresh succeeded; the broken header in the next test gives true.
  EXPECT_FALSE(RefreshDataFile(b));
  EXPECT_EQ(b.File.DataEnd, 9256u + 2140);
  EXPECT_EQ(b.File.FileLength, 9256u + 2140);
  EXPECT_NE(b.File.DataHandle, nullptr);
}

TEST_F(OpenFileTest, RefreshAfterTheRecordingEnded) {
  KestraFixture f(254, 7);
  f.withScans(10).growing();
  ASSERT_EQ(OpenImage(f.build()), 0);
  ASSERT_EQ(b.File.DataEnd, 9256u + 140);
  // The recorder closes the file: counts in the header, marks and annotations behind the data.
  KestraFixture finished(254, 7);
  // The file is replaced under the same path while b still describes the growing one. The refresh
  // has to read the header again, since the data end now comes from its count, 12 * 14 = 168, and
  // no longer from the file length.
  testing::WriteWindowsFile(kName, finished.withScans(12).withMark(3).withAnnotations({"first"}).build());
  EXPECT_FALSE(RefreshDataFile(b));
  EXPECT_EQ(b.File.DataEnd, 9256u + 168);
  EXPECT_EQ(b.Header.TrailerByteCount, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.File.Annotations.data())), "first");

  std::vector<std::uint8_t> broken = finished.build();
  // A trailer count of 1000 exceeds the few bytes behind the data, so the refresh applies the same
  // header checks as an open.
  Put32(broken, 12, 1000);
  testing::WriteWindowsFile(kName, broken);
  ExpectMessage("Illegal header value 12 bytes from start of file.");
  EXPECT_TRUE(RefreshDataFile(b));
}

TEST_F(OpenFileTest, NoRoomForTheAnnotationsEndsTheProgram) {
  const std::vector<std::uint8_t> image = KestraFixture(254, 7).withScans(10).withAnnotations({"a"}).build();
  ExpectMessage("Not enough memory to hold user annotation.");
  // Declared after the image is built and the message is queued, so that the refusal meets the
  // open and not the preparation.
  fm::AllocationFailure refused;
  try {
    OpenImage(image);
    // Reached only if OpenImage returns normally. The fatal error must also leave the file marked
    // as not open.
    FAIL() << "no fatal exception";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_FALSE(b.File.FileOpen);
}

TEST_F(OpenFileTest, MissingFileIsNotFound) {
  b.File.DataFileName = "C:\\d\\none.ktq";
  // A missing file is reported by the return value alone, with no message.
  EXPECT_EQ(OpenDataFile(b), 2);
  EXPECT_EQ(Messages(), "");
}

TEST_F(OpenFileTest, ForeignFilesWaitForTheConverter) {
  // 500 bytes are too few even for the old 1156-byte header. 3000 bytes are enough for that one,
  // but their contents fit neither layout.
  EXPECT_EQ(OpenImage(std::vector<std::uint8_t>(500, 7)), -1);
  EXPECT_EQ(OpenImage(std::vector<std::uint8_t>(3000, 7)), -1);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(OpenFileTest, AnEndMarkerBeyondTheFileIsAReadFailure) {
  std::vector<std::uint8_t> image = KestraFixture(254, 7).build();
  // The cut falls inside the 9256-byte header, so the file is recognised but cannot be read in
  // full. The result is -1 as for a foreign file, but with a message.
  image.resize(2000);
  ExpectMessage("Cannot read C:\\d\\x.ktq.");
  EXPECT_EQ(OpenImage(image), -1);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(OpenFileTest, TheLargestHeaderIsCurrentAndOneSlotMoreIsNot) {
  // 255 slots: HeaderSize 9292 is beyond the current layout, and its range words make it foreign.
  std::vector<std::uint8_t> image = KestraFixture(255, 7).withScans(10).build();
  EXPECT_EQ(OpenImage(image), -1);
}

TEST_F(OpenFileTest, MarkIndexOfARecordingBeyondSixteenMegabytes) {
  std::vector<std::uint8_t> image = KestraFixture(254, 8).build();
  const std::uint32_t data = 40'000'000;
  Put32(image, 8, data);
  testing::WriteWindowsFile(kName, image);
  // Growing the file on disk avoids building 40 million bytes in memory. OpenImage needs a full
  // image, so the name is set and OpenDataFile is called directly.
  std::filesystem::resize_file(fm::map_path(kName), image.size() + data);
  b.File.DataFileName = kName;
  ASSERT_EQ(OpenDataFile(b), 0);
  const std::uint64_t start = 9256;
  // 255 * 40,000,000 does not fit in 32 bits, so the product must be made in 64. The entry is
  // 39,843,750 bytes into the data, rounded down to 39,843,744, a multiple of the 16-byte scan.
  EXPECT_EQ(b.File.MarkIndex[255], start + (255ull * data / 256 / 16) * 16);
  EXPECT_EQ(b.File.MarkCount, 256);
}

TEST_F(OpenFileTest, ARecordingShorterThanOneScanAllowsTheDeepestExpansion) {
  KestraFixture f(254, 7);
  f.header().Compression = -10;
  // Three samples are less than one scan of seven, so the scan count rounds to zero. The open must
  // still succeed and keep the expansion of ten columns.
  ASSERT_EQ(OpenImage(f.withSampleWords({4, 4, 4}).build()), 0);
  EXPECT_EQ(b.File.DataEnd, 9256u + 6);
  EXPECT_EQ(b.View.ColumnsPerSample, 10);
}

}  // namespace
}  // namespace kestraex
