// The strip chart's bounded history and the reading of Data values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instruments/stripchart/SampleBlock.h"
#include "instruments/stripchart/TraceHistory.h"
#include "platform/com/SafeArray.h"

namespace fmvi {
namespace {

using Floats = std::vector<float>;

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
  h.append(2, Floats{5});
  h.append(0, Floats{3});
  h.append(TraceHistory::kMaxTraces, Floats{9});  // beyond the last trace: ignored
  EXPECT_EQ(h.trace_count(), 3u);
  EXPECT_EQ(h.samples(0), (Floats{1, 2, 3}));
  EXPECT_EQ(h.size(1), 0u);
  EXPECT_EQ(h.samples(2), (Floats{5}));
}

TEST(TraceHistory, StaysBoundedOverAnHourOfChunks) {
  TraceHistory h(431);
  Floats chunk(217);
  for (int n = 0; n < 5000; ++n) {
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = float(n * 217 + int(i));
    h.append(0, chunk);
  }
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

// ---- Data values --------------------------------------------------------------------------------------------

// A (traces x samples) array whose element (t, s) is 100 t + s, of element type vt, lower bounds lb.
fm::Variant grid(VARTYPE vt, ULONG traces, ULONG samples, LONG lb_trace = 0, LONG lb_sample = 0) {
  fm::SafeArray a = fm::SafeArray::create(vt, {{traces, lb_trace}, {samples, lb_sample}});
  for (ULONG t = 0; t < traces; ++t)
    for (ULONG s = 0; s < samples; ++s) {
      LONG idx[] = {LONG(t) + lb_trace, LONG(s) + lb_sample};
      fm::Variant x(double(100 * t + s));
      if (vt != VT_VARIANT) x.change_type(vt);
      SafeArrayPutElement(a.get(), idx, vt == VT_VARIANT ? static_cast<void*>(&x) : &x.cVal);
    }
  return fm::Variant(std::move(a));
}

fm::Variant vector_of(VARTYPE vt, std::vector<double> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(vt, ULONG(values.size()));
  for (LONG i = 0; i < LONG(values.size()); ++i) {
    fm::Variant x(values[std::size_t(i)]);
    x.change_type(vt);
    SafeArrayPutElement(a.get(), &i, vt == VT_BSTR ? static_cast<void*>(x.bstrVal) : &x.cVal);
  }
  return fm::Variant(std::move(a));
}

std::string text_of(const SampleBlock& b) {
  std::string s;
  for (std::size_t t = 0; t < b.traces; ++t) {
    s += t ? " |" : "";
    for (float x : b.trace(t)) s += " " + std::to_string(int(x));
  }
  return s;
}

TEST(SampleBlock, ReadsTracesOfEveryNumericShape) {
  fm::Variant by_ref_target = grid(VT_R4, 2, 2);
  fm::Variant by_ref;
  by_ref.vt = VT_BYREF | VT_VARIANT;
  by_ref.pvarVal = &by_ref_target;
  struct Case {
    const char* what;
    fm::Variant value;
    std::size_t keep;
    std::string expected;
  } cases[] = {
      {"2 x 3 R4", grid(VT_R4, 2, 3), 10, " 0 1 2 | 100 101 102"},
      {"2 x 3 R4, newest 2", grid(VT_R4, 2, 3), 2, " 1 2 | 101 102"},
      {"2 x 3 R8 from 1", grid(VT_R8, 2, 3, 1, 1), 10, " 0 1 2 | 100 101 102"},
      {"3 x 2 I2", grid(VT_I2, 3, 2), 10, " 0 1 | 100 101 | 200 201"},
      {"2 x 2 VARIANT", grid(VT_VARIANT, 2, 2), 10, " 0 1 | 100 101"},
      {"1-D R8 is trace 0", vector_of(VT_R8, {3, 4, 5}), 10, " 3 4 5"},
      {"1-D I4, newest 1", vector_of(VT_I4, {3, 4, 5}), 1, " 5"},
      {"a number", fm::Variant(std::int16_t(7)), 10, " 7"},
      {"a double", fm::Variant(2.0), 10, " 2"},
      {"by reference", std::move(by_ref), 10, " 0 1 | 100 101"},
      {"32 traces", grid(VT_R4, 32, 1), 10, " 0 | 100 | 200 | 300 | 400 | 500 | 600 | 700 | 800 | 900 | 1000 |"
                                            " 1100 | 1200 | 1300 | 1400 | 1500 | 1600 | 1700 | 1800 | 1900 |"
                                            " 2000 | 2100 | 2200 | 2300 | 2400 | 2500 | 2600 | 2700 | 2800 |"
                                            " 2900 | 3000 | 3100"},
      {"no samples", grid(VT_R4, 2, 0), 10, " |"},
  };
  for (const Case& c : cases) {
    SampleBlock b;
    ASSERT_EQ(read_samples(c.value, c.keep, 32, b), SampleError::None) << c.what;
    EXPECT_EQ(text_of(b), c.expected) << c.what;
  }
}

TEST(SampleBlock, RefusesWhatIsNotTraces) {
  fm::SafeArray cube = fm::SafeArray::create(VT_R4, {{2, 0}, {2, 0}, {2, 0}});
  fm::Variant with_text = grid(VT_VARIANT, 1, 3);
  LONG at[] = {0, 1};
  fm::Variant word("x");
  SafeArrayPutElement(with_text.parray, at, &word);
  struct Case {
    const char* what;
    fm::Variant value;
    SampleError expected;
  } cases[] = {
      {"text", fm::Variant("1.5"), SampleError::NotNumber},
      {"empty", fm::Variant(), SampleError::NotNumber},
      {"boolean", fm::Variant(true), SampleError::NotNumber},
      {"text array", vector_of(VT_BSTR, {1, 2}), SampleError::NotNumber},
      {"a text element", std::move(with_text), SampleError::NotNumber},
      {"33 traces", grid(VT_R4, 33, 2), SampleError::TooManyTraces},
      {"3 dimensions", fm::Variant(std::move(cube)), SampleError::TooManyDimensions},
  };
  for (const Case& c : cases) {
    SampleBlock b;
    EXPECT_EQ(read_samples(c.value, 100, 32, b), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace fmvi
