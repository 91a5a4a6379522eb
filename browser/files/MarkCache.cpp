/*
 * Decodes the trailer of the open file into a ring of mark slots that slides one record at a time,
 * and uses it to turn scans into clock times and back. Ready sets the state up on first use; each
 * step then reads a record in at one end and drops one at the other, with a trailer offset kept
 * for either end. The latest time stamp that has slid out at the front stays behind as a base for
 * scans without a stamped slot. ResetMarkCache must follow a change of the header counts or of
 * MarkIndex, because a window in use is not compared with them again.
 */
#include "browser/files/MarkCache.h"

#include "browser/files/DataFileAccess.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "recorder/kestra/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestraex {

namespace {

// A multiple of 4, so a value at an offset divisible by 4 never straddles two blocks.
constexpr std::size_t kTrailerBlock = 4096;
constexpr std::int64_t kLowestMark = -5;  // backward steps stop here: slot 5 then holds the first mark

// Opens the data file for the duration of one conversion when it is not kept open, and closes it again.
class TrailerAccess {
 public:
  // Notes whether the handle was closed beforehand; if it was open, the destructor leaves it open
  // for whoever opened it.
  explicit TrailerAccess(Browser& b) : m_b(b), m_opened(b.File.DataHandle == nullptr) {}
  ~TrailerAccess() {
    if (m_opened) ReleaseDataHandle(m_b);
  }
  TrailerAccess(const TrailerAccess&) = delete;
  TrailerAccess& operator=(const TrailerAccess&) = delete;

 private:
  Browser& m_b;
  bool m_opened;
};

// Counted to DataEnd, the unpacked end of the samples. The result also decides how negative
// trailer values are read: with 0 scans they all count as comment references.
std::int64_t Scans(const Browser& b) {
  const std::uint64_t start = b.Header.HeaderSize;
  if (b.File.BytesPerScan <= 0 || b.File.DataEnd <= start) return 0;
  return static_cast<std::int64_t>((b.File.DataEnd - start) / static_cast<std::uint64_t>(b.File.BytesPerScan));
}

// The trailer value at a byte offset from its start; nullopt at its end or after a disk error (message 12).
std::optional<std::int32_t> TrailerValue(Browser& b, std::uint64_t at) {
  MarkCacheState& c = b.File.MarkCache;
  // An incomplete last value is cut off: a trailer of 10 bytes counts as 8.
  const std::uint64_t size = b.Header.TrailerByteCount & ~3u;
  if (at + 4 > size) return std::nullopt;
  if (at < c.BlockStart || at + 4 > c.BlockStart + c.Block.size()) {
    // Offset 5000 in a trailer of 6000 bytes loads the block at 4096, which is 1904 bytes long.
    const std::uint64_t start = at / kTrailerBlock * kTrailerBlock;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(kTrailerBlock, size - start)));
    // The trailer follows the stored samples, so it is addressed from DataFileEnd; in a packed
    // file DataEnd is a different place.
    if (!ReadAt(AcquireDataHandle(b), b.File.DataFileEnd + start, block.data(), block.size())) {
      ReportDiskError(b);
      return std::nullopt;
    }
    // Replaced only after a good read, so that Block and BlockStart still match after a disk
    // error.
    c.Block = std::move(block);
    c.BlockStart = start;
  }
  return kestra::le::i32(&c.Block[static_cast<std::size_t>(at - c.BlockStart)]);
}

std::int64_t Seconds(const Browser& b, std::int32_t v) { return std::int64_t{b.Header.StartTime} + v; }

// One record read forward from `at` into `slot`; `count` lowers the record count for every value that is not
// the first of its record, the first time that value is read.
void ReadRecordForward(Browser& b, std::uint64_t& at, MarkSlot& slot, bool count) {
  // With s scans, a negative value above -s is a plain mark at scan -v, one at or below -s is a
  // comment reference in its low 31 bits, and a value of 0 or more starts a pair of scan and
  // seconds. In a file of 1000 scans, 100, 20, 0x80000010 is one record: scan 100, 20 seconds
  // after StartTime, comment 16.
  MarkCacheState& c = b.File.MarkCache;
  const std::int64_t s = Scans(b);
  bool pairOpen = false;
  for (;;) {
    const std::optional<std::int32_t> value = TrailerValue(b, at);
    if (!value) return;
    const std::int32_t v = *value;
    const bool first = slot.Scan < 0;
    if (v < 0 && v > -s) {
      // This value opens the next record; `at` stays on it for the next call.
      if (!first) return;
      slot.Scan = -std::int64_t{v};
    } else if (v < 0) {
      // A reference without a mark before it belongs to nothing and is passed over.
      if (!first) slot.Comment = static_cast<std::int64_t>(static_cast<std::uint32_t>(v) & 0x7FFFFFFFu);
    } else if (pairOpen) {
      slot.Time = Seconds(b, v);
      pairOpen = false;
    } else {
      if (!first) return;
      slot.Scan = v;
      pairOpen = true;
    }
    // RecordCount starts as if every value were a record. The three values of a stamped mark with
    // a comment lower it by 2, and HighestCounted keeps values read again after a backward step
    // from being subtracted twice.
    if (count && at >= c.HighestCounted) {
      c.HighestCounted = at + 4;
      if (!first || v <= -s) --c.RecordCount;
    }
    at += 4;
    if (slot.Comment >= 0) return;
  }
}

