/*
 * Checks how a file with the older 1156-byte header is opened and filled into the same header
 * structure as a current one. The fixture first puts display settings into the parameter image in
 * b, because OpenImage takes from there what the recording lacks, such as scales, offsets and the
 * screen format. Recording supplies a common two-channel image that a test alters before opening.
 * Calibration comes from the gain texts unless a CAL file lies beside the data, so that file has
 * to be written before the open.
 */
#include "browser/files/tests/OpenTestSupport.h"

#include "browser/files/OldHeader.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Volumes.h"
#include "platform/win/Input.h"

namespace kestraex {
namespace {

using testing::CalFileImage;
using testing::OldHeaderBuilder;

class OldHeaderTest : public OpenFileTest {
 protected:
  OldHeaderTest() {
    SetParamWord(param::ScaleWords, 3);
    // The offset is in bytes, so + 2 is the second word and belongs to channel 1. It comes out as
    // 8192 / 32768 = 0.25.
    SetParamWord(param::OffsetWords + 2, 8192);
    b.Params.Image[param::ScreenFormatPlusOne] = 5;
    b.Params.Image[param::BoardModelClass] = 1;
  }
  void SetParamWord(std::size_t at, std::int16_t v) { kestra::le::putI16(&b.Params.Image[at], v); }
  static OldHeaderBuilder Recording() {
    return std::move(OldHeaderBuilder(2).withWord2(13).withGainText(0, "10").withGainText(1, "").withScans(1001)
                         .withMarkWord(0, 600).withMarkWord(1, 2000));
  }
};

TEST_F(OldHeaderTest, OpensWithTheParameterFilesDisplayDefaults) {
  ASSERT_EQ(OpenImage(Recording().build()), 0);
  const kestra::TavisHeader& h = b.Header;
  EXPECT_FALSE(b.File.CurrentHeader);
  EXPECT_EQ(b.File.EntryCount, 29);
  EXPECT_EQ(b.File.ChannelCount, 2);
  // Gain 10 divides the slope by ten. The empty text of channel 1 acts as gain 1 with code 0.
  EXPECT_DOUBLE_EQ(h.Channels[0].Slope, 6.103515625e-5);
  EXPECT_DOUBLE_EQ(h.Channels[1].Slope, 6.103515625e-4);
  EXPECT_EQ(h.Channels[0].GainCode, 3);
  EXPECT_EQ(h.Channels[0].AcquisitionChannel, 1);
  EXPECT_EQ(h.Channels[1].GainCode, 0);
  EXPECT_EQ(h.Channels[1].AcquisitionChannel, 0);
  EXPECT_FLOAT_EQ(h.Channels[0].DisplayScale, 40.96f);
  EXPECT_FLOAT_EQ(h.Channels[1].DisplayOffset, 0.25f);
  EXPECT_EQ(h.StripCount, 2);
  EXPECT_EQ(h.WaveformsPerStrip, 1);
  EXPECT_DOUBLE_EQ(h.SampleInterval, 0.04);
  EXPECT_EQ(h.EndTime, b.File.FileModTime);
  // 1001 scans of 0.04 s are 40 whole seconds, counted back from the file's modification time,
  // which serves as the end.
  EXPECT_EQ(h.StartTime, b.File.FileModTime - 40);
  // The index holds twice the mark word: 600 gives 1200 and 2000 gives 4000.
  EXPECT_EQ(b.File.MarkIndex[0], 1200u);
  EXPECT_EQ(b.File.MarkIndex[1], 4000u);
  EXPECT_EQ(b.File.MarkCount, 2);
  EXPECT_TRUE(b.File.MarksExist);
  // 1001 scans of two channels at two bytes each are 4004 bytes.
  EXPECT_EQ(b.File.DataEnd, 1156u + 4004);
  EXPECT_EQ(h.HeaderSize, 1156);
  EXPECT_EQ(kestra::UnitsTagText(h.Channels[0]), "Volt");
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
  EXPECT_EQ(Messages(), "");
}

TEST_F(OldHeaderTest, ScaleWordsOfTwentyAndUpAreTheScale) {
  SetParamWord(param::ScaleWords, 25);
  ASSERT_EQ(OpenImage(Recording().build()), 0);
  EXPECT_FLOAT_EQ(b.Header.Channels[0].DisplayScale, 25.0f);
  // The same format code 5 gave two strips with scale word 3, so the size of the scale word also
  // decides how the code is read.
  EXPECT_EQ(b.Header.StripCount, 4);
}

TEST_F(OldHeaderTest, AFormatCodeOutOfRangeGivesTheFirstFormat) {
  // Both kinds of scale word are tried, since each reads the format code in its own way.
  for (std::uint8_t code : {0, 12, 200}) {
    b.Params.Image[param::ScreenFormatPlusOne] = code;
    SetParamWord(param::ScaleWords, 3);
    ASSERT_EQ(OpenImage(Recording().build()), 0);
    EXPECT_EQ(b.Header.StripCount, 1) << int(code);
    SetParamWord(param::ScaleWords, 25);
    ASSERT_EQ(OpenImage(Recording().build()), 0);
    EXPECT_EQ(b.Header.StripCount, 1) << int(code);
  }
}

TEST_F(OldHeaderTest, AGainTextWithoutNulEndsAtItsSixBytes) {
  OldHeaderBuilder f = Recording();
  // The six digits fill the field and leave no room for a NUL. A read that ran on could pick up
  // the 5 of the next text and give another gain.
  f.withRawGainText(0, {'0', '0', '0', '0', '1', '0'}).withGainText(1, "5");
  ASSERT_EQ(OpenImage(f.build()), 0);
  EXPECT_EQ(b.Header.Channels[0].GainCode, 3);
  EXPECT_DOUBLE_EQ(b.Header.Channels[0].Slope, 6.103515625e-5);
}

TEST_F(OldHeaderTest, TheCalFileGivesTheCalibration) {
  std::array<double, 16> slopes{}, intercepts{};
  slopes.fill(0.5);
  intercepts.fill(-1);
  slopes[1] = 0.25;
  std::vector<std::uint8_t> cal = CalFileImage(slopes, intercepts);
  testing::WriteWindowsFile("C:\\d\\x.CAL", cal);
  ASSERT_EQ(OpenImage(Recording().build()), 0);
  EXPECT_TRUE(b.File.CalLoaded);
  EXPECT_DOUBLE_EQ(b.Header.Channels[1].Slope, 0.25);
  EXPECT_DOUBLE_EQ(b.Header.Channels[1].Intercept, -1);
  EXPECT_EQ(kestra::UnitsTagText(b.Header.Channels[1]), "mmHg");
  EXPECT_EQ(b.File.ChannelDecimals[1], 1);

  cal.push_back(0xEE);  // longer: the first 336 bytes count
  testing::WriteWindowsFile("C:\\d\\x.CAL", cal);
  ASSERT_EQ(OpenImage(Recording().build()), 0);
  EXPECT_DOUBLE_EQ(b.Header.Channels[1].Slope, 0.25);

  // One byte short of the 336 needed. The open then fails as a whole, and the data file's handle
  // must be closed too.
  cal.resize(335);
  testing::WriteWindowsFile("C:\\d\\x.CAL", cal);
  ExpectMessage("Cannot read C:\\d\\x.CAL.");
  EXPECT_EQ(OpenImage(Recording().build()), 2);
  EXPECT_FALSE(b.File.FileOpen);
  EXPECT_EQ(fm::open_file_handles(), 0u);
}

TEST_F(OldHeaderTest, EveryRangeMustBeInTheTable) {
  OldHeaderBuilder f = Recording();
  f.withRange(15, 0);
  EXPECT_EQ(OpenImage(f.build()), -1);  // not recognised: a foreign file
  // The last range is put back first, because a file that is not recognised returns -1 before its
  // channel count is looked at.
  f.withRange(15, 2048).withWord0(17);
  ExpectMessage("Illegal header value 0 bytes from start of file.");
  EXPECT_EQ(OpenImage(f.build()), 13);
}

TEST_F(OldHeaderTest, AnOddTailIsLeftOut) {
  ASSERT_EQ(OpenImage(Recording().withExtraBytes(3).build()), 0);
  // Of three extra bytes two remain: the end is cut to whole 16-bit words, not to whole scans of
  // four bytes.
  EXPECT_EQ(b.File.DataEnd, 1156u + 4004 + 2);
}

}  // namespace
}  // namespace kestraex
