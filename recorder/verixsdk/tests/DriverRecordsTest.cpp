// The records sent to the driver: scan-list entries by input kind, the trigger block, the data modes, and the
// information block's fields.
#include "recorder/verixsdk/DriverRecords.h"

#include <gtest/gtest.h>

namespace {

using namespace fm::sdk;

TEST(DriverRecords, ScanListEntriesByInputKind) {
  ChannelTable t = DefaultChannelTable();
  EXPECT_EQ(t[7].input, 7);
  // 1005 is 1000 plus channel 5 and sets the entry's fourth field. -1 becomes 8 with a second
  // field of 1 although its differential is set to 0 below. 3 stays 3.
  const std::int16_t inputs[] = {1005, -1, 3};
  for (int i = 0; i < 3; ++i) {
    // Gain, method and averaging differ per entry, so a swapped field or row shows up in the
    // comparison.
    t[static_cast<std::size_t>(i)].input = inputs[i];
    t[static_cast<std::size_t>(i)].gain = static_cast<std::uint16_t>(10 + i);
    t[static_cast<std::size_t>(i)].method = static_cast<std::uint16_t>(20 + i);
    t[static_cast<std::size_t>(i)].averaging = static_cast<std::uint16_t>(30 + i);
  }
  t[1].differential = 0;
  t[2].differential = 1;
  const auto list = BuildScanList(t, 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (ScanEntry{5, 0, 10, 1, 0, 20, 1, 30}));
  EXPECT_EQ(list[1], (ScanEntry{8, 1, 11, 0, 0, 21, 1, 31}));
  EXPECT_EQ(list[2], (ScanEntry{3, 1, 12, 0, 0, 22, 1, 32}));
  // A count above the table's size is cut to its 255 entries, and a negative one gives an empty
  // list.
  EXPECT_EQ(BuildScanList(t, 300).size(), 255u);
  EXPECT_TRUE(BuildScanList(t, -1).empty());
  EXPECT_EQ(KindOf(999), InputKind::Bipolar);
  EXPECT_EQ(KindOf(1000), InputKind::Unipolar);
}

// The low hex digit decides: 0x0230 ends in 0, so the whole block is zero, its first word
// included, while 0x0231 passes every value through.
TEST(DriverRecords, TriggerBlockIsZeroWithoutAMode) {
  EXPECT_EQ(BuildTriggerBlock(0x0230, 100, 1, 5, 6), (TriggerBlock{0, 0, 0, 0, 0}));
  EXPECT_EQ(BuildTriggerBlock(0x0231, 100, 1, 5, 6), (TriggerBlock{0x0231, 100, 1, 5, 6}));
}

// Only the 0x30 bits change at open: set when wsastartup is 0, cleared when it is 1 or 7. The
// fixed-rate mode adds 2 to its first argument for a nonzero second one.
TEST(DriverRecords, DataModes) {
  struct Case {
    std::uint16_t mode;
    int wsastartup;
    std::uint16_t expected;
  } cases[] = {{0x0001, 0, 0x0031}, {0x0031, 1, 0x0001}, {0x8010, 7, 0x8000}, {0x8000, 0, 0x8030}};
  for (const Case& c : cases) EXPECT_EQ(DataModeAtOpen(c.mode, c.wsastartup), c.expected) << c.mode;
  EXPECT_EQ(FixedRateDataMode(1, 1), 3);
  EXPECT_EQ(FixedRateDataMode(0, 5), 2);
  EXPECT_EQ(FixedRateDataMode(1, 0), 1);
}

TEST(DriverRecords, InformationBlockFields) {
  DeviceInfo info;
  // The serial number is little-endian, and 0x80 in its top byte checks that the result stays
  // unsigned.
  info.bytes[82] = 0x45;
  info.bytes[83] = 0x23;
  info.bytes[84] = 0x01;
  info.bytes[85] = 0x80;
  info.bytes[96] = '2';
  info.bytes[97] = '3';
  info.bytes[98] = '1';
  // The revision is a signed byte, so 0xFE reads as -2.
  info.bytes[101] = 0xFE;
  info.bytes[103] = 'B';
  EXPECT_EQ(info.serial(), 0x80012345u);
  EXPECT_EQ(info.model_code(), 231);
  EXPECT_EQ(info.revision(), -2);
  EXPECT_EQ(info.letter(), 'B');
}

}  // namespace
