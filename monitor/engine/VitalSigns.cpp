// The vital-sign evaluation.
#include "monitor/engine/VitalSigns.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "monitor/engine/AlarmDisplay.h"
#include "monitor/engine/AveragingFeed.h"
#include "monitor/engine/SaturationCalibration.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

// ln(valley / peak) of one colour, or nothing when it cannot be formed.
std::optional<float> log_ratio(float at_max, float at_min, float dc_at_max, float dc_at_min, float gain) {
  // half is the middle of the AC swing. Taking it off centres the swing on zero, so that after
  // division by the gain it can be laid on the mean DC level. With AC 3 and 1, DC 2 and gain 5,
  // peak is 2.2, valley 1.8, and the result ln(0.818), about -0.2.
  const float half = (at_max + at_min) / 2;
  const float dc = (dc_at_max + dc_at_min) / 2;
  const float peak = (at_max - half) / gain + dc;
  const float valley = (at_min - half) / gain + dc;
  const float ratio = valley / peak;
  // Written as a negated comparison so that NaN is refused too. A gain of 0 ends here, as valley /
  // peak is then NaN.
  if (!(ratio > 0) || !std::isfinite(ratio)) return std::nullopt;
  return static_cast<float>(std::log(double(ratio)));
}

// The front element is the oldest. The 0 for an empty history makes log_ratio return nothing, so
// the earlier log ratio stays.
float oldest(const std::vector<float>& history) { return history.empty() ? 0.0f : history.front(); }

template <std::size_t N>
void push_newest(std::array<float, N>& history, float value) {
  // Runs from the back so that each element is copied before it is overwritten; the oldest drops
  // out.
  for (std::size_t i = N - 1; i > 0; --i) history[i] = history[i - 1];
  history[0] = value;
}

// A whole number the host would refuse as a Long gives the nearest that is one.
std::int32_t nearest_long(double x) {
  const double r = fm::Round(x);
  // NaN fails this comparison as well and becomes 0. The cast below is reached only by values
  // inside the range, where it is defined.
  if (!(r > INT32_MIN)) return std::isnan(r) ? 0 : INT32_MIN;
  return r < INT32_MAX ? static_cast<std::int32_t>(r) : INT32_MAX;
}

// A code of 0 becomes 3, then one of 4 becomes 7.
void breath_rule(std::int32_t& code) {
  // Other codes pass unchanged, and neither 3 nor 7 is changed again, so the rule may be applied
  // many times in one window with the same result as once.
  if (code == 0) code = 3;
  if (code == 4) code = 7;
}

}  // namespace

void take_log_ratios(EngineState& e, const VitalsWindow& w) {
  EvaluationState& v = e.evaluation;
  if (const auto red = log_ratio(w.BeatRedAtMax, w.BeatRedAtMin, w.BeatRedDCAtMax, w.BeatRedDCAtMin,
                                 oldest(e.statistics.RedGainHistory)))
    v.RedLogRatio = *red;
  if (const auto ir = log_ratio(w.BeatIRMax, w.BeatIRMin, w.BeatIRDCAtMax, w.BeatIRDCAtMin,
                                oldest(e.statistics.IRGainHistory)))
    v.IRLogRatio = *ir;
}

bool saturation_gate(const EngineState& e) {
  const ControlLoopState& c = e.control;
  // A log ratio of 0 means none has been formed or there was no swing. Refusing it also keeps
  // window_saturation from dividing by zero.
  return c.TransampHold == 0 && c.RedDriveHold == 0 && c.IRDriveHold == 0 && e.evaluation.RedLogRatio != 0 &&
         e.evaluation.IRLogRatio != 0 && c.SamplesSinceRail >= 255 && c.GainBlankCount == 0;
}

bool window_saturation(EngineState& e) {
  const float R = e.evaluation.RedLogRatio / e.evaluation.IRLogRatio;
  // Solves for the saturation at which the mix of the two coefficients, red over infrared, equals
  // R. The coefficient pairs weigh the share without oxygen (EHb) and the share with it (EHbO2).
  float s = 100 * (e.RedEHb - R * e.IREHb) / ((e.RedEHb - e.RedEHbO2) + R * (e.IREHbO2 - e.IREHb));
  if (!std::isfinite(s)) return false;
  if (e.NewSpO2 == 0) s = 0;
  else if (e.NewSpO2 + 4 < s) s = e.NewSpO2 + 4;
  else if (e.NewSpO2 - 4 > s) s = e.NewSpO2 - 4;
  e.FFTNewSpO2 = s;
  return true;
}

