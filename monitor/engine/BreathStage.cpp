// The breath stage's run, step by step in the order the engine has always taken them.
#include "monitor/engine/BreathStage.h"

#include <algorithm>
#include <cmath>

#include "monitor/engine/WindowedSinc.h"
#include "platform/com/SafeArray.h"

namespace pulsara {

namespace {

// Turns one batch of breath history into three band-limited time signals for the breath detection,
// by way of a sliding sample buffer and its spectrum. The buffer carries samples from run to run,
// while the spectra are built afresh and rewritten in place, so the order of steps matters.
// Correction fills the ME that the peak judgement reads, and the inverse transforms replace bins
// with time samples, so magnitudes must be taken before them. The judgement's cut-off bins also
// set band edges for the kernels.
constexpr std::size_t kN = kBreathPoints;
constexpr std::size_t kStep = kBreathHistoryLast / 4 + 1;  // 257: the buffer's move per run
constexpr std::size_t kFirstBreathBin = 6;                  // the breathing peak is looked for from here
constexpr int kKernelPasses = 11;
constexpr double kBinHz = 300.0 / kN;

// A bin number from a value that may lie outside the spectrum (a heart rate of 0 or less, or far above 16 Hz).
std::size_t bin_at_most(double x, std::size_t top) {
  // The negated test also sends NaN to 0. The top is checked before the cast because converting an
  // out-of-range double to an integer is undefined.
  if (!(x > 0)) return 0;
  return x >= double(top) ? top : static_cast<std::size_t>(x);
}

// ν(x): x breaths per minute as a fraction of the sample rate.
double per_minute_fraction(double x) { return x / 18000; }

std::vector<float> take_history(const fm::Variant& history) {
  SAFEARRAY* a = history.vt == (VT_ARRAY | VT_R4) ? history.parray : nullptr;
  // Bounds left at -1 make a wrong type, a null array and a wrong number of dimensions all fail
  // the one test below.
  LONG low = -1, high = -1;
  if (a && SafeArrayGetDim(a) == 1) {
    SafeArrayGetLBound(a, 1, &low);
    SafeArrayGetUBound(a, 1, &high);
  }
  if (low != 0 || high != LONG(kBreathHistoryLast))
    throw fm::DispatchException(DISP_E_TYPEMISMATCH, "The breath history is no array of 1025 single values from 0");
  const auto* values = static_cast<const float*>(a->pvData);
  return std::vector<float>(values, values + kBreathHistoryLast + 1);
}

fm::Variant r4_vector(std::span<const float> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, static_cast<ULONG>(values.size()));
  std::copy(values.begin(), values.end(), a.elements<float>().begin());
  return fm::Variant(std::move(a));
}

// The largest value from `first` to `last` (strictly larger replaces, from 0 at `first`), and its bin.
struct Largest {
  float value = 0;
  std::size_t bin = 0;
};
Largest largest(std::span<const float> m, std::size_t first, std::size_t last, std::size_t skip = SIZE_MAX) {
  // With no value above 0 the answer is bin `first`, and equal values keep the lower bin.
  Largest l{0, first};
  for (std::size_t i = first; i <= last; ++i)
    if (i != skip && m[i] > l.value) l = {m[i], i};
  return l;
}

void zero_with_mirror(BreathSpectrum& z, std::size_t k) { z.set_with_mirror(k, 0, 0); }

}  // namespace

// The conjugate mirror keeps the inverse transform real. Bin 0 writes its mirror to element 4096,
// outside the transform; bin 2048 is its own mirror, so there the negated imaginary part is what
// stays.
void BreathSpectrum::set_with_mirror(std::size_t k, double r, double i) {
  re[k] = r;
  im[k] = i;
  re[kN - k] = r;
  im[kN - k] = -i;
}

void append_to_breath_buffer(BreathBuffer& buffer, std::span<const float> history) {
  // Samples 257 to 4095 move to 0 to 3838, and the new ones fill 3839 to 4095. The ranges overlap,
  // which a forward copy allows because the destination starts first.
  std::copy(buffer.begin() + kStep, buffer.begin() + kN, buffer.begin());
  std::copy(history.begin(), history.begin() + kStep, buffer.begin() + (kN - kStep));
}

BreathSpectra breath_spectra(const BreathBuffer& buffer, const Transforms& transforms) {
  BreathSpectra s;
  std::copy(buffer.begin(), buffer.end(), s.B.re.begin());
  transforms.forward(s.B.re, s.B.im, kN);
  s.W = s.B;
  for (std::size_t k = 0; k <= kBreathBins; ++k) s.MB[k] = scaled_magnitude(s.B.re[k], s.B.im[k], kBreathBins);
  return s;
}

BreathCorrection breath_correction(std::int16_t GainBit2, std::int16_t GainBit3) {
  // Rows (1, 1), (0, 1), (1, 0), (0, 0).
  constexpr double kGain[2][2] = {{1470, 292}, {732, 145}};  // [GainBit2][GainBit3]
  // A nonzero bit counts as 1, so (0, 0) gives 1470 and (1, 1) gives 145.
  return {response_model(GainBit2, GainBit3), kGain[GainBit2 != 0][GainBit3 != 0]};
}

