// The transform against a long-double DFT, its round trip and scaling, its refusals; the sorts' order rules.
#include "outside/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using fm::outside::sort_list;
using fm::outside::sort_rows;
using fm::outside::transform_forward;
using fm::outside::transform_inverse;

struct Signal {
  std::vector<double> re, im;
};

Signal random_signal(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Signal s{std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    s.re[i] = d(gen);
    s.im[i] = d(gen);
  }
  return s;
}

// X[k] = sum_j x[j] e^(-2 pi i jk/n), every product in long double.
std::vector<std::pair<long double, long double>> reference_dft(const Signal& s) {
  const std::size_t n = s.re.size();
  std::vector<long double> c(n), sn(n);
  for (std::size_t m = 0; m < n; ++m) {
    const long double a = 2 * std::numbers::pi_v<long double> * static_cast<long double>(m) / static_cast<long double>(n);
    c[m] = std::cos(a);
    sn[m] = std::sin(a);
  }
  std::vector<std::pair<long double, long double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    long double r = 0, i = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // The factor repeats every n steps, so the table index is taken modulo n: n = 8, j = 3, k =
      // 5 gives 15 % 8 = 7. Angles stay below one full turn, which keeps cos and sin accurate.
      const std::size_t m = (j * k) % n;
      r += s.re[j] * c[m] + s.im[j] * sn[m];
      i += s.im[j] * c[m] - s.re[j] * sn[m];
    }
    out[k] = {r, i};
  }
  return out;
}

TEST(Transform, ForwardMatchesALongDoubleDftForEverySizeTo4096) {
  for (std::size_t n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(n);
    Signal s = random_signal(n, static_cast<unsigned>(n));
    const auto want = reference_dft(s);
    ASSERT_TRUE(transform_forward(s.re, s.im));
    long double worst = 0, largest = 0;
    for (std::size_t k = 0; k < n; ++k) {
      largest = std::max(largest, std::hypot(want[k].first, want[k].second));
      // The error is measured against the largest bin, so a bin that happens to be near zero isn't
      // held to a relative limit of its own.
      worst = std::max(worst, std::hypot(s.re[k] - want[k].first, s.im[k] - want[k].second));
    }
    EXPECT_LE(worst / largest, 1e-12L);
  }
}

TEST(Transform, InverseUndoesForwardAndAnImpulseGivesAllOnes) {
  // 65536 is left out of the comparison with the reference DFT, which takes n squared steps, over
  // four thousand million at that size.
  for (std::size_t n : {2u, 8u, 1024u, 4096u, 65536u}) {
    SCOPED_TRACE(n);
    const Signal original = random_signal(n, 3);
    Signal s = original;
    ASSERT_TRUE(transform_forward(s.re, s.im));
    ASSERT_TRUE(transform_inverse(s.re, s.im));
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(s.re[i], original.re[i], 1e-12);
      ASSERT_NEAR(s.im[i], original.im[i], 1e-12);
    }
    Signal impulse{std::vector<double>(n), std::vector<double>(n)};
    impulse.re[0] = 1;
    ASSERT_TRUE(transform_forward(impulse.re, impulse.im));
    for (std::size_t k = 0; k < n; ++k) {
      // Exact comparison works because each bin is 1 plus products with zero, so nothing is
      // rounded.
      ASSERT_EQ(impulse.re[k], 1.0);
      ASSERT_EQ(impulse.im[k], 0.0);
    }
    // The inverse of all ones is the impulse again, on its own scale.
    ASSERT_TRUE(transform_inverse(impulse.re, impulse.im));
    // Without a division by n in the inverse, this would be n instead of 1.
    EXPECT_NEAR(impulse.re[0], 1.0, 1e-15);
    EXPECT_NEAR(impulse.re[n / 2], 0.0, 1e-15);
  }
}

TEST(Transform, RefusesSizesThatAreNoPowerOfTwoAndChangesNothing) {
  // 0 and 1 are refused as well, and so is 131072, which is 2 to the 17th but twice the largest
  // size transformed above.
  for (std::size_t n : {0u, 1u, 3u, 6u, 1000u, 131072u}) {
    SCOPED_TRACE(n);
    Signal s = random_signal(n, 5);
    const Signal before = s;
    EXPECT_FALSE(transform_forward(s.re, s.im));
    EXPECT_FALSE(transform_inverse(s.re, s.im));
    EXPECT_EQ(s.re, before.re);
    EXPECT_EQ(s.im, before.im);
  }
  Signal s = random_signal(8, 6);
  const Signal before = s;
  // 8 is a valid size, so the refusal comes from the lengths 8 and 4 not matching.
  EXPECT_FALSE(transform_forward(s.re, std::span(s.im).first(4)));
  EXPECT_EQ(s.re, before.re);
}

TEST(Sorts, ListOrderIsStableWithNaNLast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> v{2, nan, -1, 3, 0, 3};
  // Descending order is 3, 3, 2, 0, -1, NaN. NaN compares false with every number, so it needs a
  // rule of its own; it goes last here and in the ascending sort below.
  sort_list(v, true);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[2], 2);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(v[4], -1);
  EXPECT_TRUE(std::isnan(v[5]));
  std::vector<float> w{2, nan, -1, 3};
  sort_list(w, false);
  EXPECT_EQ(w[0], -1);
  EXPECT_EQ(w[2], 3);
  EXPECT_TRUE(std::isnan(w[3]));
}

TEST(Sorts, TableRowsMoveWholeAndEqualKeysKeepTheirOrder) {
  // Rows 0..3 of a table with a spare row (stride 5), three columns: key, row tag, tag x 10.
  const double keys[] = {1, 4, 1, 9};
  std::vector<double> t(15, -7);
  // Columns lie one after another, so row r of column c is t[r + 5 * c].
  for (int r = 0; r < 4; ++r) {
    t[r] = keys[r];
    t[r + 5] = r;
    t[r + 10] = r * 10;
  }
  sort_rows(t.data(), 5, 4, 3, 0, true);
  // Keys 1, 4, 1, 9 in descending order come from rows 3, 1, 0, 2; the two equal keys keep row 0
  // ahead of row 2.
  const double want_tags[] = {3, 1, 0, 2};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(t[r + 5], want_tags[r]);
    EXPECT_EQ(t[r + 10], want_tags[r] * 10);
    EXPECT_EQ(t[r], keys[static_cast<int>(want_tags[r])]);
  }
  EXPECT_EQ(t[4], -7);  // the spare row is no row of the sort
  sort_rows(t.data(), 5, 4, 3, 0, false);
  // This sort starts from the order 3, 1, 0, 2. Rows 0 and 2 tie and stay in that order, so the
  // result is 0, 2, 1, 3.
  const double ascending[] = {0, 2, 1, 3};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(t[r + 5], ascending[r]);
}

}  // namespace
