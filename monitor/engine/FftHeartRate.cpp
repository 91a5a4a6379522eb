// The spectral heart-rate estimate: the three passes of the peak search, the spacing vote, the lock check and the
// single-peak fallback, in that order.
#include "monitor/engine/FftHeartRate.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace pulsara {

namespace {

constexpr std::size_t kThresholdFirstBin = 239;  // 70 Hz: the mean above it sets the walk's first threshold
constexpr std::size_t kWalkFirstBin = 171;       // 50 Hz
constexpr std::size_t kWalkLastBin = 5;
constexpr std::size_t kDisplayLastBin = 510;
constexpr double kThresholdRise = 1.333;
constexpr float kPeakMark = 100;
// The candidate list: room for every pair of 60 peaks and one more; the sort takes all but the last entry.
constexpr std::size_t kCandidates = 1802, kSortedCandidates = 1801;
// Fallback: the bins searched, and how many of them must make the peak stand out.
constexpr std::size_t kFallbackFirstBin = 5, kFallbackLastBin = 52;
constexpr std::int32_t kFallbackCount = 52;
// The vote's fundamental: 6 to 51 bins, from more than 5 votes.
constexpr std::int32_t kMinVotes = 5, kMinSpacing = 5, kMaxSpacing = 52;
constexpr float kLockRate = 120;

// The decimal text of a Single, as a text box shows it.
std::string number_text(float x) { return fm::Variant(x).to_text().value_or(""); }

// An estimate at a bin of the 1024-point spectrum: the heart frequency, the beat-interval limit (1.2 periods in
// samples) and the rate per minute, each a Single; its limit shown on the message center.
void accept_estimate(std::int32_t bin, bool lock, EngineState& state, Globals& g, EngineControls& controls) {
  const float f = static_cast<float>(bin * 300.0 / 1024);
  state.pulse_spectrum.SpectralHeartHz = f;
  if (f > 0) {
    g.HarmonicRateLock = lock;
    state.pulse.BeatIntervalLimit = static_cast<float>(300.0 / f * 1.2);
    state.FFTHR = static_cast<float>(f * 60.0);
  }
  controls.set_text(controls::BeatIntervalLimitText, number_text(state.pulse.BeatIntervalLimit));
}

}  // namespace

std::vector<double> pass_spectrum(std::span<const float> spectrum, int w) {
  std::vector<double> X(kSpectrumLastBin + 1, 0.0);
  const std::size_t step = static_cast<std::size_t>(w);
  for (std::size_t k = 0; k <= kSpectrumLastBin && k / step < spectrum.size(); k += step) X[k] = spectrum[k / step];
  return X;
}

PeakPass search_peaks(std::vector<double> X, int w, PeakTable& peaks) {
  PeakPass pass;
  pass.X = std::move(X);
  pass.X.resize(kSpectrumLastBin + 1);
  pass.Q.assign(kSpectrumLastBin + 1, 0.0f);
  const std::vector<double>& x = pass.X;
  const std::size_t step = static_cast<std::size_t>(w);

  float sum = 0;
  for (std::size_t k = kThresholdFirstBin; k <= kSpectrumLastBin; ++k) sum = static_cast<float>(sum + x[k]);
  const double count = double(kSpectrumLastBin - kThresholdFirstBin + 1);
  float threshold = static_cast<float>(sum / count * 30 * w);

  float height = 0;
  std::int32_t bin = 0;
  for (std::size_t k = kWalkFirstBin; k >= kWalkLastBin; --k) {
    pass.Q[k] = threshold;
    if (peaks.count >= kMaxPeaks) continue;
    const float here = static_cast<float>(x[k]);
    if (here > threshold && x[k] - x[k - step] >= 0 && x[k + step] - x[k] < 0 && here > height) {
      height = here;
      bin = static_cast<std::int32_t>(k);
      if (threshold * kThresholdRise < height) threshold = static_cast<float>(height / kThresholdRise);
    }
    // Leaving a stretch above the threshold registers its highest local peak (bin 0, height 0 when none was).
    if (static_cast<float>(x[k + step]) > threshold && here <= threshold) {
      const std::int32_t p = peaks.count;
      peaks.cells.at(0, std::size_t(p)) = height;
      peaks.cells.at(1, std::size_t(p)) = static_cast<float>(bin);
      if (p >= 1) {
        const float before = peaks.bin(p - 1);
        const float difference = before - static_cast<float>(bin);
        peaks.spacing(p) = difference < 0 ? before : difference;
      }
      pass.P.at(2, std::size_t(bin)) = kPeakMark;
      ++peaks.count;
      height = 0;
      bin = 0;
    }
  }
  for (std::size_t k = 0; k <= kDisplayLastBin; ++k) {
    pass.P.at(0, k) = static_cast<float>(x[k]);
    pass.P.at(1, k) = pass.Q[k];
  }
  return pass;
}

