// The column rings: one MinRing and one MaxRing per channel (and for the result channel) of 2W + 2 columns, the
// per-block bounds of what was painted, and the locks and screen-drawing brackets around every pass over them.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// Rings of RingLength = 2W + 2 zeroed columns and the bounds arrays; false (nothing kept) when memory runs out.
bool AllocateRings(Browser& b);
void FreeRings(Browser& b);
// The rings in use: the file's channels, and the result channel's when the header has a slot for it.
int RingCount(const Browser& b);

void LockColumnRings(Browser& b);
void UnlockColumnRings(Browser& b);
// Nesting brackets of every drawing pass: the block bitmap in its context, the rings locked.
void BeginScreenDraw(Browser& b);
void EndScreenDraw(Browser& b);

// i modulo RingLength.
int RingIndex(const Browser& b, std::int64_t i);

// The compressed-display combination of a column's extremes (value units, doubled).
int CombineColumnPair(const Browser& b, int min, int max);
// The 14-bit value a ring column of a channel shows; without the data cursor, the channel's display centre.
int ColumnValue(const Browser& b, int channel, int column);

// The painted bounds of a waveform slot in a 16-column block.
std::int16_t& BlockTop(Browser& b, int block, int slot);
std::int16_t& BlockBottom(Browser& b, int block, int slot);

}  // namespace kestraex
