// The one place where samples become columns.
#include "browser/draw/ColumnProducer.h"

#include "browser/files/DataFileAccess.h"
#include "browser/packed/PackedReader.h"
#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "platform/services/FileHandles.h"
#include "platform/win/LastError.h"

#include <algorithm>

namespace kestraex {

namespace {

// The flag keeps a substitute word apart from a real sample of the same value.
struct Fetched {
  std::uint16_t word;
  bool outside;
};

// The channel is checked against the count first, because ColumnChannels returns 1 even when the
// file has no channels, and channel 0 is then asked about.
bool Digital(const Browser& b, int ch) {
  return ch < b.File.ChannelCount && (b.File.DigitalPlot[static_cast<std::size_t>(ch)] & 0x80) != 0;
}

std::uint16_t OutsideWord(const Browser& b, int ch) {
  return Digital(b, ch) ? b.File.DigitalInvert[static_cast<std::size_t>(ch)] : 0;
}

std::int64_t DataWords(const Browser& b) { return static_cast<std::int64_t>(DataBytes(b) / 2); }

// Words before or behind the data get the channel's substitute without touching the file. The
// others come from half 0 of the read buffer, which is reloaded when the word's file offset lies
// outside the cached block.
Fetched FetchWord(Browser& b, int ch, std::int64_t word) {
  if (word < 0 || word >= DataWords(b)) return {OutsideWord(b, ch), true};
  ScreenState& s = b.Screen;
  const std::int64_t f = static_cast<std::int64_t>(b.Header.HeaderSize) + 2 * word;
  const std::int64_t size = b.File.ReadBlockSize;
  if (!(f - s.BlockStart[0] >= 0 && f - s.BlockStart[0] < size)) ReadDataBlock(b, 0, word);
  const auto* half = reinterpret_cast<const std::uint16_t*>(s.ReadBuffer.data());
  // The mask replaces a division and needs a block size that is a power of two. With a 1024-byte
  // header and 16384-byte blocks, word 8000 is at offset 17024; 8512 & 8191 gives index 320, which
  // is (17024 - 16384) / 2.
  const std::size_t index = static_cast<std::size_t>((f / 2) & (size / 2 - 1));
  return {half[index], false};
}

std::int64_t TimeMarkerScan(const Browser& b) {
  const int n = std::max(b.File.ChannelCount, 1);
  return b.View.TimeMarkerWord / n;
}

// The marker belongs to one channel and to the screen, never to output. The range is half open, so
// a marker on the border of two columns appears in the right one alone.
bool TimeMarkerHere(const Browser& b, int ch, std::int64_t firstScan, int scans) {
  if (!b.View.TimeMarkerOn || b.Screen.OutputMode != 0 || ch != b.Screen.TimeMarkerChannel) return false;
  const std::int64_t tm = TimeMarkerScan(b);
  return tm >= firstScan && tm < firstScan + scans;
}

int ColumnChannels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }

// The reduction of c scans for every channel at once, in reading order.
void ReduceColumn(Browser& b, std::int64_t firstScan, int forward) {
  ScreenState& s = b.Screen;
  const int n = ColumnChannels(b);
  const int c = std::max(b.View.SamplesPerColumn, 1);
  for (int ch = 0; ch < n; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    const bool digital = Digital(b, ch);
    // Start values that the first sample replaces: all ones for AND and zero for OR, or an analog
    // minimum above the maximum. Samples shifted by two bits lie in -8192 to 8191, so the analog
    // limits cannot come from data.
    s.RunMin[i] = digital ? -1 : 32767;
    s.RunMax[i] = digital ? 0 : -32767;
    s.Seen10[i] = s.Seen11[i] = 0;
  }
  for (int k = 0; k < c; ++k) {
    const int j = forward ? k : c - 1 - k;
    const std::int64_t scan = firstScan + j;
    const bool lastScan = k == c - 1;
    for (int step = 0; step < n; ++step) {
      const int ch = forward ? step : n - 1 - step;
      const auto i = static_cast<std::size_t>(ch);
      const Fetched f = FetchWord(b, ch, scan * n + ch);
      const bool digital = Digital(b, ch);
      if (f.outside) {
        // Checks whether the start values are still there. For digital channels an AND of -1
        // requires every value to be -1, which would make the OR -1 too, so the pair (-1, 0) is
        // unambiguous.
        const bool nothingTaken = digital ? (s.RunMin[i] == -1 && s.RunMax[i] == 0) : s.RunMin[i] > s.RunMax[i];
        // Outside words must not distort a column that is partly inside the data. If the whole
        // column is outside, the word of the last scan read is taken, so that the start values do
        // not reach the screen.
        if (!lastScan || !nothingTaken) continue;
      }
      // The low two bits are flags and the rest is a signed value. 0xFFF6 gives -3 with flags 10.
      const int v = static_cast<std::int16_t>(f.word) >> 2;
      if ((f.word & 3) == 3) s.Seen11[i] = 1;
      if ((f.word & 3) == 2) s.Seen10[i] |= 1;
      if (digital) {
        // The AND keeps the bits set in every sample and the OR those set in at least one. From
        // 0101 and 0110 come 0100 and 0111, so bits that differ between the two have changed
        // within the column.
        s.RunMin[i] &= v;
        s.RunMax[i] |= v;
      } else {
        s.RunMin[i] = std::min(s.RunMin[i], v);
        s.RunMax[i] = std::max(s.RunMax[i], v);
      }
    }
  }
  for (int ch = 0; ch < n; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    // Bit 0 of Seen10 records flag 10 in the data and bit 1 the time marker, so the two can be
    // told apart below.
    if (TimeMarkerHere(b, ch, firstScan, c)) s.Seen10[i] |= 2;
    auto min = static_cast<std::uint16_t>(s.RunMin[i] * 4);
    auto max = static_cast<std::uint16_t>(s.RunMax[i] * 4);
    if (Digital(b, ch)) max |= 1;
    if (s.Seen10[i] & 1) min |= 2;
    if (s.Seen11[i]) max |= 3;
    if (s.Seen10[i] & 2) {
      // The marker takes over the low bits of the minimum as 01. The word it displaces is kept
      // first, and one place is enough because only one channel can hold the marker.
      s.TMSavedWord = min;
      min = static_cast<std::uint16_t>((min & ~2) | 1);
    }
    s.ColumnMin[i] = min;
    s.ColumnMax[i] = max;
  }
}

std::int32_t OutputValue(Browser& b, int ch) {
  ScreenState& s = b.Screen;
  const auto i = static_cast<std::size_t>(ch);
  if (s.OutputMode < 0) return static_cast<std::int32_t>((std::uint32_t{s.ColumnMax[i]} << 16) | s.ColumnMin[i]);
  // Clearing the lowest bit and doubling leaves the two low bits free for flags: 7 becomes 6 and
  // then 12, binary 1100.
  auto word = static_cast<std::uint16_t>((CombineColumnPair(b, s.RunMin[i], s.RunMax[i]) & ~1) * 2);
  if (b.View.EventMarksOn) {
    if (s.Seen10[i] & 1) word |= 2;
    // Flag 10 wins over 11 when a column has both, unless CompressedDisplay is 2.
    if (s.Seen11[i] && (!(word & 2) || b.View.CompressedDisplay == 2)) word |= 3;
  }
  // Channel 0 carries 01 when bit 1 is free. CompressColumns follows the same rule for single
  // samples.
  if (ch == 0 && !(word & 2)) word |= 1;
  return word;
}

// The filled indexes name the next free slot at either end. They stay put until EndColumn, so all
// channels of a column land at the same ring index.
void Store(Browser& b, int ch, std::uint16_t min, std::uint16_t max) {
  ScreenState& s = b.Screen;
  if (s.OutputMode != 0 || static_cast<std::size_t>(ch) >= s.Rings.size()) return;
  const int at = b.View.Direction >= 0 ? s.RightFilled : s.LeftFilled;
  s.Rings[static_cast<std::size_t>(ch)].min()[at] = min;
  s.Rings[static_cast<std::size_t>(ch)].max()[at] = max;
}

// After the last channel of a column: the scan and the ring end move on.
void EndColumn(Browser& b) {
  ScreenState& s = b.Screen;
  const int c = std::max(b.View.SamplesPerColumn, 1);
  if (b.View.Direction >= 0) {
    s.NextScan += c;
    // Output columns advance the scan but must leave the ring as it is, since nothing was stored
    // in it.
    if (s.OutputMode == 0) s.RightFilled = RingIndex(b, s.RightFilled + 1);
  } else {
    s.NextScan -= c;
    if (s.OutputMode == 0) s.LeftFilled = RingIndex(b, s.LeftFilled - 1);
  }
}

}  // namespace

