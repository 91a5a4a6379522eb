// The .CAL file of an older header (all channels, or the visible ones in strip order; default slots), the
// in-place write of current-header entries, Transfer Calibration and Restore Calibration.
#include "browser/calibration/tests/CalibrationFixture.h"

#include "browser/calibration/CalFile.h"
#include "browser/calibration/CalibrationTransfer.h"
#include "browser/files/OpenDataFile.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "platform/services/FileHandles.h"
#include "platform/services/Files.h"
#include "recorder/kestra/ByteOrder.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <cstring>

namespace kestraex {
namespace {

constexpr const char* kOld = "C:\\d\\old.dat";
constexpr const char* kOldCal = "C:\\d\\old.CAL";
constexpr const char* kNew = "C:\\d\\new.ktq";

// Shared steps of the tests: write an image to disk, open it, queue the answers to coming dialogs,
// then run the command and check the header, the files and the messages shown.
class CalFileTest : public CalibrationTest {
 protected:
  void Open(const std::vector<std::uint8_t>& image, const char* name) {
    testing::WriteWindowsFile(name, image);
    b.File.DataFileName = name;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(OpenDataFile(b), 0);
    seen = fm::dialog_records().size();
  }
  // Slopes of 0.001 to 0.004 tell the channels apart. The acquisition channels are nonzero because
  // InputRangeOf gives volts only for such channels.
  static std::vector<std::uint8_t> FourChannels(std::size_t slots = 29) {
    kestra::testing::KestraFixture f(slots, 4);
    for (int i = 0; i < 4; ++i) {
      f.header().Channels[static_cast<std::size_t>(i)].Slope = 0.001 * (i + 1);
      f.header().Channels[static_cast<std::size_t>(i)].AcquisitionChannel = static_cast<std::uint8_t>(i + 1);
    }
    return f.withScans(20).build();
  }
  // Transfer Calibration from `source` chosen in the open dialog.
  void Transfer(const std::string& source, bool refused = false) {
    // Answers are queued before the call, since the command shows its dialogs while it runs. A
    // refusal needs a second answer, for the message box.
    fm::dialog_answer_next(fm::DialogAnswer{IDOK, source}, "Open Source Calibration or Data File");
    if (refused) fm::dialog_answer_next(IDOK);
    TransferCalibration(b);
    messages = Boxes();
  }
  // The file is laid out by columns of 16 slots: 5-byte units from 0, slopes from 80, intercepts
  // from 208, ending at 336. Slot 2 thus has its units at 10, its slope at 96 and its intercept at
  // 224. Exactly 5 bytes are read from `units`, so a four-character literal brings its NUL along.
  void Slot(std::vector<std::uint8_t>& cal, int k, double slope, double intercept, const char* units) {
    std::memcpy(&cal[5u * k], units, 5);
    kestra::le::putF64(&cal[80 + 8u * k], slope);
    kestra::le::putF64(&cal[208 + 8u * k], intercept);
  }
};

TEST_F(CalFileTest, VisibleChannelsGoIntoTheFirstSlotsInStripOrder) {
  Open(testing::OldHeaderBuilder(4).withScans(10).build(), kOld);
  b.Header.Channels[3].Slope = 0.5;
  b.Header.Channels[3].Intercept = -1;
  // The explicit length of 5 keeps the NUL as part of the tag.
  kestra::SetUnitsTag(b.Header.Channels[3], std::string("mmHg\0", 5));
  b.Header.Channels[1].Slope = 0.25;
  // The strips show channel 3 above channel 1, so channel 3 must land in slot 0 and channel 1 in
  // slot 1.
  b.Header.StripChannels[0] = 3;
  b.Header.StripChannels[1] = 1;
  b.Screen.WaveformSlots = 2;
  b.Params.VisibleOnly = true;
  ASSERT_EQ(WriteCalFile(b, kOldCal), 1);
  std::vector<std::uint8_t> expected(336);
  Slot(expected, 0, 0.5, -1, "mmHg");
  Slot(expected, 1, 0.25, 0, "Volt");
  // Slots past the two visible strips hold the default, 5 / 8192 = 0.0006103515625 volts a step,
  // and not the values of the hidden channels.
  for (int k = 2; k < 16; ++k) Slot(expected, k, 0.0006103515625, 0, "Volt");
  EXPECT_EQ(testing::ReadWindowsFile(kOldCal), expected);

  // All channels: channel k in slot k; and the file read back at the next open.
  b.Params.VisibleOnly = false;
  ASSERT_EQ(WriteCalFile(b, kOldCal), 1);
  // Slot 2 is not set again: channel 2 was never changed and is expected to equal a default slot.
  // Slots from 4 up have no channel and stay at the default too.
  Slot(expected, 0, b.Header.Channels[0].Slope, 0, "Volt");
  Slot(expected, 1, 0.25, 0, "Volt");
  Slot(expected, 3, 0.5, -1, "mmHg");
  EXPECT_EQ(testing::ReadWindowsFile(kOldCal), expected);
  ASSERT_EQ(OpenDataFile(b), 0);
  EXPECT_DOUBLE_EQ(b.Header.Channels[3].Slope, 0.5);
}

TEST_F(CalFileTest, AFailedCalWriteKeepsTheOldFile) {
  Open(testing::OldHeaderBuilder(2).withScans(10).build(), kOld);
  ASSERT_EQ(WriteCalFile(b, kOldCal), 1);
  const auto before = testing::ReadWindowsFile(kOldCal);
  // Makes the second write differ from the first; otherwise the byte comparison below would pass
  // even if the file had been replaced.
  b.Header.Channels[0].Slope = 7;
  fm::set_disk_full_for_test(true);
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(WriteCalFile(b, kOldCal), 0);
  fm::set_disk_full_for_test(false);
  EXPECT_EQ(Boxes(), "Cannot write C:\\d\\old.CAL.\n");
  EXPECT_EQ(testing::ReadWindowsFile(kOldCal), before);
}

TEST_F(CalFileTest, CurrentHeaderWritesTheCalibrationPartInPlace) {
  const auto image = FourChannels();
  Open(image, kNew);
  EXPECT_EQ(WriteCalFile(b, "C:\\d\\new.CAL"), 1);  // nothing changed: nothing written
  EXPECT_EQ(testing::ReadWindowsFile(kNew), image);

  for (int i = 0; i < 4; ++i) {
    b.Header.Channels[static_cast<std::size_t>(i)].Slope = 2.0 + i;
    b.Header.Channels[static_cast<std::size_t>(i)].GainCode = 0x55;  // past byte 29: stays in the file
  }
  // Without this flag the call would return 1 and write nothing, as the first part of the test
  // shows.
  b.File.CalibrationChanged = true;
  ASSERT_EQ(WriteCalFile(b, "C:\\d\\new.CAL"), 1);
  const auto after = testing::ReadWindowsFile(kNew);
  ASSERT_EQ(after.size(), image.size());
  for (std::size_t at = 0; at < image.size(); ++at) {
    // Entries begin at byte 110 and take 36 bytes each, of which the first 30 are the calibration
    // part; the slope is at 8 to 15 within an entry.
    const bool entryPart = at >= 110 && at < 110 + 4 * 36 && (at - 110) % 36 < 30;
    const bool slope = entryPart && (at - 110) % 36 >= 8 && (at - 110) % 36 < 16;
    // Only slope bytes may differ. The new gain codes exist in memory alone, so the comparison
    // would catch them if they reached the file.
    if (!slope) {
      ASSERT_EQ(after[at], image[at]) << at;
    }
  }
  // Entry 2 has its slope at 110 + 72 + 8 = 190, and it was set to 2.0 + 2.
  EXPECT_EQ(kestra::le::f64(&after[110 + 36 * 2 + 8]), 4.0);
  // With a current header the calibration goes into the data file itself, so no .CAL file may
  // appear beside it.
  EXPECT_FALSE(testing::ReadWindowsFile("C:\\d\\new.CAL").size() > 0);
  EXPECT_EQ(b.File.AccessMode, 0);
}

TEST_F(CalFileTest, AFailedInPlaceWriteReportsAndGoesBackToReading) {
  Open(FourChannels(), kNew);
  // The flag alone is enough to reach the write; no value has to change.
  b.File.CalibrationChanged = true;
  fm::fail_next_file_write_for_test();
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(WriteCalFile(b, "C:\\d\\new.CAL"), 0);
  // rfind with position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(Boxes().rfind("DATA FILE BLOCK", 0), 0u);
  EXPECT_EQ(b.File.AccessMode, 0);
}

TEST_F(CalFileTest, TransferTakesACalFileByItsLengthAlone) {
  Open(FourChannels(), kNew);
  // 336 bytes of a data file's start: still read as a .CAL file.
  std::vector<std::uint8_t> cal(336);
  // Slope and intercept differ from slot to slot, so a value taken from the wrong slot would show.
  for (int k = 0; k < 16; ++k) Slot(cal, k, 0.5 + k, k, "Pa  ");
  testing::WriteWindowsFile("C:\\d\\src.dat", cal);
  // A known filling, so that the reset to kNoCalPoint by the transfer can be seen.
  b.Cal.MinCache.fill(5);
  Transfer("C:\\d\\src.dat");
  EXPECT_EQ(messages, "");
  EXPECT_DOUBLE_EQ(b.Header.Channels[2].Slope, 2.5);
  // Channel 15 lies past the four channels of the open file: a .CAL file sets all 16 entries,
  // while a transfer from a data file stops at the channels of the open one.
  EXPECT_DOUBLE_EQ(b.Header.Channels[15].Intercept, 15);
  EXPECT_EQ(kestra::UnitsTagText(b.Header.Channels[1]), "Pa  ");
  EXPECT_EQ(b.Cal.MinCache[0], kNoCalPoint);
  EXPECT_TRUE(b.File.CalibrationChanged);
}

TEST_F(CalFileTest, TransferRefusesFilesThatAreNeither) {
  Open(FourChannels(), kNew);
  const kestra::TavisHeader before = b.Header;
  // At 109 bytes the file is neither 336 long nor long enough to reach the first entry at 110.
  testing::WriteWindowsFile("C:\\d\\short.dat", std::vector<std::uint8_t>(109, 1));
  Transfer("C:\\d\\short.dat", true);
  EXPECT_EQ(messages, "This is not a TAVIS calibration or data file.\n");
  auto noMarker = FourChannels();
  noMarker[110 + 29 * 36] = 0;  // the end marker of a 29-slot header
  testing::WriteWindowsFile("C:\\d\\nomark.ktq", noMarker);
  Transfer("C:\\d\\nomark.ktq", true);
  EXPECT_EQ(messages, "This is not a new header TAVIS data file.\n");
  // A zero slope among the channels taken: refused, nothing changes.
  kestra::testing::KestraFixture zero(29, 4);
  zero.header().Channels[1].Slope = 0;
  testing::WriteWindowsFile("C:\\d\\zero.ktq", zero.withScans(20).build());
  Transfer("C:\\d\\zero.ktq", true);
  EXPECT_EQ(messages, "This is not a new header TAVIS data file.\n");
  // The copy was taken before the first attempt, so this covers the three refusals together.
  EXPECT_EQ(b.Header, before);
  EXPECT_FALSE(b.File.CalibrationChanged);
}

TEST_F(CalFileTest, TransferFromMoreChannelsChangesOnlyThoseOfTheOpenFile) {
  Open(FourChannels(), kNew);
  const kestra::TavisHeader before = b.Header;
  kestra::testing::KestraFixture eight(29, 8);
  // The source gives each channel its own slope and intercept, and a gain code that must not be
  // carried over.
  for (int i = 0; i < 8; ++i) {
    kestra::ChannelEntry& e = eight.header().Channels[static_cast<std::size_t>(i)];
    e.Slope = 1.0 + i;
    e.Intercept = -i;
    e.DisplayScale = 2;
    e.GainCode = 0x33;  // not part of the calibration
    kestra::SetUnitsTag(e, "bar ");
  }
  testing::WriteWindowsFile("C:\\d\\eight.ktq", eight.withScans(5).build());
  Transfer("C:\\d\\eight.ktq");
  EXPECT_EQ(messages, "");
  for (int i = 0; i < 4; ++i) {
    const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(i)];
    EXPECT_DOUBLE_EQ(e.Slope, 1.0 + i);
    EXPECT_EQ(e.DisplayScale, 2.0f);
    EXPECT_EQ(e.GainCode, before.Channels[static_cast<std::size_t>(i)].GainCode);
    EXPECT_EQ(kestra::UnitsTagText(e), "bar ");
    EXPECT_EQ(b.File.ChannelDecimals[static_cast<std::size_t>(i)], i == 0 ? 0 : 0);
  }
  // The source has values for channels 4 to 7 as well, but the open file has only four channels,
  // so these entries must stay as they were.
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(b.Header.Channels[i], before.Channels[i]) << i;
  EXPECT_TRUE(b.File.CalibrationChanged);
}

TEST_F(CalFileTest, RestoreSwitchesToInputUnitsAndBack) {
  Open(FourChannels(), kNew);
  // Set before the copy is taken: the switch to input units must reset the scale to 1, and the way
  // back must restore the 3.
  b.Header.Channels[1].DisplayScale = 3;
  const kestra::TavisHeader calibrated = b.Header;
  fm::dialog_answer_next(IDYES, "Do you want to change calibrated channels back to acquisition input units?");
  SwitchInputUnits(b);
  const kestra::ChannelEntry& e = b.Header.Channels[1];
  EXPECT_DOUBLE_EQ(e.Slope, 5.0 / 8192);  // bipolar 5 V, gain 1
  EXPECT_EQ(e.Intercept, 0);
  EXPECT_EQ(kestra::UnitsTagText(e), "Volt");
  EXPECT_EQ(e.DisplayScale, 1.0f);
  EXPECT_EQ(e.DisplayOffset, 0.0f);
  // The command is a toggle, and the question shows which way it will go; the saved entries of the
  // first call supply the values now.
  fm::dialog_answer_next(IDYES, "Do you want to change acquisition input units back to calibrated channels?");
  SwitchInputUnits(b);
  EXPECT_EQ(b.Header, calibrated);
  // With the saved entries gone, the next call is again a switch to input units.
  EXPECT_TRUE(b.Cal.SavedEntries.empty());
  // No keeps everything; a failed copy allocation refuses.
  fm::dialog_answer_next(IDNO);
  SwitchInputUnits(b);
  EXPECT_EQ(b.Header, calibrated);
  // The user agrees first and the copy fails afterwards, hence two answers. The header must be
  // untouched, since without a copy there would be no way back.
  b.Cal.FailNextAllocation = true;
  fm::dialog_answer_next(IDYES);
  fm::dialog_answer_next(IDOK, "Insufficient memory to restore calibration.");
  SwitchInputUnits(b);
  EXPECT_EQ(b.Header, calibrated);
}

TEST_F(CalFileTest, RestoreOfAnOlderHeaderUsesRangeAndGainText) {
  // Ranges are in millivolts: channel 0 has 10000 mV and gain 4, so a step is 10 / 4 / 8192 V.
  // Channel 1 is given no range and is expected at 5 V; channel 2 is given no gain text and is
  // expected at gain 1.
  Open(testing::OldHeaderBuilder(3).withRange(0, 10000).withGainText(0, "4").withGainText(1, "0")
           .withRange(2, 2500).withScans(10).build(), kOld);
  fm::dialog_answer_next(IDYES);
  SwitchInputUnits(b);
  EXPECT_DOUBLE_EQ(b.Header.Channels[0].Slope, 10.0 / 4 / 8192);
  EXPECT_DOUBLE_EQ(b.Header.Channels[1].Slope, 5.0 / 1 / 8192);  // gain "0" reads as 1
  EXPECT_DOUBLE_EQ(b.Header.Channels[2].Slope, 2.5 / 8192);
}

}  // namespace
}  // namespace kestraex
