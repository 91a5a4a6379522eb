/*
 * Keeps two one-bit maps over the XY pane, one of measured area and one of free space; a pixel set
 * in neither belongs to the trace. New maps are blank and marked stale, so ResetAreas has to
 * derive the free map from the trace counts before FillArea or ShareTracePixels reads it. FillArea
 * then moves a connected region from one map to the other, and ShareTracePixels hands the trace
 * pixels themselves out. Bit 0 of each trace count repeats the area map for the painter, so the
 * two are written together.
 */
#include "browser/xy/AreaMaps.h"

#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/xy/XyPane.h"

#include <algorithm>
#include <new>
#include <vector>

namespace kestraex {

namespace {

std::size_t ByteOf(const XyState& xy, int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(xy.RowBytes) + static_cast<std::size_t>(x / 8);
}
// Column 0 is the top bit: x = 10 falls in byte 1 of its row with mask 0x20.
std::uint8_t MaskOf(int x) { return static_cast<std::uint8_t>(0x80 >> (x % 8)); }

bool Get(const std::vector<std::uint8_t>& map, const XyState& xy, int x, int y) {
  return (map[ByteOf(xy, x, y)] & MaskOf(x)) != 0;
}
void Set(std::vector<std::uint8_t>& map, const XyState& xy, int x, int y, bool on) {
  std::uint8_t& byte = map[ByteOf(xy, x, y)];
  byte = static_cast<std::uint8_t>(on ? byte | MaskOf(x) : byte & ~MaskOf(x));
}

bool Inside(const XyState& xy, int x, int y) { return x >= 0 && x < xy.Width && y >= 0 && y < xy.Height; }

std::uint8_t& Count(XyState& xy, int x, int y) {
  return xy.TraceCountMap[static_cast<std::size_t>(y) * static_cast<std::size_t>(xy.Width) + static_cast<std::size_t>(x)];
}

// Moves the 4-connected region of `from` that holds (x, y) into `to`, one row span at a time. The span stack
// grows as needed, so that no part of a large region is left out.
std::int32_t MoveRegion(XyState& xy, std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, int x, int y,
                        bool toArea) {
  struct Seed {
    int x, y;
  };
  std::vector<Seed> stack{{x, y}};
  std::int32_t moved = 0;
  while (!stack.empty()) {
    const Seed s = stack.back();
    stack.pop_back();
    // A run can be pushed from the row above and from the row below; the second seed finds its
    // pixels already moved and is dropped, so nothing is counted twice.
    if (!Get(from, xy, s.x, s.y)) continue;
    int left = s.x, right = s.x;
    while (left > 0 && Get(from, xy, left - 1, s.y)) --left;
    while (right + 1 < xy.Width && Get(from, xy, right + 1, s.y)) ++right;
    for (int i = left; i <= right; ++i) {
      // Clearing the source bit is also the visited mark that makes the fill end.
      Set(from, xy, i, s.y, false);
      Set(to, xy, i, s.y, true);
      std::uint8_t& cell = Count(xy, i, s.y);
      cell = static_cast<std::uint8_t>(toArea ? cell | 1 : cell & ~1);
    }
    moved += right - left + 1;
    for (const int row : {s.y - 1, s.y + 1}) {
      if (row < 0 || row >= xy.Height) continue;
      for (int i = left; i <= right; ++i) {
        // One seed for each run of set pixels under the span is enough, since popping it widens to
        // the whole run. With columns 3 to 5 and 8 to 9 set, only 3 and 8 are pushed.
        if (!Get(from, xy, i, row)) continue;
        stack.push_back({i, row});
        while (i + 1 <= right && Get(from, xy, i + 1, row)) ++i;
      }
    }
  }
  return moved;
}

}  // namespace

bool AllocAreaMaps(Browser& b) {
  XyState& xy = b.Xy;
  if (xy.HasAreaMaps()) return true;
  // The forced failure lasts for one call: the flag is cleared as it is used.
  if (xy.FailAreaMapAllocation || xy.Width <= 0 || xy.Height <= 0) {
    xy.FailAreaMapAllocation = false;
    return false;
  }
  // Rounds a row up to whole 16-bit words: widths 1 to 16 give 2 bytes, 17 gives 4.
  xy.RowBytes = ((xy.Width - 1) / 16) * 2 + 2;
  const std::size_t bytes = static_cast<std::size_t>(xy.RowBytes) * static_cast<std::size_t>(xy.Height);
  xy.AreaMap.assign(bytes, 0);
  xy.FreeMap.assign(bytes, 0);
  // The maps are still all zero here; marking them stale makes the next ResetAreas fill them in.
  MarkAreasStale(b);
  return true;
}

void FreeAreaMaps(Browser& b) {
  b.Xy.AreaMap.clear();
  b.Xy.AreaMap.shrink_to_fit();
  b.Xy.FreeMap.clear();
  b.Xy.FreeMap.shrink_to_fit();
}

void MarkAreasStale(Browser& b) {
  XyState& xy = b.Xy;
  // The menu is touched only on the change to stale, because DrawXYLine comes through here for
  // each segment.
  if (!xy.AreasStale) {
    xy.AdjustEnabled = false;
    ApplyXyMenu(b);
  }
  xy.AreasStale = true;
}

void ResetAreas(Browser& b) {
  XyState& xy = b.Xy;
  if (!xy.AreasStale) return;
  xy.AreasStale = false;
  xy.TotalAreaPixels = xy.AdjustPixels = 0;
  xy.RebuildTrace = false;
  xy.AdjustJoined = 0;
  if (xy.HasAreaMaps() && xy.HasTraceMap()) {
    std::fill(xy.AreaMap.begin(), xy.AreaMap.end(), 0);
    // Free where no segment passes, and in the padding beyond the pane's width.
    std::fill(xy.FreeMap.begin(), xy.FreeMap.end(), 0xFF);
    for (int y = 0; y < xy.Height; ++y)
      for (int x = 0; x < xy.Width; ++x) {
        std::uint8_t& cell = Count(xy, x, y);
        // With the area bit gone, anything left in the cell is segment count, so a nonzero cell is
        // trace and not free.
        cell = static_cast<std::uint8_t>(cell & ~1);
        if (cell != 0) Set(xy.FreeMap, xy, x, y, false);
      }
  }
  xy.AreaEnabled = true;
  xy.AdjustEnabled = false;
  ApplyXyMenu(b);
}

std::int32_t FillArea(Browser& b) {
  XyState& xy = b.Xy;
  const int x = xy.CrossX, y = xy.CrossY;
  if (!Inside(xy, x, y)) {
    ShowMessageId(b, b.MainWindow, 144);
    return 0;
  }
  // The map that holds the crosshair's pixel decides the direction: a free region is added, and a
  // region already measured is given back with a negative count.
  const bool adding = Get(xy.FreeMap, xy, x, y);
  if (!adding && !Get(xy.AreaMap, xy, x, y)) {
    ShowMessageId(b, b.MainWindow, 131);
    return 0;
  }
  try {
    return adding ? MoveRegion(xy, xy.FreeMap, xy.AreaMap, x, y, true)
                  : -MoveRegion(xy, xy.AreaMap, xy.FreeMap, x, y, false);
  } catch (const std::bad_alloc&) {
    // The span stack could not grow: the part moved so far goes back, so that no area is half counted.
    MarkAreasStale(b);
    // This drops all measured areas and both sums, not just the present fill. The 0 returned below
    // then leaves the caller's total at 0.
    ResetAreas(b);
    ShowMessageId(b, b.MainWindow, 130);
    return 0;
  }
}

// Repeats whole passes until one changes nothing. A pixel touching only area joins the area, one
// touching only free space becomes free, and one touching both stays trace and is shared by
// fractions. Each change takes a pixel out of the undecided ones, so the loop ends.
std::int32_t ShareTracePixels(Browser& b) {
  XyState& xy = b.Xy;
  std::int64_t twelfths = 0;
  bool changed = true;
  while (changed) {
    changed = false;
    // Cleared for each pass, so the sum comes from the final one, when no pixel changes hands any
    // more.
    twelfths = 0;
    std::vector<std::int8_t> decision(static_cast<std::size_t>(xy.Width));
    for (int y = 0; y < xy.Height; ++y) {
      // Decisions of a row are taken on its state before the row changes; rows above already changed.
      for (int x = 0; x < xy.Width; ++x) {
        decision[static_cast<std::size_t>(x)] = 0;
        if (Get(xy.AreaMap, xy, x, y) || Get(xy.FreeMap, xy, x, y)) continue;
        int a = 0, f = 0;
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 1}, std::pair{x, y + 1}}) {
          if (!Inside(xy, nx, ny)) continue;
          a += Get(xy.AreaMap, xy, nx, ny);
          f += Get(xy.FreeMap, xy, nx, ny);
        }
        // A pixel with neither kind beside it keeps decision 0 and waits until a later pass brings
        // a decided neighbour. A mixed pixel has 2 to 4 decided neighbours, and 12 divides evenly
        // by each; one neighbour of each kind adds 6.
        if (a > 0 && f == 0) decision[static_cast<std::size_t>(x)] = 1;
        else if (f > 0 && a == 0) decision[static_cast<std::size_t>(x)] = -1;
        else if (a > 0) twelfths += 12 * f / (a + f);
      }
      for (int x = 0; x < xy.Width; ++x) {
        const int d = decision[static_cast<std::size_t>(x)];
        if (d == 0) continue;
        changed = true;
        if (d > 0) {
          Set(xy.AreaMap, xy, x, y, true);
          Count(xy, x, y) |= 1;
          ++xy.AdjustJoined;
        } else {
          Set(xy.FreeMap, xy, x, y, true);
        }
      }
    }
    if (changed) xy.RebuildTrace = true;
  }
  // Rounds to the nearest pixel: 17 twelfths give 1, 18 give 2.
  return static_cast<std::int32_t>((twelfths + 6) / 12);
}

// Off the pane both tests are false. On the pane the maps must exist, which PaintXyPane checks
// first.
bool AreaBit(const Browser& b, int x, int y) { return Inside(b.Xy, x, y) && Get(b.Xy.AreaMap, b.Xy, x, y); }
bool FreeBit(const Browser& b, int x, int y) { return Inside(b.Xy, x, y) && Get(b.Xy.FreeMap, b.Xy, x, y); }

}  // namespace kestraex
