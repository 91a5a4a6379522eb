// The breath stage: the buffer, the correction, the breathing-peak judgement and its cuts, the band kernels, the
// time signals, the run on a state of its own and through User3 on the live windows, and a synthetic animal's
// breathing through the whole stage.
#include "monitor/engine/BreathStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/WindowedSinc.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/PhantomParams.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

using fm::SafeArray;
using fm::Variant;

// The engine's own pi, so that kernels and tones computed here agree with the engine's to the last
// digit.
const double kPi = Globals::start_pi();
// The transform length. The spectra and the buffer have one element more, so kN - k is a valid
// index even for k = 0.
constexpr std::size_t kN = 4096;

// Builds a zero-based array of singles, with x giving the value at each index. The default of 1025
// points is the one length the stage accepts; other lengths serve the refusal tests.
Variant history_of(const std::function<float(std::size_t)>& x, std::size_t points = 1025) {
  SafeArray a = SafeArray::create_vector(VT_R4, ULONG(points));
  for (std::size_t i = 0; i < points; ++i) a.elements<float>()[i] = x(i);
  return Variant(std::move(a));
}

// Anything but an array of singles comes back empty, so a wrong type shows up as a wrong size in
// the caller instead of being read as floats.
std::vector<float> floats(const Variant& v) {
  if (v.vt != (VT_ARRAY | VT_R4)) return {};
  const SafeArray a = SafeArray::copy_of(v.parray);
  return {a.elements<float>().begin(), a.elements<float>().end()};
}

// ---- Buffer ---------------------------------------------------------------------------------------------------------

TEST(BreathBuffer, ARunMovesTheBufferBy257AndAppendsTheHistorysFirst257Samples) {
  // Old samples start at 10000 and new ones at 0, so each element tells where it came from. After
  // the move, element 3838 holds old element 3838 + 257 = 4095, and elements 3839 to 4095 take
  // history samples 0 to 256. The remaining 768 history samples are not used by this run.
  BreathBuffer b{};
  for (std::size_t i = 0; i < kN; ++i) b[i] = 10000.0 + double(i);
  std::vector<float> x(1025);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(i);
  append_to_breath_buffer(b, x);
  for (std::size_t i = 0; i <= 3838; ++i) ASSERT_EQ(b[i], 10000.0 + double(i + 257)) << i;
  for (std::size_t i = 3839; i <= 4095; ++i) ASSERT_EQ(b[i], double(i - 3839)) << i;
  // The extra element past the transform length takes no part in the move and keeps its zero.
  EXPECT_EQ(b[4096], 0.0);
}

// ---- Correction ---------------------------------------------------------------------------------------------------

TEST(BreathCorrection, TheGainBitsPickTheResponseAndTheGain) {
  struct Case {
    std::int16_t bit2, bit3;
    double a, b, g;
    double h2_at_bin2;
  };
  // The third bit alone picks the response (a and b), while both bits together pick the gain.
  // Clearing the second bit about doubles the gain within either response: 145 to 292, 732 to
  // 1470.
  const Case cases[] = {{1, 1, 1.45, 0.45, 145, 0.0042506},
                        {0, 1, 1.45, 0.45, 292, 0.0042506},
                        {1, 0, 1.47, 0.47, 732, 0.0016501},
                        {0, 0, 1.47, 0.47, 1470, 0.0016501}};
  const double f2 = 300.0 / kN * 2;  // 0.1465 Hz
  for (const Case& c : cases) {
    const BreathCorrection k = breath_correction(c.bit2, c.bit3);
    EXPECT_EQ(k.model.a, c.a);
    EXPECT_EQ(k.model.b, c.b);
    EXPECT_EQ(k.g, c.g);
    EXPECT_NEAR(response_divisor_at(k.model, f2), c.h2_at_bin2, 5e-8) << c.bit2 << c.bit3;
  }
  // An anesthetized subject's narrower response: c = 2/1.25 - 1 as a single.
  EXPECT_NEAR(response_divisor_at(breath_correction(1, 0).model, f2, double(float(2 / 1.25 - 1))), 0.3494489, 5e-8);
}

