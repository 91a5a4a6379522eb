/*
 * Checks the FIR filter three ways: its coefficients against an independent double-precision
 * design, its output bit for bit against a plain ring-buffer filter, and its setting rules by the
 * outcome of puts. Most tests build a FirSettings with settings(), turn it into a ready filter
 * with designed(), and push samples through FilterData directly or through filterInChunks(). A
 * FirFilter carries history from call to call, so tests that compare streams give each stream its
 * own filter, and the order of calls on one filter matters. Random input comes from fixed seeds,
 * so a failure repeats with the same samples.
 */
#include "math/fir/FirFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <complex>
#include <random>
#include <vector>

using fm::math::designFirCoefficients;
using fm::math::FirFilter;
using fm::math::FirSettings;
using Put = FirFilter::Put;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The fields are wired, then userMode. Wired puts skip the "same value" and "unused cutoff"
// shortcuts, so they reach the range checks even when the value is already stored.
constexpr FirFilter::PutContext kWired{true, true};
constexpr FirFilter::PutContext kNotWired{false, true};
// With userMode false a valid put is stored but no coefficients are made, so canFilter() stays as
// it was.
constexpr FirFilter::PutContext kDesignTime{false, false};

// The arguments run type, count, low, high, window, which is not the member order of FirSettings;
// assigning by name keeps the two orders from being mixed up.
FirSettings settings(SHORT type, SHORT n, float low, float high, SHORT window) {
  FirSettings s;
  s.filterType = type;
  s.numOfCoeff = n;
  s.lowFrequencyCutoff = low;
  s.highFrequencyCutoff = high;
  s.windowType = window;
  return s;
}

// Goes through load(), which clamps the count but checks nothing else. Tests can therefore start
// from states that a put would refuse, such as a low-pass whose low cutoff lies above its high
// one.
FirFilter designed(const FirSettings& s) {
  FirFilter f;
  EXPECT_EQ(f.load(s, true), S_OK);
  return f;
}

// The windowed-sinc design in double precision.
std::vector<double> referenceDesign(const FirSettings& s) {
  const int n = s.numOfCoeff;
  // The centre of symmetry: 2 for n = 5, so x runs -2..2 and hits 0, but 0.5 for n = 2, so x is
  // -0.5 and 0.5 and never 0.
  const double m = (n - 1) / 2.0;
  std::vector<double> h(n);
  // At x = 0 the quotient would be 0/0, so the limit 2 * fc is used instead.
  auto lp = [](double fc, double x) { return x == 0 ? 2 * fc : std::sin(2 * kPi * fc * x) / (kPi * x); };
  for (int k = 0; k < n; ++k) {
    const double x = k - m;
    // The unit impulse that spectral inversion subtracts the low-pass from. It exists only for odd
    // n, because x is never 0 for even n.
    const double one = x == 0 ? 1.0 : 0.0;
    switch (s.filterType) {
      case fm::math::FIR_FILTER_HIGH_PASS: h[k] = one - lp(s.lowFrequencyCutoff, x); break;
      case fm::math::FIR_FILTER_BAND_PASS: h[k] = lp(s.highFrequencyCutoff, x) - lp(s.lowFrequencyCutoff, x); break;
      case fm::math::FIR_FILTER_BAND_STOP: h[k] = one - lp(s.highFrequencyCutoff, x) + lp(s.lowFrequencyCutoff, x); break;
      default: h[k] = lp(s.highFrequencyCutoff, x); break;
    }
  }
  // Needs n of at least 2, otherwise this divides by zero; the callers pass counts from 2 to 64.
  const double t = 2 * kPi / (n - 1);
  // Weights the taps in mirrored pairs from the ends inwards. For n = 5 the pairs are (0,4) and
  // (1,3), and h[2] is left alone because each of these windows is 1 at its centre.
  for (int i = 0; i < n / 2; ++i) {
    // Stays 1 for the rectangle and for any window number without a case below.
    double w = 1;
    switch (s.windowType) {
      case DIGITAL_WINDOW_PARZEN:
      case DIGITAL_WINDOW_BARTLETT: w = 2.0 * i / (n - 1); break;
      case DIGITAL_WINDOW_HANNING: w = 0.5 - 0.5 * std::cos(i * t); break;
      // With r = 2i/(n-1) this is r(2 - r), the parabola 1 - (1 - r)^2: 0 at the end tap and
      // rising to 1 at the centre.
      case DIGITAL_WINDOW_WELCH: w = 2.0 * i / (n - 1) * (2 - 2.0 * i / (n - 1)); break;
      case DIGITAL_WINDOW_HAMMING: w = 0.54 - 0.46 * std::cos(i * t); break;
      case DIGITAL_WINDOW_BLACKMAN: w = 0.42 - 0.5 * std::cos(i * t) + 0.08 * std::cos(2 * i * t); break;
    }
    h[i] *= w;
    h[n - 1 - i] *= w;
  }
  return h;
}

