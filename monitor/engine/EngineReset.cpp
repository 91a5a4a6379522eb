// The engine's reset at Start/Reset.
#include "monitor/engine/EngineReset.h"

#include <algorithm>

namespace pulsara {

namespace {
// At a reset these six show a dash, while the boxes in kValueBoxes fall back to "0". A box belongs
// in one list or the other, since the later text would replace the earlier.
inline constexpr ControlName kCursorReadouts[] = {{"Form4", "Text1"},  {"Form4", "Text2"}, {"Form4", "Text16"},
                                                  {"Form4", "Text3"},  {"Form4", "Text4"}, {"Form4", "Text5"}};
inline constexpr ControlName kValueBoxes[] = {{"Form4", "Text6"}, {"Form4", "Text15"}, {"Form4", "Text7"},
                                              {"Form4", "Text8"}, {"Form4", "Text9"},  {"Form9", "Text6"},
                                              {"Form9", "Text2"}, {"Form9", "Text7"},  {"Form9", "Text8"},
                                              {"Form9", "Text9"}};

// Needs a container with a fill member, as std::array has; a std::vector or a plain C array does
// not compile here.
template <class Array>
void zero(Array& a) {
  a.fill(0);
}

void clear_results(EngineValues& v) {
  v.pulse_amp = v.NewSpO2 = v.AveragedSpO2 = v.OLdCalAveragedSpO2 = v.averagePulse = 0;
  v.FFTNewSpO2 = v.FFTHR = v.IRPulse = v.WOB = v.GoldenWOB = 0;
  v.firstcalcPD = v.firstcalcBD = v.firstcalcHR = v.firstcalcSpO2 = v.firstcalcRR = false;
}

// The four countdown values, 20, 8, 20 and 50, are the ones set_hold_offs writes at the start-up.
// Change both places together, or a restarted run begins with other hold-offs than the first.
void clear_evaluation(EvaluationState& e) {
  e.RawPulseDistention = 0;
  e.PDOutlierCount = 0;
  e.RedLogRatio = e.IRLogRatio = 0;
  zero(e.RatioSpO2History);
  zero(e.NewSpO2History);
  // The start-up's values.
  e.PulseLostCountdown = 20;
  e.BlSpO2HoldCountdown = 8;
  e.NewSpO2HoldCountdown = 20;
  e.BreathRateStaleCount = 50;
}

void clear_pulse_stage(EngineState& s) {
  auto& st = s.statistics;
  st.RedStatLogRatio = st.RedStatPeakLogRatio = st.RedStatACDC = 0;
  st.IRStatLogRatio = st.IRStatPeakLogRatio = st.IRStatACDC = 0;
  auto& p = s.peaks;
  p.RedPeak = p.RedPeakDC = p.RedValley = p.RedValleyDC = 0;
  p.IRPeak = p.IRPeakDC = p.IRValley = p.IRValleyDC = 0;
  p.RedPeakIndex = p.IRPeakIndex = p.RedValleyIndex = p.IRValleyIndex = 0;
  p.RedLastPeakIndex = p.IRLastPeakIndex = p.RedLastValleyIndex = p.IRLastValleyIndex = 0;
  p.RedPeakInterval = p.IRPeakInterval = p.RedBeatInterval = p.IRBeatInterval = 0;
  auto& r = s.beat_rate;
  r.RedPulse = r.RedBeatRate = r.IRBeatRate = 0;
  zero(r.RedRateHistory);
  zero(r.IRRateHistory);
  r.RedOutlierCount = r.IROutlierCount = 0;
  // The window values 0, not the -5/5 an evaluation leaves: the next window starts from 0.
  auto& w = s.pulse;
  w.BeatSampleCount = 0;
  w.BeatIRMax = w.BeatRedAtMax = w.BeatIRDCAtMax = w.BeatRedDCAtMax = 0;
  w.BeatIRMin = w.BeatRedAtMin = w.BeatIRDCAtMin = w.BeatRedDCAtMin = 0;
  // 1.5 is a double, so nothing is cut off: 300 / 1.5 = 200, times 1.2 = 240. The start-up's
  // set_beat_interval_limit stores the same 240.
  w.BeatIntervalLimit = static_cast<float>(300 / 1.5 * 1.2);
  // The file marker (0) and the error code (5) keep their levels.
  auto& out = s.re_output.ReOutputLevels;
  // Written by index without a bounds check, so ReOutputLevels must have at least seven elements.
  for (const std::size_t i : {1u, 2u, 3u, 4u, 6u}) out[i] = 0;
}

void clear_breath_stage(BreathStageState& b) {
  b.BreathRateCandidate = b.PreviousBreathRate = b.RawBreathRate = 0;
  zero(b.RecentBreathRates);
  b.BreathDistentionRejects = 0;
  b.BreathDistentionCandidate = b.PreviousBreathDistention = b.RawBreathDistention = 0;
  zero(b.RecentBreathDistentions);
}

// Elements 0 to 254 take the factor; 255, that of the last sample processed, stays.
void fill_gain_history(std::vector<float>& history, float factor) {
  // The smaller of size and 255 keeps the fill inside a short history: of 256 elements 255 are
  // written, of 100 all 100, of none nothing. The length stays as it was.
  std::fill_n(history.begin(), std::min<std::size_t>(history.size(), 255), factor);
}

void clear_smoothing(Globals& g) {
  g.SmoothPulseDistention = g.SmoothBreathDistention = g.SmoothHeartRate = g.SmoothSpO2 = g.SmoothBreathRate = 0;
  clear_smoothing_windows(g);
}
}  // namespace

// The state is cleared first and the displays are written last, so if a control throws, the engine
// is already at its start values.
void restart_clear_buffers(EngineState& engine, Globals& g, EngineControls& controls) {
  clear_results(engine);
  clear_evaluation(engine.evaluation);
  clear_pulse_stage(engine);
  clear_breath_stage(engine.breath);
  engine.control.GainSettleCount = 255;  // as after a change of the gain bits
  engine.control.TransampHold = 868;
  // Without a tail sensor both histories keep their old factors. Entries 7 and 3 are those
  // fill_gain_histories takes at the start-up.
  if (g.TailSensor) {
    // The highest gain setting of each channel.
    fill_gain_history(engine.statistics.IRGainHistory, engine.control.UnitGainTable[7]);
    fill_gain_history(engine.statistics.RedGainHistory, engine.control.UnitGainTable[3]);
  }
  clear_smoothing(g);

  for (const ControlName& box : kCursorReadouts) controls.set_fore_color(box, kWindowTextColor);
  for (const ControlName& box : kCursorReadouts) controls.set_text(box, "-");
  for (const ControlName& box : kValueBoxes) controls.set_fore_color(box, kIdleValueColor);
  for (const ControlName& box : kValueBoxes) controls.set_text(box, "0");
}

}  // namespace pulsara
