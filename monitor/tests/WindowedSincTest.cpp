// Windowed-sinc kernels: the taps against a long-double evaluation of the formulas, the shapes the callers rely
// on, and the engine window's public function.
#include "monitor/engine/WindowedSinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"

namespace pulsara {
namespace {

using Kernel = testing::PulsaraTest;
using Taps = std::vector<long double>;

const double kPi = Globals::start_pi();
const double kFifty = (0.5 / 150) * (50.0 / 60);  // 50 per minute at 300 samples/s

// The formulas evaluated in long double, the cases one after the other as the engine tests them.
Taps reference_taps(int size, long double f) {
  const long double pi = kPi, m = size / 2.0L;
  Taps t(std::size_t(size) + 1);
  for (int i = 0; i <= size; ++i) {
    long double x = std::sin(2 * pi * f * (i - m));
    x = (i == m) ? 2 * pi * f : x / (i - m);
    t[std::size_t(i)] = x * (0.54L - 0.46L * std::cos(2 * pi * i / size));
  }
  return t;
}
long double sum_of(const Taps& t) {
  long double s = 0;
  for (long double x : t) s += x;
  return s;
}
void add_centre(Taps& t, int size) {
  if (size % 2 == 0) t[std::size_t(size / 2)] += 1;
}
Taps reference_kernel(int size, long double fc, long double lpfc) {
  Taps a(std::size_t(size) + 1, 0.0L);
  if (fc > 0 && lpfc > 0) {
    a = reference_taps(size, fc);
    Taps b = reference_taps(size, lpfc);
    const long double sa = sum_of(a), sb = sum_of(b);
    for (auto& x : a) x /= sa;
    for (auto& x : b) x = -(x / sb);
    add_centre(b, size);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = -(a[i] + b[i]);
    add_centre(a, size);
  }
  if (lpfc == 0) {
    a = reference_taps(size, fc);
    const long double s = sum_of(a);
    for (auto& x : a) x = -(x / s);
    add_centre(a, size);
  }
  if (fc == 0) {
    a = reference_taps(size, lpfc);
    const long double s = sum_of(a);
    for (auto& x : a) x /= s;
  }
  return a;
}

double sum_of(const std::vector<double>& t) {
  double s = 0;
  for (double x : t) s += x;
  return s;
}

// The kernel's gain at a frequency (cycles per sample).
double gain_at(const std::vector<double>& taps, double f) {
  std::complex<double> g = 0;
  for (std::size_t i = 0; i < taps.size(); ++i) g += taps[i] * std::polar(1.0, -2 * kPi * f * double(i));
  return std::abs(g);
}

TEST_F(Kernel, TapsAgreeWithALongDoubleEvaluationOfTheFormulas) {
  struct Case {
    int size;
    double fc, lpfc;
  };
  const Case cases[] = {{1024, 0, kFifty},   {1024, 0.01, 0},      {1024, 0.01, 0.05}, {1024, 0.05, 0.01},
                        {1023, 0.01, 0},     {1023, 0, 0.2},       {64, 0.1, 0.3},     {1024, -0.02, 0},
                        {1024, 0.02, -0.1},  {1024, -0.02, -0.01}, {2, 0.1, 0},        {1, 0, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << ", " << c.fc << ", " << c.lpfc);
    const std::vector<double> got = windowed_sinc_kernel(c.size, c.fc, c.lpfc, kPi);
    const Taps want = reference_kernel(c.size, c.fc, c.lpfc);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], double(want[i]), 1e-12) << i;
  }
}

