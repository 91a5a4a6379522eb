// Painting the rings: sixteen columns at a time through a one-bit raster in which each column's run is bounded
// by two toggled rows and a running exclusive-or down the rows fills all sixteen runs at once; then one
// transfer to the window in the waveform's colour and operation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestraex {

class Browser;

// A channel's 16 (FirstWord, SecondWord) pairs of a block: gap-filled extremes with their drawing flags.
struct RasterColumns {
  std::array<std::uint16_t, 16> First{};
  std::array<std::uint16_t, 16> Second{};
};
RasterColumns BuildRasterBlock(Browser& b, int channel, int ringIndex);

// One (channel, strip) pass into the rows of the block bitmap; TopRow and BottomRow of what it toggled.
struct StripSpan {
  int top;
  int bottom;
};
StripSpan RasterizeStrip(Browser& b, std::vector<std::uint16_t>& rows, int channel, int strip,
                         const RasterColumns& columns);

// Paints `count` columns of the block at ring index `ringIndex` to plot column x: every slot, or the slots
// in slotMask showing `onlyChannel` (>= 0) after erasing what they showed before.
void PaintRasterBlock(Browser& b, int ringIndex, int x, int count, std::uint32_t slotMask = 0xFFFFFFFF,
                      int onlyChannel = -1);

// The next block in the current direction after making sure its neighbour columns are computed; k in -16..0
// paints k + 16 columns.
void ScrollStep(Browser& b, int k);
// count columns as whole blocks and one partial block.
void DrawColumns(Browser& b, int count);
// Repaints width columns from ring index ringStart for the slots in slotMask (one channel, or all with -1).
void RedrawStrips(Browser& b, int ringStart, int width, std::uint32_t slotMask, int onlyChannel = -1);
// The plot painted again from the grid (or background) and the rings, without reading the file.
void RepaintPlot(Browser& b);

}  // namespace kestraex