void correct_breath_spectra(BreathSpectra& s, const BreathCorrection& correction, bool awake) {
  const float c = awake ? 1.0f : static_cast<float>(2 / 1.25 - 1);
  // Bins 0, 1 and 2048 are skipped: E, ME and MW stay 0 there, while B and W keep their
  // uncorrected values.
  for (std::size_t k = 2; k <= kBreathBins - 1; ++k) {
    const double f = kBinHz * double(k);
    const double h1 = response_divisor_at(correction.model, f, c), h2 = response_divisor_at(correction.model, f);
    s.B.set_with_mirror(k, s.B.re[k] / h1, s.B.im[k] / h1);
    s.ME[k] = static_cast<float>(s.MB[k] / h1);
    s.W.set_with_mirror(k, s.W.re[k] / h2 / correction.g, s.W.im[k] / h2 / correction.g);
    s.MW[k] = static_cast<float>(s.ME[k] / h2 / correction.g);
    s.E.set_with_mirror(k, s.B.re[k], s.B.im[k]);
  }
}

void show_breath_spectra(BreathSpectra& s, EngineControls& controls) {
  // This changes MB from uncorrected to corrected magnitudes, so a call made before the peak
  // judgement alters what that judgement reads.
  for (std::size_t k = 0; k <= kBreathBins; ++k) {
    s.ME[k] = scaled_magnitude(s.E.re[k], s.E.im[k], kBreathBins);
    s.MB[k] = scaled_magnitude(s.B.re[k], s.B.im[k], kBreathBins);
    s.MW[k] = scaled_magnitude(s.W.re[k], s.W.im[k], kBreathBins);
  }
  controls.put_scope_data(controls::BreathFilterScopes[0], r4_vector(s.ME));
  controls.put_scope_data(controls::BreathFilterScopes[1], r4_vector(s.MB));
  controls.put_scope_data(controls::BreathFilterScopes[2], r4_vector(s.MW));
}

BreathCutoffs judge_breathing_peak(BreathSpectra& s, float averagePulse, const std::function<bool()>& ws_for_br,
                                   bool& BreathRateLost) {
  // The heart's bin, searched from three quarters of the heart rate up to 16 Hz.
  const double hb = std::nearbyint(double(averagePulse) / 60 * kN / 300);
  const std::size_t from = bin_at_most(std::nearbyint(hb - 0.25 * hb), kBreathTopBin + 1);
  Largest heart{0, 0};
  for (std::size_t i = from; i <= kBreathTopBin; ++i)
    if (s.MB[i] > heart.value) heart = {s.MB[i], i};
  const double card_bin = double(heart.bin);
  BreathCutoffs cut;
  // A heart found at bin 68 gives 51. If none is found, its bin is 0 and the floor of 6 applies,
  // which the test for fewer than 7 below reports as a lost rate.
  cut.cutoff = std::max(std::nearbyint(card_bin - 0.25 * card_bin), double(kFirstBreathBin));
  cut.cardCut = cut.cutoff;
  std::size_t last = static_cast<std::size_t>(cut.cutoff);

  if (!ws_for_br()) {
    for (std::size_t i = last; i <= kBreathBins; ++i) {
      zero_with_mirror(s.W, i);
      s.MW[i] = 0;
    }
  }

  // One clear peak: nearly every bin below the heart's well under it, its neighbours counting for it.
  const Largest pk = largest(s.ME, kFirstBreathBin, last);
  // For a cut-off of 51, bins 6 to 51 are tested and the count must reach 2 * 57 / 3 = 38, or the
  // rate is lost.
  int count = 0;
  for (std::size_t i = kFirstBreathBin; i <= last; ++i)
    if (static_cast<float>(1.5 * s.ME[i]) < pk.value) ++count;
  if (static_cast<float>(1.5 * s.MB[pk.bin + 1]) >= pk.value) ++count;
  if (pk.bin >= 7 && static_cast<float>(1.5 * s.MB[pk.bin - 1]) >= pk.value) ++count;
  if (2 * (6 + cut.cutoff) / 3 > count || cut.cutoff < 7) {
    BreathRateLost = true;
  } else {
    BreathRateLost = false;
    const std::size_t second = largest(s.ME, kFirstBreathBin, last, pk.bin).bin;
    // The lower of the two largest bins sets the cut: 12 and 24 give 16, whichever of them is
    // larger. cardCut stays as it was, since W's band still reaches up to it.
    cut.cutoff = double(std::min(second, pk.bin) + 4);
  }
  last = static_cast<std::size_t>(cut.cutoff);

  if (!ws_for_br()) {
    // W loses its bins below the breathing range and B those from the new cut-off up; E is left
    // whole.
    for (std::size_t i = 0; i < kFirstBreathBin; ++i) zero_with_mirror(s.W, i);
    for (std::size_t i = last; i <= kBreathBins; ++i) zero_with_mirror(s.B, i);
  }
  return cut;
}

