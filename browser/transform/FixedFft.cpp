/*
 * Transforms and multiplies arrays of 16-bit complex numbers in place, with one power-of-two
 * exponent shared by the whole array. When a result does not fit, HalvePairs halves all the
 * elements and the exponent goes up by one, so the true values are the stored ones times 2 to the
 * returned exponent. NormaliseBlock goes the other way: it scales a block up to use the full range
 * and returns the shift, which a caller has to subtract. Intermediate sums are held in 64 bits, so
 * overflow is detected by comparison and never happens in the arithmetic itself.
 */
#include "browser/transform/FixedFft.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kx {

namespace {

constexpr std::int64_t kProductOverflow = std::int64_t{1} << 30;  // -32768 x -32768: its double leaves 32 bits

bool fits16(std::int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool fits32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A rounded product sum p1 +/- p2 at full scale: true when a doubling, the 32-bit sum or the rounding overflows.
bool product_sum_overflows(std::int64_t p1, std::int64_t p2, std::int64_t doubled_sum) {
  if (p1 == kProductOverflow || p2 == kProductOverflow) return true;
  if (!fits32(doubled_sum)) return true;
  // A sum can fit 32 bits and still round out of range: 2147483647 shifted by 16 rounds to 32768.
  return !fits16(RoundShiftEven(doubled_sum, 16));
}

}  // namespace

void HalvePairs(ComplexPair* data, int count) {
  for (int i = 0; i < count; ++i) {
    data[i].re = HalveEven(data[i].re);
    data[i].im = HalveEven(data[i].im);
  }
}

int NormaliseBlock(ComplexPair* data, int count) {
  int lo = 32767, hi = -32768;
  for (int k = 0; k < count; ++k) {
    lo = std::min({lo, static_cast<int>(data[k].re), static_cast<int>(data[k].im)});
    hi = std::max({hi, static_cast<int>(data[k].re), static_cast<int>(data[k].im)});
  }
  // Zeros would stay below the limits however often they were doubled, so the loop below would not
  // end.
  if (lo == 0 && hi == 0) return 0;
  int s = 0;
  // Doubling goes on while both extremes still fit afterwards: -3000 and 5000 become -6000 and
  // 10000, then -12000 and 20000, and stop with a shift of 2. The limits differ because -16384 may
  // still double to -32768, but 16384 may not double to 32768.
  while (lo >= -16384 && hi < 16384) {
    ++s;
    lo *= 2;
    hi *= 2;
  }
  for (int k = 0; s > 0 && k < count; ++k) {
    data[k].re = static_cast<std::int16_t>(data[k].re * (1 << s));
    data[k].im = static_cast<std::int16_t>(data[k].im * (1 << s));
  }
  return s;
}

// The sign of n picks the direction and its magnitude the length. A length that is refused leaves
// x untouched and returns 0, the same value as a transform that needed no halving. Neither
// direction divides by the length; the result carries only the returned exponent.
std::int16_t FixedFft(std::int16_t n, ComplexPair* x, const ComplexPair* tw, std::uint16_t tableSize) {
  const int N = std::abs(static_cast<int>(n));
  if (N < 2 || (N & 1) != 0) return 0;
  if ((N & (N - 1)) != 0 || N > tableSize) return 0;  // not a length this table serves
  const bool inverse = n < 0;

  // Bit reversal with a reverse-carry increment.
  for (int i = 0, r = 0; i < N; ++i) {
    // Swapping only when i is below r exchanges each pair once; a second swap would undo the
    // first.
    if (i < r) std::swap(x[i], x[r]);
    // Adds one from the top bit downwards: for N = 8, r runs through 0, 4, 2, 6, 1, 5, 3, 7.
    int bit = N >> 1;
    while (bit != 0 && (r & bit) != 0) {
      r ^= bit;
      bit >>= 1;
    }
    r |= bit;
  }

  int exponent = 0;
  for (int L = 1; L < N; L <<= 1) {
    // The table divides a full circle into tableSize steps, so a shorter transform reads it with a
    // wider stride. Mirroring in the branches below keeps the highest index at tableSize / 8.
    const int step = tableSize / (2 * L);
    const int q = L / 4 > 1 ? L / 4 : 1;
    for (int g = 0; g < N; g += 2 * L) {
      for (int j = 0; j < L; ++j) {
        // Octant walk: (c, s) = -(cos, sin) of pi j / L from the first-octant table.
        std::int32_t c, s;
        if (L == 1) {
          c = tw[0].re; s = tw[0].im;
        } else if (L == 2) {
          if (j == 0) { c = tw[0].re; s = tw[0].im; } else { c = tw[0].im; s = tw[0].re; }
        } else if (j < q) {
          c = tw[j * step].re; s = tw[j * step].im;
        } else if (j < 2 * q) {
          c = tw[(2 * q - j) * step].im; s = tw[(2 * q - j) * step].re;
        } else if (j < 3 * q) {
          c = -tw[(j - 2 * q) * step].im; s = tw[(j - 2 * q) * step].re;
        } else {
          c = -tw[(4 * q - j) * step].re; s = tw[(4 * q - j) * step].im;
        }

        ComplexPair& a = x[g + j];
        ComplexPair& b = x[g + j + L];
        const std::int64_t ar = a.re, ai = a.im, br = b.re, bi = b.im;
        const std::int64_t p1 = br * c, p2 = bi * s, p3 = bi * c, p4 = br * s;
        // The factors are negated, which lets a cosine of 1 be held as -32768, where +32768 would
        // not fit. The products therefore come out negated too, and the outputs subtract them for
        // the sum and add them for the difference.
        const std::int64_t pre = inverse ? 2 * (p1 - p2) : 2 * (p1 + p2);
        const std::int64_t pim = inverse ? 2 * (p3 + p4) : 2 * (p3 - p4);

        bool overflow = product_sum_overflows(p1, p2, pre) || product_sum_overflows(p3, p4, pim);
        const std::int64_t tre = RoundShiftEven(pre, 16), tim = RoundShiftEven(pim, 16);
        std::int64_t o[4] = {ar - tre, ai - tim, ar + tre, ai + tim};
        if (!overflow) overflow = !fits16(o[0]) || !fits16(o[1]) || !fits16(o[2]) || !fits16(o[3]);
        if (overflow) {
          // Halve the whole array and keep this butterfly's true results, halved with ties to even.
          int k = 0;
          do {
            ++k;
            ++exponent;
            HalvePairs(x, N);
            // Shifting ar by 16 brings it to the scale of the doubled products, so each output is
            // rounded once from exact values, not from the halved array. With a and b both 32767
            // in the first stage, the sum 65534 does not fit, and one halving stores 32767 and 0.
            o[0] = RoundShiftEven((ar << 16) - pre, 16 + k);
            o[1] = RoundShiftEven((ai << 16) - pim, 16 + k);
            o[2] = RoundShiftEven((ar << 16) + pre, 16 + k);
            o[3] = RoundShiftEven((ai << 16) + pim, 16 + k);
          } while (!fits16(o[0]) || !fits16(o[1]) || !fits16(o[2]) || !fits16(o[3]));
        }
        // These stores come after the halving, because HalvePairs has also changed a and b in the
        // array.
        a.re = static_cast<std::int16_t>(o[0]);
        a.im = static_cast<std::int16_t>(o[1]);
        b.re = static_cast<std::int16_t>(o[2]);
        b.im = static_cast<std::int16_t>(o[3]);
      }
    }
  }
  return static_cast<std::int16_t>(exponent);
}

// Leaves the product in b and returns the number of halvings. A negative n walks a backwards from
// the given pointer, which must then point to the last element to be used, while b still runs
// forwards.
std::int16_t ComplexMultiply(std::int16_t n, const ComplexPair* a, ComplexPair* b) {
  const int N = std::abs(static_cast<int>(n));
  const int stride = n < 0 ? -1 : 1;
  int exponent = 0;
  for (int k = 0; k < N; ++k) {
    const ComplexPair& ak = a[k * stride];
    // The factors are copied first, as the halvings and the stored real part change b[k] before
    // the imaginary part is formed.
    const std::int64_t ar = ak.re, ai = ak.im, br = b[k].re, bi = b[k].im;

    // Real part first, stored before the imaginary part is formed from the old b.
    const std::int64_t p1 = ar * br, p2 = ai * bi, pre = 2 * (p1 - p2);
    int scale = 0;
    std::int64_t re = RoundShiftEven(pre, 16);
    if (product_sum_overflows(p1, p2, pre)) {
      do {
        ++scale;
        ++exponent;
        // Elements not yet multiplied are halved as well, so their products come out at the same
        // exponent as those already stored.
        HalvePairs(b, N);
        re = RoundShiftEven(pre, 16 + scale);
      } while (!fits16(re));
    }
    b[k].re = static_cast<std::int16_t>(re);

    const std::int64_t p3 = ar * bi, p4 = ai * br, pim = 2 * (p3 + p4);
    // Starting from the real part's scale keeps both halves of the number at one exponent. With
    // all four inputs at -32768 the real part forces one halving, the imaginary part is then still
    // 32768, and a second halving brings it to 16384.
    std::int64_t im = RoundShiftEven(pim, 16 + scale);
    const bool im_overflow = scale == 0 ? product_sum_overflows(p3, p4, pim) : !fits16(im);
    if (im_overflow) {
      do {
        ++scale;
        ++exponent;
        HalvePairs(b, N);  // also halves the real part just stored
        im = RoundShiftEven(pim, 16 + scale);
      } while (!fits16(im));
    }
    b[k].im = static_cast<std::int16_t>(im);
  }
  return static_cast<std::int16_t>(exponent);
}

}  // namespace kx