void average_saturation(EngineState& e) {
  EvaluationState& v = e.evaluation;
  push_newest(v.RatioSpO2History, e.FFTNewSpO2);
  push_newest(v.NewSpO2History, e.NewSpO2);
  // A beat saturation unchanged over several windows counts once.
  float sum = 0;
  int count = 0;
  // Each entry is compared with its newer neighbour and added where they differ, so a run counts
  // once, by its newest entry. The run that includes element 0 adds nothing: for 95, 95, 93, 93
  // only one 93 is added.
  for (std::size_t i = 1; i < v.NewSpO2History.size(); ++i) {
    if (v.NewSpO2History[i] == v.NewSpO2History[i - 1]) continue;
    sum += v.NewSpO2History[i];
    ++count;
  }
  // The histories fill from the front, so a positive last element shows that ten windows have been
  // pushed. The average then covers those ten plus the count beat values.
  if (v.RatioSpO2History[9] > 0) {
    for (const float r : v.RatioSpO2History) sum += r;
    const float average = sum / static_cast<float>(10 + count);
    // Beat saturations far out of range may overflow the sum: the average then stays.
    if (std::isfinite(average)) e.AveragedSpO2 = average;
    e.firstcalcSpO2 = true;
  } else {
    e.AveragedSpO2 = e.NewSpO2;
  }
  // Taken before calibrate_saturation replaces AveragedSpO2, so blSpO2 holds the uncalibrated
  // average, and run_watchdogs watches that one for change.
  e.blSpO2 = e.AveragedSpO2;
}

bool distention_gate(const EngineState& e) {
  // bad_pulse is still the previous window's code here, because evaluate_vitals publishes the new
  // one only near its end.
  const std::int32_t last = e.bad_pulse;
  return e.control.IRGainHold == 0 && (last == 0 || last == 3 || last == 4 || last == 6 || last == 8);
}

void pulse_distention(EngineState& e) {
  EvaluationState& v = e.evaluation;
  const float X = e.statistics.IRLevelRatio;
  if (X > 0) {
    // Without a beat saturation, 70 stands in to weigh the two infrared coefficients. Otherwise S
    // is the value already calibrated in this window.
    const float S = e.NewSpO2 > 0 ? e.AveragedSpO2 : 70.0f;
    const float absorbance = static_cast<float>(std::log(double(X)));
    const float d = -absorbance * 10000 / ((e.IREHb * (1 - S / 100) + e.IREHbO2 * S / 100) * 2.326f);
    if (std::isfinite(d)) v.RawPulseDistention = d;
  }
  // An X above 1 has a positive logarithm, so d is negative and ends as 0 here. When X is not
  // positive, the previous raw value is used again.
  v.RawPulseDistention = std::fmin(std::fmax(v.RawPulseDistention, 0.0f), 1600.0f);

  // The mean of the accepted values; element 0 always counts, the others while above 0.
  float sum = 0;
  // Starts at 1 for element 0, which also keeps the division defined for an empty history. Values
  // 300 and 200 followed by zeros give 500 / 2 = 250.
  int count = 1;
  for (std::size_t i = 0; i < v.RecentPDValues.size(); ++i) {
    sum += v.RecentPDValues[i];
    if (i > 0 && v.RecentPDValues[i] > 0) ++count;
  }
  const float a = sum / static_cast<float>(count);
  e.pulse_amp = a;
  const float raw = v.RawPulseDistention;
  // With a mean of 200 only raw values strictly between 100 and 300 are accepted. With an all-zero
  // history the mean is 0 and every value counts as an outlier, so a first distention appears only
  // with the tenth window.
  if (1.5f * a <= raw || 0.5f * e.pulse_amp >= raw) {
    // Ten in a row outside half to one and a half times the mean: the history restarts with this one.
    if (++v.PDOutlierCount == 10) {
      e.pulse_amp = raw;
      v.RecentPDValues.fill(0);
      v.RecentPDValues[0] = raw;
      v.PDOutlierCount = 0;
    }
  } else {
    // The accepted value enters the mean from the next window on; pulse_amp already holds the mean
    // without it.
    push_newest(v.RecentPDValues, raw);
    v.PDOutlierCount = 0;
  }
  if (e.pulse_amp < 0) e.pulse_amp = 0;
  if (e.pulse_amp > 0) e.firstcalcPD = true;
}

