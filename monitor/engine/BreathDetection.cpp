// The breath detection: thresholds, the per-sample zones and marks, the breath check, the distention levels.
#include "monitor/engine/BreathDetection.h"

#include <cmath>
#include <limits>
#include <string>

#include "monitor/engine/BreathRate.h"
#include "platform/com/Dispatch.h"

namespace pulsara {

namespace {

constexpr float kSettled = 255;          // SamplesSinceRail of a settled sample
// At 300 samples a second this is about 13.7 s, counted down once per scanned sample and carried
// over from window to window.
constexpr std::int32_t kHoldOff = 4100;  // samples to wait after a window with an unsettled sample
constexpr float kDistentionRate = 25;    // the distention needs a breath rate above this
constexpr std::int32_t kWaitForCalc = 2000;
constexpr std::int32_t kLongestInterval = 900;  // 20 breaths a minute

const std::string kPeak = "Peak", kValley = "Valley", kBetween = "between thresholds";

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
std::size_t round_index(double x) { return static_cast<std::size_t>(std::nearbyint(x)); }
float round3(double x) { return static_cast<float>(std::nearbyint(x * 1000) / 1000); }

// The exit from a zone: the interval from the last zone's extreme and its mark in row 5 (0.4 for an extreme
// that lies ahead of the sample, one from an earlier window).
void close_zone(std::int32_t index, std::int32_t& last, std::int32_t& interval, std::int32_t i, std::int32_t m,
                float mark, float early_mark, FloatTable& traces) {
  // An extreme at the same index as the last one matches no branch: the interval keeps its earlier
  // value and no mark is set.
  const std::int32_t p = index, l = last;
  if (p > l && i > p) {
    interval = p - l;
    traces.at(5, std::size_t(p)) = mark;
  } else if (p > l && i < p) {
    interval = p - l;
    traces.at(5, std::size_t(p)) = early_mark;
  } else if (p < l) {
    // An index below the last one is taken to lie one window later, so the window length is added:
    // with m = 999, l = 900 and p = 100 the interval is 1000 + 100 - 900 = 200.
    interval = m + 1 + p - l;
    traces.at(5, std::size_t(p)) = mark;
  }
  last = p;
}

// BreathState stays as it was. A zone that closes straight after this has its extreme and the last
// one both at 0, so its interval stays 0 and the breath check refuses it.
void clear_detector(BreathStageState& b) {
  b.BreathPeakValue = b.BreathValleyValue = 0;
  b.BreathPeakIndex = b.BreathValleyIndex = b.LastBreathPeakIndex = b.LastBreathValleyIndex = 0;
  b.BreathPeakInterval = b.BreathValleyInterval = 0;
}

// A table of extremes: value, window index, infrared DC, and 1 while the row holds a kept extreme.
enum Column : std::size_t { kValue, kIndex, kDC, kKept, kColumns };

}  // namespace

bool breath_intervals_agree(BreathStageState& b, float PeakThreshold) {
  // A threshold of 60 asks for at least 300 samples. At 0 or below the limit is infinite, so no
  // interval passes.
  const double shortest = PeakThreshold > 0 ? 18000.0 / PeakThreshold : std::numeric_limits<double>::infinity();
  auto in_range = [&](std::int32_t interval) { return interval >= shortest && interval <= kLongestInterval; };
  // Tested first, because the limits also rule out a zero peak interval before the division below.
  if (!in_range(b.BreathPeakInterval) || !in_range(b.BreathValleyInterval))
    b.BreathIntervalMismatch = 10;
  else if (b.BreathPeakInterval == b.BreathValleyInterval)
    b.BreathIntervalMismatch = 0;
  else
    b.BreathIntervalMismatch = static_cast<float>(double(b.BreathPeakInterval - b.BreathValleyInterval) /
                                                  b.BreathPeakInterval);
  // Peak and valley intervals of 400 and 300 give 0.25 and agree; 300 and 500 give -0.67 and do
  // not.
  return b.BreathIntervalMismatch > -0.5f && b.BreathIntervalMismatch < 0.5f;
}

BreathThresholds breath_thresholds(std::span<const double> breath, bool awake) {
  const std::size_t count = breath.size();
  BreathThresholds t{std::vector<float>(count), std::vector<float>(count), 0};
  // Without samples there is no mean to divide out, and count - 1 below would wrap around.
  if (count == 0) return t;
  float sum = 0;
  for (const double x : breath) sum = static_cast<float>(sum + x);
  t.mean = static_cast<float>(double(sum) / double(count));
  auto stretch = [&](std::size_t first, std::size_t last) {
    // Starting from 0 means a stretch wholly above 0 has min 0. With max 1.0, min -0.5 and mean
    // 0.1 the thresholds are 0.44 and -0.16.
    float max = 0, min = 0;
    for (std::size_t i = first; i <= last; ++i) {
      const float x = static_cast<float>(breath[i]);
      if (x > max) max = x;
      if (x < min) min = x;
    }
    const float upper = static_cast<float>((double(max) + t.mean) * 0.4);
    const float lower = static_cast<float>((double(min) + t.mean) * 0.4);
    for (std::size_t i = first; i <= last; ++i) {
      t.Upper[i] = upper;
      t.Lower[i] = lower;
    }
  };
  const std::size_t m = count - 1;
  if (!awake || m < 3) {
    stretch(0, m);
  } else {
    // For m = 10 the stretches are 0 to 3, 4 to 7 and 8 to 10. All three share the whole window's
    // mean; only their extremes differ.
    const std::size_t a = round_index(double(m) / 3), b = round_index(2 * (double(m) / 3));
    stretch(0, a);
    stretch(a + 1, b);
    stretch(b + 1, m);
  }
  return t;
}

std::optional<BreathLevels> breath_levels(std::span<const double> wob, std::span<const PulseStageState::AuxEntry> aux,
                                          std::size_t accepted, float BreathRate, const Transforms& transforms) {
  // Needs at least one sample, since size() - 1 would wrap on an empty span, and an aux row for
  // each sample.
  const std::size_t m = wob.size() - 1;
  ColumnTable peaks(m + 1, kColumns), valleys(m + 1, kColumns);
  std::size_t peak_rows = 0, valley_rows = 0;
  auto add = [&](ColumnTable& table, std::size_t& rows, std::size_t i) {
    table.at(rows, kValue) = wob[i];
    table.at(rows, kIndex) = double(i);
    table.at(rows, kDC) = aux[i][0];
    table.at(rows, kKept) = 1;
    ++rows;
  };
  // The first and last samples lack a neighbour and cannot be extremes. Both slopes must be
  // strict, so a flat top or bottom adds no row.
  for (std::size_t i = 1; i + 1 <= m; ++i) {
    const double d1 = wob[i] - wob[i - 1], d2 = wob[i + 1] - wob[i];
    if (d1 > 0 && d2 < 0) add(peaks, peak_rows, i);
    if (d1 < 0 && d2 > 0) add(valleys, valley_rows, i);
  }

  // Of two extremes closer than a third of a breath the lesser goes; by each row's own index, so a row whose
  // value went still counts for the next pair. The unfilled rows take part too, as rows at index 0.
  const double min_sep = std::nearbyint(60 / double(BreathRate) * 300 * 0.33);
  auto thin_out = [&](ColumnTable& table, bool keep_larger) {
    for (std::size_t j = 0; j < m; ++j) {
      if (table.at(j + 1, kIndex) - table.at(j, kIndex) >= min_sep) continue;
      const double a = table.at(j, kValue), b = table.at(j + 1, kValue);
      // On a tie the later row goes. Peaks of 3, 5 and 4, each 100 samples apart with min_sep 198,
      // leave only the 5: the first pair drops the 3, the second the 4.
      const std::size_t gone = (keep_larger ? a < b : a > b) ? j : j + 1;
      table.at(gone, kValue) = 0;
      table.at(gone, kKept) = 0;
    }
  };
  thin_out(peaks, true);
  thin_out(valleys, false);
  // Sorting has to follow the thinning, which compares neighbours in time order, and precede the
  // means, which take the first kept rows.
  transforms.sort_rows(peaks, m, 1);
  transforms.sort_rows(valleys, m, 0);

  // The means over the kept extremes only, the largest peaks and the deepest valleys first: a row that holds none
  // would count as a level of 0 V.
  struct Mean {
    double level = 0;
    float dc = 0;
    std::size_t rows = 0;
  };
  auto mean_of = [&](const ColumnTable& table) {
    Mean mean;
    double level = 0;
    float dc = 0;
    for (std::size_t r = 0; r <= m && mean.rows < accepted; ++r) {
      if (table.at(r, kKept) == 0) continue;
      level += table.at(r, kValue);
      dc = static_cast<float>(dc + table.at(r, kDC));
      ++mean.rows;
    }
    if (mean.rows > 0) {
      mean.level = level / double(mean.rows);
      mean.dc = static_cast<float>(double(dc) / double(mean.rows));
    }
    return mean;
  };
  const Mean p = mean_of(peaks), v = mean_of(valleys);
  if (p.rows == 0 || v.rows == 0) return std::nullopt;
  return BreathLevels{p.level, v.level, p.dc, v.dc};
}

void peak_and_valley_detection(EngineState& engine, const Globals& g, EngineControls& controls,
                               const BreathSignals& signals) {
  BreathStageState& b = engine.breath;
  if (!b.BreathDetectionReady) return;
  const auto& aux = engine.pulse.BreathAuxHistory;
  const std::size_t points = signals.BreathSignal.size();
  if (points < 3 || points > aux.size() + 1 || signals.WOBSignal.size() != points ||
      signals.extradisplay.size() != points)
    throw fm::DispatchException(E_INVALIDARG, "The breath signals differ in length or do not fit the history");
  // The last element is not scanned: 1002 points give m = 1000 and samples 0 to 1000. The check
  // above keeps m at 1 or more.
  const std::size_t m = points - 2;
  const auto im = static_cast<std::int32_t>(m);
  const std::span<const double> breath(signals.BreathSignal.data(), m + 1);

  b.BreathTraces = FloatTable(7, m + 1);
  FloatTable zoom(2, round_index(double(m) / 2) + 1);
  std::size_t accepted = 0;  // breaths appended this call

  // A window that holds an unsettled sample, or whose middle column drifts from its first row, holds off the
  // distention.
  const float drift_high = static_cast<float>(1.2 * aux[0][1]), drift_low = static_cast<float>(0.8 * aux[0][1]);
  bool hold = false;
  // Decided before the scan, so one such sample anywhere holds off the whole window, including the
  // samples ahead of it.
  for (std::size_t i = 0; i <= m; ++i)
    if (aux[i][2] < kSettled || aux[i][1] > drift_high || aux[i][1] < drift_low) hold = true;
  const BreathThresholds t = breath_thresholds(breath, g.SubjectAwake);

  const std::size_t zoom_first = round_index(0.25 * double(m)), zoom_last = round_index(0.75 * double(m));
  for (std::size_t i = 0; i <= m; ++i) {
    const auto ii = static_cast<std::int32_t>(i);
    // Comes before the thresholds, so an unsettled sample never opens or closes a zone, though its
    // trace columns are still written.
    if (aux[i][2] < kSettled) {
      clear_detector(b);
    } else if (const float x = static_cast<float>(breath[i]); x > t.Upper[i]) {
      b.BreathState = kPeak;
      // The stored value is rounded to three decimals, and equality counts, so on a level top the
      // index moves to the latest sample.
      if (x >= b.BreathPeakValue) {
        b.BreathPeakValue = round3(breath[i]);
        b.BreathPeakIndex = ii;
      }
    } else if (x < t.Lower[i]) {
      b.BreathState = kValley;
      if (x <= b.BreathValleyValue) {
        b.BreathValleyValue = round3(breath[i]);
        b.BreathValleyIndex = ii;
      }
    } else {
      // Only a sample between the thresholds closes a zone. BreathState outlives the call, so a
      // zone open at the window's end is closed in a later one.
      if (b.BreathState == kPeak) {
        close_zone(b.BreathPeakIndex, b.LastBreathPeakIndex, b.BreathPeakInterval, ii, im, 0.5f, 0.4f,
                   b.BreathTraces);
      } else if (b.BreathState == kValley) {
        close_zone(b.BreathValleyIndex, b.LastBreathValleyIndex, b.BreathValleyInterval, ii, im, -0.5f, -0.4f,
                   b.BreathTraces);
        // Runs after close_zone has set the valley interval. Agreeing breaths count towards
        // accepted even while firstcalcSpO2 still keeps them from the rate.
        if (breath_intervals_agree(b, g.PeakThreshold)) {
          ++accepted;
          if (engine.firstcalcSpO2) update_breath_rate(engine, b.BreathValleyInterval);
        }
        // The next breath starts afresh, but the last indices stay, as its intervals are measured
        // from them.
        b.BreathPeakIndex = b.BreathValleyIndex = 0;
        b.BreathPeakValue = b.BreathValleyValue = 0;
        b.BreathPeakInterval = b.BreathValleyInterval = 0;
      }
      b.BreathState = kBetween;
    }

    // Row 5 is left out here because close_zone writes the marks, possibly at a column already
    // passed or still ahead.
    FloatTable& tr = b.BreathTraces;
    tr.at(0, i) = static_cast<float>(breath[i]);
    tr.at(1, i) = static_cast<float>(signals.extradisplay[i]);
    tr.at(2, i) = t.Lower[i];
    tr.at(3, i) = t.Upper[i];
    tr.at(4, i) = t.mean;
    tr.at(6, i) = static_cast<float>(breath[i]);
    if (i >= zoom_first && i <= zoom_last) {
      zoom.at(0, i - zoom_first) = static_cast<float>(3 * breath[i]);
      zoom.at(1, i - zoom_first) = static_cast<float>(signals.extradisplay[i]);
    }

    // Set again on each sample of a held window, so the count leaves it at 4099 and falls only in
    // later windows.
    if (hold) b.BreathHoldOff = kHoldOff;
    if (b.BreathHoldOff >= 1) --b.BreathHoldOff;
    // The rate may change within this loop, so counting can start mid-window. It stops at 2001,
    // just past the 2000 asked for below, about 6.7 s of samples.
    if (engine.BreathRate > kDistentionRate && engine.waitforcalc <= kWaitForCalc) ++engine.waitforcalc;
  }

  // Evaluated once per window, after the scan, because accepted also limits how many peaks and
  // valleys are averaged.
  const std::int32_t code = engine.evaluation.SignalErrorCode;
  if ((code == 0 || code == 4) && engine.BreathRate > kDistentionRate && accepted > 0 && b.BreathHoldOff <= 0 &&
      engine.waitforcalc >= kWaitForCalc) {
    const std::span<const double> wob(signals.WOBSignal.data(), m + 1);
    // When no peak or no valley was kept, the distention is not recomputed and its histories stay
    // untouched.
    if (const std::optional<BreathLevels> l =
            breath_levels(wob, aux, accepted, engine.BreathRate, controls.transforms()))
      compute_breath_distention(engine, l->peak, l->valley, l->peak_dc, l->valley_dc, engine.AveragedSpO2);
  }

  // Both scopes are fed on each completed scan, whether or not the distention was computed.
  controls.put_scope_data(controls::BreathTraceScope, b.BreathTraces.variant());
  controls.put_scope_data(controls::BreathZoomScope, zoom.variant());
}

}  // namespace pulsara
