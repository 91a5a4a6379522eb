/*
 * Checks the FFT and the complex product against small cases with exact words and against a
 * double-precision DFT. The fixture builds tables for 16384 points, the largest power of two an
 * int16 length can hold, and fft() runs lengths of either sign on them. Comparisons with the
 * reference first scale the stored words by 2 to the returned number of halvings.
 */
#include "browser/transform/FixedFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "browser/transform/TransformTables.h"
#include "browser/transform/tests/Reference.h"

namespace kx {
namespace {

using testref::Cx;

class FixedFftTest : public ::testing::Test {
 protected:
  void SetUp() override { tables.BuildSineTables(16384); }
  std::int16_t fft(std::int16_t n, std::vector<ComplexPair>& data) {
    return FixedFft(n, data.data(), tables.TwiddlePairs().data(), static_cast<std::uint16_t>(tables.TableSize()));
  }
  TransformTables tables;
};

TEST_F(FixedFftTest, OddLengthsAreLeftAlone) {
  for (std::int16_t n : {1, 3, 5, -7}) {
    auto data = testref::random_pairs(8, 20000, 1);
    const auto before = data;
    EXPECT_EQ(fft(n, data), 0);
    EXPECT_EQ(data, before);
  }
}

// Every bin of an impulse equals its one nonzero input, so nothing grows and no halving is due.
TEST_F(FixedFftTest, ImpulseGivesAFlatSpectrumWithoutScaling) {
  std::vector<ComplexPair> data(64, ComplexPair{});
  data[0] = {32767, 0};
  EXPECT_EQ(fft(64, data), 0);
  for (const auto& p : data) EXPECT_EQ(p, (ComplexPair{32767, 0}));
}

// The true sum is 4 x 16384 = 65536, stored as 16384 with exponent 2.
TEST_F(FixedFftTest, DcOverflowHalvesUntilItFits) {
  std::vector<ComplexPair> data(4, ComplexPair{16384, 0});
  EXPECT_EQ(fft(4, data), 2);
  EXPECT_EQ(data[0], (ComplexPair{16384, 0}));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(data[k], (ComplexPair{0, 0}));
}

TEST_F(FixedFftTest, MinusOneTimesTheMinusOneEntryHalvesTheArray) {
  // B = -32768 meets the table's exact -1.0: the doubled product leaves 32 bits.
  std::vector<ComplexPair> data = {{0, 0}, {-32768, 0}};
  // The difference 0 - (-32768) = 32768 does not fit in a word, so both outputs are stored at half
  // scale.
  EXPECT_EQ(fft(2, data), 1);
  EXPECT_EQ(data[0], (ComplexPair{-16384, 0}));
  EXPECT_EQ(data[1], (ComplexPair{16384, 0}));
}

TEST_F(FixedFftTest, MatchesTheDftAndRoundTripsForEveryLength) {
  for (int N = 2; N <= 16384; N *= 2) {
    auto data = testref::random_pairs(N, 16000, static_cast<unsigned>(N));
    const auto input = data;
    // The direct DFT takes N^2 steps, so lengths above 1024 get an empty reference and rely on the
    // round trip alone.
    const auto want = testref::dft(N <= 1024 ? testref::to_complex(input, N) : std::vector<Cx>{}, false);
    const int e1 = fft(static_cast<std::int16_t>(N), data);
    const int log2n = static_cast<int>(std::lround(std::log2(N)));
    if (N <= 1024) {
      // Rounding at each of log2 N stages, at the scale the array had then.
      EXPECT_LE(testref::max_error(data, e1, want, N), std::ldexp(1.0, e1) * (log2n + 1)) << N;
    }
    const int e2 = fft(static_cast<std::int16_t>(-N), data);
    double worst = 0;
    const double scale = std::ldexp(1.0, e1 + e2);
    for (int i = 0; i < N; ++i) {
      // Neither direction divides by N, so the round trip returns N times the input. The bound
      // counts both transforms: for N = 16384 it is 2 x 14 + 2 = 30 units of the final scale.
      worst = std::max(worst, std::abs(data[i].re * scale - double(N) * input[i].re));
      worst = std::max(worst, std::abs(data[i].im * scale - double(N) * input[i].im));
    }
    EXPECT_LE(worst, scale * (2 * log2n + 2)) << "N=" << N << " e1=" << e1 << " e2=" << e2;
  }
}

TEST(ComplexMultiply, ProductsRoundAndBackwardsStrideReadsADescending) {
  const std::vector<ComplexPair> a = {{16384, 0}, {0, 16384}, {16384, 16384}};
  std::vector<ComplexPair> b = {{1000, 2000}, {1000, 2000}, {1000, 2000}};
  // Backwards from a[2]: b[0] *= a[2], b[1] *= a[1], b[2] *= a[0].
  EXPECT_EQ(ComplexMultiply(-3, a.data() + 2, b.data()), 0);
  // (0.5 + 0.5j) x (1000 + 2000j) = -500 + 1500j.
  EXPECT_EQ(b[0], (ComplexPair{-500, 1500}));
  EXPECT_EQ(b[1], (ComplexPair{-1000, 500}));
  EXPECT_EQ(b[2], (ComplexPair{500, 1000}));
}

TEST(ComplexMultiply, OverflowHalvesExactlyThePairsOfB) {
  const std::vector<ComplexPair> a = {{1000, 0}, {-32768, 0}};
  // n = -2 from a[1]: b[0] *= a[1], b[1] *= a[0]; b[2] lies outside b.
  std::vector<ComplexPair> b = {{-32768, 0}, {-32768, 0}, {7777, 7777}};
  EXPECT_EQ(ComplexMultiply(-2, a.data() + 1, b.data()), 1);
  EXPECT_EQ(b[0], (ComplexPair{16384, 0}));  // -1.0 x -1.0 overflowed: +1.0 at half scale
  EXPECT_EQ(b[1], (ComplexPair{-500, 0}));   // halved to -16384 first, then times 1000/32768
  EXPECT_EQ(b[2], (ComplexPair{7777, 7777}));

  // Words of -32768 alone cause no halving: here each product fits, so the return value is 0.
  std::vector<ComplexPair> c = {{3000, -3000}, {-32768, 0}};
  EXPECT_EQ(ComplexMultiply(-2, a.data() + 1, c.data()), 0);
  EXPECT_EQ(c[0], (ComplexPair{-3000, 3000}));
  EXPECT_EQ(c[1], (ComplexPair{-1000, 0}));
}

}  // namespace
}  // namespace kx
