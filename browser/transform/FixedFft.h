// Radix-2 FFT and complex vector product on Q15 pairs with a block exponent.
//
// Every routine works in place and returns how many times it halved its whole array to avoid an overflow;
// the caller adds that to the array's exponent (true values = stored words x 2^exponent).
#pragma once

#include <cstdint>

#include "browser/transform/FixedPoint.h"

namespace kx {

// N = |n| points (a power of two, N <= tableSize): n > 0 forward (e^-j), n < 0 inverse (e^+j), no 1/N.
// twiddles holds tableSize/8 + 1 pairs of -(cos, sin) over the first octant. An odd N (1 included) is left alone.
std::int16_t FixedFft(std::int16_t n, ComplexPair* data, const ComplexPair* twiddles, std::uint16_t tableSize);

// b[k] = a[k] * b[k] for k < |n|; with n < 0, a steps backwards (b[k] = a[-k]). Overflow halves the |n| pairs of b.
std::int16_t ComplexMultiply(std::int16_t n, const ComplexPair* a, ComplexPair* b);

// Doubles count pairs while every word stays within [-16384, 16383]; returns the number of doublings (0 for
// an all-zero block), which the caller subtracts from the exponent.
int NormaliseBlock(ComplexPair* data, int count);

// Halves count pairs once, each word rounded half to even.
void HalvePairs(ComplexPair* data, int count);

}  // namespace kx
