// The breath rate and the breath distention, each through its ten-value history.
#include "monitor/engine/BreathRate.h"

#include <algorithm>
#include <cmath>

namespace pulsara {

namespace {

constexpr float kRateForFirstResult = 25;
constexpr float kLargestDistention = 800;

// Breaths per minute of an interval at 300 samples per second.
float rate_of(std::int32_t interval) { return static_cast<float>(1 / ((interval / 300.0) / 60)); }

// Offers a candidate to a history (newest at 0) and gives the history's average. While element `warm_up` is 0
// the history is filling and element 0 follows the newest candidate before the average is taken. A candidate
// strictly within half and one and a half times the average is taken in; ten refusals in a row clear the history.
float offer_to_history(std::array<float, 10>& recent, float candidate, std::size_t warm_up, std::int32_t& rejects) {
  int count = 1;
  for (std::size_t k = 1; k < recent.size(); ++k)
    if (recent[k] > 0) ++count;
  if (recent[warm_up] == 0) recent[0] = candidate;
  double sum = 0;
  for (const float v : recent) sum += v;
  const float average = static_cast<float>(sum / count);
  if (static_cast<float>(average * 1.5) > candidate && static_cast<float>(average * 0.5) < candidate) {
    std::copy_backward(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = candidate;
    rejects = 0;
  } else if (++rejects >= 10) {
    recent.fill(0);
    rejects = 0;
  }
  return average;
}

}  // namespace

void update_breath_rate(EngineState& engine, std::int32_t interval) {
  BreathStageState& b = engine.breath;
  if (engine.averagePulse > 0 && interval >= 1) {
    if (b.BreathRateRejects <= 0) {
      // Only a raw rate within 10 % of the previous one is a candidate.
      b.RawBreathRate = rate_of(interval);
      if (static_cast<float>(b.RawBreathRate * 1.1) > b.PreviousBreathRate &&
          static_cast<float>(b.RawBreathRate * 0.9) < b.PreviousBreathRate)
        b.BreathRateCandidate = b.RawBreathRate;
      b.PreviousBreathRate = b.RawBreathRate;
    } else {
      b.BreathRateCandidate = b.PreviousBreathRate = rate_of(interval);
    }
    engine.Goldenbreath = offer_to_history(b.RecentBreathRates, b.BreathRateCandidate, 4, b.BreathRateRejects);
  }
  engine.BreathRate = engine.Goldenbreath;
  if (engine.Goldenbreath > kRateForFirstResult && b.RecentBreathRates[9] > 0) engine.firstcalcRR = true;
}

void compute_breath_distention(EngineState& engine, double peak, double valley, float dcA, float dcB, float spo2) {
  BreathStageState& b = engine.breath;
  if (peak > valley) {
    // The DC level plus and minus half the peak-to-valley amplitude.
    const double middle = (peak + valley) / 2, dc = (double(dcA) + dcB) / 2;
    const float hi = static_cast<float>(peak - middle + dc), lo = static_cast<float>(valley - middle + dc);
    const float r = hi != 0 ? static_cast<float>(double(lo) / hi) : 0.0f;
    const double s = spo2 > 0 ? spo2 : 70;
    const double extinction = ((1 - s / 100) * engine.IREHb + engine.IREHbO2 * s / 100) * 2.326;
    // Without a positive extinction there is no distention to compute, as without a positive ratio.
    const bool computed = r > 0 && extinction > 0;
    const float v = computed ? static_cast<float>(-std::log(r) * 10000 / extinction) : 0.0f;
    if (b.BreathDistentionRejects <= 0) {
      // Within 50 % of the previous raw value; the last one computed when this call computes none.
      if (computed) b.RawBreathDistention = v;
      if (static_cast<float>(b.RawBreathDistention * 1.5) > b.PreviousBreathDistention &&
          static_cast<float>(b.RawBreathDistention * 0.5) < b.PreviousBreathDistention)
        b.BreathDistentionCandidate = b.RawBreathDistention;
      b.PreviousBreathDistention = b.RawBreathDistention;
    } else {
      if (computed) b.BreathDistentionCandidate = v;
      b.PreviousBreathDistention = b.BreathDistentionCandidate;
    }
    engine.GoldenWOB =
        offer_to_history(b.RecentBreathDistentions, b.BreathDistentionCandidate, 9, b.BreathDistentionRejects);
  }
  engine.WOB = engine.GoldenWOB;
  if (dcA < 0 || dcB < 0) engine.WOB = 0;
  engine.WOB = std::clamp(engine.WOB, 0.0f, kLargestDistention);
  if (b.RecentBreathDistentions[9] > 0 && engine.firstcalcSpO2) engine.firstcalcBD = true;
}

}  // namespace pulsara