// Rounds towards minus infinity, so columns left of scan 0 are numbered without a jump: -1 / 4
// gives -1, not 0. The divisor must not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// For a positive b the result lies in 0 to b - 1, also left of zero: -1 and 4 give 3.
std::int64_t PositiveMod(std::int64_t a, std::int64_t b) {
  const std::int64_t m = a % b;
  return m < 0 ? m + b : m;
}

std::uint32_t ReadDataBlock(Browser& b, int half, std::int64_t word) {
  ScreenState& s = b.Screen;
  if (s.ReadBuffer.empty() && !s.ReadBuffer.allocate(kReadBufferBytes)) return 0;
  const std::uint32_t size = b.File.ReadBlockSize;
  HANDLE h = AcquireDataHandle(b);
  // Blocks are aligned to file offsets, not to data words, so the first block also contains the
  // header. The negated size works as a mask for powers of two only.
  const std::int64_t offset = (static_cast<std::int64_t>(b.Header.HeaderSize) + 2 * word) & -static_cast<std::int64_t>(size);
  // Set before the read, so a failed block counts as cached too. Its zeros are then used without
  // another read and another error report for each word.
  s.BlockStart[static_cast<std::size_t>(half)] = offset;
  std::uint8_t* into = s.ReadBuffer.data() + static_cast<std::size_t>(half) * (kReadBufferBytes / 2);
  DWORD read = 0;
  bool failed = PackedSeek(b, h, offset, 0) < 0;
  if (!failed) {
    SetLastError(0);
    failed = PackedRead(b, h, into, size) < 0;
    // Taken on failure as well, so the bytes that did arrive are kept and the filling below starts
    // behind them.
    read = static_cast<DWORD>(b.PackedReader.LastDelivered);
    // A short block is normal only where the data ends.
    if (!failed && read < size && static_cast<std::uint64_t>(offset) + read < b.File.DataEnd) failed = true;
  }
  if (failed) {
    ReportDiskError(b);
    // What could not be read is not shown as data.
    std::fill(into + read, into + size, std::uint8_t{0});
  }
  s.BytesRead += read;
  ++s.BlocksRead;
  ReleaseDataHandle(b);
  return read;
}