TEST(BreathCorrection, BinsFrom2ToBelowTheMiddleAreCorrectedWithTheirMirrorsAndEGetsTheCorrectedB) {
  for (bool awake : {false, true}) {
    BreathSpectra s;
    // The values repeat every 7, 5 and 3 bins, so that a correction applied to a neighbouring bin
    // would in general show as a wrong number.
    for (std::size_t k = 0; k <= kN; ++k) {
      s.B.re[k] = 1.0 + double(k % 7);
      s.B.im[k] = 0.5 - double(k % 5);
    }
    for (std::size_t k = 0; k <= 2048; ++k) s.MB[k] = float(k % 3 + 1);
    s.W = s.B;
    const BreathSpectra before = s;
    const BreathCorrection corr = breath_correction(1, 0);
    correct_breath_spectra(s, corr, awake);
    // Bins 0 and 1 and the middle bin 2048 are left as they were, and 4095 is the mirror of bin 1.
    // E starts from zero and gets nothing there.
    for (std::size_t k : {0u, 1u, 2048u, 4095u}) {
      EXPECT_EQ(s.B.re[k], before.B.re[k]) << k;
      EXPECT_EQ(s.W.im[k], before.W.im[k]) << k;
      EXPECT_EQ(s.E.re[k], 0.0) << k;
      EXPECT_EQ(s.E.im[k], 0.0) << k;
    }
    for (std::size_t k : {0u, 1u, 2048u}) {
      EXPECT_EQ(s.ME[k], 0.0f) << k;
      EXPECT_EQ(s.MW[k], 0.0f) << k;
    }
    // The width must go through a single, as in the engine: the double comparisons below would
    // tell 0.6 from float(0.6). It enters h1 alone; h2 is taken at the default width for both
    // kinds of subject.
    const double c = awake ? 1.0 : double(float(0.6));
    for (std::size_t k : {2u, 3u, 100u, 2047u}) {
      const double f = 300.0 / kN * double(k);
      const double h1 = response_divisor_at(corr.model, f, c), h2 = response_divisor_at(corr.model, f);
      EXPECT_DOUBLE_EQ(s.B.re[k], before.B.re[k] / h1) << k;
      EXPECT_DOUBLE_EQ(s.B.im[k], before.B.im[k] / h1) << k;
      EXPECT_DOUBLE_EQ(s.W.re[k], before.W.re[k] / h2 / 732) << k;
      EXPECT_FLOAT_EQ(s.ME[k], float(before.MB[k] / h1)) << k;
      // MW is built from ME and so carries both divisors and the gain, while W above is divided by
      // h2 and the gain without h1. A change to one of them does not carry over to the other.
      EXPECT_FLOAT_EQ(s.MW[k], float(s.ME[k] / h2 / 732)) << k;
      // Bin 4096 - k must be the conjugate of bin k, or the inverse transform would no longer give
      // a purely real signal.
      for (const BreathSpectrum* z : {&s.B, &s.W, &s.E}) {
        EXPECT_EQ(z->re[kN - k], z->re[k]) << k;
        EXPECT_EQ(z->im[kN - k], -z->im[k]) << k;
      }
      EXPECT_EQ(s.E.re[k], s.B.re[k]) << k;
      EXPECT_EQ(s.E.im[k], s.B.im[k]) << k;
    }
  }
}

// ---- The breathing peak -------------------------------------------------------------------------------------------

using Bins = std::vector<std::pair<std::size_t, float>>;

// MB and ME 0.1 everywhere but for the bins given.
BreathSpectra magnitudes(const Bins& mb, const Bins& me) {
  // The floor of 0.1 gives every bin a magnitude, so a listed bin has to stand out from a
  // background rather than from zeros. A bin listed twice takes the later value.
  BreathSpectra s;
  std::fill(s.MB.begin(), s.MB.end(), 0.1f);
  std::fill(s.ME.begin(), s.ME.end(), 0.1f);
  for (auto [k, v] : mb) s.MB[k] = v;
  for (auto [k, v] : me) s.ME[k] = v;
  return s;
}

