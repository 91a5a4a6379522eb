/*
 * Checks how values are sorted, binned, normalised and refused. Two helpers build the main kinds
 * of settings: a bin count with the range taken from the data, and a set range with a bin width.
 * Each test passes a vector that computeHistogram sorts in place, then compares status, edges and
 * counts, so the data must be built anew wherever its order or content matters.
 */
#include "math/stats/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace fm::math;

namespace {

// The increment stays 0, so the width is derived as range / bins.
HistogramSettings binsOf(LONG bins) {
  HistogramSettings s;
  s.numberOfBins = bins;
  return s;
}

HistogramSettings setRange(double min, double max, double inc) {
  HistogramSettings s;
  s.range = flSetRange;
  s.binMinValue = min;
  s.binMaxValue = max;
  s.binIncrement = inc;
  // Zero replaces the default of 1, so that the count is derived from the increment.
  s.numberOfBins = 0;
  return s;
}

}  // namespace

TEST(Histogram, ZeroToTenInFiveBinsWithTheMaximumInTheLastBin) {
  std::vector<double> data{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const auto r = computeHistogram(data, binsOf(5));
  EXPECT_EQ(r.status, S_OK);
  ASSERT_TRUE(r.produced);
  EXPECT_EQ(r.edges, (std::vector<double>{0, 2, 4, 6, 8}));
  // The width is 2 and edges stop at five, so 10 opens no bin of its own; the last bin includes
  // its upper end and takes 8, 9 and 10.
  EXPECT_EQ(r.counts, (std::vector<double>{2, 2, 2, 2, 3}));
  EXPECT_EQ(data, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // DataArray: sorted
}

TEST(Histogram, ValuesOutsideASetRange) {
  struct Case { SHORT outlying; std::vector<double> counts; };
  // 10 / 3 gives 3.33 bins, and edges are added while their number is below that, which makes
  // four; the last bin is only 1 wide. The values 0, 5 and 10 are counted in bins 0, 1 and 3, and
  // -1 and 11 go to the end bins only when asked for.
  const Case cases[] = {{flDiscardOutlyingData, {1, 1, 0, 1}}, {flCountOutlyingData, {2, 1, 0, 2}}};
  for (const auto& c : cases) {
    std::vector<double> data{11, -1, 5, 0, 10};
    HistogramSettings s = setRange(0, 10, 3);
    s.outlying = c.outlying;
    const auto r = computeHistogram(data, s);
    EXPECT_EQ(r.status, DISP_E_OVERFLOW);
    ASSERT_TRUE(r.produced);  // still made
    EXPECT_EQ(r.edges, (std::vector<double>{0, 3, 6, 9}));
    EXPECT_EQ(r.counts, c.counts);
  }
  // A Range other than 0 and 1 takes the set limits but does not report values outside them.
  std::vector<double> data{11, -1, 5, 0, 10};
  HistogramSettings s = setRange(0, 10, 3);
  s.range = 2;
  const auto r = computeHistogram(data, s);
  EXPECT_EQ(r.status, S_OK);
  EXPECT_EQ(r.counts, (std::vector<double>{1, 1, 0, 1}));
}

TEST(Histogram, BinComparisonsAllowTheTolerance) {
  // eps = inc * 1e-5 = 2e-5: a value just below an edge already belongs to the bin starting there.
  std::vector<double> data{0, 2 - 3e-5, 2 - 1e-5, 2.00001, 4};
  const auto r = computeHistogram(data, binsOf(2));
  EXPECT_EQ(r.edges, (std::vector<double>{0, 2}));
  // 2 - 3e-5 lies outside the tolerance and stays in the first bin with 0.
  EXPECT_EQ(r.counts, (std::vector<double>{2, 3}));
}

TEST(Histogram, AccumulatedValuesAreSortedTogether) {
  std::vector<double> data{2, 1};
  computeHistogram(data, binsOf(1));
  data.push_back(3);  // a later input appended while Accumulate is set
  // The range is derived again from all values, now 1 to 3, and the single bin includes both ends.
  const auto r = computeHistogram(data, binsOf(1));
  EXPECT_EQ(data, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(r.counts, (std::vector<double>{3}));
}

TEST(Histogram, Normalisation) {
  std::vector<double> data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  HistogramSettings s = binsOf(5);
  s.normalize = flNormalizeTo100;
  auto r = computeHistogram(data, s);
  EXPECT_DOUBLE_EQ(std::accumulate(r.counts.begin(), r.counts.end(), 0.0), 100.0);
  // 11 values are counted, three of them in the last bin.
  EXPECT_DOUBLE_EQ(r.counts[4], 3.0 / 11 * 100);
  s.normalize = flNormalizeToScale;
  s.scale = 2.5;
  r = computeHistogram(data, s);
  EXPECT_DOUBLE_EQ(std::accumulate(r.counts.begin(), r.counts.end(), 0.0), 2.5);
  // Nothing counted: zero counts, not a division by zero.
  std::vector<double> outside{50, 60};
  HistogramSettings far = setRange(0, 10, 5);
  far.normalize = flNormalizeTo100;
  r = computeHistogram(outside, far);
  // The status still reports the values outside, even though discarding them leaves nothing to
  // normalise.
  EXPECT_EQ(r.status, DISP_E_OVERFLOW);
  EXPECT_EQ(r.counts, (std::vector<double>{0, 0}));
  std::vector<double> none;
  r = computeHistogram(none, far);
  // A set range needs no data, so an empty input gives empty bins rather than a failure.
  EXPECT_EQ(r.status, S_OK);
  EXPECT_EQ(r.counts, (std::vector<double>{0, 0}));
}

TEST(Histogram, NoUsableBinsOrRangeIsInvalidData) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case { const char* name; std::vector<double> data; HistogramSettings s; };
  HistogramSettings noBins = binsOf(0);
  HistogramSettings negativeInc = binsOf(0);
  negativeInc.binIncrement = -1;
  HistogramSettings negativeBins = binsOf(-3);
  // The cases stop at different checks: without a count, an increment of 0 or less fails at once;
  // a negative count derives no width; equal limits, reversed limits and NaN limits all fail min <
  // max. Data that is empty or all NaN has no first number to derive a range from.
  const Case cases[] = {
      {"no increment, no count", {1, 2}, noBins},
      {"negative increment", {1, 2}, negativeInc},
      {"negative count", {1, 2}, negativeBins},
      {"one value: empty range", {4}, binsOf(3)},
      {"equal values", {4, 4, 4}, binsOf(3)},
      {"no data to derive the range", {}, binsOf(3)},
      {"only NaNs", {nan, nan}, binsOf(3)},
      {"set range upside down", {1}, setRange(10, 0, 1)},
      {"set range NaN", {1}, setRange(nan, 10, 1)},
  };
  for (const auto& c : cases) {
    std::vector<double> data = c.data;
    const auto r = computeHistogram(data, c.s);
    EXPECT_EQ(r.status, E_INVALID_DATA) << c.name;
    EXPECT_FALSE(r.produced) << c.name;
  }
}

TEST(Histogram, NaNsSortLastAndCountNowhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> data{nan, 3, 1, nan, 2};
  const auto r = computeHistogram(data, binsOf(2));
  EXPECT_EQ(r.status, S_OK);
  EXPECT_EQ(r.edges, (std::vector<double>{1, 2}));
  // The range is 1 to 3 with width 1, so 2 and 3 share the last bin. Comparisons with NaN are
  // false, which keeps both NaNs out of the bins.
  EXPECT_EQ(r.counts, (std::vector<double>{1, 2}));
  EXPECT_EQ(data[2], 3);
  EXPECT_TRUE(std::isnan(data[3]) && std::isnan(data[4]));
}

TEST(Histogram, TooManyEdgesFailInsteadOfTakingAllMemory) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case { const char* name; HistogramSettings s; };
  // The first asks for 1e12 edges and the second for infinitely many; both end at
  // kMaxHistogramEdges.
  const Case cases[] = {{"tiny increment", setRange(0, 1e9, 1e-3)}, {"infinite range", setRange(0, inf, 1)}};
  for (const auto& c : cases) {
    std::vector<double> data{1, 2, 3};
    const auto r = computeHistogram(data, c.s);
    EXPECT_EQ(r.status, E_OUTOFMEMORY) << c.name;
    EXPECT_FALSE(r.produced) << c.name;
  }
  // Just at the cap still works.
  std::vector<double> data{0.5};
  // The loop ends because the wanted number of edges is reached, before the cap is tested once
  // more.
  const auto r = computeHistogram(data, setRange(0, static_cast<double>(kMaxHistogramEdges), 1));
  EXPECT_EQ(r.status, S_OK);
  EXPECT_EQ(r.edges.size(), kMaxHistogramEdges);
}
