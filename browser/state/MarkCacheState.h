// The small moving window of event marks that the time conversions and the Save As copy read the trailer
// through. Emptied whenever the trailer may have changed (ResetMarkIndex).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestraex {

inline constexpr int kMarkSlots = 12;

struct MarkSlot {
  std::int64_t Scan = -1;     // -1: empty
  std::int64_t Time = -1;     // seconds since 1970 of a time-stamped mark, else -1
  std::int64_t Comment = -1;  // offset of its comment text from the end of the trailer, else -1

  int TrailerBytes() const { return 4 * ((Scan >= 0) + (Time >= 0) + (Comment >= 0)); }
};

struct MarkCacheState {
  bool Ready = false;  // set up from the header at the first use after a reset
  std::array<MarkSlot, kMarkSlots> Slots{};
  int Current = 0;           // ring index of the slot of MarkNumber
  std::int64_t MarkNumber = -11;
  std::uint64_t ForwardPosition = 0;   // next trailer byte to read at the front
  std::uint64_t BackwardPosition = 0;  // trailer byte just after the marks behind the window
  std::uint64_t HighestCounted = 0;    // trailer bytes whose values have lowered RecordCount
  std::int64_t RecordCount = 0;
  bool FromTrailer = false;  // HasTrailerMarks; otherwise the slots come from MarkIndex
  std::int64_t TimeOffset = 0;  // the seconds of an 8-byte trailer (0, s)
  // The latest time-stamped mark behind the window; BaseTime -1 while unknown.
  std::int64_t BaseTime = -1;
  std::int64_t BaseScan = 0;

  // A block of the trailer read at once, so that stepping reads the file rarely.
  std::vector<std::uint8_t> Block;
  std::uint64_t BlockStart = 0;
};

}  // namespace kestraex