void merge_heart_rate(EngineState& e, Globals& g) {
  float& red = e.beat_rate.RedPulse;
  float& ir = e.IRPulse;
  // SignalErrorCode is the previous window's here, as the new one is worked out later. The flag
  // test makes the rates be cleared once and not in each window of a lasting code 6.
  if (e.evaluation.SignalErrorCode == 6 && !g.ResetBeatHistory) {
    g.ResetBeatHistory = true;
    red = 0;
    ir = 0;
  }
  // Both rates must exceed 90 and agree within about 1 %: for a red rate of 300 the infrared one
  // must lie between about 297.0 and 303.0. Until then the return below leaves averagePulse as it
  // was.
  if (red > 90 && ir > 90 && 1.01f * ir > red && 0.99f * ir < red) g.ResetBeatHistory = false;
  if (g.ResetBeatHistory) return;
  const auto rounded = [](float rate) { return static_cast<float>(fm::Round(rate, 3)); };
  // A rate of 0 means that colour has none, and the other is used alone. With both at 0 the result
  // is 0.
  if (red == 0) {
    e.averagePulse = rounded(ir);
  } else if (ir == 0) {
    e.averagePulse = rounded(red);
  } else if (1.1f * ir >= red && 0.9f * ir <= red) {
    // Within about 10 % the two are averaged: red 300 and infrared 290 give 295. Only this
    // agreement sets firstcalcHR.
    e.averagePulse = rounded((red + ir) / 2);
    e.firstcalcHR = true;
  } else {
    // When the two disagree, the infrared rate is taken.
    e.averagePulse = rounded(ir);
  }
}

void run_watchdogs(EngineState& e) {
  EvaluationState& v = e.evaluation;
  // work_out_error_code asks for more than 15, so four windows without an accepted beat are
  // tolerated and the fifth counts as lost.
  if (e.beat_rate.RedBeatAccepted || e.beat_rate.IRBeatAccepted) v.PulseLostCountdown = 20;
  else if (v.PulseLostCountdown > 0) --v.PulseLostCountdown;

  // A changed value reloads the countdown. Ten unchanged windows in a row bring this one to 0,
  // twenty the next one, and the saturation is then no longer fresh.
  if (v.LastBlSpO2 == e.blSpO2) {
    if (v.BlSpO2HoldCountdown > 0) --v.BlSpO2HoldCountdown;
  } else {
    v.LastBlSpO2 = e.blSpO2;
    v.BlSpO2HoldCountdown = 10;
  }
  if (v.LastNewSpO2 == e.NewSpO2) {
    if (v.NewSpO2HoldCountdown > 0) --v.NewSpO2HoldCountdown;
  } else {
    v.LastNewSpO2 = e.NewSpO2;
    v.NewSpO2HoldCountdown = 20;
  }

  // The limit grows with the number of heart beats per breath: 600 beats and 120 breaths a minute
  // give 600 / 120 * 6 = 30 windows. A breath rate of 0 leaves the last limit standing.
  if (e.BreathRate > 0) v.BreathRateStaleLimit = nearest_long(e.averagePulse / e.BreathRate * 6);
  if (v.LastBreathRate == e.BreathRate) {
    if (v.BreathRateStaleCount < v.BreathRateStaleLimit) ++v.BreathRateStaleCount;
  } else {
    v.LastBreathRate = e.BreathRate;
    v.BreathRateStaleCount = 0;
  }
}