TEST(BreathingPeak, TheHeartsBinSetsTheCutoffAndOneClearPeakBelowItMovesIt) {
  struct Case {
    const char* what;
    float averagePulse;
    Bins mb, me;
    double cardCut, cutoff;
    bool lost;
  };
  // A peak at 23 with its neighbour 24 at 0.8 of it: both in MB too.
  const Bins peak23 = {{23, 1.0f}, {24, 0.8f}};
  auto with = [](Bins b, Bins more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };
  // The heart's cut-off is three quarters of its bin, rounded and at least 6: 40 gives 30, 9 gives
  // 7, 218 gives 164, 3 gives 6. A clear breathing peak moves the second cut-off to three bins
  // above the higher of the peak and its next largest bin: 24 + 3 = 27, or 23 + 3 = 26. The upper
  // end of the heart search is 16 * 4096 / 300 = 218.45, so bin 218 counts and 219 does not.
  const Case cases[] = {
      {"heart at bin 8", 0, {{8, 10}}, {}, 6, 6, true},
      {"heart at bin 9", 0, {{9, 10}}, {}, 7, 7, true},
      {"heart at bin 40, nothing below it", 0, {{40, 10}}, {}, 30, 30, true},
      {"heart at 40, a clear peak at 23", 0, with(peak23, {{40, 10}}), peak23, 30, 27, false},
      {"the next largest below the peak", 0, {{23, 1.0f}, {22, 0.8f}, {40, 10}}, {{23, 1.0f}, {22, 0.8f}}, 30, 26,
       false},
      {"bins within 2/3 of the peak", 0, with(peak23, {{40, 10}}),
       with(peak23, {{10, 0.7f}, {12, 0.7f}, {14, 0.7f}, {16, 0.7f}}), 30, 30, true},
      {"no heart rate: the search starts at 0", 0, {{3, 10}, {100, 5}}, {}, 6, 6, true},
      {"a heart rate of 450: from bin 76", 450, {{3, 10}, {100, 5}}, {}, 75, 75, true},
      {"up to 16 Hz", 450, {{218, 10}, {100, 5}}, {}, 164, 164, true},
      {"not beyond", 450, {{219, 10}, {100, 5}}, {}, 75, 75, true},
      {"the first of two equal bins", 450, {{120, 5}, {100, 5}}, {}, 75, 75, true},
      {"a negative heart rate searches from 0", -100, {{3, 10}, {100, 5}}, {}, 6, 6, true},
  };
  for (const Case& c : cases) {
    BreathSpectra s = magnitudes(c.mb, c.me);
    // The flag starts at the opposite of what is expected, so a judgement that failed to write it
    // would fail the case.
    bool lost = !c.lost;
    const BreathCutoffs cut = judge_breathing_peak(s, c.averagePulse, [] { return true; }, lost);
    EXPECT_EQ(cut.cardCut, c.cardCut) << c.what;
    EXPECT_EQ(cut.cutoff, c.cutoff) << c.what;
    EXPECT_EQ(lost, c.lost) << c.what;
  }
}

TEST(BreathingPeak, WithoutWSForBRWIsCutFromTheHeartAndBFromTheMovedCutoffEachWithItsMirror) {
  for (bool ws : {false, true}) {
    BreathSpectra s = magnitudes({{23, 1.0f}, {24, 0.8f}, {40, 10}}, {{23, 1.0f}, {24, 0.8f}});
    for (BreathSpectrum* z : {&s.B, &s.W}) {
      std::fill(z->re.begin(), z->re.end(), 1.0);
      std::fill(z->im.begin(), z->im.end(), 1.0);
    }
    std::fill(s.MW.begin(), s.MW.end(), 1.0f);
    int reads = 0;
    bool lost = true;
    // The switch is passed as a function, and the count shows that it is read twice per judgement,
    // whether or not it is set. An engine control behind it would be asked as often.
    const BreathCutoffs cut = judge_breathing_peak(s, 0, [&] { return ++reads, ws; }, lost);
    ASSERT_EQ(cut.cardCut, 30);
    ASSERT_EQ(cut.cutoff, 27);
    EXPECT_EQ(reads, 2);
    // Which bins of 0..2048 are zero, as ranges; the mirrors alike, with the imaginary part negated elsewhere.
    auto zeros = [](const BreathSpectrum& z) {
      // Gives the zeroed bins as text such as "0-5 30-2048", so one comparison covers both the
      // edges and the absence of gaps. If a bin and its mirror disagree, the text names the first
      // such bin instead.
      std::string t;
      for (std::size_t k = 0; k <= 2048; ++k) {
        const bool zero = z.re[k] == 0 && z.im[k] == 0;
        const bool mirror_zero = z.re[kN - k] == 0 && z.im[kN - k] == 0;
        if (zero != mirror_zero) return "mirror " + std::to_string(k);
        if (zero && (k == 0 || z.re[k - 1] != 0)) t += (t.empty() ? "" : " ") + std::to_string(k) + "-";
        if (zero && (k == 2048 || z.re[k + 1] != 0)) t += std::to_string(k);
      }
      return t;
    };
    EXPECT_EQ(zeros(s.W), ws ? "" : "0-5 30-2048");
    EXPECT_EQ(zeros(s.B), ws ? "" : "27-2048");
    EXPECT_EQ(s.MW[30], ws ? 1.0f : 0.0f);
    EXPECT_EQ(s.MW[29], 1.0f);
    // Both halves were filled with +1, which is not a conjugate pair. The mirror of bin 6, the
    // first one kept, is still +1, so the cut zeroes bins without rebuilding the mirrors of the
    // others.
    EXPECT_EQ(s.W.im[kN - 6], 1.0);  // an uncut bin's mirror stays as it was
  }
}

