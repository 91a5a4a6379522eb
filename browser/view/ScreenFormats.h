// The screen formats and the strip geometry: which channels the strips show and where each strip lies.
#pragma once

namespace kestraex {

class Browser;

// The format code of `total` waveforms: 0..9 for the fixed formats of the menu (10 for 32 not overlapped), else
// the user-specified code 2 x total + 10 + (overlapped ? 0 : 1).
int FormatIndex(int total, bool overlapped);

// Sets WaveformsPerStrip and StripCount from a format code and lays the screen out again.
void SelectScreenFormat(Browser& b, int code);
// Strip heights, tops, bottoms and centres, the slot lists and channel sets; strips that would be lower than two
// text lines are dropped; the format item of the result is ticked.
void LayOutStrips(Browser& b);

// The selected strip's channel; -1 without a selection or for an empty strip; the result channel as index n.
int ChannelOfSelectedStrip(const Browser& b);

}  // namespace kestraex