// One call handles one channel, so a column takes as many calls as there are channels.
// ReaderChannel is stepped first, which is why between columns it rests on the channel handled
// last.
std::int32_t CompressColumns(Browser& b) {
  ScreenState& s = b.Screen;
  const int n = ColumnChannels(b);
  const int c = std::max(b.View.SamplesPerColumn, 1);
  const bool forward = b.View.Direction >= 0;
  const bool firstOfColumn = forward ? s.ReaderChannel >= n - 1 : s.ReaderChannel <= 0;
  s.ReaderChannel = forward ? (s.ReaderChannel + 1 >= n ? 0 : s.ReaderChannel + 1)
                            : (s.ReaderChannel - 1 < 0 ? n - 1 : s.ReaderChannel - 1);
  const int ch = s.ReaderChannel;
  const auto i = static_cast<std::size_t>(ch);
  std::int32_t result = 0;

  if (c == 1) {
    // Going backward, ReaderWord lies just behind the next word and is lowered before the read.
    // Going forward, it is the next word itself and is raised afterwards.
    if (!forward) --s.ReaderWord;
    const std::int64_t word = s.ReaderWord;
    if (forward) ++s.ReaderWord;
    Fetched f = FetchWord(b, ch, word);
    std::uint16_t w = f.word;
    // In a stored minimum 01 means the time marker, so a sample that happens to carry it loses the
    // bit.
    if ((w & 3) == 1) w = static_cast<std::uint16_t>(w & ~1);
    std::uint16_t min = w;
    std::uint16_t max = Digital(b, ch) ? static_cast<std::uint16_t>(w | 1) : w;
    if (s.OutputMode > 0) {
      std::uint16_t out = b.View.EventMarksOn ? w : static_cast<std::uint16_t>(w & ~3);
      if (ch == 0 && !(out & 2)) out |= 1;
      result = out;
    } else if (s.OutputMode < 0) {
      result = static_cast<std::int32_t>((std::uint32_t{max} << 16) | min);
    }
    if (TimeMarkerHere(b, ch, FloorDiv(word, n), 1)) {
      s.TMSavedWord = min;
      min = static_cast<std::uint16_t>((min & ~3) | 1);
    }
    Store(b, ch, min, max);
  } else {
    // The first call of a column reduces all channels at once and the remaining calls just hand
    // out the results. Backward, the reader moves first: with 4 channels and 10 scans it goes from
    // word 80 to 40, and scans 10 to 19 are reduced.
    if (firstOfColumn) {
      if (forward) {
        ReduceColumn(b, FloorDiv(s.ReaderWord, n), 1);
        s.ReaderWord += static_cast<std::int64_t>(c) * n;
      } else {
        s.ReaderWord -= static_cast<std::int64_t>(c) * n;
        ReduceColumn(b, FloorDiv(s.ReaderWord, n), 0);
      }
    }
    if (s.OutputMode != 0) result = OutputValue(b, ch);
    Store(b, ch, s.ColumnMin[i], s.ColumnMax[i]);
  }
  const bool lastOfColumn = forward ? ch == n - 1 : ch == 0;
  if (lastOfColumn) EndColumn(b);
  return result;
}

