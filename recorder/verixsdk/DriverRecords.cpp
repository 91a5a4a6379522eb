// Scan list, trigger block, data modes and the information block's fields.
#include "recorder/verixsdk/DriverRecords.h"

#include <algorithm>

namespace fm::sdk {

// Turns the control's own settings into the fixed-size word records that the driver takes, and
// reads fields back out of its information block. The sign and size of a table entry's input
// number choose its kind, and BuildScanList translates that kind into driver fields. These
// functions keep no state, so the same input gives the same record.
ChannelTable DefaultChannelTable() {
  ChannelTable t{};
  for (int i = 0; i < kChannelTableSize; ++i) t[static_cast<std::size_t>(i)].input = static_cast<std::int16_t>(i);
  return t;
}

InputKind KindOf(std::int16_t input) {
  if (input < 0) return InputKind::Digital;
  return input >= 1000 ? InputKind::Unipolar : InputKind::Bipolar;
}

std::vector<ScanEntry> BuildScanList(const ChannelTable& table, int count) {
  std::vector<ScanEntry> list(static_cast<std::size_t>(std::clamp(count, 0, kChannelTableSize)), ScanEntry{});
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ChannelEntry& c = table[i];
    ScanEntry& e = list[i];
    switch (KindOf(c.input)) {
      case InputKind::Bipolar:
        e[0] = static_cast<std::uint16_t>(c.input);
        e[1] = c.differential;
        e[3] = 0;
        break;
      case InputKind::Unipolar:
        // Input 1003 becomes channel 3 with the unipolar field set to 1.
        e[0] = static_cast<std::uint16_t>(c.input - 1000);
        e[1] = c.differential;
        e[3] = 1;
        break;
      case InputKind::Digital:
        // The negative number serves only to select this kind. Its value is not sent, and field 3
        // keeps the 0 from the zero-filled entry.
        e[0] = 8;
        e[1] = 1;
        break;
    }
    e[2] = c.gain;
    e[4] = c.held_zero_b;
    e[5] = c.method;
    e[6] = c.held_one;
    e[7] = c.averaging;
  }
  return list;
}

TriggerBlock BuildTriggerBlock(std::uint16_t word, std::uint16_t level, std::uint16_t slope, std::uint16_t pre,
                               std::uint16_t post) {
  if (TriggerMode(word) == 0) return TriggerBlock{};
  return TriggerBlock{word, level, slope, pre, post};
}

std::uint16_t DataModeAtOpen(std::uint16_t mode, int wsastartup) {
  return wsastartup == 0 ? static_cast<std::uint16_t>(mode | 0x0030) : static_cast<std::uint16_t>(mode & ~0x0030);
}

std::uint16_t FixedRateDataMode(int hires, int check_gap) {
  return static_cast<std::uint16_t>((hires ? 1 : 0) | (check_gap ? 2 : 0));
}

std::uint32_t DeviceInfo::serial() const {
  std::uint32_t v = 0;
  // The serial number is stored with its low byte first.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[static_cast<std::size_t>(vd::kInfoSerial + i)]) << (8 * i);
  return v;
}

int DeviceInfo::model_code() const {
  return 100 * (model_digit(0) - '0') + 10 * (model_digit(1) - '0') + (model_digit(2) - '0');
}

}  // namespace fm::sdk
