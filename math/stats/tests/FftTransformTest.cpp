/*
 * Checks the packed real spectrum against short signals with known transforms, and the choice of
 * how many samples are used. Inputs whose length is not a power of two must give the same result
 * as their leading part alone, and refused inputs must leave the caller's spectrum as it was.
 */
#include "math/stats/FftTransform.h"

#include "math/analysis/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using fm::math::largestPowerOfTwo;
using fm::math::transformSpectrum;

TEST(Spectrum, EightSampleExamples) {
  struct Case { const char* name; std::vector<float> in; std::vector<float> out; };
  std::vector<float> cosine(8), sine(8);
  for (int j = 0; j < 8; ++j) {
    cosine[j] = static_cast<float>(std::cos(2 * M_PI * j / 8));
    sine[j] = static_cast<float>(std::sin(2 * M_PI * j / 8));
  }
  // A cosine of one cycle gives N / 2 = 4 in element 2, the real part of X[1]. The sine gives +4
  // in element 3, which fixes the sign convention: a transform with a negative exponent would give
  // -4.
  const Case cases[] = {
      {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
      {"ones", std::vector<float>(8, 1.0f), {8, 0, 0, 0, 0, 0, 0, 0}},
      {"cos", cosine, {0, 0, 4, 0, 0, 0, 0, 0}},
      {"sin", sine, {0, 0, 0, 4, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<float> out;
    ASSERT_EQ(transformSpectrum(c.in, out), S_OK) << c.name;
    ASSERT_EQ(out.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << c.name << " element " << i;
  }
}

TEST(Spectrum, UsesTheLargestPowerOfTwoPrefixWithoutPadding) {
  std::vector<float> in(100);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(0.3 * i) + 0.01 * i);
  std::vector<float> out;
  ASSERT_EQ(transformSpectrum(in, out), S_OK);
  ASSERT_EQ(out.size(), 64u);
  std::vector<float> expected(in.begin(), in.begin() + 64);
  fmRealFFT(64, FALSE, expected.data());
  // Exact equality holds because both sides run the same transform on the same 64 values.
  EXPECT_EQ(out, expected);

  struct Case { std::size_t n, pow2; };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 64}, {217, 128}, {1024, 1024}, {1025, 1024}};
  for (const auto& c : cases) EXPECT_EQ(largestPowerOfTwo(c.n), c.pow2) << c.n;
}

TEST(Spectrum, FewerThanTwoSamplesAreATypeMismatch) {
  for (std::size_t n : {0u, 1u}) {
    std::vector<float> out{5.0f, 6.0f};
    EXPECT_EQ(transformSpectrum(std::vector<float>(n, 1.0f), out), TYPE_E_TYPEMISMATCH) << n;
    EXPECT_EQ(out, (std::vector<float>{5.0f, 6.0f}));  // the last spectrum stays
  }
  std::vector<float> out;
  ASSERT_EQ(transformSpectrum(std::vector<float>{3.0f, 1.0f, 9.0f}, out), S_OK);
  // Two of the three samples are used: 3 + 1 and 3 - 1; the 9 is dropped.
  EXPECT_EQ(out, (std::vector<float>{4.0f, 2.0f}));
}