SpacingVote vote_spacings(PeakTable& peaks, const Transforms& transforms) {
  const std::int32_t pc = std::clamp(peaks.count, 0, kMaxPeaks);
  for (std::int32_t i = 0; i < pc; ++i) {
    float& s = peaks.spacing(i);
    if (s < kMinSpacing) s = 0;
    if (static_cast<float>(5 * s) < peaks.bin(i)) s = 0;
  }

  // Each unordered pair of peaks whose spacings are equal or one apart gives a candidate.
  std::vector<float> candidates(kCandidates, 0.0f);
  std::size_t cc = 0;
  for (std::int32_t i = 0; i < pc; ++i)
    for (std::int32_t j = i + 1; j < pc && cc < kSortedCandidates; ++j) {
      const float si = peaks.spacing(i), sj = peaks.spacing(j);
      if (si > 0 && (sj == si || sj == si + 1 || sj == si - 1)) candidates[cc++] = si;
    }
  transforms.sort_descending(candidates, kSortedCandidates);

  const auto nz = std::count_if(candidates.begin(), candidates.end(), [](float c) { return c > 0; });
  const std::size_t columns = nz > 0 ? std::size_t(nz) : 1;
  std::map<float, std::int32_t> equal;
  for (std::size_t i = 0; i < columns; ++i) ++equal[candidates[i]];
  const auto count_of = [&](float c) {
    const auto found = equal.find(c);
    return found == equal.end() ? 0 : found->second;
  };

  SpacingVote vote;
  vote.table.resize(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    const float c = candidates[i];
    std::array<std::int32_t, 4>& column = vote.table[i];
    column[0] = static_cast<std::int32_t>(std::nearbyint(c));
    column[1] = count_of(c);
    column[2] = count_of(c) + count_of(c + 1) + count_of(c - 1);
    column[3] = column[1] + column[2];
    if (column[3] > vote.best) {
      vote.best = column[3];
      vote.spacing = column[0];
    }
  }
  return vote;
}

SinglePeak single_peak(std::span<const double> X) {
  SinglePeak peak;
  if (X.size() <= kFallbackLastBin + 1) return peak;
  float mx = 0;
  for (std::size_t k = kFallbackFirstBin; k <= kFallbackLastBin; ++k)
    if (static_cast<float>(X[k]) > mx) {
      peak.kmax = static_cast<std::int32_t>(k);
      mx = static_cast<float>(X[k]);
    }
  const auto twice = [&](std::size_t k) { return static_cast<float>(2 * X[k]); };
  peak.cnt = 5;
  for (std::size_t k = kFallbackFirstBin; k <= kFallbackLastBin; ++k)
    if (twice(k) < mx) ++peak.cnt;
  if (peak.kmax > 0) {
    const std::size_t k = std::size_t(peak.kmax);
    // The upper neighbour of bin 52 is bin 53, outside the range searched.
    if (twice(k + 1) >= mx) ++peak.cnt;
    if (twice(k - 1) >= mx && k > kFallbackFirstBin) ++peak.cnt;
  }
  return peak;
}

void estimate_heart_rate(const PulseSpectra& spectra, EngineState& state, Globals& g, EngineControls& controls) {
  struct Pass {
    const std::vector<float>& spectrum;
    int w;
    const ControlName& scope;
    const ControlName& grid;
  };
  const Pass passes[3] = {{spectra.M3, 4, controls::RailSpectrumScopes[2], controls::PeakGrids[2]},
                          {spectra.M2, 2, controls::RailSpectrumScopes[1], controls::PeakGrids[1]},
                          {spectra.S, 1, controls::RailSpectrumScopes[0], controls::PeakGrids[0]}};
  PeakTable peaks;
  PeakPass pass;
  for (const Pass& p : passes) {
    pass = search_peaks(pass_spectrum(p.spectrum, p.w), p.w, peaks);
    controls.put_scope_data(p.scope, pass.P.variant());
    const fm::Variant table = peaks.cells.variant();
    if (&p == &passes[2]) controls.put_grid_input(controls::MessageCenterPeakGrid, table);
    controls.put_grid_input(p.grid, table);
  }

  const bool vote_runs = peaks.count > 2 && peaks.count < kMaxPeaks;
  if (vote_runs) {
    const SpacingVote vote = vote_spacings(peaks, controls.transforms());
    controls.set_text(controls::WinningSpacing, std::to_string(vote.spacing));
    if (vote.best > kMinVotes && vote.spacing > kMinSpacing && vote.spacing < kMaxSpacing)
      accept_estimate(vote.spacing, true, state, g, controls);
  }
  // Below 120 per minute the harmonics are too close for a lock, whichever run set the rate.
  if (state.FFTHR < kLockRate) g.HarmonicRateLock = false;

  if (!(vote_runs && g.HarmonicRateLock)) {
    const SinglePeak peak = single_peak(pass.X);
    if (peak.cnt >= kFallbackCount) accept_estimate(peak.kmax, false, state, g, controls);
  }
  controls.set_text(controls::HarmonicLockText, g.HarmonicRateLock ? "True" : "False");
}

}  // namespace pulsara