// ---- Band kernels -------------------------------------------------------------------------------------------------

TEST(BreathKernels, TheBandsRunFromTheLowerLimitToTheCutoffsWidenedByTheHalfWidth) {
  // One bin is 4.39453125 per minute, so bin 27 lies at 118.65 and bin 75 at 329.59.
  constexpr double kPerBin = 300.0 / 4096 * 60;  // per minute
  struct Case {
    const char* what;
    bool awake;
    float averagePulse, BreathRate;
    BreathCutoffs cut;
    double low, k2_top, k3_bottom, k3_top;  // per minute, before the half-width
  };
  // No band starts or ends below 25 in the anesthetized cases: two thirds of 30 is 20 and bin 5 is
  // 21.97, and both are raised to 25. Awake, the peak's cut-offs are ignored in favour of the
  // heart rate: 450 / 5 = 90 at the bottom, and half of 450 is 225, or 51.2 bins, rounded to 51.
  // Without a heart rate everything falls back to 25.
  const Case cases[] = {
      {"anesthetized", false, 450, 100, {27, 75}, 25, 27 * kPerBin, 2.0 / 3 * 100, 75 * kPerBin},
      {"no breath rate yet", false, 450, 0, {27, 75}, 25, 27 * kPerBin, 25, 75 * kPerBin},
      {"cut-offs below the limit", false, 450, 30, {5, 5}, 25, 25, 25, 25},
      // Awake: from a fifth of the heart rate to half of it (bin 51 at 450, 7 at 60).
      {"awake", true, 450, 200, {27, 75}, 90, 51 * kPerBin, 2.0 / 3 * 200, 51 * kPerBin},
      {"awake, a slow heart", true, 60, 0, {}, 12, 7 * kPerBin, 12, 7 * kPerBin},
      {"awake, no heart rate", true, 0, 0, {}, 25, 25, 25, 25},
  };
  for (const Case& c : cases) {
    const BreathKernels k = breath_kernels(c.awake, c.averagePulse, c.BreathRate, c.cut);
    EXPECT_EQ(k.BW, 13.7890625f);
    const double bw = 13.7890625;
    EXPECT_DOUBLE_EQ(k.low, c.low) << c.what;
    // The band edges are fractions of the sampling rate. Multiplied by 300 * 60 = 18000 they are
    // per minute again, and the half-width is taken off the lower edge and added to the upper one.
    EXPECT_NEAR(k.K1[0] * 18000, c.low - bw, 1e-9) << c.what;
    EXPECT_NEAR(k.K1[1] * 18000, 218 * kPerBin + bw, 1e-9) << c.what;
    EXPECT_EQ(k.K2[0], k.K1[0]) << c.what;
    EXPECT_NEAR(k.K2[1] * 18000, c.k2_top + bw, 1e-9) << c.what;
    EXPECT_NEAR(k.K3[0] * 18000, c.k3_bottom - bw, 1e-9) << c.what;
    EXPECT_NEAR(k.K3[1] * 18000, c.k3_top + bw, 1e-9) << c.what;
  }
}

