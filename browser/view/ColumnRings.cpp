/*
 * Allocates and frees the rings of screen columns and the painted bounds of each 16-column block,
 * counts the locks around drawing, and turns a ring column into a display value. AllocateRings
 * takes its sizes from the plot width and channel counts, so these must be set first. Without the
 * data cursor, ColumnValue uses the channel's drawing words instead of the rings.
 */
#include "browser/view/ColumnRings.h"

#include "browser/state/Browser.h"

#include <algorithm>

namespace kestraex {

// With 4 channels and 8 header entries there are 5 rings; with 4 and 4 no entry is left for the
// result, so 4.
int RingCount(const Browser& b) {
  const int n = b.File.ChannelCount;
  return n < b.File.EntryCount ? n + 1 : n;
}

bool AllocateRings(Browser& b) {
  FreeRings(b);
  ScreenState& s = b.Screen;
  const int length = 2 * b.View.PlotWidth + 2;
  const std::size_t bytes = static_cast<std::size_t>(length) * 2;
  // Rounds up to whole blocks, 640 columns giving 40. Each block takes 64 bytes, which is 32 slots
  // of 16 bits.
  const std::size_t blocks = static_cast<std::size_t>((b.View.PlotWidth - 1) / 16 + 1);
  // Built in a local vector and moved into the state only on success, so a failure part way leaves
  // no rings behind.
  std::vector<ColumnRing> rings(static_cast<std::size_t>(RingCount(b)));
  bool ok = true;
  for (ColumnRing& r : rings) ok = ok && r.Min.allocate(bytes) && r.Max.allocate(bytes);
  ok = ok && s.BlockTops.allocate(blocks * 64) && s.BlockBottoms.allocate(blocks * 64);
  if (!ok) {
    s.BlockTops.reset();
    s.BlockBottoms.reset();
    return false;
  }
  s.Rings = std::move(rings);
  s.RingLength = length;
  // For W = 640 the length is 1282, and the filled ends start at 1281 and 1280, the two positions
  // before 0 going round the ring.
  s.LeftShown = s.RightDrawn = 0;
  s.RightFilled = length - 1;
  s.LeftFilled = length - 2;
  return true;
}

void FreeRings(Browser& b) {
  ScreenState& s = b.Screen;
  s.Rings.clear();
  s.BlockTops.reset();
  s.BlockBottoms.reset();
  s.RingLength = 0;
}

void LockColumnRings(Browser& b) { ++b.Screen.RingLocks; }
void UnlockColumnRings(Browser& b) {
  if (b.Screen.RingLocks > 0) --b.Screen.RingLocks;
}

// Only the outermost bracket takes a ring lock; nested ones just count.
void BeginScreenDraw(Browser& b) {
  if (b.Screen.DrawDepth++ == 0) LockColumnRings(b);
}

void EndScreenDraw(Browser& b) {
  if (b.Screen.DrawDepth > 0 && --b.Screen.DrawDepth == 0) UnlockColumnRings(b);
}

int RingIndex(const Browser& b, std::int64_t i) {
  const int length = b.Screen.RingLength;
  if (length <= 0) return 0;
  // The remainder takes the sign of i, so -1 in a ring of 1282 gives -1 and is lifted to 1281.
  const std::int64_t m = i % length;
  return static_cast<int>(m < 0 ? m + length : m);
}

int CombineColumnPair(const Browser& b, int min, int max) {
  switch (b.View.CompressedDisplay) {
    case 1: return 2 * min;
    case 2: return 2 * max;
    default: return min + max;
  }
}

int ColumnValue(const Browser& b, int channel, int column) {
  const ScreenState& s = b.Screen;
  const int n = b.File.ChannelCount;
  const bool result = channel == n && b.View.ResultShown;
  if (b.View.DataCursorOn) {
    if (channel < 0 || (channel >= n && !result) || static_cast<std::size_t>(channel) >= s.Rings.size()) return 0;
    if (column < 0) column += s.RingLength;
    if (column >= s.RingLength) column -= s.RingLength;
    if (column < 0 || column >= s.RingLength) return 0;
    auto& ring = const_cast<ColumnRing&>(s.Rings[static_cast<std::size_t>(channel)]);
    // The value is the upper 14 bits of the word; the shift drops the two low bits and keeps the
    // sign.
    const int min = static_cast<std::int16_t>(ring.min()[column]) >> 2;
    if (b.View.SamplesPerColumn <= 1) return min;
    const int max = static_cast<std::int16_t>(ring.max()[column]) >> 2;
    return CombineColumnPair(b, min, max) / 2;
  }
  const std::size_t i = static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries));
  const int o = s.OffsetWord[i];
  const int scale = s.ScaleWord[i];
  // Takes out the odd-strip correction that ScaleWords.cpp adds before halving. With scale 100 and
  // offset 1164, 1164 - 163 - 1 = 1000, and the centre is -500.
  if (b.View.StripHeight % 2 != 0 && scale != 0) return -((o - 16384 / scale - 1) >> 1);
  return -(o >> 1);
}

std::int16_t& BlockTop(Browser& b, int block, int slot) {
  // There is no range check: the arrays must be allocated, block must lie inside them and slot
  // within 0..31.
  return reinterpret_cast<std::int16_t*>(b.Screen.BlockTops.data())[block * 32 + slot];
}
std::int16_t& BlockBottom(Browser& b, int block, int slot) {
  return reinterpret_cast<std::int16_t*>(b.Screen.BlockBottoms.data())[block * 32 + slot];
}

}  // namespace kestraex
