// Double-precision references for the fixed-point transform tests.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "browser/transform/FixedPoint.h"

namespace kx::testref {

using Cx = std::complex<double>;

// Sums the definition directly, with no 1/n in either direction, to match FixedFft. The turn index
// is k x m modulo n, so each factor comes from one table of n angles within a single turn: for n =
// 8 and k = 3 it runs 0, 3, 6, 1. An empty input gives an empty result.
inline std::vector<Cx> dft(const std::vector<Cx>& x, bool inverse) {
  const std::size_t n = x.size();
  std::vector<Cx> out(n), turn(n);
  const double sign = inverse ? 1.0 : -1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = sign * 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    turn[i] = Cx(std::cos(angle), std::sin(angle));
  }
  for (std::size_t k = 0; k < n; ++k) {
    Cx sum = 0;
    std::size_t index = 0;
    for (std::size_t m = 0; m < n; ++m) {
      sum += x[m] * turn[index];
      index += k;
      if (index >= n) index %= n;
    }
    out[k] = sum;
  }
  return out;
}

// A fixed seed makes a failing case repeatable. amplitude must not exceed 32767, or the casts to
// int16 would change the values.
inline std::vector<ComplexPair> random_pairs(std::size_t n, int amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  std::vector<ComplexPair> v(n);
  for (auto& p : v) p = {static_cast<std::int16_t>(dist(gen)), static_cast<std::int16_t>(dist(gen))};
  return v;
}

// n must not exceed v.size(). The words are taken as plain integers, not as fractions of 32768.
inline std::vector<Cx> to_complex(const std::vector<ComplexPair>& v, std::size_t n) {
  std::vector<Cx> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = Cx(v[i].re, v[i].im);
  return out;
}

// Largest difference between stored words x 2^exponent and the reference, over the first n points.
inline double max_error(const std::vector<ComplexPair>& got, int exponent, const std::vector<Cx>& want,
                        std::size_t n) {
  double worst = 0;
  const double scale = std::ldexp(1.0, exponent);
  for (std::size_t i = 0; i < n; ++i) {
    // Real and imaginary parts are judged separately, so the result is the worst single word and
    // not a complex distance.
    worst = std::max(worst, std::abs(got[i].re * scale - want[i].real()));
    worst = std::max(worst, std::abs(got[i].im * scale - want[i].imag()));
  }
  return worst;
}

}  // namespace kx::testref
