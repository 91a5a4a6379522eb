// CellFormatBits, the write block's cell format in one 32-bit value: bit 0 bold, bit 1 italic, bit 2 underline;
// bits 3 to 10 the font colour and bits 11 to 19 the fill, one bit set in each field. The eight colours run in the
// format page's order (Black, White, Red, Blue, Yellow, Green, Light Gray, Dark Gray): colour i is font bit 10 - i
// and fill bit 18 - i; bit 19 is no fill.
#pragma once

#include "platform/com/WinTypes.h"

namespace fmexcel {

inline constexpr LONG kFormatBold = 0x1;
inline constexpr LONG kFormatItalic = 0x2;
inline constexpr LONG kFormatUnderline = 0x4;
inline constexpr LONG kFormatPageDefault = 0x80400;  // black text, no fill
inline constexpr int kColourChoices = 8;
inline constexpr int kNoFillChoice = 8;
inline constexpr LONG kNoFillIndex = -4142;

// The colour a field shows: font 0..7, Black (0) unless exactly one of bits 3 to 9 is set; fill 0..8, No Fill (8)
// unless exactly one of bits 11 to 18 is set.
int font_colour_choice(LONG bits);
int fill_colour_choice(LONG bits);
// The bit of a choice (fill choice 8: bit 19).
LONG font_colour_bit(int choice);
LONG fill_colour_bit(int choice);
// The application's palette index of the field: font 1 for anything but one of bits 3 to 9; fill -4142 (none)
// for anything but one of bits 11 to 18.
LONG font_colour_index(LONG bits);
LONG fill_colour_index(LONG bits);

}  // namespace fmexcel