int AdvanceColumn(Browser& b) {
  ScreenState& s = b.Screen;
  if (s.Rings.empty()) return 1;
  const int n = ColumnChannels(b);
  const int e = std::max(b.View.ColumnsPerSample, 1);
  if (b.View.Direction >= 0) {
    // Equal indexes mean that the ring is full. The leftmost column is given up to make room,
    // unless it is the one at LeftShown, in which case the fill stops.
    if (s.RightFilled == s.LeftFilled) {
      const int next = RingIndex(b, s.LeftFilled + 1);
      if (next == s.LeftShown) return 1;
      s.LeftFilled = next;
    }
    // ExpansionPhase is the copy made last. With 3 columns per sample, a read sets phase 0 and the
    // next two steps repeat the neighbouring column as phases 1 and 2.
    if (e > 1 && s.ExpansionPhase < e - 1) {
      const int from = RingIndex(b, s.RightFilled - 1);
      for (ColumnRing& r : s.Rings) {
        r.min()[s.RightFilled] = r.min()[from];
        r.max()[s.RightFilled] = r.max()[from];
      }
      ++s.ExpansionPhase;
      s.RightFilled = RingIndex(b, s.RightFilled + 1);
    } else {
      for (int k = 0; k < n; ++k) CompressColumns(b);
      s.ExpansionPhase = 0;
    }
  } else {
    if (s.LeftFilled == s.RightFilled) {
      const int next = RingIndex(b, s.RightFilled - 1);
      // The mirror case gives up the rightmost column, but not the last one already drawn.
      if (next == RingIndex(b, s.RightDrawn - 1)) return 1;
      s.RightFilled = next;
    }
    if (e > 1 && s.ExpansionPhase > 0) {
      const int from = RingIndex(b, s.LeftFilled + 1);
      for (ColumnRing& r : s.Rings) {
        r.min()[s.LeftFilled] = r.min()[from];
        r.max()[s.LeftFilled] = r.max()[from];
      }
      --s.ExpansionPhase;
      s.LeftFilled = RingIndex(b, s.LeftFilled - 1);
    } else {
      for (int k = 0; k < n; ++k) CompressColumns(b);
      // Backward, the rightmost copy of a scan comes first, so the phase runs from e - 1 down to
      // 0.
      s.ExpansionPhase = e - 1;
    }
  }
  b.Win.IdleWork += 100LL * s.WordsPerColumn;
  return 0;
}

