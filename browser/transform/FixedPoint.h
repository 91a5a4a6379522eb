// Integer arithmetic shared by the transform tables and the fixed-point FFT.
#pragma once

#include <cstdint>

namespace kx {

// One complex point of a transform array: Q15 real part, then Q15 imaginary part.
struct ComplexPair {
  std::int16_t re;
  std::int16_t im;
  friend bool operator==(const ComplexPair&, const ComplexPair&) = default;
};

// sign x (|x| * m / 2^(16+|shift|) / divisor); d 0 truncates, d >= 1 rounds half up on the magnitude,
// d 2 and 4 shift one and two bits more, d 3 divides the rounded value by 3. 0x80000000 with d <= 1 is +1.0.
std::int32_t MulShiftRound(std::int32_t x, std::uint16_t m, std::int16_t shift, int d);

// floor(sqrt(x * 2^32)).
std::uint32_t IntSqrt32(std::uint32_t x);

// (a + b) / 2 rounded half to even.
std::int16_t AverageEven(std::int16_t a, std::int16_t b);

// v / 2 rounded half to even: how a word of an array is halved when the array's exponent grows.
inline std::int16_t HalveEven(std::int16_t v) { return AverageEven(v, 0); }

// p / 2^shift rounded to nearest, ties to even (shift >= 1).
inline std::int64_t RoundShiftEven(std::int64_t p, int shift) {
  const std::int64_t q = p >> shift;
  const std::int64_t rem = p - (q << shift);
  const std::int64_t half = std::int64_t{1} << (shift - 1);
  if (rem > half) return q + 1;
  if (rem == half) return q + (q & 1);
  return q;
}

// The high word of a Q31 value rounded by its bit 15: (x >> 16) + bit 15 of x.
inline std::int32_t RoundHigh(std::int64_t x) { return static_cast<std::int32_t>((x >> 16) + ((x >> 15) & 1)); }

}  // namespace kx
