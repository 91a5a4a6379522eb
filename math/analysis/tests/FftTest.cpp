#include "math/analysis/Analysis.h"
#include "math/analysis/FftLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Straightforward DFT in double precision: X[k] = sum z[j] e^(sign 2 pi i j k / n).
std::vector<cd> dft(const std::vector<cd>& z, int sign) {
  const std::size_t n = z.size();
  std::vector<cd> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    cd sum = 0;
    for (std::size_t j = 0; j < n; ++j)
      sum += z[j] * std::polar(1.0, sign * 2.0 * kPi * static_cast<double>((j * k) % n) / static_cast<double>(n));
    out[k] = sum;
  }
  return out;
}

std::vector<float> randomFloats(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(gen);
  return v;
}

double maxAbs(const std::vector<cd>& v) {
  double m = 0;
  for (const auto& c : v) m = std::max(m, std::abs(c));
  return m;
}

// The same transform in double precision by plain radix-2 recursion, for sizes the direct one is too slow for.
void fastDouble(std::vector<cd>& z, int sign) {
  const std::size_t n = z.size();
  if (n < 2) return;
  std::vector<cd> even(n / 2), odd(n / 2);
  for (std::size_t j = 0; j < n / 2; ++j) even[j] = z[2 * j], odd[j] = z[2 * j + 1];
  fastDouble(even, sign);
  fastDouble(odd, sign);
  for (std::size_t k = 0; k < n / 2; ++k) {
    const cd t = std::polar(1.0, sign * 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n)) * odd[k];
    z[k] = even[k] + t;
    z[k + n / 2] = even[k] - t;
  }
}

}  // namespace

TEST(RealFFT, EverySizeStaysWithinFourUlpsOfItsPeak) {
  // Each element of the packed spectrum, forward and back, against the exact transform: the error is measured in
  // units in the last place of the spectrum's largest magnitude (of the input for the inverse, which rounds a
  // little more: it scales by 2 / n at the end).
  for (LONG n = 2; n <= 65536; n *= 2) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    const std::vector<float> input = randomFloats(static_cast<std::size_t>(n), 900 + n);
    std::vector<cd> z(input.begin(), input.end());
    fastDouble(z, +1);
    std::vector<double> want(static_cast<std::size_t>(n));
    want[0] = z[0].real();
    want[1] = z[static_cast<std::size_t>(n / 2)].real();
    for (LONG k = 1; k < n / 2; ++k) want[2 * k] = z[k].real(), want[2 * k + 1] = z[k].imag();
    std::vector<float> data = input;
    fmRealFFT(n, FALSE, data.data());
    const float peak = static_cast<float>(maxAbs(z));
    const double ulp = std::nextafter(peak, INFINITY) - peak;
    double worst = 0;
    for (LONG i = 0; i < n; ++i) worst = std::max(worst, std::abs(data[i] - want[i]) / ulp);
    EXPECT_LE(worst, 4.0) << "forward";
    // Back from the exact spectrum, rounded to floats.
    for (LONG i = 0; i < n; ++i) data[i] = static_cast<float>(want[i]);
    fmRealFFT(n, TRUE, data.data());
    float in_peak = 0;
    for (float x : input) in_peak = std::max(in_peak, std::abs(x));
    const double in_ulp = std::nextafter(in_peak, INFINITY) - in_peak;
    worst = 0;
    for (LONG i = 0; i < n; ++i) worst = std::max(worst, std::abs(data[i] - input[i]) / in_ulp);
    EXPECT_LE(worst, 8.0) << "inverse";
  }
}

TEST(ComplexFFT, MatchesTheDirectTransformInBothDirections) {
  for (LONG n = 1; n <= 1024; n *= 2) {
    for (BOOL inverse : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " inverse " << inverse);
      std::vector<float> data = randomFloats(2 * static_cast<std::size_t>(n), 7 + n);
      std::vector<cd> z(static_cast<std::size_t>(n));
      for (LONG j = 0; j < n; ++j) z[j] = cd(data[2 * j], data[2 * j + 1]);
      const auto ref = dft(z, inverse ? -1 : +1);
      fmComplexFFT(n, inverse, data.data());
      const double tol = 1e-6 * (1 + std::log2(n)) * maxAbs(ref);
      for (LONG k = 0; k < n; ++k) {
        EXPECT_NEAR(data[2 * k], ref[k].real(), tol) << "k " << k;
        EXPECT_NEAR(data[2 * k + 1], ref[k].imag(), tol) << "k " << k;
      }
    }
  }
}

TEST(ComplexFFT, ForwardUsesThePositiveExponent) {
  // With e^(+2 pi i j k / n), the sequence e^(-2 pi i j / 4) lands entirely in X[1].
  std::vector<float> z{1, 0, 0, -1, -1, 0, 0, 1};
  fmComplexFFT(4, FALSE, z.data());
  const std::vector<float> expected{0, 0, 4, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], expected[i], 1e-6) << i;
}

