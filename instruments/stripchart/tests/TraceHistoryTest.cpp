// The strip chart's bounded history.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instruments/stripchart/TraceHistory.h"

namespace fmvi {
namespace {

using Floats = std::vector<float>;

// Checks a per-trace sample store that keeps the newest samples up to a capacity, and the function
// that works out that capacity from a chart's width and sample spacing. Samples are appended in
// chunks of varying length and read back oldest first. Changing the capacity midway, using several
// traces and appending for a long time must not disturb that order or the bound.
TEST(TraceHistory, AppendsKeepTheNewestSamplesInOrder) {
  struct Case {
    std::size_t capacity;
    std::vector<Floats> puts;
    Floats expected;
  } cases[] = {
      {5, {{1, 2}, {3, 4}}, {1, 2, 3, 4}},
      {5, {{1, 2, 3}, {4, 5, 6, 7}}, {3, 4, 5, 6, 7}},  // the oldest go first
      {3, {{1, 2, 3, 4, 5, 6, 7}}, {5, 6, 7}},          // one put longer than the history
      {4, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {9, 10, 11, 12}},
      {1, {{1, 2}, {3}}, {3}},
      {4, {{}, {1}}, {1}},
  };
  for (const Case& c : cases) {
    TraceHistory h(c.capacity);
    for (const Floats& p : c.puts) h.append(0, p);
    EXPECT_EQ(h.samples(0), c.expected) << "capacity " << c.capacity;
  }
}

// Growing cannot bring back what was already dropped. Going from 5 to 8 keeps 3 to 7; the four
// samples added then make nine, so 3 goes as well.
TEST(TraceHistory, NewCapacityKeepsTheNewestSamples) {
  struct Case {
    std::size_t first, second;
    Floats after_change, after_append;  // then 8, 9, 10, 11 are appended
  } cases[] = {
      {5, 3, {5, 6, 7}, {9, 10, 11}},
      {5, 8, {3, 4, 5, 6, 7}, {4, 5, 6, 7, 8, 9, 10, 11}},
      {3, 6, {5, 6, 7}, {6, 7, 8, 9, 10, 11}},
      {5, 1, {7}, {11}},
  };
  for (const Case& c : cases) {
    TraceHistory h(c.first);
    h.append(0, Floats{1, 2, 3, 4, 5, 6, 7});
    h.set_capacity(c.second);
    EXPECT_EQ(h.samples(0), c.after_change) << c.first << " to " << c.second;
    h.append(0, Floats{8, 9, 10, 11});
    EXPECT_EQ(h.samples(0), c.after_append) << c.first << " to " << c.second;
  }
}

TEST(TraceHistory, TracesAreKeptApart) {
  TraceHistory h(4);
  h.append(0, Floats{1, 2});
  // Skipping trace 1 still makes it count: the count is the highest trace used plus one, and trace
  // 1 reads as empty.
  h.append(2, Floats{5});
  h.append(0, Floats{3});
  h.append(TraceHistory::kMaxTraces, Floats{9});  // beyond the last trace: ignored
  EXPECT_EQ(h.trace_count(), 3u);
  EXPECT_EQ(h.samples(0), (Floats{1, 2, 3}));
  EXPECT_EQ(h.size(1), 0u);
  EXPECT_EQ(h.samples(2), (Floats{5}));
}

TEST(TraceHistory, StaysBoundedOverAnHourOfChunks) {
  // Two chunks make 434 samples, three more than fit, so the place where old samples give way
  // shifts from chunk to chunk.
  TraceHistory h(431);
  Floats chunk(217);
  for (int n = 0; n < 5000; ++n) {
    // The values stay below 5000 * 217 = 1085000, well under 2^24, so a float holds each exactly
    // and the comparisons below can be exact.
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = float(n * 217 + int(i));
    h.append(0, chunk);
  }
  // An assertion, because the reads below need a full history: index 430 is the newest sample and
  // index 0 the oldest.
  ASSERT_EQ(h.size(0), 431u);
  EXPECT_EQ(h.at(0, 430), float(5000 * 217 - 1));
  EXPECT_EQ(h.at(0, 0), float(5000 * 217 - 431));
}

TEST(TraceHistory, CapacityFollowsWidthOverSpacing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double width, spacing;
    std::size_t expected;
  } cases[] = {
      {10, double(float(1.0 / 43)), 431},  // the engine's charts at compression 42 + 1
      {10, double(float(0.02)), 501},
      {10, double(float(0.1)), 101},       // 10 / F32(0.1) is just below 100
      {10, double(float(1.0 / 101)), 1011},
      {10, 10, 2},
      {10, 20, 1},
      {10, 1e-9, TraceHistory::kMaxSamples},
      {10, 0, 1},
      {10, nan, 1},
      {0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(history_capacity(c.width, c.spacing), c.expected) << c.width << " / " << c.spacing;
}

}  // namespace
}  // namespace fmvi
