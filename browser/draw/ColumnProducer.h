// Sample words of the open file turned into screen columns: the block reader with its cache, the reduction of c
// scans into a (min, max) pair per channel, expansion, and the ring discipline of filling in either direction.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b);
std::int64_t PositiveMod(std::int64_t a, std::int64_t b);

// Loads into the half the aligned block that holds data word `word`; the bytes read.
std::uint32_t ReadDataBlock(Browser& b, int half, std::int64_t word);

// The column word of the next channel; in output mode (> 0 a value word, < 0 max << 16 | min) nothing is stored.
std::int32_t CompressColumns(Browser& b);
// One column of every channel in the current direction; 1 (nothing done) when the ring is full that way.
int AdvanceColumn(Browser& b);

// The column number (from scan 0, in expanded columns / c) of a ring index.
std::int64_t ColumnNumberOf(const Browser& b, int ringIndex);
// Sets the reader so that the next column produced in `direction` is column `column`.
void PositionReader(Browser& b, int direction, std::int64_t column, bool prime);
// Changes the direction and places the reader at the other end of the ring, so columns continue seamlessly.
void SetDirectionAndReposition(Browser& b, int direction);

// The idle fill: one column towards the current direction; nonzero when the ring is complete that way.
int FillStep(Browser& b);

}  // namespace kestraex