std::int64_t ColumnNumberOf(const Browser& b, int ringIndex) {
  const ScreenState& s = b.Screen;
  const int c = std::max(b.View.SamplesPerColumn, 1);
  const int e = std::max(b.View.ColumnsPerSample, 1);
  if (b.View.Direction >= 0) {
    // The number the next column on the right will get; the ring distance is then subtracted. With
    // 3 columns per sample, NextScan 5 and phase 0, this is 4 * 3 + 0 + 1 = 13, after column 12.
    const std::int64_t atRightFilled = FloorDiv((s.NextScan - 1) * e + s.ExpansionPhase + 1, c);
    return atRightFilled - RingIndex(b, s.RightFilled - ringIndex);
  }
  const std::int64_t rightOfLeftFilled = FloorDiv(s.NextScan * e + s.ExpansionPhase, c);
  return rightOfLeftFilled + RingIndex(b, ringIndex - (s.LeftFilled + 1));
}

// Splits the column into a scan and a copy, then sets the state as if the column before it had
// just been made. Forward with 3 columns per sample, column 14 is scan 4, copy 2, so NextScan
// becomes 5 and the phase 1, and AdvanceColumn makes the last copy.
void PositionReader(Browser& b, int direction, std::int64_t column, bool prime) {
  ScreenState& s = b.Screen;
  const int n = ColumnChannels(b);
  const int c = std::max(b.View.SamplesPerColumn, 1);
  const int e = std::max(b.View.ColumnsPerSample, 1);
  b.View.Direction = direction >= 0 ? 1 : -1;
  const std::int64_t scan = e > 1 ? FloorDiv(column, e) : column * c;
  const int copy = e > 1 ? static_cast<int>(PositiveMod(column, e)) : 0;
  if (direction >= 0) {
    if (copy == 0) {
      s.NextScan = scan;
      s.ExpansionPhase = e - 1;
    } else {
      s.NextScan = scan + 1;
      s.ExpansionPhase = copy - 1;
    }
    s.ReaderChannel = n - 1;
  } else {
    if (copy == e - 1) {
      s.NextScan = scan + c;
      s.ExpansionPhase = 0;
    } else {
      s.NextScan = scan;
      s.ExpansionPhase = copy + 1;
    }
    s.ReaderChannel = 0;
  }
  if (prime && copy != (direction >= 0 ? 0 : e - 1)) {
    // The copies of an expanded scan need the scan's column beside the first one produced.
    const int saved = s.OutputMode;
    const std::int64_t next = s.NextScan;
    const int phase = s.ExpansionPhase;
    const int rf = s.RightFilled, lf = s.LeftFilled;
    if (direction >= 0) {
      // This is the slot from which AdvanceColumn will copy. The scan is produced there, and then
      // the position is restored, as CompressColumns has moved it.
      s.RightFilled = RingIndex(b, s.RightFilled - 1);
      s.NextScan = scan;
    } else {
      s.LeftFilled = RingIndex(b, s.LeftFilled + 1);
      s.NextScan = scan + 1;
    }
    s.ReaderWord = s.NextScan * n;
    for (int k = 0; k < n; ++k) CompressColumns(b);
    s.OutputMode = saved;
    s.NextScan = next;
    s.ExpansionPhase = phase;
    s.RightFilled = rf;
    s.LeftFilled = lf;
    s.ReaderChannel = direction >= 0 ? n - 1 : 0;
  }
  s.ReaderWord = s.NextScan * n;
}

void SetDirectionAndReposition(Browser& b, int direction) {
  ScreenState& s = b.Screen;
  if ((direction >= 0) == (b.View.Direction >= 0) || s.Rings.empty()) {
    b.View.Direction = direction >= 0 ? 1 : -1;
    return;
  }
  if (direction >= 0) {
    // ColumnNumberOf depends on the direction, so it has to run before PositionReader changes it.
    // Priming is not needed, because the neighbouring column is already in the ring.
    const std::int64_t column = ColumnNumberOf(b, RingIndex(b, s.RightFilled - 1)) + 1;
    PositionReader(b, +1, column, false);
  } else {
    const std::int64_t column = ColumnNumberOf(b, RingIndex(b, s.LeftFilled + 1)) - 1;
    PositionReader(b, -1, column, false);
  }
}

int FillStep(Browser& b) { return AdvanceColumn(b); }

}  // namespace kestraex
