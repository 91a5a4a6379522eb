/*
 * Checks the array statistics and the reading of text elements. Small readers built from vectors
 * stand in for the block's array and feed computeStatistics, whose results are compared with
 * values worked out by hand. Results filled in beforehand show which fields a refused run leaves
 * alone.
 */
#include "math/stats/BlockStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using fm::math::computeStatistics;
using fm::math::parseStatisticsText;
using fm::math::StatisticsResults;

namespace {

// The lambda holds its own copy, so the reader doesn't depend on the life of the vector passed in.
fm::math::StatisticsElementReader numbers(const std::vector<float>& v) {
  return [v](std::size_t i) -> std::optional<float> { return v[i]; };
}

fm::math::StatisticsElementReader texts(const std::vector<std::u16string>& v) {
  return [v](std::size_t i) { return parseStatisticsText(v[i]); };
}

}  // namespace

TEST(BlockStatistics, OneToFour) {
  StatisticsResults r;
  ASSERT_EQ(computeStatistics(4, numbers({3, 1, 4, 2}), r), S_OK);
  EXPECT_EQ(r.mean, 2.5f);
  // The squared deviations add up to 5 and are divided by n - 1 = 3, while the average deviation
  // below is 4 / 4.
  EXPECT_FLOAT_EQ(r.variance, 1.6666666f);
  EXPECT_FLOAT_EQ(r.stdDeviation, 1.2909944f);
  EXPECT_EQ(r.avgDeviation, 1.0f);
  EXPECT_EQ(r.minValue, 1.0f);
  EXPECT_EQ(r.maxValue, 4.0f);
}

TEST(BlockStatistics, TextElements) {
  StatisticsResults r;
  ASSERT_EQ(computeStatistics(3, texts({u"1", u"2", u"3"}), r), S_OK);
  EXPECT_EQ(r.mean, 2.0f);
  EXPECT_EQ(r.minValue, 1.0f);
  EXPECT_EQ(r.maxValue, 3.0f);

  struct Case { std::u16string text; std::optional<float> value; };
  const Case cases[] = {
      {u" 2", 2.0f}, {u"\t\n2.5", 2.5f}, {u"2 ", std::nullopt}, {u"", 0.0f}, {u" ", std::nullopt},
      {u"x", std::nullopt}, {u"12abc", std::nullopt}, {u"-7", -7.0f}, {u"+3", 3.0f}, {u".5", 0.5f},
      {u"5.", 5.0f}, {u"1e3", 1000.0f}, {u"1E-2", 0.01f}, {u"1e", std::nullopt}, {u".", std::nullopt},
      {u"0x10", std::nullopt}, {u"inf", std::nullopt}, {u"nan", std::nullopt}, {u"--1", std::nullopt},
      {u"1e999", INFINITY}, {u"-1e60", -INFINITY}, {u"\u00a02", std::nullopt},
  };
  // The whole text must be used up: in "1e" the number ends before the e, and in "0x10" after the
  // 0, so both leave a rest and are refused. "-1e60" fits a double but not a float and becomes
  // infinite.
  for (const auto& c : cases) {
    const auto v = parseStatisticsText(c.text);
    EXPECT_EQ(v.has_value(), c.value.has_value()) << std::string(c.text.begin(), c.text.end());
    if (v && c.value) {
      EXPECT_EQ(*v, *c.value) << std::string(c.text.begin(), c.text.end());
    }
  }
}

TEST(BlockStatistics, AnUnreadableElementStopsTheRunAfterTheExtremesSoFar) {
  StatisticsResults r{9, 9, 9, 9, 9, 9};
  // Reading stops at "x", so 100 never reaches the maximum. The first element replaces the old
  // extremes outright, which is why the maximum falls from 9 to 5.
  EXPECT_EQ(computeStatistics(4, texts({u"5", u"-2", u"x", u"100"}), r), TYPE_E_TYPEMISMATCH);
  EXPECT_EQ(r.minValue, -2.0f);
  EXPECT_EQ(r.maxValue, 5.0f);
  EXPECT_EQ(r.mean, 9.0f);
  EXPECT_EQ(r.variance, 9.0f);
  EXPECT_EQ(r.stdDeviation, 9.0f);
  EXPECT_EQ(r.avgDeviation, 9.0f);
}

TEST(BlockStatistics, NoElementsAreRefusedAndOneHasNoVariance) {
  StatisticsResults r{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(computeStatistics(0, numbers({}), r), TYPE_E_TYPEMISMATCH);
  EXPECT_EQ(r.mean, 1.0f);
  EXPECT_EQ(r.maxValue, 6.0f);
  ASSERT_EQ(computeStatistics(1, numbers({7}), r), S_OK);
  EXPECT_EQ(r.mean, 7.0f);
  EXPECT_EQ(r.minValue, 7.0f);
  EXPECT_EQ(r.maxValue, 7.0f);
  // With one value the divisor n - 1 is 0, giving 0 / 0.
  EXPECT_TRUE(std::isnan(r.variance));
  EXPECT_TRUE(std::isnan(r.stdDeviation));
}