// The nearest time-stamped mark before a trailer offset, or the start of the file.
void FindBaseBefore(Browser& b, std::uint64_t at) {
  MarkCacheState& c = b.File.MarkCache;
  const std::int64_t s = Scans(b);
  std::optional<std::int32_t> seconds;
  while (at >= 4) {
    at -= 4;
    const std::optional<std::int32_t> v = TrailerValue(b, at);
    if (!v) break;
    if (*v < 0) {
      if (*v > -s) seconds.reset();  // a plain mark ends what could have been a pair
      continue;
    }
    if (!seconds) {
      // Backward, the seconds of a pair come before its scan, so the first value of 0 or more is
      // held until a second one completes the pair.
      seconds = *v;
      continue;
    }
    c.BaseTime = Seconds(b, *seconds);
    c.BaseScan = *v;
    return;
  }
  c.BaseTime = b.Header.StartTime;
  c.BaseScan = 0;
}

// One record read backward, ending at `at`.
void ReadRecordBackward(Browser& b, std::uint64_t& at, MarkSlot& slot) {
  const std::int64_t s = Scans(b);
  MarkCacheState& c = b.File.MarkCache;
  while (slot.Scan < 0 && at >= 4) {
    const std::optional<std::int32_t> value = TrailerValue(b, at - 4);
    if (!value) return;
    at -= 4;
    const std::int32_t v = *value;
    if (v < 0 && v <= -s) {
      slot.Comment = static_cast<std::int64_t>(static_cast<std::uint32_t>(v) & 0x7FFFFFFFu);
    } else if (v < 0) {
      slot.Scan = -std::int64_t{v};
      // A plain mark carries no time, so a base given up by an earlier backward step is searched
      // for again, from before this mark.
      if (c.BaseTime < 0) FindBaseBefore(b, at);
    } else if (slot.Time < 0) {
      slot.Time = Seconds(b, v);
      // This stamp now lies inside the window and can no longer be the base; -1 marks the base as
      // unknown until FindBaseBefore runs.
      c.BaseTime = -1;
    } else {
      slot.Scan = v;
    }
  }
}

// MarkIndex holds byte offsets: with a 1156-byte header and 8 bytes per scan, entry 1956 is scan
// 100. A number outside the index leaves the slot empty, which is how slots before the first and
// after the last mark look.
void FillFromMarkIndex(Browser& b, std::int64_t number, MarkSlot& slot) {
  const OpenFileState& f = b.File;
  if (number < 0 || number >= std::min<std::int64_t>(f.MarkCount, 256) || f.BytesPerScan <= 0) return;
  const std::uint64_t entry = f.MarkIndex[static_cast<std::size_t>(number)];
  if (entry < b.Header.HeaderSize) return;
  slot.Scan = static_cast<std::int64_t>((entry - b.Header.HeaderSize) / static_cast<std::uint64_t>(f.BytesPerScan));
}

MarkCacheState& Ready(Browser& b) {
  MarkCacheState& c = b.File.MarkCache;
  if (c.Ready) return c;
  c = MarkCacheState{};
  c.Ready = true;
  const std::uint32_t trailer = b.Header.TrailerByteCount;
  c.FromTrailer = b.File.CurrentHeader && trailer > 3;
  // A trailer holding just the pair 0, n is no mark but a shift of n seconds for the whole file;
  // the marks then come from MarkIndex.
  if (c.FromTrailer && trailer == 8) {
    const std::optional<std::int32_t> first = TrailerValue(b, 0);
    if (first && *first == 0) {
      c.FromTrailer = false;
      c.TimeOffset = TrailerValue(b, 4).value_or(0);
    }
  }
  // For a trailer this is an upper limit, which ReadRecordForward lowers as it learns the record
  // lengths.
  c.RecordCount = c.FromTrailer ? trailer / 4 : b.File.MarkCount;
  c.BaseTime = b.Header.StartTime;
  c.BaseScan = 0;
  return c;
}