BreathKernels breath_kernels(bool awake, float averagePulse, float BreathRate, const BreathCutoffs& cut) {
  BreathKernels k;
  // With N = 4096 this is (17.578 + 10) / 2 = 13.789 breaths per minute, the margin by which the
  // band edges below are widened.
  k.BW = static_cast<float>((double(static_cast<float>(72000.0 / kN)) + 10) / 2);
  const double bw = k.BW;
  double card_cut = cut.cardCut;
  k.low = 25;
  if (awake) {
    if (averagePulse > 0) k.low = double(averagePulse) / 5;
    // At 300 beats per minute the bin is 34, about 149 breaths per minute. This replaces the
    // cut-offs passed in, which are 0 for an awake subject.
    card_cut = std::nearbyint(0.5 * double(averagePulse) / 60 * kN / 300);  // half the heart rate
  }
  const double fc_low = per_minute_fraction(k.low - bw);
  // W's lower edge follows the breath rate but never falls below the common one: with a rate of 60
  // and a low of 25 it is 40 - 13.789 = 26.211 per minute, against 11.211.
  const double t = std::max(per_minute_fraction(2.0 / 3 * double(BreathRate) - bw), fc_low);
  const double up = per_minute_fraction(kBinHz * double(kBreathTopBin) * 60 + bw);
  // A band edge in breaths per minute, never below the lower limit.
  auto edge = [&](double bin) {
    const double rate = kBinHz * bin * 60;
    return static_cast<float>(rate) < k.low ? k.low : rate;
  };
  // Awake, B and W share one upper edge; otherwise B ends at the breathing cut-off and W at the
  // heart's.
  const double rb = edge(awake ? card_cut : cut.cutoff), rc = edge(card_cut);
  k.K1[0] = fc_low;
  k.K1[1] = up;
  k.K2[0] = fc_low;
  k.K2[1] = per_minute_fraction(bw + rb);
  k.K3[0] = t;
  k.K3[1] = per_minute_fraction(bw + rc);
  return k;
}

void band_limit_breath_spectra(BreathSpectra& s, const BreathKernels& k, const Transforms& transforms, double pi) {
  const double* cutoffs[3] = {k.K1, k.K2, k.K3};
  BreathSpectrum* spectra[3] = {&s.E, &s.B, &s.W};
  BreathSpectrum kernels[3];
  for (int j = 0; j < 3; ++j) {
    kernels[j].re = windowed_sinc_kernel(static_cast<std::int32_t>(kN), cutoffs[j][0], cutoffs[j][1], pi);
    transforms.forward(kernels[j].re, kernels[j].im, kN);
  }
  // Repeated multiplication raises the kernel's response to the eleventh power: a gain of 1 stays
  // 1, while 0.9 falls to about 0.31.
  for (int pass = 0; pass < kKernelPasses; ++pass)
    for (int j = 0; j < 3; ++j) multiply_spectrum(spectra[j]->re, spectra[j]->im, kernels[j].re, kernels[j].im);
}

BreathSignals breath_time_signals(BreathSpectra& s, const Transforms& transforms) {
  transforms.inverse(s.B.re, s.B.im, kN);
  transforms.inverse(s.W.re, s.W.im, kN);
  transforms.inverse(s.E.re, s.E.im, kN);
  // The offset takes the fixed 2048.
  const std::size_t first = 2048 - (kBreathHistoryLast + 255);
  auto stretch = [&](const BreathSpectrum& z) {
    return std::vector<double>(z.re.begin() + first, z.re.begin() + first + kBreathHistoryLast + 1);
  };
  return {stretch(s.B), stretch(s.W), stretch(s.E)};
}

std::optional<fm::Variant> run_breath_stage(EngineState& engine, Globals& g, EngineControls& controls,
                                            const fm::Variant& history) {
  // The check comes first because it may throw, and the buffer must not have moved by then.
  const std::vector<float> x = take_history(history);
  BreathStageState& b = engine.breath;
  const Transforms& transforms = controls.transforms();
  append_to_breath_buffer(b.BreathBuffer, x);
  BreathSpectra s = breath_spectra(b.BreathBuffer, transforms);
  correct_breath_spectra(s, breath_correction(engine.control.GainBit2, engine.control.GainBit3), g.SubjectAwake);
  if (g.ShowFilteredSignal) show_breath_spectra(s, controls);

  BreathCutoffs cut;
  // An awake subject skips the judgement, so BreathRateLost keeps its earlier value.
  if (!g.SubjectAwake) cut = judge_breathing_peak(s, engine.averagePulse, [&] { return controls.ws_for_br(); },
                                                  g.BreathRateLost);
  if (controls.ws_for_br())
    band_limit_breath_spectra(s, breath_kernels(g.SubjectAwake, engine.averagePulse, engine.BreathRate, cut),
                              transforms, g.Pi);
  // Exactly one of the two calls runs, so the returned ME is taken before the band limit when
  // ShowFilteredSignal is set and after it otherwise.
  if (!g.ShowFilteredSignal) show_breath_spectra(s, controls);

  const BreathSignals signals = breath_time_signals(s, transforms);
  b.BreathDetectionReady = true;
  peak_and_valley_detection(engine, g, controls, signals);
  return r4_vector(s.ME);
}

}  // namespace pulsara