TEST(BreathKernels, AnAwakeSubjectWithASlowHeartGetsNegativeLowerEdgesAndSoZeroKernels) {
  // A fifth of 60 is 12, and 12 - 13.789 = -1.789 lies below zero. The kernel function answers
  // such an edge with zeros throughout, so the three bands pass nothing.
  const BreathKernels k = breath_kernels(true, 60, 0, {});
  EXPECT_LT(k.K1[0], 0);
  EXPECT_EQ(k.K3[0], k.K1[0]);
  for (const double* band : {k.K1, k.K2, k.K3})
    for (double tap : windowed_sinc_kernel(4096, band[0], band[1], kPi)) ASSERT_EQ(tap, 0.0);
}

using BreathStageRun = testing::PulsaraTest;

TEST_F(BreathStageRun, EachSpectrumIsMultipliedElevenTimesByItsKernelsSpectrum) {
  const Transforms t = Transforms::created();
  const BreathKernels k = breath_kernels(false, 450, 100, {27, 75});
  BreathSpectra s;
  // The same value in every bin makes the expected result simple: the start value times the
  // eleventh power of the kernel's spectrum at that bin.
  for (BreathSpectrum* z : {&s.E, &s.B, &s.W}) {
    std::fill(z->re.begin(), z->re.end(), 1.0);
    std::fill(z->im.begin(), z->im.end(), 0.5);
  }
  band_limit_breath_spectra(s, k, t, kPi);
  const std::pair<const double*, const BreathSpectrum*> pairs[] = {{k.K1, &s.E}, {k.K2, &s.B}, {k.K3, &s.W}};
  for (auto [band, z] : pairs) {
    // The expected spectrum is made from the kernel and the transform directly, without the
    // function under test. Each of the three spectra has its own band, so a swapped pair would not
    // match.
    std::vector<double> re = windowed_sinc_kernel(4096, band[0], band[1], kPi), im(4097);
    t.forward(re, im, kN);
    for (std::size_t bin : {10u, 20u, 25u, 60u, 4090u}) {
      const std::complex<double> want = std::complex<double>(1, 0.5) * std::pow(std::complex(re[bin], im[bin]), 11);
      EXPECT_NEAR(z->re[bin], want.real(), 1e-9 + 1e-9 * std::abs(want)) << bin;
      EXPECT_NEAR(z->im[bin], want.imag(), 1e-9 + 1e-9 * std::abs(want)) << bin;
    }
  }
  // The band passes the breath and stops the heart.
  EXPECT_NEAR(std::abs(std::complex(s.B.re[20], s.B.im[20])), std::abs(std::complex(1.0, 0.5)), 0.05);
  // Bin 20 is 87.9 per minute, inside the band of 25 to 118.65, and bin 100 is 439 per minute, far
  // above it.
  EXPECT_NEAR(s.B.re[100], 0, 1e-6);
}

TEST_F(BreathStageRun, TheTimeSignalsAreElements769To1793OfTheInverseTransforms) {
  const Transforms t = Transforms::created();
  BreathSpectra s;
  // Ramps are transformed forward and must come back as ramps, so each output value names the
  // element it was taken from. The factors 1, 2 and -1 tell the three signals apart.
  for (std::size_t i = 0; i < kN; ++i) {
    s.B.re[i] = double(i);
    s.W.re[i] = 2.0 * double(i);
    s.E.re[i] = -double(i);
  }
  for (BreathSpectrum* z : {&s.B, &s.W, &s.E}) t.forward(z->re, z->im, kN);
  const BreathSignals sig = breath_time_signals(s, t);
  ASSERT_EQ(sig.BreathSignal.size(), 1025u);
  for (std::size_t j : {0u, 512u, 1024u}) {
    EXPECT_NEAR(sig.BreathSignal[j], double(769 + j), 1e-6) << j;
    EXPECT_NEAR(sig.WOBSignal[j], 2.0 * double(769 + j), 1e-6) << j;
    EXPECT_NEAR(sig.extradisplay[j], -double(769 + j), 1e-6) << j;
  }
}

// ---- The run on a state of its own --------------------------------------------------------------------------------

// A stage run on a state, a record and controls of its own: an anesthetized subject with a heart rate of 450, the
// infrared gain bits (1, 0).
struct StandAlone {
  // The state lives as long as the object, so repeated calls of run go on filling the same buffer.
  // Tests that need an untouched state create a new object for each case.
  EngineState state;
  Globals g;
  RecordingControls recorded;
  StandAlone() {
    state.averagePulse = 450;
    state.control.GainBit2 = 1;
    g.PeakThreshold = 450;
  }
  // A stage that returns no value gives an empty Variant here, which floats turns into an empty
  // vector.
  Variant run(const Variant& history) {
    std::optional<Variant> out = run_breath_stage(state, g, recorded, history);
    return out ? *out : Variant();
  }
};