MarkSlot& SlotAt(MarkCacheState& c, int k) { return c.Slots[static_cast<std::size_t>((c.Current + k) % kMarkSlots)]; }

bool StepForward(Browser& b) {
  MarkCacheState& c = Ready(b);
  // The last step allowed puts the final mark into slot 5, the mirror of kLowestMark.
  if (c.MarkNumber >= c.RecordCount - 6) return false;
  MarkSlot& leaving = SlotAt(c, 0);
  if (c.FromTrailer) c.BackwardPosition += static_cast<std::uint64_t>(leaving.TrailerBytes());
  // The base has to be taken before the slot is cleared; it stays the latest stamp in front of
  // slot 0.
  if (leaving.Time >= 0) {
    c.BaseTime = leaving.Time;
    c.BaseScan = leaving.Scan;
  }
  leaving = MarkSlot{};
  MarkSlot& entering = SlotAt(c, 11);
  entering = MarkSlot{};
  if (c.FromTrailer)
    ReadRecordForward(b, c.ForwardPosition, entering, true);
  else
    FillFromMarkIndex(b, c.MarkNumber + 11, entering);
  // Slot 11 of the old position becomes slot 10, and the emptied slot 0 becomes the spare behind
  // it.
  c.Current = (c.Current + 1) % kMarkSlots;
  ++c.MarkNumber;
  return true;
}

bool StepBackward(Browser& b) {
  MarkCacheState& c = Ready(b);
  if (c.MarkNumber <= kLowestMark) return false;
  c.Current = (c.Current + kMarkSlots - 1) % kMarkSlots;
  --c.MarkNumber;
  MarkSlot& leaving = SlotAt(c, 11);
  // The forward offset goes back by the length of the dropped record, so that a later forward step
  // reads the same record again.
  if (c.FromTrailer) c.ForwardPosition -= static_cast<std::uint64_t>(leaving.TrailerBytes());
  leaving = MarkSlot{};
  MarkSlot& entering = SlotAt(c, 0);
  entering = MarkSlot{};
  if (c.FromTrailer)
    ReadRecordBackward(b, c.BackwardPosition, entering);
  else
    FillFromMarkIndex(b, c.MarkNumber, entering);
  return true;
}

// The window placed so that slot 4 is at or before the scan and slot 6 beyond it.
void MoveWindowTo(Browser& b, std::int64_t scan) {
  MarkCacheState& c = Ready(b);
  // Marks sharing a screen column with the scan count as reached: at 10 samples per column, up to
  // 9 scans further on.
  const std::int64_t allowance = std::max(b.View.SamplesPerColumn, 1) - 1;
  for (;;) {
    const MarkSlot& sixth = SlotAt(c, 6);
    const bool before = c.MarkNumber + 6 < 0 || (sixth.Scan >= 0 && sixth.Scan <= scan + allowance);
    if (!before || !StepForward(b)) break;
  }
  for (;;) {
    const MarkSlot& fourth = SlotAt(c, 4);
    // An empty slot 4 is beyond the scan when its number is 0 or more, since it then lies past the
    // last mark; with a negative number it lies before the first.
    const bool beyond = fourth.Scan >= 0 ? fourth.Scan > scan : c.MarkNumber + 4 >= 0;
    if (!beyond || !StepBackward(b)) break;
  }
}

std::uint32_t ClampSeconds(double seconds) {
  // Written as a negation so that NaN also gives 0.
  if (!(seconds > 0)) return 0;
  return seconds >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(seconds);
}

// Base time plus the whole seconds from the base scan, in doubles so that nothing wraps.
double TimeFrom(const Browser& b, std::int64_t baseTime, std::int64_t baseScan, std::int64_t scan) {
  return static_cast<double>(baseTime) + std::floor(static_cast<double>(scan - baseScan) * b.Header.SampleInterval);
}

// Once the window is placed, slot 6 lies beyond the scan, so the search for the latest stamp runs
// from slot 5 down and falls back on the base.
std::uint32_t TimeOfScan(Browser& b, std::int64_t scan) {
  MarkCacheState& c = Ready(b);
  MoveWindowTo(b, scan);
  for (int k = 5; k >= 0; --k) {
    const MarkSlot& slot = SlotAt(c, k);
    if (slot.Time >= 0 && slot.Scan >= 0 && slot.Scan <= scan) return ClampSeconds(TimeFrom(b, slot.Time, slot.Scan, scan));
  }
  if (c.BaseTime < 0) FindBaseBefore(b, c.BackwardPosition);
  const double offset = c.FromTrailer ? 0.0 : static_cast<double>(c.TimeOffset);
  return ClampSeconds(TimeFrom(b, c.BaseTime, c.BaseScan, scan) + offset);
}

