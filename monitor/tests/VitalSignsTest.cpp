// The vital-sign evaluation: its steps alone on tables, then whole calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "monitor/engine/VitalSigns.h"

namespace pulsara {
namespace {

// Checks the evaluation of one window of vital signs against literal expected numbers. The fixture
// holds an engine state, the globals and a control recorder that the steps change in place, so a
// test sets inputs, calls a step and reads the same objects back. The step tests run from the log
// ratios through saturation, distention and heart rate to the watchdogs, the error code and the
// blanking; the last tests call evaluate_vitals and use the recorded control writes to prove the
// order of its steps. State carries over between calls within a test, so the number of calls
// already made is part of several expectations.
constexpr float kTolerance = 1e-5f;

// A window of an animal in good order: tail sensor, both rates 450 and accepted, breath 100, saturation gate open.
struct Evaluation : ::testing::Test {
  EngineState e;
  Globals g;
  RecordingControls controls;

  // Sets the baseline that work_out_error_code rates 0. The tables change a few fields from here
  // and many of their limits are fractions of these values, such as a breath rate of 90 being a
  // fifth of 450, so a changed baseline moves those expectations too.
  void SetUp() override {
    // With these the saturation is 100 (0.81 - 0.24 R) / (0.72 + 0.06 R), the denominator being
    // made of the two differences. R = 0.5 gives 69 / 0.75 = 92.
    e.RedEHb = 0.81f, e.RedEHbO2 = 0.09f, e.IREHb = 0.24f, e.IREHbO2 = 0.3f;
    // Just enough: at 254 the saturation gate is shut and the pulse blanking does not act.
    e.control.SamplesSinceRail = 255;
    e.evaluation.PulseLostCountdown = 20;
    // Starts below its restart value of 10, so a restart can be told from a countdown that was
    // left alone.
    e.evaluation.BlSpO2HoldCountdown = 8;
    e.evaluation.NewSpO2HoldCountdown = 20;
    // The breath rate has just changed.
    e.evaluation.BreathRateStaleCount = 0;
    e.evaluation.BreathRateStaleLimit = 27;
    // Equal to BreathRate below, so the watchdog sees an unchanged rate and counts up from 0.
    e.evaluation.LastBreathRate = 100;
    g.TailSensor = g.LimbSensor = true;
    g.SensorThreshold = 0.2f;
    e.pulse.RedDCMean = e.pulse.IRDCMean = 2;
    // The two channels agree exactly, so merging them gives 450 again and leaves the baseline
    // heart rate as it is.
    e.beat_rate.RedPulse = e.IRPulse = e.averagePulse = 450;
    e.beat_rate.IRBeatAccepted = true;
    e.BreathRate = 100;
    // Without a first breath rate the error code would be 3 whatever the other fields say.
    e.firstcalcRR = true;
    e.currentgain = 5;
    e.pulse_amp = 100;
  }
  // A new window on the same animal.
  void fresh() {
    // The defaults come back before SetUp runs, because SetUp writes only part of the fields;
    // flags, histories and scripted control values from an earlier case would otherwise leak into
    // the next.
    e = EngineState();
    g = Globals();
    controls = RecordingControls();
    SetUp();
  }
  // Log ratios giving R; a window of zeros leaves them (no valley/peak ratio).
  void ratios(float red, float ir) {
    e.evaluation.RedLogRatio = red;
    e.evaluation.IRLogRatio = ir;
  }
  // The zero window makes take_log_ratios keep what ratios() has set, so a whole call can be
  // driven by a chosen R without building a waveform.
  void evaluate() { evaluate_vitals(e, g, controls, VitalsWindow{}); }
};

TEST_F(Evaluation, LogRatiosTakeTheOldestGainAndKeepWhatCannotBeFormed) {
  // Index 0 holds the oldest gain. The 99s would give clearly different ratios if a newer entry
  // were used.
  e.statistics.RedGainHistory = {2, 99, 99};
  e.statistics.IRGainHistory = {1, 99, 99};
  // Red: swing 1 over gain 2 around a DC of 2, ln(1.5 / 2.5); infrared: 0.5 around 1, ln(0.5 / 1.5).
  VitalsWindow w{1, -1, 2.5f, 1.5f, 0, 0, 0.5f, -0.5f, 0.5f, 1.5f, 0, 0};
  take_log_ratios(e, w);
  EXPECT_NEAR(e.evaluation.RedLogRatio, std::log(0.6), kTolerance);
  EXPECT_NEAR(e.evaluation.IRLogRatio, std::log(1 / 3.0), kTolerance);
  struct Case {
    const char* what;
    std::function<void(EngineState&, VitalsWindow&)> change;
  };
  // Each change spoils both channels at once, leaving no valid logarithm or no gain to divide by.
  // The ratio from the previous window must then survive in both.
  const Case cases[] = {
      {"negative valley", [](EngineState&, VitalsWindow& w) { w.BeatRedAtMin = w.BeatIRMin = -9; }},
      {"zero peak", [](EngineState&, VitalsWindow& w) { w = VitalsWindow{}; }},
      {"zero gain", [](EngineState& e, VitalsWindow&) { e.statistics.RedGainHistory[0] = e.statistics.IRGainHistory[0] = 0; }},
      {"no gain history", [](EngineState& e, VitalsWindow&) { e.statistics.RedGainHistory.clear(); e.statistics.IRGainHistory.clear(); }},
  };
  for (const Case& c : cases) {
    // A copy per case, so an emptied gain history or a zeroed gain does not reach the following
    // cases.
    EngineState s = e;
    VitalsWindow changed{1, -1, 2.5f, 1.5f, 0, 0, 0.5f, -0.5f, 0.5f, 1.5f, 0, 0};
    c.change(s, changed);
    // Marker values, different per channel, so a ratio written to the wrong field shows as well as
    // one that is cleared.
    s.evaluation.RedLogRatio = 0.25f;
    s.evaluation.IRLogRatio = 0.5f;
    take_log_ratios(s, changed);
    // Exact comparison is right here: the stored value must be untouched, not recalculated to
    // something close.
    EXPECT_EQ(s.evaluation.RedLogRatio, 0.25f) << c.what;
    EXPECT_EQ(s.evaluation.IRLogRatio, 0.5f) << c.what;
  }
}

TEST_F(Evaluation, SaturationGate) {
  // Both ratios must be nonzero for the gate to open; the fixture leaves them at their defaults.
  ratios(0.9f, 1);
  EXPECT_TRUE(saturation_gate(e));
  // One condition is broken at a time with the others still met, so each is shown to shut the gate
  // by itself.
  const std::function<void(EngineState&)> closed[] = {
      [](EngineState& s) { s.control.TransampHold = 1; },     [](EngineState& s) { s.control.RedDriveHold = 1; },
      [](EngineState& s) { s.control.IRDriveHold = 1; },      [](EngineState& s) { s.evaluation.RedLogRatio = 0; },
      [](EngineState& s) { s.evaluation.IRLogRatio = 0; },    [](EngineState& s) { s.control.SamplesSinceRail = 254; },
      [](EngineState& s) { s.control.GainBlankCount = 1; },
  };
  for (std::size_t k = 0; k < std::size(closed); ++k) {
    EngineState s = e;
    closed[k](s);
    // The index is the only name these lambdas have, so it identifies the failing condition.
    EXPECT_FALSE(saturation_gate(s)) << k;
  }
}

// The window value may lie at most 4 points from NewSpO2: with R = 0.5 it is 92, which becomes 84
// beside 80 but stays 92 beside 88.5, only 3.5 away. Downwards, 65.90909 becomes 76 beside 80. A
// NewSpO2 of 0 gives 0 and not 4.
TEST_F(Evaluation, WindowSaturationIsHeldNearTheBeatSaturation) {
  struct Case {
    float red_ratio, new_spo2, fft;
  };
  // Under the fixed coefficients R = 0.8903836 gives 77.09984, R = 0.5 gives 92 and R = 1.2 gives 65.90909.
  for (const Case& c : {Case{0.8903836f, 77.09984f, 77.09984f}, Case{0.8903836f, 0, 0}, Case{0.5f, 80, 84},
                        Case{0.5f, 88.5f, 92}, Case{1.2f, 80, 76}, Case{1.2f, 69, 65.90909f}}) {
    // With the infrared ratio at 1 the red ratio is R itself.
    ratios(c.red_ratio, 1);
    e.NewSpO2 = c.new_spo2;
    EXPECT_TRUE(window_saturation(e));
    EXPECT_NEAR(e.FFTNewSpO2, c.fft, kTolerance) << c.red_ratio << " " << c.new_spo2;
  }
  // No denominator: nothing is taken.
  e.RedEHbO2 = e.RedEHb;
  // Both differences are now 0, so the denominator is 0 for any R. Equalizing only one pair would
  // still leave a value to form.
  e.IREHbO2 = e.IREHb;
  // A marker that shows the previous window value is kept when the function returns false.
  e.FFTNewSpO2 = 55;
  EXPECT_FALSE(window_saturation(e));
  EXPECT_EQ(e.FFTNewSpO2, 55.0f);
}

// Until ten nonzero window values are in the ratio history, the average is simply NewSpO2. After
// that it is the sum of those ten plus the older value at each change in NewSpO2History, divided
// by 10 plus the number of changes, C.
TEST_F(Evaluation, TheAverageNeedsTenWindowValuesAndCountsARepeatedBeatSaturationOnce) {
  e.FFTNewSpO2 = 80;
  e.NewSpO2 = 90;
  for (int k = 1; k <= 9; ++k) {
    average_saturation(e);
    EXPECT_EQ(e.AveragedSpO2, 90.0f) << k;
    EXPECT_FALSE(e.firstcalcSpO2);
  }
  // NewSpO2History holds ten equal values of 90 by now. With no change between neighbours none of
  // them is added, and the result is 800 / 10 = 80 rather than something pulled towards 90.
  average_saturation(e);  // C = 0: the mean of the ten window values
  EXPECT_EQ(e.AveragedSpO2, 80.0f);
  EXPECT_EQ(e.blSpO2, 80.0f);
  EXPECT_TRUE(e.firstcalcSpO2);

  // Newest first after the shift: 90 90 85 85 85 70 70 70 70 70 adds 85 and 70 once each.
  e.evaluation.NewSpO2History = {90, 85, 85, 85, 70, 70, 70, 70, 70, 70};
  average_saturation(e);
  EXPECT_NEAR(e.AveragedSpO2, (85 + 70 + 800) / 12.0, kTolerance);

  // A window with NewSpO2 0 puts a 0 into the ratio history: ten more windows before the next average.
  EngineState s = e;
  s.FFTNewSpO2 = 0;
  average_saturation(s);
  s.FFTNewSpO2 = 80;
  // The 0 moves back one place per call and is still the last element after nine, so the average
  // keeps falling back to NewSpO2. The tenth call pushes it out.
  for (int k = 1; k <= 9; ++k) average_saturation(s);
  EXPECT_EQ(s.AveragedSpO2, s.NewSpO2);
  average_saturation(s);
  EXPECT_EQ(s.AveragedSpO2, 80.0f);
}

// The amplitude shown is the mean of the recent values, while a raw value far from them is held
// back. A long enough run of held-back values is taken as a real change and restarts the history.
TEST_F(Evaluation, DistentionThroughItsOutlierFilter) {
  // Pulse distention 60 at S = 95 under the fixed coefficients.
  e.statistics.IRLevelRatio = static_cast<float>(std::exp(-0.0041449));
  e.NewSpO2 = 90;
  e.AveragedSpO2 = 95;
  std::string amps;
  // Twelve calls cover the nine rejections, the restart and two calls that take the accepting
  // path.
  for (int k = 1; k <= 12; ++k) {
    pulse_distention(e);
    EXPECT_NEAR(e.evaluation.RawPulseDistention, 60.0f, 1e-3f);
    // Rounding to two decimals before making text keeps float noise out of the compared string;
    // the closing space is part of the expected text.
    amps += fm::Variant(std::round(e.pulse_amp * 100) / 100).to_text().value() + " ";
  }
  // From the empty history nine are rejected; the tenth restarts it; then the mean before each new value.
  EXPECT_EQ(amps, "0 0 0 0 0 0 0 0 0 60 60 60 ");
  EXPECT_TRUE(e.firstcalcPD);
  // Elements 1 to 9 count only above 0; element 0 always.
  e.evaluation.RecentPDValues = {40, 0, 80, 0, 0, 0, 0, 0, 0, 0};
  e.evaluation.PDOutlierCount = 3;
  pulse_distention(e);
  EXPECT_EQ(e.pulse_amp, 60.0f);
  EXPECT_EQ(e.evaluation.RecentPDValues[0], e.evaluation.RawPulseDistention);
  EXPECT_EQ(e.evaluation.RecentPDValues[1], 40.0f);
  // An accepted value clears the 3 set above, so only rejections in a row add up to a restart.
  EXPECT_EQ(e.evaluation.PDOutlierCount, 0);
}

// Covers the raw distention where its inputs give out: a ratio of 0 or below has no logarithm and
// keeps the old value, and results are limited to 0 through 1600. A ratio of 2 has a positive
// logarithm, so the distention would be negative and becomes 0.
TEST_F(Evaluation, DistentionEdges) {
  struct Case {
    float level_ratio, new_spo2, raw_before, raw;
  };
  // The same formula at S = 70: 41.449 / 0.655932 is about 63.19, clearly apart from the 60 that
  // AveragedSpO2 = 95 would give.
  const float d70 = static_cast<float>(0.0041449 * 10000 / ((0.24 * 0.3 + 0.3 * 0.7) * 2.326));
  for (const Case& c : {Case{static_cast<float>(std::exp(-0.0041449)), 0, 5, d70},  // no beat saturation: S = 70
                        Case{0, 90, 5, 5},                                           // no level ratio: kept
                        Case{-1, 90, 5, 5}, Case{0.0001f, 90, 5, 1600},              // clamped
                        Case{2, 90, 5, 0}}) {
    // The old value 5 lies inside the limits and matches no calculated result, so keeping it
    // cannot be confused with clamping.
    e.evaluation.RawPulseDistention = c.raw_before;
    e.statistics.IRLevelRatio = c.level_ratio;
    e.NewSpO2 = c.new_spo2;
    e.AveragedSpO2 = 95;
    pulse_distention(e);
    EXPECT_NEAR(e.evaluation.RawPulseDistention, c.raw, 1e-3f) << c.level_ratio;
  }
  // Codes 1, 2, 5, 7 and 9 shut the gate. A new error code needs a decision here too.
  for (std::int32_t code = 0; code <= 9; ++code) {
    e.bad_pulse = code;
    EXPECT_EQ(distention_gate(e), code == 0 || code == 3 || code == 4 || code == 6 || code == 8) << code;
  }
  e.bad_pulse = 0;
  // The code is back at 0, so the gain hold alone shuts the gate.
  e.control.IRGainHold = 1;
  EXPECT_FALSE(distention_gate(e));
}

TEST_F(Evaluation, HeartRateFromTheTwoBeatRates) {
  struct Case {
    float red, ir, heart_rate;
    bool agreeing;
  };
  // Rates 20 apart are averaged, 300 and 320 to 310, and mark the first heart rate as calculated;
  // 40 apart they are not averaged. With one rate at 0 the other is used. Results are rounded to
  // three decimals with halves going to the even digit: 100.0625 to 100.062, 100.1875 to 100.188.
  for (const Case& c : {Case{280, 320, 320, false}, Case{300, 320, 310, true}, Case{0, 155.5f, 155.5f, false},
                        Case{200, 0, 200, false}, Case{0, 123.45678f, 123.457f, false},
                        Case{0, 100.0625f, 100.062f, false}, Case{0, 100.1875f, 100.188f, false}}) {
    fresh();
    // Cleared so that EXPECT_EQ below proves both that agreement sets the flag and that a single
    // usable rate does not.
    e.firstcalcHR = false;
    e.beat_rate.RedPulse = c.red;
    e.IRPulse = c.ir;
    merge_heart_rate(e, g);
    EXPECT_EQ(e.averagePulse, c.heart_rate) << c.red << " " << c.ir;
    EXPECT_EQ(e.firstcalcHR, c.agreeing) << c.red << " " << c.ir;
  }
}

TEST_F(Evaluation, ALostSignalClearsTheBeatHistoriesUntilBothRatesAgree) {
  e.evaluation.SignalErrorCode = 6;
  // A marker: the last heart rate must stay while the two channel rates are cleared.
  e.averagePulse = 333;
  merge_heart_rate(e, g);
  EXPECT_TRUE(g.ResetBeatHistory);
  EXPECT_EQ(e.beat_rate.RedPulse, 0.0f);
  EXPECT_EQ(e.IRPulse, 0.0f);
  EXPECT_EQ(e.averagePulse, 333.0f);
  struct Case {
    float red, ir;
    bool cleared;
  };
  // While the reset is on, agreement is stricter than the 20 allowed above: 2 apart is too much,
  // and 90 is refused even with equal rates. 100 and 100.5 end the reset and give 100.25. That
  // case comes last because it overwrites the 333 the others expect.
  for (const Case& c : {Case{100, 102, false}, Case{90, 90, false}, Case{100, 100.5f, true}}) {
    g.ResetBeatHistory = true;
    e.beat_rate.RedPulse = c.red;
    e.IRPulse = c.ir;
    merge_heart_rate(e, g);
    EXPECT_EQ(g.ResetBeatHistory, !c.cleared) << c.red << " " << c.ir;
    EXPECT_EQ(e.averagePulse, c.cleared ? static_cast<float>((c.red + c.ir) / 2) : 333.0f);
  }
}

// One state runs through the whole test, so the expected counts depend on every run_watchdogs call
// before them. An added call shifts the numbers below it.
TEST_F(Evaluation, Watchdogs) {
  // Neither channel has an accepted beat now; one accepted on either channel would restart the
  // countdown.
  e.beat_rate.IRBeatAccepted = false;
  for (int k = 0; k < 5; ++k) run_watchdogs(e);
  EXPECT_EQ(e.evaluation.PulseLostCountdown, 15);
  e.beat_rate.RedBeatAccepted = true;
  run_watchdogs(e);
  EXPECT_EQ(e.evaluation.PulseLostCountdown, 20);

  // A changed value restarts its countdown; an unchanged one runs it down to 0.
  e.blSpO2 = 95;
  run_watchdogs(e);
  EXPECT_EQ(e.evaluation.BlSpO2HoldCountdown, 10);
  // Two calls more than the restart value of 10, which shows the countdown stopping at 0 instead
  // of going negative.
  for (int k = 0; k < 12; ++k) run_watchdogs(e);
  EXPECT_EQ(e.evaluation.BlSpO2HoldCountdown, 0);
  // NewSpO2 has not changed in the 5 + 1 + 1 + 12 = 19 calls so far.
  EXPECT_EQ(e.evaluation.NewSpO2HoldCountdown, 20 - 19);
  e.NewSpO2 = 1;
  run_watchdogs(e);
  EXPECT_EQ(e.evaluation.NewSpO2HoldCountdown, 20);

  // The breath rate is believed for 6 heart beats per breath: the count stops at the limit.
  for (int k = 0; k < 10; ++k) run_watchdogs(e);
  EXPECT_EQ(e.evaluation.BreathRateStaleLimit, 27);
  EXPECT_EQ(e.evaluation.BreathRateStaleCount, 27);
  e.BreathRate = 0;
  // Doubling the heart rate would normally move the limit; with a breath rate of 0 there is
  // nothing to divide by, so the old 27 stays. The count goes to 0 because the breath rate
  // changed.
  e.averagePulse = 900;
  run_watchdogs(e);
  EXPECT_EQ(e.evaluation.BreathRateStaleLimit, 27);  // not while there is no breath rate
  EXPECT_EQ(e.evaluation.BreathRateStaleCount, 0);
  struct Case {
    float heart_rate, breath_rate;
    std::int32_t limit;
  };
  // 450 / 100 x 6 = 27; 62.5 / 12 x 6 = 31.25; 12.5 / 6 x 6 = 12.5 goes to 12, 13.5 / 6 x 6 to 14.
  for (const Case& c : {Case{450, 100, 27}, Case{62.5f, 12, 31}, Case{12.5f, 6, 12}, Case{13.5f, 6, 14}}) {
    e.averagePulse = c.heart_rate;
    e.BreathRate = c.breath_rate;
    run_watchdogs(e);
    EXPECT_EQ(e.evaluation.BreathRateStaleLimit, c.limit) << c.heart_rate;
  }
}

TEST_F(Evaluation, ErrorCodeRules) {
  struct Case {
    const char* what;
    std::function<void(Evaluation&)> change;
    std::int32_t code;
  };
  // Breath limits are fractions of the heart rate of 450: a fifth is 90, a sixth 75, a twelfth
  // 37.5, a sixteenth 28.125. The value on the limit gives the code and a slightly faster breath
  // does not. Combined rows fix precedence: a breath fault and a stale saturation join to 7, a
  // breath rate of 25 with a lost pulse stays 2.
  const Case cases[] = {
      {"good", [](Evaluation&) {}, 0},
      {"pulse lost", [](Evaluation& t) { t.e.evaluation.PulseLostCountdown = 15; }, 2},
      {"pulse lost, saturation stale",
       [](Evaluation& t) { t.e.evaluation.PulseLostCountdown = 15, t.e.evaluation.BlSpO2HoldCountdown = 0; }, 6},
      {"saturation stale", [](Evaluation& t) { t.e.evaluation.NewSpO2HoldCountdown = 0; }, 4},
      {"foot sensor, low saturation and pulse",
       [](Evaluation& t) { t.g.TailSensor = false, t.g.FootSensor = true, t.e.AveragedSpO2 = 45, t.e.pulse_amp = 25; },
       4},
      {"foot sensor, low saturation, pulse enough",
       [](Evaluation& t) { t.g.TailSensor = false, t.g.FootSensor = true, t.e.AveragedSpO2 = 45, t.e.pulse_amp = 36; },
       0},
      {"breath rate stale", [](Evaluation& t) { t.e.evaluation.BreathRateStaleCount = 27; }, 3},
      {"breath rate 25", [](Evaluation& t) { t.e.BreathRate = 25; }, 3},
      {"breath rate 25 with a stale saturation",
       [](Evaluation& t) { t.e.BreathRate = 25, t.e.evaluation.NewSpO2HoldCountdown = 0; }, 7},
      {"breath rate 25 with a lost pulse", [](Evaluation& t) { t.e.BreathRate = 25, t.e.evaluation.PulseLostCountdown = 0; },
       2},
      {"awake, breath at a fifth of the heart rate", [](Evaluation& t) { t.g.SubjectAwake = true, t.e.BreathRate = 90; }, 3},
      {"awake, faster breath", [](Evaluation& t) { t.g.SubjectAwake = true, t.e.BreathRate = 91; }, 0},
      {"anesthetized, shallow breath at gain 5",
       [](Evaluation& t) { t.e.WOB = 7, t.e.BreathRate = 75; }, 3},
      {"anesthetized, shallow breath faster than a sixth", [](Evaluation& t) { t.e.WOB = 7, t.e.BreathRate = 76; }, 0},
      {"anesthetized, breath at a twelfth, gain 4",
       [](Evaluation& t) { t.e.WOB = 7, t.e.BreathRate = 37.5f, t.e.currentgain = 4, t.e.pulse_amp = 60; }, 3},
      {"anesthetized, deep breath at a twelfth, gain 4",
       [](Evaluation& t) { t.e.WOB = 8, t.e.BreathRate = 37.5f, t.e.currentgain = 4, t.e.pulse_amp = 60; }, 0},
      {"no breath rate yet", [](Evaluation& t) { t.e.firstcalcRR = false; }, 3},
      {"breath at a sixteenth", [](Evaluation& t) { t.e.BreathRate = 28.125f; }, 3},
      {"breath rate lost", [](Evaluation& t) { t.g.BreathRateLost = true; }, 3},
      {"breathing artifact",
       [](Evaluation& t) { t.e.beat_shape.IERatioMean = 0.6f, t.e.averagePulse = 300, t.e.beat_shape.IERiseFaster = true; },
       8},
      {"beat shape at 400 /min",
       [](Evaluation& t) { t.e.beat_shape.IERatioMean = 0.6f, t.e.averagePulse = 400, t.e.beat_shape.IERiseFaster = true; },
       0},
      {"neck sensor, gain 5, pulse 74", [](Evaluation& t) { t.g.TailSensor = false, t.g.SmallCollarSensor = true, t.e.pulse_amp = 74; }, 6},
      {"neck sensor, gain 5, pulse 75", [](Evaluation& t) { t.g.TailSensor = false, t.g.SmallCollarSensor = true, t.e.pulse_amp = 75; }, 0},
      {"neck sensor, gain 4, pulse 50",
       [](Evaluation& t) { t.g.TailSensor = false, t.e.currentgain = 4, t.e.pulse_amp = 50; }, 6},
      {"limb sensor, gain 4, pulse 10", [](Evaluation& t) { t.e.currentgain = 4, t.e.pulse_amp = 10; }, 6},
      {"limb sensor, gain 4, pulse 10.5", [](Evaluation& t) { t.e.currentgain = 4, t.e.pulse_amp = 10.5f; }, 0},
      {"limb sensor, gain 5, pulse 14.9", [](Evaluation& t) { t.e.pulse_amp = 14.9f; }, 6},
      {"beat histories being reset", [](Evaluation& t) { t.g.ResetBeatHistory = true; }, 6},
      {"red AC too small", [](Evaluation& t) { t.e.pulse.RedACTooSmall = true; }, 6},
      {"infrared DC below the sensor threshold", [](Evaluation& t) { t.e.pulse.IRDCMean = 0.19f; }, 6},
      {"cruise control, drive hold-off",
       [](Evaluation& t) {
         // The setting is read from the control, so it has to be scripted; a drive hold without it
         // leaves the code at 0.
         t.controls.script(controls::CruiseControl, "Value", fm::Variant(std::int16_t{1}));
         t.e.control.TransampHold = 1;
       },
       9},
      {"cruise control off, drive hold-off", [](Evaluation& t) { t.e.control.IRDriveHold = 1; }, 0},
      {"cruise control, a lost signal too",
       [](Evaluation& t) {
         t.controls.script(controls::CruiseControl, "Value", fm::Variant(std::int16_t{1}));
         // Code 9 must win even with the red DC at 0.
         t.e.control.RedDriveHold = 1, t.e.pulse.RedDCMean = 0;
       },
       9},
  };
  for (const Case& c : cases) {
    // Needed because a case may change the globals or the control script as well as the engine
    // state, and because working out a code can change state itself.
    fresh();
    c.change(*this);
    EXPECT_EQ(work_out_error_code(e, g, controls), c.code) << c.what;
  }
  // The lost breath rate counts once.
  fresh();
  // The flag is consumed by the call that reports it, so the second call on the same state returns
  // 0.
  g.BreathRateLost = true;
  work_out_error_code(e, g, controls);
  EXPECT_FALSE(g.BreathRateLost);
  EXPECT_EQ(work_out_error_code(e, g, controls), 0);
}

// Blanking sets pulse, saturation and heart rate to 0 together, and needs its conditions on both
// channels: with the infrared count still at 217, a red count of 200 prevents it. A breath rate up
// to 25 survives, one above it is cleared.
TEST_F(Evaluation, ABeatTooLongForItsRateIsBlanked) {
  struct Case {
    std::function<void(EngineState&)> change;
    float breath_rate;
    bool blanked;
  };
  const Case cases[] = {
      {[](EngineState&) {}, 25, true},
      {[](EngineState&) {}, 26, true},
      {[](EngineState& s) { s.averagePulse = 118; }, 26, false},
      {[](EngineState& s) { s.control.GainBlankCount = 1; }, 26, false},
      {[](EngineState& s) { s.control.SamplesSinceRail = 254; }, 26, false},
      {[](EngineState& s) { s.peaks.RedSamplesAtBeat = 200; }, 26, false},
  };
  for (const Case& c : cases) {
    EngineState s = e;
    s.peaks.IRSamplesAtBeat = s.peaks.RedSamplesAtBeat = 217;
    s.averagePulse = 100;
    s.AveragedSpO2 = 95;
    s.BreathRate = c.breath_rate;
    // Applied after the common values, so a case can override them.
    c.change(s);
    // Read after the change, since one case sets the rate to 118 and must find exactly that again.
    const float heart_rate = s.averagePulse;
    blank_implausible_pulse(s);
    EXPECT_EQ(s.pulse_amp, c.blanked ? 0.0f : 100.0f);
    EXPECT_EQ(s.AveragedSpO2, c.blanked ? 0.0f : 95.0f);
    EXPECT_EQ(s.averagePulse, c.blanked ? 0.0f : heart_rate);
    EXPECT_EQ(s.BreathRate, c.blanked && c.breath_rate > 25 ? 0.0f : c.breath_rate);
  }
}

// ---- Whole calls --------------------------------------------------------------------------------------------

TEST_F(Evaluation, OneCallsDisplaysInOrder) {
  ratios(0.8903836f, 1);
  e.NewSpO2 = 77.09984f;
  // Ten nonzero values are required for an average; one call adds just one.
  e.evaluation.RatioSpO2History.fill(77.09984f);
  e.evaluation.NewSpO2History.fill(77.09984f);
  e.statistics.IRLevelRatio = static_cast<float>(std::exp(-0.0041449));
  // The outlier filter compares with these, so the raw value near 60 passes at once and 60.0 is
  // displayed.
  e.evaluation.RecentPDValues.fill(60);
  e.firstcalcBD = true;
  controls.script(controls::Averaging, "ValueOut", fm::Variant(2.5f));
  g.AveragingActive = true;
  g.AverageSeconds = 100;
  e.WOB = 30;
  evaluate();
  EXPECT_NEAR(e.FFTNewSpO2, 77.09984f, kTolerance);
  EXPECT_NEAR(e.blSpO2, 77.09984f, kTolerance);
  EXPECT_TRUE(e.firstcalcSpO2);
  // The calibrated value. R was picked for its window saturation of 77.09984, which calibration
  // takes to about 95, while blSpO2 keeps the uncalibrated average.
  EXPECT_NEAR(e.AveragedSpO2, 94.9988f, 1e-4f);
  EXPECT_EQ(e.bad_pulse, 0);
  // At 450 per minute there are 7.5 beats a second, so 1.2 beats last 0.16 s. The inner narrowing
  // to float is part of the expectation because the comparison is exact.
  EXPECT_EQ(g.AvgTimeHeartRate, static_cast<float>(static_cast<float>(1 / 7.5f) * 1.2));
  // One block per channel in the order the program writes them, which is not the order of the
  // control indexes: 1, 2, 0, 3.
  const std::string normal[] = {
      "Form4.Text13(1).BackColor = 16777215, Form9.Text7.BackColor = -2147483643, Form4.CScope2.Caption = \"Heart "
      "Rate\", Form4.CScope2.ForeColor = 0, Form4.CScope2.PlotBackground = 16777215, ",
      "Form4.Text13(2).BackColor = 16777215, Form9.Text8.BackColor = -2147483643, Form4.CScope3.Caption = \"Oxygen  "
      "Saturation\", Form4.CScope3.ForeColor = 0, Form4.CScope3.PlotBackground = 16777215, ",
      "Form4.Text13(0).BackColor = 16777215, Form9.Text6.BackColor = -2147483643, Form4.CScope1.Caption = \"Pulse and "
      "Breath Distention\", Form4.CScope1.ForeColor = 0, Form4.CScope1.PlotBackground = 16777215, ",
      "Form4.Text13(3).BackColor = 16777215, Form9.Text9.BackColor = -2147483643, Form4.CScope4.Caption = \"Breath "
      "Rate\", Form4.CScope4.ForeColor = 0, Form4.CScope4.PlotBackground = 16777215, "};
  const std::string& hr = normal[0];
  const std::string& spo2 = normal[1];
  const std::string& pd = normal[2];
  const std::string& br = normal[3];
  // The whole trace is one string, so an extra, missing or reordered write fails. The feed to
  // Form11 comes last because it uses the values and code settled earlier in the call.
  EXPECT_EQ(controls.trace(),
            "Form1.Text27.Text = \"93.34663\", Form1.Text28.Text = \"94.99881\", " +
                // The limit resets, low then high, then the compares back in band and unchecked.
                hr + spo2 + pd + br + hr + spo2 + pd + br + pd + pd + br + br +
                "Form4.Text12.Visible = 0, Form9.Text12.Visible = 0, Form10.Text12.Visible = 0, "
                "Form4.CStripChart1.PlotBackground = 0, Form4.Text6.ForeColor = 255, Form4.Text15.ForeColor = "
                "16711680, Form4.Text7.ForeColor = 255, Form4.Text8.ForeColor = 255, Form4.Text9.ForeColor = "
                "16711680, Form9.CStripChart1.PlotBackground = 0, Form9.Text6.ForeColor = 255, Form9.Text2.ForeColor "
                "= 16711680, Form9.Text7.ForeColor = 255, Form9.Text8.ForeColor = 255, Form9.Text9.ForeColor = "
                "16711680, Form4.Smooth_Data(2), "
                "Form11.Text6.ForeColor = 14737632, Form11.Text6.Text = \"60.0 \u00B5m\", "
                "Form11.Text15.ForeColor = 14737632, Form11.Text15.Text = \"30.0 \u00B5m\", "
                "Form11.Text7.ForeColor = 14737632, Form11.Text7.Text = \"450 bpm\", "
                "Form11.Text8.ForeColor = 14737632, Form11.Text8.Text = \"95.0 %\", "
                "Form11.Text9.ForeColor = 14737632, Form11.Text9.Text = \"100 brpm\"");
}

TEST_F(Evaluation, TheCallsSteps) {
  // The window saturation follows NewSpO2 0 and the average never completes.
  ratios(0.8903836f, 1);
  // Twelve calls are more than the ten an average needs, so it is the zeros that hold it back and
  // not a short history.
  for (int k = 0; k < 12; ++k) {
    e.NewSpO2 = 0;
    evaluate();
    EXPECT_EQ(e.FFTNewSpO2, 0.0f);
  }
  EXPECT_FALSE(e.firstcalcSpO2);

  // After a window coded 2 the distention is not taken.
  fresh();
  ratios(0.8903836f, 1);
  e.statistics.IRLevelRatio = 0.5f;
  // The distention gate looks at the code left by the previous window, because this call works out
  // its own code only later.
  e.bad_pulse = 2;
  e.evaluation.RawPulseDistention = 7;
  evaluate();
  EXPECT_EQ(e.evaluation.RawPulseDistention, 7.0f);
  // Set by hand so the gate is open. A level ratio of 0.5 then gives the upper limit of 1600, far
  // from the marker 7.
  e.bad_pulse = 0;
  evaluate();
  EXPECT_NE(e.evaluation.RawPulseDistention, 7.0f);

  // No saturation to form: the histories, the calibrations and the distention wait.
  fresh();
  ratios(0.8903836f, 1);
  // Makes window_saturation return false through a zero denominator while the saturation gate
  // itself is open.
  e.RedEHbO2 = e.RedEHb;
  e.IREHbO2 = e.IREHb;
  e.FFTNewSpO2 = 50;
  e.evaluation.RawPulseDistention = 7;
  controls = RecordingControls();
  evaluate();
  EXPECT_EQ(e.FFTNewSpO2, 50.0f);
  EXPECT_EQ(e.evaluation.RatioSpO2History[0], 0.0f);
  EXPECT_EQ(e.evaluation.RawPulseDistention, 7.0f);
  // The shortened name covers both calibration texts, Text27 and Text28.
  EXPECT_EQ(controls.trace().find("Form1.Text2"), std::string::npos);
  // The later steps still run: only those that depend on a saturation are skipped.
  EXPECT_NE(controls.trace().find("Form4.Smooth_Data(1)"), std::string::npos);
}

TEST_F(Evaluation, SmoothingFactorAndTheFeed) {
  struct Case {
    bool breath_distention;
    float slider;
    const char* call;
  };
  // The slider value is rounded with halves to the even number, 2.5 to 2 and 3.5 to 4, and counts
  // only once a breath distention exists. Before that the factor is 1.
  for (const Case& c : {Case{false, 2.5f, "Form4.Smooth_Data(1)"}, Case{true, 2.5f, "Form4.Smooth_Data(2)"},
                        Case{true, 3.5f, "Form4.Smooth_Data(4)"}, Case{true, 1, "Form4.Smooth_Data(1)"}}) {
    e.control.IRGainHold = 1;  // the pulse distention stays
    // Drops the writes of the previous case. With averaging off the feed adds nothing after the
    // smoothing, so the smoothing call is the last write.
    controls = RecordingControls();
    e.firstcalcBD = c.breath_distention;
    controls.script(controls::Averaging, "ValueOut", fm::Variant(c.slider));
    evaluate();
    EXPECT_EQ(controls.writes().back(), c.call) << c.slider;
  }
  // The feed gets 1.2 beats, at the code just worked out.
  g.AveragingActive = true;
  g.AverageSeconds = 100;
  e.beat_rate.RedPulse = e.IRPulse = 600;
  // The feed must see the code of this very call; with the 0 from the window before, it would have
  // written to Form11.
  e.pulse.IRACTooSmall = true;  // code 6: no channel
  controls = RecordingControls();
  evaluate();
  EXPECT_EQ(e.bad_pulse, 6);
  EXPECT_EQ(controls.trace().find("Form11"), std::string::npos);
  fresh();
  e.control.IRGainHold = 1;
  e.beat_rate.RedPulse = e.IRPulse = 600;
  g.AveragingActive = true;
  g.AverageSeconds = 100;
  evaluate();
  EXPECT_EQ(g.AvgCountHeartRate, 1);
  // 600 beats a minute are 0.1 s per beat, so the feed adds 0.12 s.
  EXPECT_EQ(g.AvgTimeHeartRate, static_cast<float>(0.1f * 1.2));
  // Not without a heart rate.
  e.beat_rate.RedPulse = e.IRPulse = 0;
  // The count stays at 1 because a rate of 0 has no beat length to add.
  evaluate();
  EXPECT_EQ(e.averagePulse, 0.0f);
  EXPECT_EQ(g.AvgCountHeartRate, 1);
}

}  // namespace
}  // namespace pulsara
