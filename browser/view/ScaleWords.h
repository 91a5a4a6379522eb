// The two integer words the rasterizer draws a channel with, derived from its display gain and offset and the
// strip height: row = StripMid - floor((2v + OffsetWord) x ScaleWord / 32768).
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// x + 0.5 truncated for x >= 0, x - 0.5 truncated otherwise.
std::int64_t RoundHalfAway(double x);
// Stores a channel's ScaleWord; the odd-strip correction of its OffsetWord follows the new scale.
void SetScaleWord(Browser& b, int word, int channel);
// Stores round(DisplayOffset x 32768) with the odd-strip correction of the current ScaleWord.
void SetOffsetWord(Browser& b, int word, int channel);
// Both words of a channel from its ChannelEntry and the strip height.
void ComputeDrawingWords(Browser& b, int channel);
// Every channel's display gain clamped to the plot's limits and its words recomputed.
void ComputeAllDrawingWords(Browser& b);

}  // namespace kestraex
