// What the calibration commands keep between dialogs: the points of the open file, the channel being calibrated
// with its input range, and the entries saved by a switch to acquisition input units.
#pragma once

#include "browser/state/OpenFileState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestraex {

class Browser;

inline constexpr std::int32_t kNoCalPoint = 32767;

// The input range of one channel (SetUpInputRange).
struct InputRange {
  double InputTop = 0;
  double InputBottom = 0;
  double InputStep = 0;    // input units per raw count
  double InputOffset = 0;  // input level of raw 0
  std::string InputUnits;  // 4 characters (UTF-8, as the string table gives them)
  std::uint32_t UnipolarInput = 0;
  std::string InputLevelText;
  int Decimals = 0;
};

struct CalibrationState {
  std::uint32_t CalChannel = 0;
  std::int32_t CursorRawValue = 0;
  InputRange Range;
  std::array<std::int32_t, kMaxEntries> LowCalCode;
  std::array<double, kMaxEntries> LowCalValue{};
  std::array<std::int32_t, kMaxEntries> HighCalCode;
  std::array<double, kMaxEntries> HighCalValue{};
  // 36-byte entries of every slot from before a switch to input units; empty when there is none.
  std::vector<std::uint8_t> SavedEntries;

  // The per-channel extremes that readers keep of the calibrated values; a transfer forgets them.
  std::array<std::int16_t, kOldChannels> MinCache, MaxCache;

  // Tells the device link that the header changed; empty until the link exists.
  std::function<void(Browser&)> HeaderToDevice;
  // Test seam: the next allocation of the saved-entries copy (or of the transfer buffer) fails.
  bool FailNextAllocation = false;

  CalibrationState() {
    ResetPoints();
    MinCache.fill(kNoCalPoint);
    MaxCache.fill(kNoCalPoint);
  }
  void ResetPoints() {
    LowCalCode.fill(kNoCalPoint);
    HighCalCode.fill(kNoCalPoint);
    LowCalValue.fill(0);
    HighCalValue.fill(0);
  }
};

}  // namespace kestraex