// A tone of the heart rate and one of a breath rate, in a history.
float heart_and_breath(std::size_t i) {
  // Periods of 40 and 180 samples are 18000 / 40 = 450 and 18000 / 180 = 100 per minute. In the
  // spectrum they lie near bins 102 and 23.
  return float(std::sin(2 * kPi * double(i) / 40) + 0.5 * std::sin(2 * kPi * double(i) / 180));
}

TEST_F(BreathStageRun, AHistoryItCannotTakeEndsTheRunBeforeAnythingChanges) {
  struct Case {
    const char* what;
    Variant history;
  };
  // The array has the right type and length but runs from 1 to 1025. The stage asks for a lower
  // bound of 0 as well.
  SafeArray from_one = SafeArray::create(VT_R4, {{1025, 1}});
  const Case cases[] = {
      {"1024 samples", history_of([](std::size_t) { return 1.0f; }, 1024)},
      {"1026 samples", history_of([](std::size_t) { return 1.0f; }, 1026)},
      {"doubles", Variant(SafeArray::create_vector(VT_R8, 1025))},
      {"two dimensions", Variant(SafeArray::create(VT_R4, {{1025, 0}, {1, 0}}))},
      {"from 1", Variant(std::move(from_one))},
      {"a number", Variant(2.5f)},
      {"nothing", Variant()},
  };
  for (const Case& c : cases) {
    StandAlone run;
    // The 7 marks the old buffer: moving it by 257 would put another value at element 100.
    // Together with the flag and the empty trace it shows that the history is checked before
    // anything is written.
    run.state.breath.BreathBuffer[100] = 7;
    try {
      run.run(c.history);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const fm::DispatchException& e) {
      EXPECT_EQ(e.scode(), DISP_E_TYPEMISMATCH) << c.what;
    }
    EXPECT_EQ(run.state.breath.BreathBuffer[100], 7.0) << c.what;
    EXPECT_FALSE(run.state.breath.BreathDetectionReady) << c.what;
    EXPECT_EQ(run.recorded.trace(), "") << c.what;
  }
  // The counterpart with an accepted history makes sure that the flag and the buffer do change
  // when the run goes through.
  StandAlone taken;
  taken.run(history_of([](std::size_t) { return 1.0f; }));
  EXPECT_TRUE(taken.state.breath.BreathDetectionReady);
  EXPECT_EQ(taken.state.breath.BreathBuffer[4095], 1.0);
}

TEST_F(BreathStageRun, TheScopesGetTheSpectraBeforeOrAfterTheBandLimitingAndUser3TheCorrectedSpectrum) {
  for (bool before : {true, false}) {
    StandAlone run;
    run.g.ShowFilteredSignal = before;
    const Variant out = run.run(history_of(heart_and_breath));
    // The trace also fixes the order of the writes: the three spectra first, then the seven
    // traces, then the two-row array.
    EXPECT_EQ(run.recorded.trace(),
              "Form13.CScope1.Data = array(0 to 2048), Form13.CScope2.Data = array(0 to 2048), "
              "Form13.CScope3.Data = array(0 to 2048), Form3.CScope3.Data = array(0 to 6)(0 to 1023), "
              "Form10.CScope1.Data = array(0 to 1)(0 to 512)");
    const std::vector<float> me = floats(out);
    const std::vector<float> shown_me = floats(run.recorded.written(controls::BreathFilterScopes[0], "Data"));
    ASSERT_EQ(me.size(), 2049u);
    // The returned value and the first scope carry the same spectrum in both settings, so what
    // goes on to User3 does not depend on ShowFilteredSignal.
    EXPECT_EQ(me, shown_me);
    // The heart at bin 102 cuts W from bin 76 on; the scope of MW shows it only after the cut.
    const std::vector<float> mw = floats(run.recorded.written(controls::BreathFilterScopes[2], "Data"));
    EXPECT_EQ(mw[102] == 0, !before);
    EXPECT_GT(mw[40], 0);
    EXPECT_GT(me[102], 0);  // the wide spectrum keeps the heart
  }
}

