// fmVI's four exported analysis routines, reached as a caller outside the process's link would reach them
// (dlopen and dlsym of the built library), give bit for bit what FmMathCtrl's copy gives, including the sizes
// that leave the data alone and the statistics of no values.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/WinTypes.h"

namespace {

using WindowFn = void (*)(LONG, LONG, float*);
using FftFn = void (*)(LONG, BOOL, float*);
using StatisticsFn = void (*)(LONG, const float*, float*, float*, float*, float*);

// One library's handle and its four routines; whatever fails to load or resolve stays null for
// SetUp to catch.
struct Exports {
  void* library = nullptr;
  WindowFn window = nullptr;
  FftFn real_fft = nullptr;
  FftFn complex_fft = nullptr;
  StatisticsFn statistics = nullptr;
};

// Without FLOWMESH_BUILD the path is relative to the working directory: "./lib/fmVI.so". Failures
// are recorded with EXPECT, since ASSERT can't be used in a function that returns a value.
Exports open_exports(const char* deliverable) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::string path = std::string(build ? build : ".") + "/lib/" + deliverable + ".so";
  Exports e;
  // RTLD_LOCAL keeps the names each library exports out of the global scope, as both export the
  // same four.
  e.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(e.library, nullptr) << path << ": " << dlerror();
  // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the whole
  // process.
  if (!e.library) return e;
  e.window = reinterpret_cast<WindowFn>(dlsym(e.library, "fmWindowData"));
  e.real_fft = reinterpret_cast<FftFn>(dlsym(e.library, "fmRealFFT"));
  e.complex_fft = reinterpret_cast<FftFn>(dlsym(e.library, "fmComplexFFT"));
  e.statistics = reinterpret_cast<StatisticsFn>(dlsym(e.library, "fmStatistics"));
  EXPECT_TRUE(e.window && e.real_fft && e.complex_fft && e.statistics) << deliverable;
  return e;
}

class AnalysisExports : public ::testing::Test {
 protected:
  void SetUp() override {
    vi = open_exports("fmVI");
    math = open_exports("FmMathCtrl");
    // A fatal failure here keeps the test body from calling null pointers.
    ASSERT_TRUE(vi.statistics && math.statistics);
    ASSERT_NE(reinterpret_cast<void*>(vi.real_fft), reinterpret_cast<void*>(math.real_fft));  // two copies
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so either handle may be null.
    if (vi.library) dlclose(vi.library);
    if (math.library) dlclose(math.library);
  }
  Exports vi, math;
};

// A signal with no symmetry, so that a wrong index or sign shows.
std::vector<float> samples(std::size_t n, unsigned seed) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i) + seed) + 0.25 * std::cos(1.9 * i * i + seed));
  return v;
}

// Compares bytes, not values: NaNs with the same bits match, which the one-value statistics need,
// while 0.0 and -0.0 differ.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST_F(AnalysisExports, WindowsAreBitIdentical) {
  // Types -1 and 7 lie just outside the valid 0 to 6, so both copies are also compared on types
  // they must ignore.
  for (LONG type = -1; type <= 7; ++type) {
    for (LONG n : {1, 2, 3, 8, 217, 1001}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << ", n " << n);
      std::vector<float> a = samples(static_cast<std::size_t>(n), 1), b = a;
      vi.window(n, type, a.data());
      math.window(n, type, b.data());
      EXPECT_TRUE(same_bits(a, b));
    }
  }
}

TEST_F(AnalysisExports, TransformsAreBitIdenticalBothWaysAndBadSizesLeaveTheData) {
  struct Case {
    LONG n;
    bool changes;
  };
  // Only powers of two from 2 up change the data. The flag is checked for the real transform
  // alone.
  const Case cases[] = {{1, false}, {2, true}, {3, false}, {8, true}, {12, false}, {1024, true}, {4096, true}};
  for (const Case& c : cases) {
    for (BOOL inverse : {FALSE, TRUE}) {
      SCOPED_TRACE(::testing::Message() << "n " << c.n << (inverse ? " inverse" : " forward"));
      const std::vector<float> input = samples(static_cast<std::size_t>(c.n), 2);
      std::vector<float> a = input, b = input;
      vi.real_fft(c.n, inverse, a.data());
      math.real_fft(c.n, inverse, b.data());
      EXPECT_TRUE(same_bits(a, b));
      // Two copies that both did nothing would agree; this tells a real transform from a refused
      // size.
      EXPECT_EQ(!same_bits(a, input), c.changes);
      const std::vector<float> pairs = samples(2 * static_cast<std::size_t>(c.n), 3);
      std::vector<float> p = pairs, q = pairs;
      vi.complex_fft(c.n, inverse, p.data());
      math.complex_fft(c.n, inverse, q.data());
      EXPECT_TRUE(same_bits(p, q));
    }
  }
}

TEST_F(AnalysisExports, StatisticsAreBitIdenticalAndNoValuesGiveNaNWithoutReading) {
  for (LONG n : {1, 2, 5, 217, 1001}) {
    SCOPED_TRACE(n);
    const std::vector<float> values = samples(static_cast<std::size_t>(n), 4);
    // Mean, variance, standard and average deviation, gathered so that one comparison covers all
    // four.
    std::vector<float> a(4), b(4);
    vi.statistics(n, values.data(), &a[0], &a[1], &a[2], &a[3]);
    math.statistics(n, values.data(), &b[0], &b[1], &b[2], &b[3]);
    EXPECT_TRUE(same_bits(a, b));
  }
  for (LONG n : {0, -3}) {
    // Starting from 1 shows that each NaN was written by the call; the null input would fault if
    // it were read.
    float mean = 1, var = 1, sd = 1, ad = 1;
    vi.statistics(n, nullptr, &mean, &var, &sd, &ad);
    EXPECT_TRUE(std::isnan(mean) && std::isnan(var) && std::isnan(sd) && std::isnan(ad)) << n;
  }
}

}  // namespace