TEST_F(Kernel, ShapesOfTheLowHighAndBandPass) {
  // Low-pass at 50 per minute: unit gain at DC, symmetric, its largest tap at the centre.
  const std::vector<double> low = windowed_sinc_kernel(1024, 0, kFifty, kPi);
  EXPECT_NEAR(sum_of(low), 1, 1e-12);
  for (std::size_t i = 0; i <= 1024; ++i) EXPECT_NEAR(low[i], low[1024 - i], 1e-15) << i;
  EXPECT_EQ(std::max_element(low.begin(), low.end()) - low.begin(), 512);

  // High-pass: no gain at DC, its centre 1 minus the low-pass's.
  const std::vector<double> high = windowed_sinc_kernel(1024, 0.01, 0, kPi);
  EXPECT_NEAR(sum_of(high), 0, 1e-12);
  EXPECT_DOUBLE_EQ(high[512], 1 - windowed_sinc_kernel(1024, 0, 0.01, kPi)[512]);

  // Band-pass from 0.01 to 0.05: nothing at DC, about 1 inside, about 0 well outside; swapped, the negation.
  const std::vector<double> band = windowed_sinc_kernel(1024, 0.01, 0.05, kPi);
  EXPECT_NEAR(sum_of(band), 0, 1e-12);
  for (double f : {0.015, 0.03, 0.045}) EXPECT_NEAR(gain_at(band, f), 1, 0.01) << f;
  for (double f : {0.002, 0.07, 0.3}) EXPECT_NEAR(gain_at(band, f), 0, 0.01) << f;
  const std::vector<double> swapped = windowed_sinc_kernel(1024, 0.05, 0.01, kPi);
  for (std::size_t i = 0; i <= 1024; ++i) EXPECT_NEAR(swapped[i], -band[i], 1e-12) << i;

  // An odd size has no centre tap: the high-pass gets no 1 added and sums to -1.
  const std::vector<double> odd = windowed_sinc_kernel(1023, 0.01, 0, kPi);
  EXPECT_EQ(odd.size(), 1024u);
  EXPECT_NEAR(sum_of(odd), -1, 1e-12);
}

TEST_F(Kernel, UnmatchedPairsGiveZerosAndTheWindowEndsAt008) {
  for (auto [fc, lpfc] : {std::pair{0.02, -0.1}, {-0.02, -0.01}, {0.0, 0.0}, {-0.1, 0.05}}) {
    const std::vector<double> k = windowed_sinc_kernel(1024, fc, lpfc, kPi);
    ASSERT_EQ(k.size(), 1025u);
    for (double x : k) ASSERT_EQ(x, 0.0) << fc << ", " << lpfc;
  }
  // The raw taps at both ends: the sinc times 0.54 - 0.46, not 0.
  const double f = 0.013;
  std::vector<double> raw[1];
  windowed_sinc_taps(1024, std::span(&f, 1), kPi, raw);
  const double sinc_end = std::sin(2 * kPi * f * -512.0) / -512.0;
  EXPECT_NEAR(raw[0][0] / sinc_end, 0.08, 1e-12);
  EXPECT_NEAR(raw[0][1024] / sinc_end, 0.08, 1e-12);
  // No kernel without taps.
  EXPECT_THROW(windowed_sinc_kernel(0, 0, 0.1, kPi), fm::DispatchException);
  EXPECT_THROW(windowed_sinc_kernel(-4, 0, 0.1, kPi), fm::DispatchException);
}

// ---- The engine window's public function ---------------------------------------------------------------------

using EngineKernel = testing::ProgramTest;

TEST_F(EngineKernel, Form1AnswersTheKernelAsAnR8ArrayAndLeavesItsArgumentsAlone) {
  start();
  testing::settle_diagram();
  LONG size = 1024;
  double fc = 0, lpfc = kFifty;
  VARIANT args[3];
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &size;
  args[1].vt = VT_BYREF | VT_R8;
  args[1].pdblVal = &fc;
  args[2].vt = VT_BYREF | VT_R8;
  args[2].pdblVal = &lpfc;
  fm::DispatchDriver form1{fm::ComPtr<IDispatch>(fm::forms::form("Form1").get())};
  fm::Variant result;
  ASSERT_EQ(form1.call("WindowedSincFilterKernel", args, &result), S_OK);
  EXPECT_EQ(size, 1024);
  EXPECT_EQ(fc, 0.0);
  EXPECT_EQ(lpfc, kFifty);
  ASSERT_EQ(result.vt, VT_ARRAY | VT_R8);
  const fm::SafeArray taps = fm::SafeArray::copy_of(result.parray);
  EXPECT_EQ(taps.dims(), 1u);
  EXPECT_EQ(taps.lbound(1), 0);
  EXPECT_EQ(taps.ubound(1), 1024);
  const std::vector<double> want = windowed_sinc_kernel(1024, 0, kFifty, globals().Pi);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), taps.elements<double>().begin()));

  size = 0;
  EXPECT_EQ(form1.call("WindowedSincFilterKernel", args, &result), CTL_E_ILLEGALFUNCTIONCALL);
  EXPECT_NE(form1.fault().description.find("Invalid procedure call or argument"), std::string::npos);
}

}  // namespace
}  // namespace pulsara