TEST_F(BreathStageRun, AnAwakeSubjectKeepsTheBreathLostFlag) {
  struct Case {
    bool awake, lost_before, lost_after;
  };
  // A buffer of zeros shows no breathing peak.
  for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    StandAlone run;
    run.g.SubjectAwake = c.awake;
    run.g.BreathRateLost = c.lost_before;
    run.run(history_of([](std::size_t) { return 0.0f; }));
    EXPECT_EQ(run.g.BreathRateLost, c.lost_after) << c.awake << c.lost_before;
  }
}

TEST_F(BreathStageRun, WithWSForBRAnAwakeSubjectsSlowHeartZeroesTheBreathAndWideSignals) {
  for (float averagePulse : {60.0f, 450.0f}) {
    StandAlone run;
    run.g.SubjectAwake = true;
    run.state.averagePulse = averagePulse;
    // With the switch set no bins are cut, so a zero signal can come from the band kernels alone.
    // At a heart rate of 60 the lower edge is 12 - 13.789, below zero, and at 450 it is 90 -
    // 13.789, above zero.
    run.recorded.script(controls::WSForBR, "Value", Variant(true));
    // One run brings in 257 samples of the 4096, so four runs are made on the same state before
    // the traces are read.
    for (int i = 0; i < 4; ++i) run.run(history_of(heart_and_breath));
    const FloatTable& tr = run.state.breath.BreathTraces;
    // The largest magnitude over both rows is compared with exact zero, since zero kernels leave
    // no rounding residue.
    float largest = 0;
    for (std::size_t i = 0; i < tr.columns(); ++i)
      largest = std::max({largest, std::abs(tr.at(0, i)), std::abs(tr.at(1, i))});
    EXPECT_EQ(largest == 0, averagePulse == 60) << averagePulse;
  }
}

// ---- A synthetic animal through the whole stage -------------------------------------------------------------------

// The infrared AC and DC of a 100 per minute breath and a 450 per minute pulse as the unit delivers them at the gain
// bits (1, 0): the modulation of the set distentions, the light level 4 V, the channel's response and gain 732.
struct SyntheticAnimal {
  // The saturation of 95, the breath distention of 20, the heart rate of 450 and the breath rate
  // of 100 are what the stage is set up with or has to find again.
  fm::devlib::Truth truth = fm::devlib::compute_truth(fm::devlib::Sensor::Tail, 95, 60, 20, 450, 100, 300);
  double light = 4.0, gain = 732;
  // The channel passes the two tones differently, so each gets its own factor: 450 / 60 = 7.5 Hz
  // for the heart and 100 / 60 = 1.67 Hz for the breath. The stage has to undo this to find the
  // set distention.
  double h_heart = fm::devlib::ac_coupling(7.5, true), h_breath = fm::devlib::ac_coupling(100.0 / 60, true);

  // Both tones run from -0.5 to 0.5, so the modulation they are multiplied by is the full swing
  // from peak to valley.
  double breath(std::size_t t) const { return -0.5 * std::sin(2 * kPi * double(t) / truth.breath_period); }
  double heart(std::size_t t) const { return 0.5 * std::sin(2 * kPi * double(t) / truth.heart_period); }
  // The sign is negative because more volume means less light. The DC level below falls with the
  // breath in the same way, without gain or channel response.
  float ac(std::size_t t) const {
    return float(-gain * light * (truth.m_ir * h_heart * heart(t) + truth.mb_ir * h_breath * breath(t)));
  }
  float dc(std::size_t t) const { return float(light * (1 - truth.mb_ir * breath(t))); }
};

