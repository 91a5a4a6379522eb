/*
 * Works in 64-bit intermediates, so 32-bit operands cannot overflow before the result is rounded
 * and narrowed.
 */
#include "browser/transform/FixedPoint.h"

namespace kx {

std::int32_t MulShiftRound(std::int32_t x, std::uint16_t m, std::int16_t shift, int d) {
  bool negative = x < 0;
  const std::uint64_t magnitude = x == INT32_MIN ? (std::uint64_t{1} << 31)
                                                 : static_cast<std::uint64_t>(negative ? -std::int64_t{x} : x);
  if (x == INT32_MIN && d <= 1) negative = false;  // Q31 +1.0
  if (shift < 0) negative = !negative;
  int bits = 16 + (shift < 0 ? -shift : shift);
  if (d == 2) bits += 1;
  if (d == 4) bits += 2;
  const std::uint64_t product = magnitude * m;
  std::uint64_t q;
  if (d == 0) {
    q = product >> bits;
  } else {
    // Stopping one bit short and adding 1 rounds half up: 3 x 0x8000 with bits = 16 leaves 3, then
    // (3 + 1) >> 1 = 2.
    q = ((product >> (bits - 1)) + 1) >> 1;
    if (d == 3) {
      const std::uint64_t r = q % 3;
      q = q / 3 + (r == 2 ? 1 : 0);
    }
  }
  const std::int64_t v = negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
  return static_cast<std::int32_t>(v);
}

std::uint32_t IntSqrt32(std::uint32_t x) {
  // Digit by digit over the 64-bit radicand x * 2^32: exact floor of the root.
  std::uint64_t n = static_cast<std::uint64_t>(x) << 32;
  std::uint64_t root = 0;
  std::uint64_t bit = std::uint64_t{1} << 62;
  while (bit > n) bit >>= 2;
  // n holds what remains of the radicand and bit walks down the powers of four. Each step settles
  // one binary digit of the root, so 32 digits fill the result exactly.
  while (bit != 0) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<std::uint32_t>(root);
}

std::int16_t AverageEven(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(RoundShiftEven(std::int64_t{a} + b, 1));
}

}  // namespace kx