// |H(f)| of the coefficients, f in cycles per sample.
double gainAt(std::span<const float> h, double f) {
  // Sums the taps as phasors turned by 2 * pi * f per tap. Taking the magnitude drops the delay of
  // the filter, so only the gain is compared.
  std::complex<double> sum = 0;
  for (std::size_t k = 0; k < h.size(); ++k) sum += static_cast<double>(h[k]) * std::polar(1.0, -2 * kPi * f * k);
  return std::abs(sum);
}

// The filter as the block's algorithm states it: a ring of N, advanced before each sample is stored, summed
// newest first in single precision. FilterData must give exactly these numbers.
std::vector<float> ringFilter(std::span<const float> h, std::span<const float> in) {
  const int n = static_cast<int>(h.size());
  std::vector<float> ring(n, 0.0f), out;
  int pos = 0;
  for (float x : in) {
    // Advancing first makes pos the slot of the newest sample, overwriting the oldest one.
    pos = (pos + 1) % n;
    ring[pos] = x;
    float acc = 0.0f;
    // Adding n keeps the index from going negative: with n = 5, pos = 1 and j = 3 it reads slot 3.
    // The order of the additions matters, since a float sum taken in another order can round
    // differently and break the exact comparisons.
    for (int j = 0; j < n; ++j) acc += ring[(pos - j + n) % n] * h[j];
    out.push_back(acc);
  }
  return out;
}

std::vector<float> randomSamples(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(gen);
  return v;
}

// Feeds the input in pieces of chunk samples, the last one shorter if needed. The filter's history
// is left advanced, so a second call continues the stream. A chunk of 0 would never end the loop.
std::vector<float> filterInChunks(FirFilter& f, std::span<const float> in, std::size_t chunk) {
  std::vector<float> out(in.size());
  for (std::size_t at = 0; at < in.size(); at += chunk) {
    const std::size_t len = std::min(chunk, in.size() - at);
    EXPECT_EQ(f.FilterData(static_cast<LONG>(len), in.data() + at, out.data() + at), TRUE);
  }
  return out;
}

}  // namespace

// ---- Design ---------------------------------------------------------------------------------------------

