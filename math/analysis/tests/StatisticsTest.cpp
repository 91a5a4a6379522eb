/*
 * Checks fmStatistics, which hands back a mean, a variance, a standard deviation and an average
 * absolute deviation through four pointers. A small helper gathers them into one struct, and the
 * tests compare that with hand-worked numbers, with a double-precision reference over 5000
 * samples, and with NaN where a result is undefined.
 */
#include "math/analysis/Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Result { float mean, var, sd, ad; };

Result statistics(const std::vector<float>& v, LONG n) {
  // No test here expects -1, so an output that was never written shows up as a failure.
  Result r{-1, -1, -1, -1};
  fmStatistics(n, v.data(), &r.mean, &r.var, &r.sd, &r.ad);
  return r;
}

}  // namespace

TEST(Statistics, OneToFour) {
  const Result r = statistics({1, 2, 3, 4}, 4);
  EXPECT_EQ(r.mean, 2.5f);
  // The deviations are -1.5, -0.5, 0.5 and 1.5. Their squares sum to 5, and 5 / (n - 1) = 5 / 3.
  // Their absolute values sum to 4, and 4 / n = 1.
  EXPECT_FLOAT_EQ(r.var, 1.6666666f);
  EXPECT_FLOAT_EQ(r.sd, 1.2909944f);
  EXPECT_EQ(r.ad, 1.0f);
}

TEST(Statistics, MatchesADoublePrecisionReference) {
  std::mt19937 gen(11);
  std::normal_distribution<float> dist(1000.0f, 3.0f);  // a large mean, where a one-pass formula would fail
  std::vector<float> v(5000);
  for (auto& x : v) x = dist(gen);
  double mean = 0;
  for (float x : v) mean += x;
  mean /= v.size();
  double ss = 0, sa = 0;
  for (float x : v) {
    ss += (x - mean) * (x - mean);
    sa += std::fabs(x - mean);
  }
  const Result r = statistics(v, static_cast<LONG>(v.size()));
  EXPECT_NEAR(r.mean, mean, 1e-4);
  // The tolerance is relative, a thousandth of the variance, so about 0.009 for a deviation of 3.
  EXPECT_NEAR(r.var, ss / (v.size() - 1), 1e-3 * ss / v.size());
  EXPECT_NEAR(r.sd, std::sqrt(ss / (v.size() - 1)), 1e-3);
  EXPECT_NEAR(r.ad, sa / v.size(), 1e-3);
}

TEST(Statistics, OneValueHasNoVarianceAndNoValuesGiveNaN) {
  const Result one = statistics({7}, 1);
  EXPECT_EQ(one.mean, 7.0f);
  EXPECT_EQ(one.ad, 0.0f);
  EXPECT_TRUE(std::isnan(one.var));
  EXPECT_TRUE(std::isnan(one.sd));
  // The count alone decides here: the vector still holds a value.
  for (LONG n : {0, -3}) {
    const Result none = statistics({7}, n);
    EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.var) && std::isnan(none.sd) && std::isnan(none.ad));
  }
  float m = 0, var = 0, sd = 0, ad = 0;
  fmStatistics(4, nullptr, &m, &var, &sd, &ad);  // no values to read
  EXPECT_TRUE(std::isnan(m));
}
