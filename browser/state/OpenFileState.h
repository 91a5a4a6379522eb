// What the browser knows about the data file it shows. Every open replaces all of it.
#pragma once

#include "browser/state/MarkCacheState.h"
#include "browser/state/MemoryBlock.h"
#include "platform/com/WinTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestraex {

inline constexpr int kMaxEntries = 254;  // channel-entry slots of the largest header
inline constexpr int kOldChannels = 16;  // channels of a file with the older header

struct OpenFileState {
  bool FileOpen = false;
  std::string DataFileName;
  std::string DataFilePath;
  std::string CalFileName;
  std::uint32_t FileModTime = 0;
  HANDLE DataHandle = nullptr;  // null while closed between accesses
  bool KeptOpen = false;
  std::uint64_t FileLength = 0;
  std::uint64_t DataFileEnd = 0;
  std::uint64_t DataEnd = 0;
  int EntryCount = 0;
  std::uint16_t ChannelMask = 0x1F;
  int ExpectedHeaderSize = 0;
  int ChannelCount = 0;
  int BytesPerScan = 0;
  bool CurrentHeader = false;
  bool CalLoaded = false;
  bool CalibrationChanged = false;  // a calibration or transfer since the open: the save-changes box offers it
  double SecondsPerByte = 0;
  double TotalRate = 0;
  std::uint32_t TimeNumerator = 0;
  std::uint32_t TimeDenominator = 0;
  std::uint32_t ReadBlockSize = 32768;
  double PackedWeight = 1.0;
  std::array<int, kMaxEntries + 1> ChannelDecimals{};
  std::array<std::uint8_t, kMaxEntries + 1> DigitalPlot{};
  std::array<std::uint16_t, kMaxEntries + 1> DigitalInvert{};

  // The older header's tables, and the calibration tables of its .CAL file.
  std::array<std::array<std::uint8_t, 6>, kOldChannels> OldGainText{};
  std::array<std::int16_t, kOldChannels> OldRangeMilliVolts{};
  std::array<std::uint64_t, 256> MarkIndex{};  // byte positions
  int MarkCount = 0;
  bool MarksExist = false;
  std::array<std::array<std::uint8_t, 5>, kOldChannels> UnitsTable{};
  std::array<double, kOldChannels> SlopeTable{};
  std::array<double, kOldChannels> InterceptTable{};

  MemoryBlock Annotations;  // UserAnnotations and a NUL
  MarkCacheState MarkCache;
  int AccessMode = 0;  // the mode the data file was last reopened in (0 read, 1 read-for-copy, 2 read/write)
  int SavedPlotWidth = 0, SavedPlotHeight = 0;  // the header's plot size as the file was opened
};

}  // namespace kestraex