TEST(FirDesign, FiveTapLowPassAtPointThreeWithTheRectangle) {
  const auto h = designFirCoefficients(settings(0, 5, 0.2f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
  ASSERT_EQ(h.size(), 5u);
  // The centre tap is 2 * 0.3 = 0.6; the low cutoff of 0.2 plays no part in a low-pass.
  EXPECT_FLOAT_EQ(h[2], 0.6f);
  // Tap 2 is left out because the formula divides by n - 2.
  for (int n : {0, 1, 3, 4}) EXPECT_NEAR(h[n], std::sin(0.6 * kPi * (n - 2)) / (kPi * (n - 2)), 1e-6) << n;
  // A new block's defaults are this filter.
  EXPECT_EQ(designFirCoefficients(FirSettings{}), h);
}

// Covers 4 types, 7 windows and 5 lengths. The lengths include both limits, 2 and 64, and both
// parities, because only odd lengths take the centre-tap branch of the design.
TEST(FirDesign, EveryTypeAndWindowMatchesTheDoublePrecisionDesign) {
  for (SHORT type = 0; type <= 3; ++type)
    for (SHORT window = 0; window <= 6; ++window)
      for (SHORT n : {2, 5, 16, 31, 64}) {
        const FirSettings s = settings(type, n, 0.07f, 0.31f, window);
        const auto h = designFirCoefficients(s);
        const auto ref = referenceDesign(s);
        ASSERT_EQ(h.size(), ref.size());
        for (std::size_t k = 0; k < h.size(); ++k)
          EXPECT_NEAR(h[k], ref[k], 2e-6) << "type " << type << " window " << window << " n " << n << " k " << k;
      }
}

TEST(FirDesign, EvenLengthsHaveNoCentreTapSoInversionAddsNoOne) {
  // High-pass and band-stop of even N are the negated sincs only: the taps sum to about 0 and 2(fh-fl)-ish,
  // never with the 1 the centre tap of an odd N gets.
  const auto hp = designFirCoefficients(settings(1, 64, 0.1f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
  // Its high cutoff equals the high-pass's low cutoff, so both designs evaluate the same sinc and
  // differ only in sign.
  const auto lp = designFirCoefficients(settings(0, 64, 0.1f, 0.1f, DIGITAL_WINDOW_RECTANGLE));
  for (std::size_t k = 0; k < hp.size(); ++k) EXPECT_FLOAT_EQ(hp[k], -lp[k]) << k;
  const auto hpOdd = designFirCoefficients(settings(1, 63, 0.1f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
  // Index 31 is (63 - 1) / 2, the centre, where the inverted low-pass gives 1 - 2 * 0.1.
  EXPECT_FLOAT_EQ(hpOdd[31], 1.0f - 0.2f);
}

TEST(FirDesign, ResponsesAtChosenFrequencies) {
  struct Case { const char* name; FirSettings s; double pass; double stop; };
  // The last two numbers of each case are a frequency well inside the passband and one well inside
  // the stopband, in cycles per sample. The types built by inversion use 63 taps because they need
  // a centre tap to pass anything at unit gain.
  const Case cases[] = {
      {"low-pass", settings(0, 64, 0.0f, 0.1f, DIGITAL_WINDOW_HAMMING), 0.02, 0.2},
      {"high-pass", settings(1, 63, 0.3f, 0.5f, DIGITAL_WINDOW_HAMMING), 0.45, 0.15},
      {"band-pass", settings(2, 63, 0.15f, 0.35f, DIGITAL_WINDOW_BLACKMAN), 0.25, 0.02},
      {"band-stop", settings(3, 63, 0.15f, 0.35f, DIGITAL_WINDOW_BLACKMAN), 0.02, 0.25},
  };
  for (const auto& c : cases) {
    const auto h = designFirCoefficients(c.s);
    EXPECT_NEAR(gainAt(h, c.pass), 1.0, 0.01) << c.name;
    EXPECT_LT(gainAt(h, c.stop), 0.01) << c.name;
  }
}

TEST(FirDesign, TheEngineFiltersDcGainIsTheSumOfTheCoefficients) {
  // The engine's stored designs: 64 taps, low-pass, Hanning, at 0.032 and 0.122 (the low cutoffs unused).
  struct Case { float high; float low; double golden; };
  const Case cases[] = {{0.032f, 0.2f, 1.01268218}, {0.122f, 0.004f, 1.00009948}};
  for (const auto& c : cases) {
    // The first case has its low cutoff above its high one, which load() accepts and the low-pass
    // design ignores.
    FirFilter f = designed(settings(0, 64, c.low, c.high, DIGITAL_WINDOW_HANNING));
    double sum = 0;
    for (float h : f.coefficients()) sum += h;
    // Much tighter than the 1e-5 allowed against the double-precision reference below, so this
    // pins the single-precision coefficients themselves.
    EXPECT_NEAR(sum, c.golden, 2e-7) << c.high;
    double refSum = 0;
    for (double h : referenceDesign(f.settings())) refSum += h;
    EXPECT_NEAR(sum, refSum, 1e-5);
    // At frequency 0 every phasor is 1, so the gain is the plain sum of the taps.
    EXPECT_NEAR(gainAt(f.coefficients(), 0.0), sum, 1e-9);
    // A constant stream settles, once the 64 taps are full, at the DC gain.
    const std::vector<float> ones(217, 1.0f);
    std::vector<float> out(217);
    ASSERT_EQ(f.FilterData(217, ones.data(), out.data()), TRUE);
    // From output 63 on, all 64 inputs in reach are ones; index 200 is far past that point.
    EXPECT_NEAR(out[200], sum, 1e-5);
    // The probed frequencies are 0.08 and 0.305, both below the 0.5 limit of a sampled signal.
    EXPECT_LT(gainAt(f.coefficients(), 2.5 * c.high), 0.01) << "stopband of " << c.high;
  }
}

TEST(FirDesign, TonesThroughTheEngineFilters) {
  // Four chunks of 217 samples: a tone in the passband keeps its amplitude (times the DC-ish gain), one in the
  // stopband is gone once the taps are full.
  struct Case { float high; double freq; double minAmp, maxAmp; };
  const Case cases[] = {{0.122f, 0.02, 0.98, 1.02}, {0.122f, 0.3, 0.0, 0.005}, {0.032f, 0.005, 0.98, 1.02},
                        {0.032f, 0.15, 0.0, 0.005}};
  for (const auto& c : cases) {
    FirFilter f = designed(settings(0, 64, 0.004f, c.high, DIGITAL_WINDOW_HANNING));
    std::vector<float> in(4 * 217);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(2 * kPi * c.freq * i));
    const auto out = filterInChunks(f, in, 217);
    double peak = 0;
    // Starting at 300 skips the outputs that still see the zero history. The remaining 568 samples
    // hold more than two periods of the slowest tone, 200 samples each, so its crest is included.
    for (std::size_t i = 300; i < out.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(out[i])));
    EXPECT_GE(peak, c.minAmp) << c.high << " at " << c.freq;
    EXPECT_LE(peak, c.maxAmp) << c.high << " at " << c.freq;
  }
}

// ---- FilterData ---------------------------------------------------------------------------------------------

TEST(FirFilterData, IsTheRingAlgorithmExactlyAndADirectConvolution) {
  // 2 and 64 are the limits, and 8 equals the number of outputs FilterData computes side by side.
  for (SHORT n : {2, 5, 8, 63, 64}) {
    FirFilter f = designed(settings(0, n, 0.0f, 0.2f, DIGITAL_WINDOW_HANNING));
    // 1000 samples make slices of 256, 256, 256 and 232, so history is also carried between slices
    // inside one call.
    const auto in = randomSamples(1000, n);
    std::vector<float> out(in.size());
    ASSERT_EQ(f.FilterData(static_cast<LONG>(in.size()), in.data(), out.data()), TRUE);
    // Exact equality, not a tolerance: the side-by-side sums must add the taps in the same order
    // as the ring does.
    EXPECT_EQ(out, ringFilter(f.coefficients(), in)) << n;
    const auto h = f.coefficients();
    for (std::size_t i = 0; i < in.size(); i += 37) {
      double ref = 0;
      // Stopping at j = i treats the inputs before the start of the stream as zeros, like the
      // empty history of a new design.
      for (std::size_t j = 0; j < h.size() && j <= i; ++j) ref += static_cast<double>(h[j]) * in[i - j];
      EXPECT_NEAR(out[i], ref, 1e-5) << "n " << n << " i " << i;
    }
  }
}

TEST(FirFilterData, ChunksContinueTheStreamExactly) {
  const auto in = randomSamples(2 * 217 + 600, 3);
  FirFilter whole = designed(settings(0, 64, 0.2f, 0.122f, DIGITAL_WINDOW_HANNING));
  const auto expected = filterInChunks(whole, in, in.size());
  // Chunks of 1 and 7 use only the one-at-a-time loop and are shorter than the 63-sample history,
  // which must then be shifted rather than replaced. 217 is 27 groups of 8 plus 1, 256 is exactly
  // one slice, and 300 spills 44 samples into a second.
  for (std::size_t chunk : {1u, 7u, 50u, 217u, 256u, 300u}) {
    FirFilter f = designed(settings(0, 64, 0.2f, 0.122f, DIGITAL_WINDOW_HANNING));
    EXPECT_EQ(filterInChunks(f, in, chunk), expected) << "chunks of " << chunk;
  }
  // 100 samples at once equal two runs of 50 through the block's run.
  FirFilter one = designed(FirSettings{}), two = designed(FirSettings{});
  const std::span<const float> hundred(in.data(), 100);
  std::vector<float> all, first, second;
  ASSERT_EQ(one.filterSamples(hundred, all), S_OK);
  ASSERT_EQ(two.filterSamples(hundred.first(50), first), S_OK);
  // Filter two still holds the end of the first half here, which is what makes the joined halves
  // equal the single run.
  ASSERT_EQ(two.filterSamples(hundred.last(50), second), S_OK);
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, all);
}

TEST(FirFilterData, FiltersInPlace) {
  FirFilter a = designed(settings(0, 64, 0.0f, 0.032f, DIGITAL_WINDOW_HANNING));
  FirFilter b = designed(settings(0, 64, 0.0f, 0.032f, DIGITAL_WINDOW_HANNING));
  auto data = randomSamples(700, 9);
  std::vector<float> out(data.size());
  // Must run before the in-place call, which overwrites data.
  ASSERT_EQ(a.FilterData(700, data.data(), out.data()), TRUE);
  // 700 samples take three slices, so this also shows that the history comes from the inputs and
  // not from the outputs already written over them.
  ASSERT_EQ(b.FilterData(700, data.data(), data.data()), TRUE);
  EXPECT_EQ(data, out);
}

TEST(FirFilterData, RefusesWithoutTouchingAnything) {
  FirFilter f = designed(FirSettings{});
  const auto in = randomSamples(20, 4);
  // A marker value that shows any write to the output.
  std::vector<float> out(20, 42.0f);
  struct Case { LONG count; const float* in; float* out; };
  const Case cases[] = {{0, in.data(), out.data()}, {-5, in.data(), out.data()}, {20, nullptr, out.data()},
                        {20, in.data(), nullptr}};
  for (const auto& c : cases) EXPECT_EQ(f.FilterData(c.count, c.in, c.out), FALSE) << c.count;
  EXPECT_EQ(out, std::vector<float>(20, 42.0f));
  // The history is untouched too: the stream starts as a fresh one.
  EXPECT_EQ(filterInChunks(f, in, 20), ringFilter(f.coefficients(), in));
  std::vector<float> kept{1.0f};
  EXPECT_EQ(f.filterSamples({}, kept), TYPE_E_TYPEMISMATCH);  // no samples: the run's type mismatch
  EXPECT_EQ(kept, std::vector<float>{1.0f});
  FirFilter never;
  EXPECT_FALSE(never.canFilter());
  EXPECT_EQ(never.FilterData(20, in.data(), out.data()), FALSE);
}

// ---- Settings -------------------------------------------------------------------------------------------

TEST(FirSettingsRules, InvalidValuesAreRefusedAndReleaseTheFilter) {
  // Comparisons with NaN are false, so it fails the 0 to 0.5 range test and is refused like any
  // value out of range.
  const float nan = std::nanf("");
  struct Case { const char* name; std::function<FirFilter::PutResult(FirFilter&)> put; };
  const Case cases[] = {
      {"N 1", [](FirFilter& f) { return f.putNumOfCoeff(1, kWired); }},
      {"N 65", [](FirFilter& f) { return f.putNumOfCoeff(65, kWired); }},
      {"N -3", [](FirFilter& f) { return f.putNumOfCoeff(-3, kNotWired); }},
      {"type 4", [](FirFilter& f) { return f.putFilterType(4, kWired); }},
      {"type -1", [](FirFilter& f) { return f.putFilterType(-1, kNotWired); }},
      {"window 7", [](FirFilter& f) { return f.putWindowType(7, kWired); }},
      {"window -1", [](FirFilter& f) { return f.putWindowType(-1, kNotWired); }},
      {"high 0.6", [](FirFilter& f) { return f.putHighFrequencyCutoff(0.6f, kNotWired); }},
      {"high -0.1", [](FirFilter& f) { return f.putHighFrequencyCutoff(-0.1f, kWired); }},
      {"high NaN", [nan](FirFilter& f) { return f.putHighFrequencyCutoff(nan, kWired); }},
      {"high below low", [](FirFilter& f) { return f.putHighFrequencyCutoff(0.1f, kWired); }},
      {"low equal high", [](FirFilter& f) { return f.putLowFrequencyCutoff(0.3f, kWired); }},
      {"low -0.01", [](FirFilter& f) { return f.putLowFrequencyCutoff(-0.01f, kWired); }},
  };
  for (const auto& c : cases) {
    // A band-pass 0.2 .. 0.3 so that both cutoffs are taken from puts that are not wired.
    FirFilter f = designed(settings(2, 5, 0.2f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
    // A copy, because settings() returns a reference to the members that the put could change.
    const FirSettings before = f.settings();
    const auto r = c.put(f);
    EXPECT_EQ(r.outcome, Put::Refused) << c.name;
    // A refused put drops the coefficients but leaves the settings alone, so the settings can
    // describe a valid filter while none exists.
    EXPECT_FALSE(f.canFilter()) << c.name;
    EXPECT_EQ(f.settings().numOfCoeff, before.numOfCoeff) << c.name;
    EXPECT_EQ(f.settings().filterType, before.filterType) << c.name;
    EXPECT_EQ(f.settings().windowType, before.windowType) << c.name;
    EXPECT_EQ(f.settings().lowFrequencyCutoff, before.lowFrequencyCutoff) << c.name;
    EXPECT_EQ(f.settings().highFrequencyCutoff, before.highFrequencyCutoff) << c.name;
    std::vector<float> out;
    EXPECT_EQ(f.filterSamples(std::vector<float>(10, 1.0f), out), TYPE_E_TYPEMISMATCH) << c.name;
  }
}

TEST(FirSettingsRules, ARefusedFilterNeedsADifferentValidValueWhenNotWired) {
  FirFilter f = designed(FirSettings{});
  EXPECT_EQ(f.putNumOfCoeff(65, kNotWired).outcome, Put::Refused);
  // The refused 65 was never stored, so 5 still matches and returns before any design; the filter
  // stays released.
  EXPECT_EQ(f.putNumOfCoeff(5, kNotWired).outcome, Put::Ignored);  // the stored value: no effect
  EXPECT_FALSE(f.canFilter());
  EXPECT_EQ(f.putNumOfCoeff(6, kNotWired).outcome, Put::Stored);
  EXPECT_TRUE(f.canFilter());
  EXPECT_EQ(f.coefficients().size(), 6u);
  // Wired, the same value counts and designs again.
  EXPECT_EQ(f.putWindowType(7, kWired).outcome, Put::Refused);
  // The rectangle is already the stored window, but a wired put skips that comparison and reaches
  // the design.
  EXPECT_EQ(f.putWindowType(DIGITAL_WINDOW_RECTANGLE, kWired).outcome, Put::Stored);
  EXPECT_TRUE(f.canFilter());
}

TEST(FirSettingsRules, UnusedCutoffsAreIgnoredOnlyWhileNotWired) {
  FirFilter lp = designed(settings(0, 64, 0.2f, 0.032f, DIGITAL_WINDOW_HANNING));  // the engine's stored state
  EXPECT_EQ(lp.putLowFrequencyCutoff(0.4f, kNotWired).outcome, Put::Ignored);
  EXPECT_EQ(lp.settings().lowFrequencyCutoff, 0.2f);  // not even stored
  EXPECT_TRUE(lp.canFilter());
  // Wired, the low-pass checks LowFrequencyCutoff < HighFrequencyCutoff: re-putting the stored 0.2 releases it.
  EXPECT_EQ(lp.putLowFrequencyCutoff(0.2f, kWired).outcome, Put::Refused);
  EXPECT_FALSE(lp.canFilter());
  // 0.01 is below the stored high cutoff of 0.032, so it is accepted and the released filter is
  // designed again.
  EXPECT_EQ(lp.putLowFrequencyCutoff(0.01f, kWired).outcome, Put::Stored);
  EXPECT_TRUE(lp.canFilter());

  FirFilter hp = designed(settings(1, 5, 0.1f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
  EXPECT_EQ(hp.putHighFrequencyCutoff(0.05f, kNotWired).outcome, Put::Ignored);
  EXPECT_EQ(hp.settings().highFrequencyCutoff, 0.3f);
  // A wired put must still satisfy high > low, and 0.05 is below the stored 0.1.
  EXPECT_EQ(hp.putHighFrequencyCutoff(0.05f, kWired).outcome, Put::Refused);
  // A high-pass takes any LowFrequencyCutoff in range, above HighFrequencyCutoff too.
  FirFilter hp2 = designed(settings(1, 5, 0.1f, 0.3f, DIGITAL_WINDOW_RECTANGLE));
  EXPECT_EQ(hp2.putLowFrequencyCutoff(0.45f, kNotWired).outcome, Put::Stored);
}

TEST(FirSettingsRules, ABandTypeResetsALowCutoffThatIsNotBelowTheHighOne) {
  struct Case { SHORT type; float low; bool reset; };
  // The second case has equal cutoffs: a band needs low strictly below high, so 0.1 against 0.1 is
  // reset too. Types 1 and 0 are not bands and keep their low cutoff.
  const Case cases[] = {{2, 0.2f, true}, {3, 0.1f, true}, {2, 0.05f, false}, {1, 0.2f, false}, {0, 0.2f, false}};
  for (const auto& c : cases) {
    // Starts from a type other than the one put, since putting the stored type without wiring
    // would be ignored.
    FirFilter f = designed(settings(c.type == 0 ? 1 : 0, 5, c.low, 0.1f, DIGITAL_WINDOW_RECTANGLE));
    const auto r = f.putFilterType(c.type, kNotWired);
    EXPECT_EQ(r.outcome, Put::Stored) << c.type;
    EXPECT_EQ(r.lowCutoffReset, c.reset) << c.type << " " << c.low;
    EXPECT_EQ(f.settings().lowFrequencyCutoff, c.reset ? 0.0f : c.low);
  }
}

TEST(FirSettingsRules, AValidSettingInUserModeRestartsTheStream) {
  const auto in = randomSamples(300, 21);
  FirFilter f = designed(settings(0, 32, 0.0f, 0.2f, DIGITAL_WINDOW_HAMMING));
  // Fills the history, so that a put which failed to clear it would show in the outputs compared
  // below.
  filterInChunks(f, in, 300);
  ASSERT_EQ(f.putHighFrequencyCutoff(0.25f, kNotWired).outcome, Put::Stored);
  FirFilter fresh = designed(settings(0, 32, 0.0f, 0.25f, DIGITAL_WINDOW_HAMMING));
  // Each side runs its own filter, so the order in which the two arguments are evaluated does not
  // matter.
  EXPECT_EQ(filterInChunks(f, in, 100), filterInChunks(fresh, in, 100));
  // An ignored put keeps the stream going.
  FirFilter g = designed(settings(0, 32, 0.0f, 0.2f, DIGITAL_WINDOW_HAMMING));
  FirFilter h = designed(settings(0, 32, 0.0f, 0.2f, DIGITAL_WINDOW_HAMMING));
  filterInChunks(g, in, 300);
  filterInChunks(h, in, 300);
  ASSERT_EQ(g.putHighFrequencyCutoff(0.2f, kNotWired).outcome, Put::Ignored);
  // Had the ignored put designed again, g would restart from zeros and differ from h in its first
  // outputs.
  EXPECT_EQ(filterInChunks(g, in, 100), filterInChunks(h, in, 100));
}

TEST(FirSettingsRules, AtDesignTimeNothingIsDesigned) {
  FirFilter f;
  // Returns S_OK because the settings were taken, not because a filter exists.
  EXPECT_EQ(f.load(FirSettings{}, false), S_OK);
  EXPECT_FALSE(f.canFilter());
  EXPECT_EQ(f.putNumOfCoeff(9, kDesignTime).outcome, Put::Stored);
  EXPECT_EQ(f.settings().numOfCoeff, 9);
  EXPECT_FALSE(f.canFilter());
  std::vector<float> out;
  EXPECT_EQ(f.filterSamples(std::vector<float>(4, 1.0f), out), TYPE_E_TYPEMISMATCH);
}

TEST(FirSettingsRules, ALoadedCoefficientCountIsClampedIntoRange) {
  struct Case { SHORT stored; SHORT used; };
  // Includes both ends of the SHORT range. Unclamped, a count of 0 or below would give a wrong
  // array size, and 1 would leave a single tap without history.
  const Case cases[] = {{0, 2}, {1, 2}, {-7, 2}, {65, 64}, {32767, 64}, {-32768, 2}, {17, 17}};
  for (const auto& c : cases) {
    FirSettings s = FirSettings{};
    s.numOfCoeff = c.stored;
    FirFilter f = designed(s);
    EXPECT_EQ(f.settings().numOfCoeff, c.used) << c.stored;
    EXPECT_EQ(f.coefficients().size(), static_cast<std::size_t>(c.used)) << c.stored;
    const auto in = randomSamples(100, 2);
    EXPECT_EQ(filterInChunks(f, in, 100), ringFilter(f.coefficients(), in));
  }
  // Loading applies no other checks: an unknown type designs as a low-pass, an unknown window as the rectangle.
  FirFilter odd = designed(settings(9, 5, 0.2f, 0.3f, 12));
  EXPECT_EQ(std::vector<float>(odd.coefficients().begin(), odd.coefficients().end()),
            designFirCoefficients(FirSettings{}));
}

TEST(FirSettingsRules, ThePageOrderKeepsTheBandItWasGiven) {
  struct Case { float low0, high0, low1, high1; };
  // In the first case the new high 0.1 is not above the stored low 0.2, so low goes first: 0.05 <
  // 0.3, then 0.1 > 0.05. In the second, 0.3 > 0.05 sends high first; writing low first would test
  // 0.2 < 0.1 and be refused.
  const Case cases[] = {{0.2f, 0.3f, 0.05f, 0.1f}, {0.05f, 0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.15f, 0.4f},
                        {0.1f, 0.4f, 0.2f, 0.3f}};
  for (const auto& c : cases) {
    // A band-pass uses both cutoffs, so neither unwired put is ignored for its type.
    FirFilter f = designed(settings(2, 5, c.low0, c.high0, DIGITAL_WINDOW_RECTANGLE));
    // Decided before either put, because the rule compares with the low cutoff the filter holds at
    // the start.
    const bool highFirst = fm::math::writeHighCutoffFirst(f.settings().lowFrequencyCutoff, c.high1);
    const auto first = highFirst ? f.putHighFrequencyCutoff(c.high1, kNotWired) : f.putLowFrequencyCutoff(c.low1, kNotWired);
    const auto second = highFirst ? f.putLowFrequencyCutoff(c.low1, kNotWired) : f.putHighFrequencyCutoff(c.high1, kNotWired);
    EXPECT_EQ(first.outcome, Put::Stored) << c.low1 << ".." << c.high1;
    EXPECT_EQ(second.outcome, Put::Stored) << c.low1 << ".." << c.high1;
    EXPECT_EQ(f.settings().lowFrequencyCutoff, c.low1);
    EXPECT_EQ(f.settings().highFrequencyCutoff, c.high1);
    EXPECT_TRUE(f.canFilter());
  }
}