TEST(RealFFT, PackedSpectrumMatchesTheDirectTransform) {
  for (LONG n = 2; n <= 4096; n *= 2) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    std::vector<float> data = randomFloats(static_cast<std::size_t>(n), 100 + n);
    std::vector<cd> z(data.begin(), data.end());
    const auto ref = dft(z, +1);
    fmRealFFT(n, FALSE, data.data());
    const double tol = 1e-6 * (1 + std::log2(n)) * maxAbs(ref);
    EXPECT_NEAR(data[0], ref[0].real(), tol);
    EXPECT_NEAR(data[1], ref[n / 2].real(), tol);
    for (LONG k = 1; k < n / 2; ++k) {
      EXPECT_NEAR(data[2 * k], ref[k].real(), tol) << "k " << k;
      EXPECT_NEAR(data[2 * k + 1], ref[k].imag(), tol) << "k " << k;
    }
  }
}

TEST(RealFFT, EightSampleExamples) {
  struct Case { const char* name; std::vector<float> in; std::vector<float> out; };
  std::vector<float> cosine(8), sine(8);
  for (int j = 0; j < 8; ++j) {
    cosine[j] = static_cast<float>(std::cos(2 * kPi * j / 8));
    sine[j] = static_cast<float>(std::sin(2 * kPi * j / 8));
  }
  const Case cases[] = {
      {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
      {"ones", {1, 1, 1, 1, 1, 1, 1, 1}, {8, 0, 0, 0, 0, 0, 0, 0}},
      {"cos", cosine, {0, 0, 4, 0, 0, 0, 0, 0}},
      {"sin", sine, {0, 0, 0, 4, 0, 0, 0, 0}},  // the positive exponent makes Im X[1] positive
  };
  for (const auto& c : cases) {
    std::vector<float> data = c.in;
    fmRealFFT(8, FALSE, data.data());
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(data[i], c.out[i], 1e-6) << c.name << " element " << i;
  }
}

TEST(RealFFT, InverseReturnsTheInput) {
  for (LONG n = 2; n <= 65536; n *= 4) {
    const std::vector<float> input = randomFloats(static_cast<std::size_t>(n), 300 + n);
    std::vector<float> data = input;
    fmRealFFT(n, FALSE, data.data());
    fmRealFFT(n, TRUE, data.data());
    for (LONG i = 0; i < n; ++i) ASSERT_NEAR(data[i], input[i], 1e-6 * (1 + std::log2(n))) << "n " << n << " i " << i;
  }
}

TEST(RealFFT, InverseOfAPackedSpectrumMatchesTheDirectInverse) {
  // Packed X of a known real signal; the inverse must divide by n/2 after the half-size transform.
  const LONG n = 16;
  const std::vector<float> x = randomFloats(n, 5);
  const auto ref = dft(std::vector<cd>(x.begin(), x.end()), +1);
  std::vector<float> packed(n);
  packed[0] = static_cast<float>(ref[0].real());
  packed[1] = static_cast<float>(ref[n / 2].real());
  for (LONG k = 1; k < n / 2; ++k) {
    packed[2 * k] = static_cast<float>(ref[k].real());
    packed[2 * k + 1] = static_cast<float>(ref[k].imag());
  }
  fmRealFFT(n, TRUE, packed.data());
  for (LONG i = 0; i < n; ++i) EXPECT_NEAR(packed[i], x[i], 1e-6) << i;
}

TEST(FftLanes, FourAndEightLaneBuildsGiveTheSameBits) {
  // Each lane does the scalar arithmetic in the same order, so the processor's build and the portable one agree
  // exactly, in both directions and at every size (where the processor has no AVX2 both runs are the portable one).
  struct Run { const char* routine; LONG n; BOOL inverse; };
  std::vector<Run> runs;
  for (LONG n = 2; n <= 65536; n *= 2) {
    for (BOOL inverse : {FALSE, TRUE}) {
      runs.push_back({"real", n, inverse});
      if (n <= 8192) runs.push_back({"complex", n, inverse});
    }
  }
  for (const Run& r : runs) {
    SCOPED_TRACE(testing::Message() << r.routine << " n " << r.n << " inverse " << r.inverse);
    const bool real = r.routine[0] == 'r';
    const std::vector<float> input = randomFloats(static_cast<std::size_t>(real ? r.n : 2 * r.n), 40 + r.n);
    std::vector<float> wide = input, four = input;
    fm::math::useFourLaneFft(true);
    if (real) fmRealFFT(r.n, r.inverse, four.data());
    else fmComplexFFT(r.n, r.inverse, four.data());
    fm::math::useFourLaneFft(false);
    if (real) fmRealFFT(r.n, r.inverse, wide.data());
    else fmComplexFFT(r.n, r.inverse, wide.data());
    ASSERT_NE(four, input);
    ASSERT_EQ(four, wide);
  }
}

TEST(FftSizes, InvalidSizesLeaveTheDataUnchanged) {
  struct Case { const char* routine; LONG n; };
  const Case cases[] = {{"real", 0}, {"real", 1}, {"real", 3}, {"real", 6}, {"real", 12}, {"real", -8},
                        {"complex", 0}, {"complex", 3}, {"complex", 6}, {"complex", -4}, {"complex", 1}};
  for (const auto& c : cases) {
    std::vector<float> data = randomFloats(32, 1);
    const auto before = data;
    if (c.routine[0] == 'r') fmRealFFT(c.n, FALSE, data.data());
    else fmComplexFFT(c.n, FALSE, data.data());
    EXPECT_EQ(data, before) << c.routine << " n " << c.n;  // complex n = 1 is the identity
  }
  fmRealFFT(8, FALSE, nullptr);
  fmComplexFFT(8, TRUE, nullptr);
}
