// The records that cross the driver interface, built as pure functions: the scan list from the control's
// channel table, the trigger block from the trigger word, the data mode at open and for the fixed-rate model,
// and the fields of the device information block.
#pragma once

#include "platform/vdsim/VdDriver.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fm::sdk {

// One scan-list position of the control: eight 16-bit fields.
struct ChannelEntry {
  std::int16_t input = 0;          // 0..999 bipolar, 1000 and above unipolar (minus 1000), negative digital
  std::uint16_t differential = 0;
  std::uint16_t gain = 0;
  std::uint16_t held_zero_a = 0;   // kept at 0, never sent
  std::uint16_t held_zero_b = 0;   // kept at 0, sent as field 4
  std::uint16_t method = 0;
  std::uint16_t held_one = 1;      // kept at 1, sent as field 6
  std::uint16_t averaging = 0;
};

inline constexpr int kChannelTableSize = 255;
using ChannelTable = std::array<ChannelEntry, kChannelTableSize>;
// Entry i reads input i; every other field as above.
ChannelTable DefaultChannelTable();

enum class InputKind { Bipolar, Unipolar, Digital };
InputKind KindOf(std::int16_t input);

using ScanEntry = std::array<std::uint16_t, vd::kScanFields>;
// The first count entries (0..255) as the driver's scan list; fields zero-filled, so a digital entry's unipolar
// field is 0.
std::vector<ScanEntry> BuildScanList(const ChannelTable& table, int count);

using TriggerBlock = std::array<std::uint16_t, vd::kTriggerFields>;
inline constexpr std::uint16_t TriggerMode(std::uint16_t word) { return word & 0x000F; }
// Five zeros when the word's trigger mode is 0.
TriggerBlock BuildTriggerBlock(std::uint16_t word, std::uint16_t level, std::uint16_t slope, std::uint16_t pre,
                               std::uint16_t post);

// At every open: WSASTARTUP 0 sets bits 4 and 5, any other value clears them; the other bits stay.
std::uint16_t DataModeAtOpen(std::uint16_t mode, int wsastartup);
// The fixed-rate model at Start: HiRes in bit 0, CheckGap in bit 1, nothing else.
std::uint16_t FixedRateDataMode(int hires, int check_gap);

// The device information block and the fields the control reads.
struct DeviceInfo {
  std::array<std::uint8_t, vd::kInfoSize> bytes{};

  std::uint32_t serial() const;
  char model_digit(int i) const { return static_cast<char>(bytes[static_cast<std::size_t>(vd::kInfoModel + i)]); }
  // 100 x first + 10 x second + third, each character minus "0".
  int model_code() const;
  std::uint8_t gain_config() const { return bytes[vd::kInfoGainConfig]; }
  std::int8_t revision() const { return static_cast<std::int8_t>(bytes[vd::kInfoRevision]); }
  char letter() const { return static_cast<char>(bytes[vd::kInfoLetter]); }
};

}  // namespace fm::sdk
