// The beat-rate trackers.
#include "monitor/engine/BeatRateTracker.h"

namespace pulsara {

namespace {
constexpr int kOutliersBeforeRestart = 6;
constexpr double kBand = 0.3;  // of the average, either side

void push(std::array<float, 5>& history, float rate) {
  for (std::size_t k = history.size() - 1; k > 0; --k) history[k] = history[k - 1];
  history[0] = rate;
}
}  // namespace

BeatRateTrack red_beat_rate(EngineState& engine) {
  BeatRateState& r = engine.beat_rate;
  return {engine.peaks.RedBeatInterval, r.RedPulse, r.RedBeatRate, r.RedRateHistory, r.RedOutlierCount,
          r.RedBeatAccepted};
}

BeatRateTrack ir_beat_rate(EngineState& engine) {
  BeatRateState& r = engine.beat_rate;
  return {engine.peaks.IRBeatInterval, engine.IRPulse, r.IRBeatRate, r.IRRateHistory, r.IROutlierCount,
          r.IRBeatAccepted};
}

void update_beat_rate(const BeatRateTrack& t, bool reset_history) {
  if (t.interval < 1) return;
  // 300 samples a second, 60 seconds a minute.
  const float rate = static_cast<float>(1.0 / ((t.interval / 300.0) / 60.0));
  t.rate = rate;
  if (reset_history) t.history.fill(0);
  if (t.history[4] == 0) {
    // Still filling: every beat is taken as it comes.
    t.average = rate;
    push(t.history, rate);
    return;
  }
  const std::array<float, 5>& h = t.history;
  const float m = static_cast<float>((double(h[0]) + h[1] + h[2] + h[3] + h[4]) / 5);
  t.average = m;
  const float upper = static_cast<float>(m * kBand + m), lower = static_cast<float>(m - m * kBand);
  if (lower < rate && rate < upper) {
    t.accepted = true;
    push(t.history, rate);
    t.outliers = 0;
    return;
  }
  if (++t.outliers < kOutliersBeforeRestart) return;
  // The rate has moved for good: start over from it.
  t.average = rate;
  t.history = {rate, 0, 0, 0, 0};
  t.outliers = 0;
}

}  // namespace pulsara
