/*
 * Turns the two colour fields of a packed cell format into choice numbers and palette indexes, and
 * choices back into bits. Both readers go through single_bit, and an ambiguous or empty field
 * falls back to Black or to no fill.
 */
#include "office/flexcel/CellFormatBits.h"

#include <bit>
#include <cstdint>

namespace fmexcel {

namespace {

constexpr LONG kPalette[kColourChoices] = {1, 2, 3, 5, 6, 10, 15, 16};

// The one bit set in bits first..last of the value, or -1 when none or several are.
int single_bit(LONG bits, int first, int last) {
  const auto field = static_cast<std::uint32_t>(bits) & (((1u << (last - first + 1)) - 1u) << first);
  if (std::popcount(field) != 1) return -1;
  return std::countr_zero(field);
}

}  // namespace

int font_colour_choice(LONG bits) {
  // Bit 10 is part of the count. Bit 8 alone gives choice 10 - 8 = 2, palette index 3; bits 8 and
  // 10 together are two and give Black.
  const int bit = single_bit(bits, 3, 10);
  return bit >= 3 && bit <= 9 ? 10 - bit : 0;
}

int fill_colour_choice(LONG bits) {
  const int bit = single_bit(bits, 11, 19);
  return bit >= 11 && bit <= 18 ? 18 - bit : kNoFillChoice;
}

LONG font_colour_bit(int choice) { return choice >= 0 && choice < kColourChoices ? LONG{1} << (10 - choice) : 0x400; }

LONG fill_colour_bit(int choice) {
  return choice >= 0 && choice < kColourChoices ? LONG{1} << (18 - choice) : LONG{1} << 19;
}

LONG font_colour_index(LONG bits) { return kPalette[font_colour_choice(bits)]; }

LONG fill_colour_index(LONG bits) {
  const int choice = fill_colour_choice(bits);
  return choice == kNoFillChoice ? kNoFillIndex : kPalette[choice];
}

}  // namespace fmexcel
