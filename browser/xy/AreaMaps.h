// Measured areas on the XY pane: the 1-bit maps of area and free space, the fill that moves a region from one
// to the other, the sharing of trace pixels for Adjust Area, and the reset when the trace changed.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// Both maps or none, zero-filled; false (message 130 left to the caller) when they cannot be had.
bool AllocAreaMaps(Browser& b);
void FreeAreaMaps(Browser& b);
// Every change of the trace: the next Area starts from cleared areas.
void MarkAreasStale(Browser& b);
// Only while stale: sums cleared, AreaMap zeroed, FreeMap rebuilt from the trace counts.
void ResetAreas(Browser& b);
// The 4-connected region at CrossPoint moved between the maps: pixels added (positive) or removed (negative);
// 0 after message 144 (crosshair off the pane) or 131 (on the trace).
std::int32_t FillArea(Browser& b);
// Trace pixels shared out between area and free space; the pixels the area gains in its share (rounded
// twelfths of the last pass).
std::int32_t ShareTracePixels(Browser& b);

bool AreaBit(const Browser& b, int x, int y);
bool FreeBit(const Browser& b, int x, int y);

}  // namespace kestraex
