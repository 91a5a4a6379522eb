// The channel statistics.
#include "monitor/engine/ChannelStatistics.h"

#include <cmath>

namespace pulsara {

namespace {
// Derives a beat's light levels, their log ratios and the AC-to-DC ratio, and shows them. Both
// colours share one routine; each wrapper binds references to its own stored statistics, so
// results are written straight into engine state.
float f32(double x) { return static_cast<float>(x); }

std::string number_text(float x) { return fm::Variant(x).to_text().value_or(""); }

// a / b when both are set and the quotient is a number, else 0.
float ratio(double a, double b) {
  const float q = a != 0 && b != 0 ? f32(a / b) : 0;
  return std::isfinite(q) ? q : 0;
}
}  // namespace

void channel_statistics(const StatisticsChannel& c, EngineControls& controls) {
  // The control loop appends one gain per step to 256 entries, so the front one is 255 steps older
  // than the newest.
  const float g = c.gain_history.empty() ? 0 : c.gain_history.front();
  const double mean_dc = (double(c.Dv) + c.Dp) / 2;
  controls.show_statistics_gain(c.gain_box, g);
  controls.show_statistics_dc(c.dc_meter, f32(mean_dc));

  // Light levels at the detector, kept unrounded for the ratios; a level that cannot be formed (no gain, a
  // sample out of range) is 0, and nothing is derived from it.
  double u1 = 0, l1 = 0, u2 = 0, l2 = 0;
  if (g != 0) {
    // With P = 3, V = 1, g = 10 and a mean DC of 2, the first pair is 2.1 and 1.9, free of the AC
    // offset; the second keeps it, 2.3 and 2.1.
    const double mid = (double(c.P) + c.V) / 2;
    u1 = (c.P - mid) / g + mean_dc;
    l1 = (c.V - mid) / g + mean_dc;
    u2 = mean_dc + c.P / g;
    l2 = mean_dc + c.V / g;
  }
  const bool formed = std::isfinite(u1) && std::isfinite(l1) && std::isfinite(u2) && std::isfinite(l2);
  if (!formed) u1 = l1 = u2 = l2 = 0;

  if (formed && g != 0 && f32(mean_dc) != 0) {
    const float r = f32((double(c.P) - c.V) / g / mean_dc);
    if (std::isfinite(r)) c.R = r;
  }
  const float q1 = ratio(l1, u1);
  if (q1 > 0) c.L = f32(std::log(double(q1)));
  // Unlike L, this is overwritten with 0 when no ratio can be formed.
  if (c.level_ratio) *c.level_ratio = q1;
  const float q2 = ratio(l2, u2);
  if (q2 > 0) c.Lp = f32(std::log(double(q2)));

  // L may still be an earlier beat's value here.
  const float shown[5] = {c.P, c.V, f32(u1), f32(l1), c.L};
  for (int k = 0; k < 5; ++k) controls.set_text(c.texts[k], number_text(shown[k]));
}

// The channel is filled by position, so swapped floats would still compile.
void RedChannelStatistics(EngineState& engine, EngineControls& controls) {
  const PeakDetectionState& p = engine.peaks;
  ChannelStatisticsState& s = engine.statistics;
  channel_statistics({p.RedPeak, p.RedValley, p.RedPeakDC, p.RedValleyDC, s.RedStatLogRatio, s.RedStatPeakLogRatio,
                      s.RedStatACDC, s.RedGainHistory, nullptr, controls::RedGainReadout, controls::RedDCMeter,
                      controls::RedBeatTexts},
                     controls);
}

void IRChannelStatistics(EngineState& engine, EngineControls& controls) {
  const PeakDetectionState& p = engine.peaks;
  ChannelStatisticsState& s = engine.statistics;
  channel_statistics({p.IRPeak, p.IRValley, p.IRPeakDC, p.IRValleyDC, s.IRStatLogRatio, s.IRStatPeakLogRatio,
                      s.IRStatACDC, s.IRGainHistory, &s.IRLevelRatio, controls::IRGainReadout, controls::IRDCMeter,
                      controls::IRBeatTexts},
                     controls);
}

}  // namespace pulsara
