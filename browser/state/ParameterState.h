// TAVISPAR.BIN as the browser keeps it: the whole 1024-byte block and the fields taken from it at start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestraex {

inline constexpr std::size_t kParameterFileSize = 1024;

// Offsets of the fields the browser reads or writes.
namespace param {
inline constexpr std::size_t BoardBaseAddress = 32;
inline constexpr std::size_t BoardModelClass = 38;
inline constexpr std::size_t BoardType = 42;
inline constexpr std::size_t ScreenFormatPlusOne = 78;
inline constexpr std::size_t ScaleWords = 81;
inline constexpr std::size_t OffsetWords = 97;
inline constexpr std::size_t StripChannels = 119;
inline constexpr std::size_t TextSeparator = 773;
inline constexpr std::size_t PrintingOption = 777;
inline constexpr std::size_t OptionBits = 782;
inline constexpr std::size_t BusType = 785;
inline constexpr std::size_t DacOption = 790;
inline constexpr std::size_t SmallReadBuffer = 791;
inline constexpr std::size_t PaletteWords = 798;
inline constexpr std::size_t LastExtensions = 910;
inline constexpr std::size_t LastInputType = 934;
inline constexpr std::size_t LastSaveAsChoice = 935;
inline constexpr std::size_t DacParameter = 946;
inline constexpr std::size_t SpreadsheetOptions = 950;
inline constexpr std::size_t OutputOptionBits = 951;
inline constexpr std::size_t DisplayOptionBits = 956;
inline constexpr std::size_t CalibrationPassword = 964;
inline constexpr std::size_t WindowOrigin = 980;
}  // namespace param

// Bits of the option byte at 782.
namespace option {
inline constexpr std::uint8_t DisplayDefault = 0x01;
inline constexpr std::uint8_t HomeNeedsShift = 0x02;
inline constexpr std::uint8_t Milliseconds = 0x04;
inline constexpr std::uint8_t MinutesSeconds = 0x10;
inline constexpr std::uint8_t ClearMarksWithoutAsking = 0x20;
}  // namespace option

struct ParameterState {
  std::array<std::uint8_t, kParameterFileSize> Image{};
  std::string Path;  // the full path found at start; every write goes there
  bool Loaded = false;

  int BusType = 0;
  std::uint16_t BoardBaseAddress = 0;
  int BoardType = 0;
  int DacOption = 0;
  std::uint16_t DacParameter = 0;
  std::array<std::string, 6> LastExtensions;  // per file-dialog kind, up to 3 characters
  int LastInputType = 0;
  int SaveAsChoice = 2;
  bool VisibleOnly = false;
  int SpreadsheetOptions = 0;
  int OutputOptions = 0;

  std::uint8_t byte(std::size_t offset) const { return Image[offset]; }
  std::int16_t word(std::size_t offset) const {
    return static_cast<std::int16_t>(Image[offset] | (Image[offset + 1] << 8));
  }
  bool optionBit(std::uint8_t bit) const { return (Image[param::OptionBits] & bit) != 0; }
};

}  // namespace kestraex