TEST_F(BreathStageRun, ASyntheticAnimalsBreathRateAndDistentionComeOutOfTheWholeStage) {
  for (bool ws : {false, true}) {
    SCOPED_TRACE(ws ? "WS for BR" : "cut bins");
    StandAlone run;
    run.state.firstcalcSpO2 = true;
    // The saturation must match the one the animal was made with, since the distention is computed
    // from the coefficients mixed at it.
    run.state.AveragedSpO2 = 95;
    run.state.IREHb = 0.24f;
    run.state.IREHbO2 = 0.3f;
    run.recorded.script(controls::WSForBR, "Value", Variant(ws));
    const SyntheticAnimal animal;
    // The pulse stage's histories: 256 new samples at 768 to 1023 per batch of 257, the aux rows settled.
    std::vector<float> history(1025);
    auto& aux = run.state.pulse.BreathAuxHistory;
    for (auto& a : aux) a = {4.0f, 0.0f, 255.0f};
    std::size_t t = 0;
    // Forty batches move the buffer by 40 * 257 = 10280 samples, two and a half times its length.
    // The starting zeros are gone well before the end, and enough runs follow to fill the
    // ten-element histories.
    for (int batch = 0; batch < 40; ++batch) {
      // The signal and the aux rows move together, so that an AC sample and its DC level stay at
      // the same index.
      std::copy(history.begin() + 256, history.begin() + 1024, history.begin());
      std::copy(aux.begin() + 256, aux.begin() + 1024, aux.begin());
      for (std::size_t j = 0; j < 256; ++j) {
        history[768 + j] = animal.ac(t + j);
        aux[768 + j] = {animal.dc(t + j), 0.0f, 255.0f};
      }
      // Time goes on by 257 although 256 samples were written, because the stage moves its buffer
      // by 257 per run. A step of 256 would let the signal's phase fall behind the buffer by one
      // sample per batch.
      t += 257;
      run.run(history_of([&](std::size_t i) { return history[i]; }));
    }
    EXPECT_NEAR(run.state.BreathRate, 100, 2);
    EXPECT_TRUE(run.state.firstcalcRR);
    EXPECT_NEAR(run.state.WOB, 20, 2);
    EXPECT_FALSE(run.g.BreathRateLost);
  }
}

// ---- Through User3 ------------------------------------------------------------------------------------------------

struct ThroughUser3 : testing::ProgramTest {
  // The handlers go in before loading, so loading itself can add events; they are cleared
  // afterwards and each test starts with an empty list. The control is fetched once the program is
  // loaded.
  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
    for (auto [form, event] : {std::pair{"Form3", "CScope3_DataReady"}, {"Form10", "CScope1_DataReady"}})
      fm::forms::form(form)->on(event, [this, form, event](fm::forms::EventArgs&) {
        // The first seven characters of the event name are the scope's name: CScope3_DataReady is
        // recorded as Form3.CScope3.
        events.push_back(std::string(form) + "." + std::string(event).substr(0, 7));
      });
    for (const char* event : {"User3_StatusReady", "User3_ValidateGroup"})
      fm::forms::form("Form1")->on(event, [this, event](fm::forms::EventArgs&) { events.push_back(event); });
    load_with_recorded_start_up();
    events.clear();
    user3 = fm::forms::form("Form1")->control_object("User3");
  }
  fm::ComPtr<IDispatch> user3;
  std::vector<std::string> events;
};

TEST_F(ThroughUser3, ThePlethScopeGetsTheSevenTracesAndThenTheSpectrumThatReplacesThem) {
  engine_window()->averagePulse = 450;
  fm::forms::put(user3, "InputX", history_of(heart_and_breath));
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  // Form3.CScope3 appears twice: first the stage itself writes the traces, then the finished
  // block's value arrives after User3_StatusReady. The order matters, since the later write is the
  // one that remains.
  EXPECT_EQ(events,
            (std::vector<std::string>{"Form3.CScope3", "Form10.CScope1", "User3_StatusReady", "Form3.CScope3"}));
  EXPECT_EQ(EngineControls::describe(controls::User3, "Value", fm::forms::get(user3, "Value")),
            "Form1.User3.Value = array(0 to 2048)");
  EXPECT_TRUE(engine_window()->breath.BreathDetectionReady);
}

TEST_F(ThroughUser3, AHistoryItCannotTakeIsReportedAndGoesNoFurther) {
  fm::forms::put(user3, "InputX", history_of([](std::size_t) { return 0.0f; }, 1024));
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  // The failure comes back as one reported runtime error, not as an exception out of put. The text
  // is compared by its beginning alone, so the wording after the prefix is free.
  EXPECT_EQ(fm::forms::runtime_errors()[0].rfind("Form1.User3_RunBlock (breath stage): ", 0), 0u)
      << fm::forms::runtime_errors()[0];
  // Neither a scope nor User3_StatusReady appears in the list, so a refused history reaches no
  // display and the block does not count as finished.
  EXPECT_EQ(events, std::vector<std::string>{"User3_ValidateGroup"});
}

}  // namespace
}  // namespace pulsara
