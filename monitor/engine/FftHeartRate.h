// The spectral heart-rate estimate, the last step of the pulse spectrum stage. On the 1024-point bin axis
// throughout (bin k is k * 300/1024 Hz): a peak search over each of the three amplitude spectra, the vote of the
// spacings between the peaks found, and the single-peak fallback when the vote gave no lock. It sets FFTHR,
// BeatIntervalLimit, SpectralHeartHz and the harmonic lock; a run that accepts no estimate leaves the first three.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/FloatTable.h"
#include "monitor/engine/Transforms.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

inline constexpr std::size_t kSpectrumLastBin = 512;
inline constexpr std::int32_t kMaxPeaks = 60;

// The three amplitude spectra of a run: 1024 points (bins 0 to 512), 512 (0 to 256) and 256 (0 to 128).
struct PulseSpectra {
  std::vector<float> S, M2, M3;
};

// The peaks registered in one run, a column each (0 to 60): row 0 the height, row 1 the bin, row 2 the spacing
// to the peak registered before. The count runs on across the passes.
struct PeakTable {
  FloatTable cells{3, kMaxPeaks + 1};
  std::int32_t count = 0;
  float height(std::int32_t p) const { return cells.at(0, std::size_t(p)); }
  float bin(std::int32_t p) const { return cells.at(1, std::size_t(p)); }
  float& spacing(std::int32_t p) { return cells.at(2, std::size_t(p)); }
};

// One pass of the peak search: its spectrum X (bins 0 to 512), the threshold Q in force at each bin of the walk
// (0 elsewhere), and its display P: row 0 X, row 1 Q (both up to bin 510), row 2 100 at each peak it registered.
struct PeakPass {
  std::vector<double> X;
  std::vector<float> Q;
  FloatTable P{3, kSpectrumLastBin + 1};
};

// A spectrum on the 1024-point axis for a pass of step w (4, 2 or 1): bin k of the spectrum at bin k * w, the
// bins between at 0.
std::vector<double> pass_spectrum(std::span<const float> spectrum, int w);
// The walk from bin 171 down to 5 under a threshold that only rises, registering its peaks in the run's table
// until it holds 60.
PeakPass search_peaks(std::vector<double> X, int w, PeakTable& peaks);

// The vote of the peaks' spacings: a column per candidate spacing (the spacing, how many candidates equal it, how
// many equal it or lie one from it, the sum of both), the winning total and its spacing.
struct SpacingVote {
  std::vector<std::array<std::int32_t, 4>> table;
  std::int32_t best = 0;
  std::int32_t spacing = 0;
};
// For a run of 3 to 59 peaks; the filter first clears the spacings of the table that cannot be a fundamental.
SpacingVote vote_spacings(PeakTable& peaks, const Transforms& transforms);

// The fallback's largest bin among bins 5 to 52 of the 1024-point spectrum (the first of equal maxima) and the
// count of bins that make it stand out: it is taken when the count reaches 52.
struct SinglePeak {
  std::int32_t kmax = 0;
  std::int32_t cnt = 0;
};
SinglePeak single_peak(std::span<const double> X);

// The estimate on a run's spectra, with its displays.
void estimate_heart_rate(const PulseSpectra& spectra, EngineState& state, Globals& g, EngineControls& controls);

}  // namespace pulsara