std::int32_t work_out_error_code(EngineState& e, Globals& g, EngineControls& controls) {
  const EvaluationState& v = e.evaluation;
  const ControlLoopState& c = e.control;
  const float spo2 = e.AveragedSpO2, pd = e.pulse_amp, hr = e.averagePulse, br = e.BreathRate, wob = e.WOB;
  const float gain = e.currentgain;

  // 1. The watchdogs.
  const bool fresh = v.BlSpO2HoldCountdown > 0 && v.NewSpO2HoldCountdown > 0;
  // Beats present give 0 when the saturation is fresh and 4 when it is stale; beats lost give 2
  // and 6. Only 0 and 4 can be altered by the breath rules below.
  std::int32_t code = v.PulseLostCountdown > 15 ? (fresh ? 0 : 4) : (fresh ? 2 : 6);
  // 2. A foot sensor reads a low saturation with a small pulse as lost.
  if (g.FootSensor &&
      ((spo2 < 60 && pd <= 20) || (spo2 < 50 && pd <= 25) || (spo2 < 40 && pd <= 35) || (spo2 < 30 && pd <= 50)))
    code = 4;
  // 3 to 9. The breath rate.
  if (v.BreathRateStaleCount >= v.BreathRateStaleLimit) breath_rule(code);
  if (br <= 25) breath_rule(code);
  if (g.SubjectAwake) {
    if (hr / 5 >= br) breath_rule(code);
  } else if (wob > 0) {
    // Fewer than about six beats per breath pass without question. From six on, a small distention
    // or effort is enough for the rule; from twelve on, the limits on both double or nearly so.
    if (hr / 6 >= br) {
      if ((pd < 7.5f || wob < 7.5f) && gain == 5) breath_rule(code);
      if ((pd < 5 || wob < 5) && gain < 5) breath_rule(code);
    }
    if (hr / 12 >= br) {
      if ((pd < 15 || wob < 15) && gain == 5) breath_rule(code);
      if ((pd < 7.5f || wob < 7.5f) && gain < 5) breath_rule(code);
    }
  }
  if (!e.firstcalcRR) breath_rule(code);
  if (hr / 16 >= br) breath_rule(code);
  if (g.BreathRateLost) {
    breath_rule(code);
    // The flag is used up by this window; it has to be set again to affect another.
    g.BreathRateLost = false;
  }
  // 10. A beat shape of breathing.
  if (e.beat_shape.IERatioMean > 0.55f && hr < 400 && e.beat_shape.IERiseFaster) code = 8;
  // 11. Too small a pulse for the sensor's site.
  if (!g.ThighSensor && !g.FootSensor && !g.TailSensor) {
    // With one of the three named sensors the limits are a fifth of these, as the branch below
    // shows. A distention of 60 passes at a gain below 5 but gives code 6 at gain 5.
    if ((gain == 5 && pd < 75) || (gain < 5 && pd <= 50)) code = 6;
  } else if ((gain == 5 && pd < 15) || (gain < 5 && pd <= 10)) {
    code = 6;
  }
  // 12 to 14. The signal.
  if (g.ResetBeatHistory) code = 6;
  if (e.pulse.RedACTooSmall || e.pulse.IRACTooSmall) code = 6;
  if (e.pulse.RedDCMean < g.SensorThreshold || e.pulse.IRDCMean < g.SensorThreshold) code = 6;
  // 15. The drives are still being optimised.
  if (controls.cruise_control() && (c.TransampHold > 0 || c.RedDriveHold > 0 || c.IRDriveHold > 0))
    code = 9;
  return code;
}

void blank_implausible_pulse(EngineState& e) {
  const ControlLoopState& c = e.control;
  // Runs after the error code has been worked out, so the code reflects the values before
  // blanking, while the alarms and the smoothing see the zeros. A breath rate of 25 or less is
  // left as it is.
  if (c.SamplesSinceRail >= 255 && c.GainBlankCount == 0 && e.peaks.IRSamplesAtBeat > 200 &&
      e.peaks.RedSamplesAtBeat > 200 && e.averagePulse < 118) {
    e.pulse_amp = e.AveragedSpO2 = e.averagePulse = 0;
    if (e.BreathRate > 25) e.BreathRate = 0;
  }
}

void evaluate_vitals(EngineState& e, Globals& g, EngineControls& controls, const VitalsWindow& window) {
  take_log_ratios(e, window);
  // A window whose saturation cannot be formed counts as not gated.
  if (saturation_gate(e) && window_saturation(e)) {
    // The order matters: the average overwrites AveragedSpO2, the calibration then corrects it,
    // and the distention reads the corrected value.
    average_saturation(e);
    calibrate_saturation(e, g, controls);
    if (distention_gate(e)) pulse_distention(e);
  }
  merge_heart_rate(e, g);
  run_watchdogs(e);
  e.evaluation.SignalErrorCode = work_out_error_code(e, g, controls);
  blank_implausible_pulse(e);
  show_alarms(e, g, controls, e.evaluation.SignalErrorCode);
  // Published after distention_gate has read the old code; the next window's gate reads this one.
  e.bad_pulse = e.evaluation.SignalErrorCode;
  // Until a first breath distention exists the width is 1, whatever the slider says.
  controls.smooth_data(e.firstcalcBD ? nearest_long(controls.averaging()) : 1);
  if (g.AveragingActive && e.averagePulse > 0) {
    // Seconds per beat, so 300 a minute gives 0.2 s and 0.24 s with the added fifth. The test for
    // a positive rate guards the division and skips windows that were just blanked.
    const float beat = 1 / (e.averagePulse / 60);
    feed_averaging_diagnostics(e, g, controls, static_cast<float>(beat * 1.2), e.evaluation.SignalErrorCode);
  }
}

}  // namespace pulsara
