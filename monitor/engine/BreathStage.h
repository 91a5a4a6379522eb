// The breath stage, User3's handler, once per batch of the breath history: the first quarter of the history into
// a 4096-sample buffer, the buffer's spectrum corrected for the infrared AC channel, the judgement of the
// breathing peak of an anesthetized subject, the breathing band (bins cut, or band-pass kernels with "WS for BR"),
// and the three time signals for the breath detection. Bin k stands for k * 300/4096 Hz; bin 4096 - k is the
// mirror of bin k; element 4096 lies outside the transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "monitor/engine/BreathDetection.h"
#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/FrequencyFilters.h"
#include "monitor/globals/Globals.h"
#include "platform/com/Variant.h"

namespace pulsara {

inline constexpr std::size_t kBreathHistoryLast = 1024;          // n, the input's upper bound
inline constexpr std::size_t kBreathPoints = 4 * kBreathHistoryLast;  // N
inline constexpr std::size_t kBreathBins = 2 * kBreathHistoryLast;    // 2n, the last bin of the magnitudes
inline constexpr std::size_t kBreathTopBin = 218;                      // 16 Hz: Round(64 n / 300)

using BreathBuffer = std::array<double, kBreathPoints + 1>;

// One spectrum of a run: elements 0..N.
struct BreathSpectrum {
  std::vector<double> re = std::vector<double>(kBreathPoints + 1), im = std::vector<double>(kBreathPoints + 1);
  // Bin k and its mirror N - k: the real part copied, the imaginary part negated.
  void set_with_mirror(std::size_t k, double r, double i);
};

// The run's spectra: B the breath spectrum, W the distention spectrum (corrected for gain), E the wide one; their
// magnitudes 0..2n (MB uncorrected until the spectra are shown, ME corrected, MW distention).
struct BreathSpectra {
  BreathSpectrum B, W, E;
  std::vector<float> MB = std::vector<float>(kBreathBins + 1), ME = std::vector<float>(kBreathBins + 1),
                     MW = std::vector<float>(kBreathBins + 1);
};

// The buffer moves on by a quarter of the history plus one (257) and takes its first 257 samples at its end.
void append_to_breath_buffer(BreathBuffer& buffer, std::span<const float> history);

// The buffer's spectrum in B and W, and MB.
BreathSpectra breath_spectra(const BreathBuffer& buffer, const Transforms& transforms);

// The infrared AC channel's response and gain, chosen by its two gain bits.
struct BreathCorrection {
  ResponseModel model;
  double g;
};
BreathCorrection breath_correction(std::int16_t GainBit2, std::int16_t GainBit3);
// Bins 2 to 2n - 1 of B (and ME) divided by H1, of W (and MW) by H1, H2 and g, each with its mirror; E takes the
// corrected B. H1 has the narrower response of an anesthetized subject.
void correct_breath_spectra(BreathSpectra& s, const BreathCorrection& correction, bool awake);

// MB, ME and MW anew from B, E and W; then onto the breath filter window's scopes.
void show_breath_spectra(BreathSpectra& s, EngineControls& controls);

// The cut-off bins the peak judgement leaves: cardCut below the heart rate's bin, cutoff above the breathing
// peak; both 0 for an awake subject.
struct BreathCutoffs {
  double cutoff = 0;
  double cardCut = 0;
};
// An anesthetized subject's breathing peak: the heart's bin, the bins to cut (when "WS for BR" is off, asked
// before each cut), and whether the spectrum below the heart shows one clear peak (BreathRateLost False) or
// not (True).
BreathCutoffs judge_breathing_peak(BreathSpectra& s, float averagePulse, const std::function<bool()>& ws_for_br,
                                   bool& BreathRateLost);

// The band-pass kernels' cut-offs (fractions of the sample rate): K1 for E, K2 for B, K3 for W.
struct BreathKernels {
  float BW = 0;
  double low = 0;
  double K1[2]{}, K2[2]{}, K3[2]{};
};
BreathKernels breath_kernels(bool awake, float averagePulse, float BreathRate, const BreathCutoffs& cut);
// The three kernels built, transformed and multiplied eleven times into their spectra.
void band_limit_breath_spectra(BreathSpectra& s, const BreathKernels& k, const Transforms& transforms, double pi);

// The inverse transforms of B, W and E, and their elements 769 to 1793.
BreathSignals breath_time_signals(BreathSpectra& s, const Transforms& transforms);

// One batch: User3.InputX in (the breath history, 1025 singles from 0, else a type-mismatch DispatchException
// before anything changes), ME out as User3.Value.
std::optional<fm::Variant> run_breath_stage(EngineState& engine, Globals& g, EngineControls& controls,
                                            const fm::Variant& history);

}  // namespace pulsara