std::uint64_t OffsetOfScan(const Browser& b, std::int64_t scan) {
  return std::uint64_t{b.Header.HeaderSize} + static_cast<std::uint64_t>(b.File.BytesPerScan) *
                                                  static_cast<std::uint64_t>(std::max<std::int64_t>(scan, 0));
}

}  // namespace

void ResetMarkCache(Browser& b) { b.File.MarkCache = MarkCacheState{}; }

int StepMarksForward(Browser& b, int k) {
  TrailerAccess access(b);
  int steps = 0;
  while (steps < k && StepForward(b)) ++steps;
  return steps;
}

int StepMarksBackward(Browser& b, int k) {
  TrailerAccess access(b);
  int steps = 0;
  while (steps < k && StepBackward(b)) ++steps;
  return steps;
}

const MarkSlot& MarkSlotAt(Browser& b, int k) { return SlotAt(Ready(b), std::clamp(k, 0, kMarkSlots - 1)); }

std::uint32_t TimeOfPosition(Browser& b, std::int64_t wordPosition) {
  TrailerAccess access(b);
  const std::int64_t scan = std::max<std::int64_t>(wordPosition, 0) / std::max(b.File.ChannelCount, 1);
  return TimeOfScan(b, scan);
}

// Picks the stamp that governs t, extrapolates a scan from it with the sample interval, then
// corrects that scan against TimeOfScan.
std::uint64_t PositionOfTime(Browser& b, std::uint32_t seconds) {
  TrailerAccess access(b);
  MarkCacheState& c = Ready(b);
  const std::int64_t t = seconds;
  const std::int64_t scans = Scans(b);
  const std::int64_t lastScan = std::max<std::int64_t>(scans - 1, 0);

  // The latest time stamp at or before t, and the first one after it that lies beyond t.
  std::int64_t t0 = std::int64_t{b.Header.StartTime} + (c.FromTrailer ? 0 : c.TimeOffset);
  std::int64_t s0 = 0;
  std::optional<std::int64_t> next;
  if (c.FromTrailer) {
    // Reads from the trailer's start with its own offset and no counting, which leaves the window
    // and RecordCount untouched.
    std::uint64_t at = 0;
    for (;;) {
      MarkSlot record;
      ReadRecordForward(b, at, record, false);
      if (record.Scan < 0) break;
      if (record.Time < 0) continue;
      if (record.Time <= t) {
        t0 = record.Time;
        s0 = record.Scan;
        // A later stamp at or before t takes over, even after one beyond t, as when the clock was
        // set back.
        next.reset();
      } else if (!next) {
        next = record.Scan;
      }
    }
  }
  if (t0 > t) {
    ShowMessageId(b, b.MainWindow, 134);
    return OffsetOfScan(b, 0);
  }
  const double estimate = static_cast<double>(s0) + std::floor(static_cast<double>(t - t0) / b.Header.SampleInterval);
  if (estimate < static_cast<double>(scans)) {
    std::int64_t s = static_cast<std::int64_t>(estimate);
    // The estimate ran past a later stamp, so t falls in a gap and the scan of that stamp is used.
    if (TimeOfScan(b, s) > seconds) {
      ShowMessageId(b, b.MainWindow, 133);
      return OffsetOfScan(b, next.value_or(s));
    }
    // The last scan of the same second, short of the next time stamp and the end of the data.
    const std::int64_t limit = next ? std::min(*next - 1, lastScan) : lastScan;
    // With t0 = 1000, s0 = 0, an interval of 0.25 and t = 1003, the estimate is scan 12 and this
    // gives 15, the last scan of that second. The loops below correct rounding.
    const double last = static_cast<double>(s0) +
                        std::ceil(static_cast<double>(t - t0 + 1) / b.Header.SampleInterval) - 1;
    std::int64_t found = static_cast<std::int64_t>(std::clamp(last, static_cast<double>(s), static_cast<double>(limit)));
    while (found > s && TimeOfScan(b, found) > seconds) --found;
    while (found < limit && TimeOfScan(b, found + 1) <= seconds) ++found;
    return OffsetOfScan(b, found);
  }
  if (next) {
    ShowMessageId(b, b.MainWindow, 133);
    return OffsetOfScan(b, *next);
  }
  ShowMessageId(b, b.MainWindow, 135);
  return OffsetOfScan(b, lastScan);
}

}  // namespace kestraex
