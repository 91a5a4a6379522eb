// The breath detection: thresholds, zones and their marks, the breath check, the hold-off and the wait, the
// distention's conditions and levels, and what goes to the scopes.
#include "monitor/engine/BreathDetection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"

namespace pulsara {
namespace {

using fm::Variant;

constexpr std::size_t kPoints = 1025;  // 0 to n; samples 0 to 1023 are scanned
const double kPi = Globals::start_pi();

using Samples = std::function<double(std::size_t)>;

double sine(std::size_t i, double period, double amplitude = 1) {
  return amplitude * std::sin(2 * kPi * double(i) / period);
}

BreathSignals signals(const Samples& breath, const Samples& wob = [](std::size_t) { return 0.0; },
                      const Samples& extra = [](std::size_t) { return 0.0; }) {
  BreathSignals s;
  for (std::size_t i = 0; i < kPoints; ++i) {
    s.BreathSignal.push_back(breath(i));
    s.WOBSignal.push_back(wob(i));
    s.extradisplay.push_back(extra(i));
  }
  return s;
}

// Zero but for the given samples.
Samples spikes(std::vector<std::pair<std::size_t, double>> at) {
  return [at](std::size_t i) {
    for (auto [j, v] : at)
      if (i == j) return v;
    return 0.0;
  };
}

// A detector ready to run, its history settled at an infrared DC of 2 V, a heart rate and a saturation.
struct Detector {
  EngineState e;
  Globals g;
  RecordingControls recorded;
  Detector() {
    e.breath.BreathDetectionReady = true;
    for (auto& a : e.pulse.BreathAuxHistory) a = {2.0f, 0.0f, 255.0f};
    g.PeakThreshold = 450;
    e.averagePulse = 450;
    e.firstcalcSpO2 = true;
    e.AveragedSpO2 = 95;
    e.IREHb = 0.24f;
    e.IREHbO2 = 0.3f;
  }
  void run(const BreathSignals& s) { peak_and_valley_detection(e, g, recorded, s); }
  // Row 5 of the traces: "index:mark" for every mark.
  std::string marks() const {
    std::ostringstream t;
    const FloatTable& tr = e.breath.BreathTraces;
    for (std::size_t i = 0; i < tr.columns(); ++i)
      if (tr.at(5, i) != 0) t << (t.tellp() ? " " : "") << i << ":" << tr.at(5, i);
    return t.str();
  }
};

// ---- Thresholds ---------------------------------------------------------------------------------------------------

TEST(BreathThresholds, AnAnesthetizedSubjectsAreFromTheWholeWindowAndAnAwakeOnesFromThreeStretches) {
  // A peak and a trough in each stretch; the mean of the whole window is 0.
  const double at[][2] = {{100, 1.0}, {200, -0.5}, {400, 2.0}, {500, -1.0}, {800, 0.25}, {900, -1.75}};
  std::vector<double> w(1024, 0.0);
  for (auto [i, v] : at) w[std::size_t(i)] = v;
  const BreathThresholds whole = breath_thresholds(w, false);
  EXPECT_EQ(whole.mean, 0.0f);
  for (std::size_t i : {0u, 341u, 342u, 1023u}) {
    EXPECT_EQ(whole.Upper[i], float(2.0 * 0.4)) << i;
    EXPECT_EQ(whole.Lower[i], float(-1.75 * 0.4)) << i;
  }
  const BreathThresholds awake = breath_thresholds(w, true);
  struct Case {
    std::size_t i;
    double max, min;
  };
  for (const Case& c : {Case{0, 1.0, -0.5}, Case{341, 1.0, -0.5}, Case{342, 2.0, -1.0}, Case{682, 2.0, -1.0},
                        Case{683, 0.25, -1.75}, Case{1023, 0.25, -1.75}}) {
    EXPECT_EQ(awake.Upper[c.i], float(c.max * 0.4)) << c.i;
    EXPECT_EQ(awake.Lower[c.i], float(c.min * 0.4)) << c.i;
  }
  // Max and min start at 0: an all-negative window still has Upper at 0.4 of the mean.
  const BreathThresholds below = breath_thresholds(std::vector<double>(1024, -1.0), false);
  EXPECT_EQ(below.Upper[0], float(-1.0 * 0.4));
  EXPECT_EQ(below.Lower[0], float(-2.0 * 0.4));
}

// ---- Zones and marks ----------------------------------------------------------------------------------------------

using BreathDetectionRun = testing::PulsaraTest;

TEST_F(BreathDetectionRun, ZonesAreMarkedAtTheirExtremesOnlyWhenTheSignalComesBackBetweenTheThresholds) {
  Detector d;
  // Upper 0.5 and Lower -0.5; 200 and 500 exactly on them; 300/301 and 600/601 equal; 800 jumps to 801. A zone's
  // extreme starts from the values the last breath check left (0), not from the last zone's.
  d.run(signals(spikes({{100, -1.25},
                        {200, 0.5},
                        {300, 0.75},
                        {301, 0.75},
                        {400, 1.25},
                        {500, -0.5},
                        {600, -0.75},
                        {601, -0.75},
                        {800, 0.875},
                        {801, -0.875}})));
  EXPECT_EQ(d.marks(), "100:-0.5 301:0.5 400:0.5 601:-0.5 801:-0.5");
  const BreathStageState& b = d.e.breath;
  EXPECT_EQ(b.BreathState, "between thresholds");
  EXPECT_EQ(b.LastBreathPeakIndex, 400);
  EXPECT_EQ(b.LastBreathValleyIndex, 801);
  EXPECT_EQ(b.BreathIntervalMismatch, 10.0f);  // no peak since the jump
  EXPECT_EQ(b.BreathPeakIndex, 0);
}

TEST_F(BreathDetectionRun, AZoneLeftAtTheStartOfAWindowCountsItsIntervalByTheIndicesOfTheirWindows) {
  struct Case {
    const char* state;
    std::int32_t index, last;
    const char* marks;
    std::int32_t interval;  // the zone's interval after its exit at sample 0
  };
  const Case cases[] = {
      {"Peak", 900, 300, "900:0.4", 600},   // ahead of the sample: an extreme of the previous window
      {"Peak", 100, 900, "100:0.5", 224},   // before the last one: wrapped, m + 1 back
      {"Peak", 300, 300, "", 7},            // the same extreme: nothing
      {"Valley", 900, 300, "900:-0.4", 0},  // the valley's breath check clears the intervals
      {"between thresholds", 900, 300, "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + std::string(" ") + std::to_string(c.index));
    Detector d;
    BreathStageState& b = d.e.breath;
    b.BreathState = c.state;
    b.BreathPeakIndex = b.BreathValleyIndex = c.index;
    b.LastBreathPeakIndex = b.LastBreathValleyIndex = c.last;
    b.BreathPeakInterval = b.BreathValleyInterval = 7;
    // Between the thresholds until zones at the window's end that it does not leave: nothing else is marked.
    d.run(signals(spikes({{1022, -1.0}, {1023, 1.0}})));
    EXPECT_EQ(d.marks(), c.marks);
    EXPECT_EQ(std::string(c.state) == "Valley" ? b.BreathValleyInterval : b.BreathPeakInterval, c.interval);
    EXPECT_EQ(std::string(c.state) == "Valley" ? b.LastBreathValleyIndex : b.LastBreathPeakIndex,
              std::string(c.state) == "between thresholds" ? c.last : c.index);
  }
}

TEST(BreathIntervals, BothIntervalsMustBeInRangeAndAgreeToLessThanHalf) {
  struct Case {
    std::int32_t peak, valley;
    float threshold;
    float mismatch;
    bool agree;
  };
  const Case cases[] = {
      {900, 900, 450, 0, true},      {40, 40, 450, 0, true},         {901, 901, 450, 10, false},
      {39, 39, 450, 10, false},      {900, 39, 450, 10, false},      {80, 40, 450, 0.5f, false},
      {80, 41, 450, 0.4875f, true},  {40, 60, 450, -0.5f, false},    {40, 59, 450, -0.475f, true},
      {59, 59, 300, 10, false},      {60, 60, 300, 0, true},         {100, 100, 0, 10, false},
  };
  for (const Case& c : cases) {
    BreathStageState b;
    b.BreathPeakInterval = c.peak;
    b.BreathValleyInterval = c.valley;
    EXPECT_EQ(breath_intervals_agree(b, c.threshold), c.agree) << c.peak << " " << c.valley;
    EXPECT_FLOAT_EQ(b.BreathIntervalMismatch, c.mismatch) << c.peak << " " << c.valley;
  }
}

TEST_F(BreathDetectionRun, AgreeingBreathsOfOneWindowGoToTheRate) {
  Detector d;
  d.run(signals([](std::size_t i) { return sine(i, 200); }));
  // The first breath's intervals run from index 0 and disagree; the four after it give 200 samples each.
  EXPECT_EQ(d.marks(), "50:0.5 150:-0.5 250:0.5 350:-0.5 450:0.5 550:-0.5 650:0.5 750:-0.5 850:0.5 950:-0.5");
  const BreathStageState& b = d.e.breath;
  EXPECT_EQ(b.RawBreathRate, 90.0f);
  EXPECT_EQ(b.RecentBreathRates[3], 90.0f);  // the first refused, three taken over the warm-up copy
  EXPECT_EQ(b.RecentBreathRates[4], 0.0f);
  EXPECT_EQ(d.e.BreathRate, 90.0f);
  EXPECT_EQ(d.recorded.trace(),
            "Form3.CScope3.Data = array(0 to 6)(0 to 1023), Form10.CScope1.Data = array(0 to 1)(0 to 512)");
}

TEST_F(BreathDetectionRun, TheTracesShowTheSignalsAndThresholdsAndTheZoomTheMiddleHalf) {
  Detector d;
  const BreathSignals s = signals([](std::size_t i) { return sine(i, 200); }, [](std::size_t) { return 0.0; },
                                  [](std::size_t i) { return 0.001 * double(i); });
  d.run(s);
  const BreathThresholds t = breath_thresholds(std::span(s.BreathSignal).first(1024), false);
  const FloatTable& tr = d.e.breath.BreathTraces;
  ASSERT_EQ(tr.columns(), 1024u);
  for (std::size_t i : {0u, 77u, 1023u}) {
    EXPECT_EQ(tr.at(0, i), float(s.BreathSignal[i])) << i;
    EXPECT_EQ(tr.at(1, i), float(s.extradisplay[i])) << i;
    EXPECT_EQ(tr.at(2, i), t.Lower[i]) << i;
    EXPECT_EQ(tr.at(3, i), t.Upper[i]) << i;
    EXPECT_EQ(tr.at(4, i), t.mean) << i;
    EXPECT_EQ(tr.at(6, i), float(s.BreathSignal[i])) << i;
  }
  const Variant zoom = d.recorded.written(controls::BreathZoomScope, "Data");
  ASSERT_EQ(zoom.vt, VT_ARRAY | VT_R4);
  const fm::SafeArray z = fm::SafeArray::copy_of(zoom.parray);
  auto at = [&](LONG row, LONG column) { return *z.at<float>({row, column}); };
  EXPECT_EQ(at(0, 0), float(3 * s.BreathSignal[256]));
  EXPECT_EQ(at(1, 511), float(s.extradisplay[767]));
  EXPECT_EQ(at(1, 512), 0.0f);
}

TEST_F(BreathDetectionRun, NothingHappensBeforeTheStageHasMadeTheDetectionReady) {
  for (bool ready : {false, true}) {
    Detector d;
    d.e.breath.BreathDetectionReady = ready;
    d.e.firstcalcSpO2 = false;
    d.e.BreathRate = 100;
    d.e.pulse.BreathAuxHistory[3][2] = 0;
    d.run(signals([](std::size_t i) { return sine(i, 200); }));
    EXPECT_EQ(d.recorded.trace().empty(), !ready);
    EXPECT_EQ(d.e.waitforcalc, ready ? 1024 : 0);
    EXPECT_EQ(d.e.breath.BreathHoldOff, ready ? 4099 : 0);
    EXPECT_EQ(d.e.breath.BreathTraces.columns(), ready ? 1024u : 0u);
  }
}

// ---- Hold-off and wait --------------------------------------------------------------------------------------------

TEST_F(BreathDetectionRun, AnUnsettledSampleClearsTheDetectorAndHoldsOffForFiveCleanWindows) {
  Detector d;
  BreathStageState& b = d.e.breath;
  b.BreathPeakValue = b.BreathValleyValue = 1;
  b.BreathPeakIndex = b.BreathValleyIndex = b.LastBreathPeakIndex = b.LastBreathValleyIndex = 5;
  b.BreathPeakInterval = b.BreathValleyInterval = 100;
  d.e.pulse.BreathAuxHistory[500][2] = 254;
  const BreathSignals quiet = signals([](std::size_t) { return 0.0; });
  d.run(quiet);
  EXPECT_EQ(b.BreathHoldOff, 4099);
  EXPECT_EQ(b.BreathPeakValue + b.BreathValleyValue, 0.0f);
  EXPECT_EQ(b.BreathPeakIndex + b.BreathValleyIndex + b.LastBreathPeakIndex + b.LastBreathValleyIndex, 0);
  EXPECT_EQ(b.BreathPeakInterval + b.BreathValleyInterval, 0);

  d.e.pulse.BreathAuxHistory[500][2] = 255;
  std::string left;
  for (int call = 0; call < 5; ++call) {
    d.run(quiet);
    left += std::to_string(b.BreathHoldOff) + " ";
  }
  EXPECT_EQ(left, "3075 2051 1027 3 0 ");
}

TEST_F(BreathDetectionRun, AMiddleColumnThatDriftsFromItsFirstRowHoldsOffToo) {
  struct Case {
    float first, other;
    std::int32_t hold_off;
  };
  for (const Case& c : {Case{1, 1.2f, 0}, Case{1, 1.3f, 4099}, Case{1, 0.7f, 4099}, Case{0, 0, 0}}) {
    Detector d;
    for (auto& a : d.e.pulse.BreathAuxHistory) a[1] = c.other;
    d.e.pulse.BreathAuxHistory[0][1] = c.first;
    d.run(signals([](std::size_t) { return 0.0; }));
    EXPECT_EQ(d.e.breath.BreathHoldOff, c.hold_off) << c.first << " " << c.other;
  }
}

TEST_F(BreathDetectionRun, TheWaitCountsSamplesWhileTheRateIsAbove25UpTo2001) {
  struct Case {
    float rate;
    std::int32_t before, after;
  };
  for (const Case& c : {Case{26, 0, 1024}, Case{26, 1024, 2001}, Case{25, 0, 0}, Case{26, 2001, 2001}}) {
    Detector d;
    d.e.BreathRate = c.rate;
    d.e.waitforcalc = c.before;
    d.run(signals([](std::size_t) { return 0.0; }));
    EXPECT_EQ(d.e.waitforcalc, c.after) << c.rate << " " << c.before;
  }
}

// ---- Distention ---------------------------------------------------------------------------------------------------

TEST_F(BreathDetectionRun, TheDistentionNeedsACodeOf0Or4ARateAnAcceptedBreathNoHoldOffAndTheWait) {
  struct Case {
    const char* what;
    std::int32_t code = 0;
    float rate = 100;
    std::int32_t wait = 2000, hold_off = 0;
    bool breaths = true;
    bool computed = true;
  };
  const Case cases[] = {
      {"code 0"},
      {"code 4", 4},
      {"code 3", 3, 100, 2000, 0, true, false},
      {"code 1", 1, 100, 2000, 0, true, false},
      {"rate 25", 0, 25, 2000, 0, true, false},
      {"wait reaches 1999", 0, 100, 975, 0, true, false},
      {"wait reaches 2000", 0, 100, 976},
      {"held off past the window", 0, 100, 2000, 1025, true, false},
      {"held off to its end", 0, 100, 2000, 1024},
      {"no breath", 0, 100, 2000, 0, false, false},
  };
  for (const Case& c : cases) {
    Detector d;
    d.e.firstcalcSpO2 = false;  // the rate stays as set; the breaths are counted all the same
    d.e.evaluation.SignalErrorCode = c.code;
    d.e.BreathRate = c.rate;
    d.e.waitforcalc = c.wait;
    d.e.breath.BreathHoldOff = c.hold_off;
    d.run(signals([&](std::size_t i) { return c.breaths ? sine(i, 200) : 0.0; },
                  [](std::size_t i) { return sine(i, 200, 0.01); }));
    // Peaks 0.01 and valleys -0.01 at 2 V: refused as the first value, but computed.
    EXPECT_NEAR(d.e.breath.RawBreathDistention, c.computed ? 144.7559 : 0, 1e-3) << c.what;
    EXPECT_EQ(d.e.BreathRate, c.rate) << c.what;
    EXPECT_EQ(d.e.breath.RecentBreathRates[0], 0.0f) << c.what;
  }
}

TEST_F(BreathDetectionRun, TheLevelsAreTheMeansOfTheKeptExtremesOnly) {
  const Transforms t = Transforms::created();
  std::vector<PulseStageState::AuxEntry> aux(1025, {2.0f, 0.0f, 255.0f});
  aux[700] = {3.0f, 0.0f, 255.0f};
  std::vector<double> wob(1024, 0.0);
  for (auto [i, v] : {std::pair{100, 0.03}, {300, 0.01}, {500, -0.02}, {700, -0.04}, {900, -0.01}})
    wob[std::size_t(i)] = v;
  // Two peaks and three valleys for four breaths: no zero row counts as a level.
  const std::optional<BreathLevels> l = breath_levels(wob, aux, 4, 100, t);
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ(l->peak, 0.02);
  EXPECT_DOUBLE_EQ(l->valley, (-0.02 - 0.04 - 0.01) / 3);
  EXPECT_EQ(l->peak_dc, 2.0f);
  EXPECT_EQ(l->valley_dc, float(7.0 / 3));
  // The largest peaks and deepest valleys first.
  const std::optional<BreathLevels> one = breath_levels(wob, aux, 1, 100, t);
  EXPECT_DOUBLE_EQ(one->peak, 0.03);
  EXPECT_DOUBLE_EQ(one->valley, -0.04);
  EXPECT_EQ(one->valley_dc, 3.0f);
  // Without peaks there is nothing to average.
  std::vector<double> valleys_only(1024, 0.0);
  valleys_only[500] = -0.02;
  EXPECT_FALSE(breath_levels(valleys_only, aux, 1, 100, t));
}

TEST_F(BreathDetectionRun, OfTwoExtremesCloserThanAThirdOfABreathTheLesserGoesByEachRowsOwnIndex) {
  const Transforms t = Transforms::created();
  const std::vector<PulseStageState::AuxEntry> aux(1025, {2.0f, 0.0f, 255.0f});
  struct Case {
    std::vector<std::pair<std::size_t, double>> peaks;
    float rate;
    double mean;  // of up to three kept peaks
  };
  const Case cases[] = {
      // 59 samples apart at 100 per minute: both stay; 58: the lesser goes.
      {{{100, 0.5}, {159, 0.7}}, 100, 0.6},
      {{{100, 0.5}, {158, 0.7}}, 100, 0.7},
      {{{100, 0.5}, {158, 0.5}}, 100, 0.5},  // equal: the later goes
      // The middle one goes first; its index still stands against the third, which stays 50 from the first.
      {{{100, 0.7}, {140, 0.5}, {150, 0.6}}, 100, 0.65},
      {{{100, 0.5}, {130, 0.7}, {160, 0.6}}, 100, 0.7},
      // A faster breath, a shorter third.
      {{{100, 0.5}, {130, 0.7}}, 300, 0.6},
  };
  for (const Case& c : cases) {
    std::vector<double> wob(1024, 0.0);
    for (auto [i, v] : c.peaks) wob[i] = v;
    wob[900] = -0.1;
    const std::optional<BreathLevels> l = breath_levels(wob, aux, 3, c.rate, t);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->peak, c.mean) << c.peaks.size() << " " << c.peaks[1].first;
  }
}

}  // namespace
}  // namespace pulsara
