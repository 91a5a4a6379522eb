// The beat detectors on synthetic samples: zones, the ends of zones and their intervals and marks, the closed
// beat's tests and what it feeds, the infrared slope capture, and a periodic stream over several chunks.
#include "monitor/engine/BeatDetectors.h"

#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace pulsara {
namespace {

constexpr std::size_t kLast = 216;
constexpr float kUpper = 0.6f, kLower = -0.6f;

std::string num(float x) { return fm::Variant(x).to_text().value_or("?"); }

struct BeatDetectors : ::testing::Test {
  EngineState e;
  Globals g;
  RecordingControls controls;
  PulseBlock block;

  void SetUp() override {
    block.last = kLast;
    for (std::vector<float>* a : {&block.red, &block.ir, &block.red_dc, &block.ir_dc}) a->assign(kLast + 1, 0.0f);
    block.red_upper = block.ir_upper = kUpper;
    block.red_lower = block.ir_lower = kLower;
    block.RedChart = FloatTable(4, kLast + 1);
    block.IRChart = FloatTable(4, kLast + 1);
    e.pulse.RedChartPair = FloatTable(4, 2 * (kLast + 1));
    e.pulse.IRChartPair = FloatTable(4, 2 * (kLast + 1));
    e.peaks.RedPeakState = e.peaks.IRPeakState = kBetweenZones;
    e.statistics.RedGainHistory.assign(256, 5.0f);
    e.statistics.IRGainHistory.assign(256, 5.0f);
    e.beat_rate.RedBeatRate = e.beat_rate.IRBeatRate = -1;  // untouched until the tracker runs
  }

  // Red samples from sample `from` on, through the red detector alone.
  void red(std::size_t from, std::initializer_list<float> samples) {
    for (const float a : samples) {
      block.red[from] = a;
      PulseContext c{e, g, controls, block, from++};
      run_beat_detector(c, red_detector(c));
    }
  }
  void ir(std::size_t from, std::initializer_list<float> samples) {
    for (const float a : samples) {
      block.ir[from] = a;
      PulseContext c{e, g, controls, block, from++};
      run_beat_detector(c, ir_detector(c));
    }
  }
  // A red valley zone at v ending now, the previous valley at pv, the last peak interval as given.
  void red_valley_ends(std::int32_t v, std::int32_t pv, std::int32_t peak_interval, std::size_t i) {
    PeakDetectionState& p = e.peaks;
    p.RedPeakState = kValleyZone;
    p.RedValleyIndex = v;
    p.RedLastValleyIndex = pv;
    p.RedPeakInterval = peak_interval;
    red(i, {0});
  }
  // The marks of row 1: "chart 10:5 pair 417:4".
  static std::string marks(const FloatTable& chart, const FloatTable& pair) {
    std::string t;
    for (std::size_t k = 0; k < chart.columns(); ++k)
      if (chart.at(1, k) != 0) t += (t.empty() ? "" : " ") + ("chart " + std::to_string(k) + ":" + num(chart.at(1, k)));
    for (std::size_t k = 0; k < pair.columns(); ++k)
      if (pair.at(1, k) != 0) t += (t.empty() ? "" : " ") + ("pair " + std::to_string(k) + ":" + num(pair.at(1, k)));
    return t;
  }
  std::string red_marks() const { return marks(block.RedChart, e.pulse.RedChartPair); }
  bool red_statistics_taken() const { return !controls.written(controls::RedGainReadout, "InputText").is_empty(); }
};

// ---- Zones ---------------------------------------------------------------------------------------------------

TEST_F(BeatDetectors, ZoneOfASample) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float a;
    const char* zone;
  };
  // Strictly beyond a threshold, strictly inside the rail.
  for (const Case& c : {Case{kUpper, kBetweenZones}, Case{std::nextafter(kUpper, 1.0f), kPeakZone},
                        Case{kLower, kBetweenZones}, Case{std::nextafter(kLower, -1.0f), kValleyZone},
                        Case{4.9f, kBetweenZones}, Case{4.89f, kPeakZone}, Case{-4.9f, kBetweenZones},
                        Case{-4.89f, kValleyZone}, Case{nan, kBetweenZones}}) {
    e.peaks.RedPeakState = "Against Rail";
    red(5, {c.a});
    EXPECT_EQ(e.peaks.RedPeakState, c.zone) << c.a;
  }
  EXPECT_EQ(controls.writes().front(), "Form1.CLed4.Value = 0");
}

TEST_F(BeatDetectors, ExtremesAreRoundedAndTiesMoveTheIndex) {
  block.red_dc[3] = 2.12345f;
  red(2, {0.81234f, 0.8121f, 0.7f});
  // 0.8121 lies above the stored 0.812 though below the first sample.
  EXPECT_EQ(num(e.peaks.RedPeak) + " at " + std::to_string(e.peaks.RedPeakIndex) + ", DC " + num(e.peaks.RedPeakDC),
            "0.812 at 3, DC 2.123");
  // The later of two equal samples counts; halves go to the even digit.
  red(10, {0.9f, 0.9f, 0.8125f});
  EXPECT_EQ(num(e.peaks.RedPeak) + " at " + std::to_string(e.peaks.RedPeakIndex), "0.9 at 11");
  red(20, {-0.9f, -0.9f});
  EXPECT_EQ(num(e.peaks.RedValley) + " at " + std::to_string(e.peaks.RedValleyIndex), "-0.9 at 21");
  for (const float half : {0.8125f, 0.9375f}) {
    e.peaks.RedPeak = 0;
    red(30, {half});
    EXPECT_EQ(num(e.peaks.RedPeak), half == 0.8125f ? "0.812" : "0.938");
  }
}

TEST_F(BeatDetectors, ExtremesStartFromZero) {
  // A peak zone below 0 V and a valley zone above it never beat the start value.
  block.red_upper = -0.5f;
  block.red_lower = -0.8f;
  red(3, {-0.3f, -0.2f});
  EXPECT_EQ(e.peaks.RedPeakState, kPeakZone);
  EXPECT_EQ(num(e.peaks.RedPeak) + " at " + std::to_string(e.peaks.RedPeakIndex), "0 at 0");
  block.red_upper = 0.8f;
  block.red_lower = 0.5f;
  red(6, {0.3f, 0.2f});
  EXPECT_EQ(e.peaks.RedPeakState, kValleyZone);
  EXPECT_EQ(num(e.peaks.RedValley) + " at " + std::to_string(e.peaks.RedValleyIndex), "0 at 0");
}

TEST_F(BeatDetectors, AStepFromZoneToZoneClosesNothing) {
  red(20, {0.9f, 0.8f, -0.7f, -0.9f});
  EXPECT_EQ(e.peaks.RedPeakState, kValleyZone);
  EXPECT_EQ(e.peaks.RedLastPeakIndex, 0);
  EXPECT_EQ(e.peaks.RedPeakInterval, 0);
  EXPECT_EQ(red_marks(), "");
  // Back to the peak zone: its extreme is compared with the stored one.
  red(24, {0.85f});
  EXPECT_EQ(num(e.peaks.RedPeak) + " at " + std::to_string(e.peaks.RedPeakIndex), "0.9 at 20");
  EXPECT_EQ(controls.trace().find("CLed5"), std::string::npos);
}

TEST_F(BeatDetectors, AgainstRailBecomesBetweenWithoutABeat) {
  e.peaks.RedPeakState = "Against Rail";
  e.peaks.RedSamplesSinceBeat = 40;
  red(30, {0});
  EXPECT_EQ(e.peaks.RedPeakState, kBetweenZones);
  EXPECT_EQ(e.peaks.RedSamplesSinceBeat, 40);
  EXPECT_EQ(controls.trace(), "Form1.CLed4.Value = 0");
}

// ---- Ends of zones -------------------------------------------------------------------------------------------

TEST_F(BeatDetectors, EndOfAPeakZone) {
  struct Case {
    std::int32_t p, pp;
    std::size_t i;
    const char* after;  // interval, marks, trace
  };
  const Case cases[] = {
      {40, 10, 50, "30; chart 40:5; Form1.CLed4.Value = 0"},
      // The previous peak in the previous chunk: 217 + 10 - 190.
      {10, 190, 11, "37; chart 10:5; Form1.CLed4.Value = 0"},
      // The peak itself in the previous chunk: marked in the two-chunk array, which goes out at once.
      {200, 50, 3,
       "150; pair 417:4; Form1.CLed4.Value = 0, Form1.CStripChart2.Data = array(0 to 3)(0 to 433)"},
      // No interval at the previous peak's place, nor at the current sample's.
      {40, 40, 50, "99; ; Form1.CLed4.Value = 0"},
      {50, 10, 50, "99; ; Form1.CLed4.Value = 0"},
  };
  for (const Case& c : cases) {
    SetUp();
    controls = RecordingControls();
    PeakDetectionState& p = e.peaks;
    p.RedPeakState = kPeakZone;
    p.RedPeakIndex = c.p;
    p.RedLastPeakIndex = c.pp;
    p.RedPeakInterval = 99;
    p.RedPeak = 0.9f;
    red(c.i, {0});
    EXPECT_EQ(std::to_string(p.RedPeakInterval) + "; " + red_marks() + "; " + controls.trace(), c.after) << c.p;
    // Only the state and the last peak move on.
    EXPECT_EQ(p.RedPeakState, kBetweenZones);
    EXPECT_EQ(p.RedLastPeakIndex, c.p);
    EXPECT_EQ(num(p.RedPeak) + " " + std::to_string(p.RedPeakIndex), "0.9 " + std::to_string(c.p));
  }
}

TEST_F(BeatDetectors, EndOfAValleyZoneGivesTheBeatInterval) {
  struct Case {
    std::int32_t v, pv;
    std::size_t i;
    const char* after;  // the rate of the symmetric beat, marks
  };
  for (const Case& c : {Case{90, 50, 95, "450; chart 90:-5"}, Case{20, 200, 25, "486.4865; chart 20:-5"},
                        Case{200, 50, 3, "120; pair 417:-4"}}) {
    SetUp();
    controls = RecordingControls();
    const std::int32_t interval = c.v > c.pv ? c.v - c.pv : 217 + c.v - c.pv;
    red_valley_ends(c.v, c.pv, interval, c.i);
    EXPECT_EQ(num(e.beat_rate.RedBeatRate) + "; " + red_marks(), c.after) << c.v;
    EXPECT_EQ(controls.trace().find("CStripChart2") != std::string::npos, c.v > int(c.i)) << c.v;
  }
}

TEST_F(BeatDetectors, AClosedBeatIsResetButKeepsItsLastPeak) {
  PeakDetectionState& p = e.peaks;
  p.RedPeak = 0.9f;
  p.RedPeakDC = 2;
  p.RedValley = -0.9f;
  p.RedValleyDC = 2.1f;
  p.RedPeakIndex = 30;
  p.RedLastPeakIndex = 30;
  p.RedSamplesSinceBeat = 45;
  red_valley_ends(50, 10, 40, 60);
  EXPECT_EQ(num(p.RedPeak) + " " + num(p.RedPeakDC) + " " + num(p.RedValley) + " " + num(p.RedValleyDC) + " " +
                std::to_string(p.RedPeakIndex) + " " + std::to_string(p.RedValleyIndex) + " " +
                std::to_string(p.RedPeakInterval) + " " + std::to_string(p.RedBeatInterval) + " " +
                std::to_string(p.RedSamplesSinceBeat),
            "0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(std::to_string(p.RedLastPeakIndex) + " " + std::to_string(p.RedLastValleyIndex) + " " +
                std::to_string(p.RedSamplesAtBeat) + " " + p.RedPeakState,
            "30 50 45 between thresholds");
}

// ---- The closed beat's tests -----------------------------------------------------------------------------------

TEST_F(BeatDetectors, SymmetryRateBandAndBlankingDecideWhatABeatFeeds) {
  struct Case {
    std::int32_t peak_interval, beat_interval, samples_since_beat;
    bool full_history;  // of 200 a minute (band 140 to 260)
    std::int32_t gain_blank;
    const char* after;  // lamp, flag, rate, statistics
  };
  const Case cases[] = {
      {100, 110, 100, false, 0, "CLed5 -1, accepted False, rate -1, statistics no"},
      {100, 109, 100, false, 0, "CLed5 0, accepted True, rate 165.1376, statistics yes"},
      {100, 90, 100, false, 0, "CLed5 -1, accepted False, rate -1, statistics no"},
      {19, 19, 100, false, 0, "CLed5 -1, accepted False, rate -1, statistics no"},
      {201, 200, 100, false, 0, "CLed5 -1, accepted False, rate -1, statistics no"},
      {20, 20, 100, false, 0, "CLed5 0, accepted True, rate 900, statistics yes"},
      {100, 100, 217, false, 0, "CLed5 -1, accepted False, rate -1, statistics no"},
      {100, 100, 216, false, 0, "CLed5 0, accepted True, rate 180, statistics yes"},
      // The tracker runs; the rate outside the band, or the blanking, keeps the statistics out.
      {60, 60, 100, true, 0, "CLed5 0, accepted True, rate 300, statistics no"},
      {90, 90, 100, true, 0, "CLed5 0, accepted True, rate 200, statistics yes"},
      {90, 90, 100, true, 1, "CLed5 0, accepted True, rate 200, statistics no"},
  };
  for (const Case& c : cases) {
    SetUp();
    controls = RecordingControls();
    // Accepted stays True unless a test clears it: the filling tracker leaves it.
    e.beat_rate.RedBeatAccepted = true;
    if (c.full_history) e.beat_rate.RedRateHistory = {200, 200, 200, 200, 200};
    e.control.GainBlankCount = c.gain_blank;
    e.peaks.RedSamplesSinceBeat = c.samples_since_beat;
    red_valley_ends(100 + c.beat_interval, 100, c.peak_interval, 210);
    const std::string lamp = controls.written(controls::AsymmetricBeatLamp, "Value").to_text().value_or("?");
    EXPECT_EQ("CLed5 " + lamp + ", accepted " + (e.beat_rate.RedBeatAccepted ? "True" : "False") + ", rate " +
                  num(e.beat_rate.RedBeatRate) + ", statistics " + (red_statistics_taken() ? "yes" : "no"),
              c.after)
        << c.peak_interval << " " << c.beat_interval;
  }
}

TEST_F(BeatDetectors, BothColoursOnOneSampleTheInfraredVerdictStands) {
  PeakDetectionState& p = e.peaks;
  // Red: asymmetric. Infrared: symmetric, on an empty history, so its statistics are taken.
  p.RedPeakState = p.IRPeakState = kValleyZone;
  p.RedValleyIndex = p.IRValleyIndex = 150;
  p.RedLastValleyIndex = p.IRLastValleyIndex = 50;
  p.RedPeakInterval = 80;
  p.IRPeakInterval = 100;
  p.IRPeak = 1;
  p.IRValley = -1;
  p.IRPeakDC = p.IRValleyDC = 2;
  p.IRPeakIndex = 120;
  e.beat_shape.IERatioHistory = {0.2f, 0.25f, 0.5f};
  PulseContext c{e, g, controls, block, 160};
  run_beat_detectors(c);
  EXPECT_EQ(controls.trace(),
            "Form1.CLed4.Value = 0, Form1.CLed5.Value = -1, Form1.CLed3.Value = 0, "
            "Form1.CLed5.Value = 0, Form1.NumericText10.InputText = 5, Form1.CBarMeter2.Value = 2, "
            "Form1.Text18.Text = \"1\", Form1.Text19.Text = \"-1\", Form1.Text22.Text = \"2.2\", "
            "Form1.Text23.Text = \"1.8\", Form1.Text25.Text = \"-0.2006707\"");
  const ChannelStatisticsState& st = e.statistics;
  EXPECT_EQ(std::to_string(st.IRStatPeakIndex) + " " + std::to_string(st.IRStatValleyIndex) + " " +
                std::to_string(st.RedStatPeakIndex) + " " + std::to_string(st.RedStatValleyIndex),
            "120 150 0 0");
  // The beat shape took the beat before its reset, and the slope capture is armed for the next.
  EXPECT_EQ(e.beat_shape.IERatioHistory, (std::array<float, 3>{0.25f, 0.5f, 0.3f}));
  EXPECT_EQ(num(e.beat_shape.IERatioMean), "0.35");
  EXPECT_TRUE(p.SlopeCaptureArmed);
}

// ---- The infrared slope capture ------------------------------------------------------------------------------

TEST_F(BeatDetectors, SlopePointsAfterAnEvaluatedBeat) {
  PeakDetectionState& p = e.peaks;
  auto points = [&] {
    std::string t;
    for (const float v : p.SlopePoints) t += num(v) + " ";
    return t + "count " + std::to_string(p.PulseDetectorSettleCount) + (p.SlopeCaptureArmed ? " armed" : "");
  };
  p.SlopePoints = {9, 9, 9, 9};
  p.PulseDetectorSettleCount = 3;
  ir(0, {0.7f, 0.8f});  // not armed: nothing taken
  EXPECT_EQ(points(), "9 9 9 9 count 3");
  p.SlopeCaptureArmed = true;
  ir(10, {0.70004f, 0.8f, 0, -0.7f});
  // A two-sample peak zone: the countdown stands at 1; the valley restarts it.
  EXPECT_EQ(points(), "0.7 9 -0.7 9 count 2 armed");
  ir(14, {-0.8f, -0.9f, -1.0f});
  EXPECT_EQ(points(), "0.7 9 -0.7 -0.9 count 0");
  // Disarmed until the next evaluated beat.
  ir(17, {0, 0.9f, 1.0f, 1.1f});
  EXPECT_EQ(points(), "0.7 9 -0.7 -0.9 count 0");

  // A full capture: the third sample of each zone gives the second point.
  p.SlopeCaptureArmed = true;
  p.SlopePeakCaptured = p.SlopeValleyCaptured = false;
  ir(30, {0, 0.7f, 0.8f, 0.9f, 1.0f, 0, -0.7f, -0.8f, -0.9f});
  EXPECT_EQ(points(), "0.7 0.9 -0.7 -0.9 count 0");
  // The red detector takes none.
  p.SlopeCaptureArmed = true;
  p.SlopePeakCaptured = false;
  red(50, {0.65f});
  EXPECT_EQ(points(), "0.7 0.9 -0.7 -0.9 count 0 armed");
}

// ---- A periodic stream ---------------------------------------------------------------------------------------

// The phantom's beat: three harmonics, period 40 samples (450 a minute).
float beat_shape(std::int64_t t) {
  const double x = 2 * 3.141592653589793 * double(t) / 40;
  return static_cast<float>(std::sin(x) + 0.4 * std::sin(2 * x) + 0.15 * std::sin(3 * x));
}

// Ten chunks of it through the pulse stage, the detectors its only step: the stage forms the thresholds, counts
// the samples since each beat, moves the charts on and pairs the colours' statistics.
TEST_F(BeatDetectors, APeriodicStreamThroughThePulseStage) {
  // Per closed red beat its rate; the statistics calls of each colour, by their first put.
  std::vector<std::string> pairs;  // the indices SpO2FromExtinction was called on
  std::vector<std::string> red_rates;
  std::size_t red_statistics = 0, ir_statistics = 0;
  PulseLoopSteps steps;
  steps.detectors = [&](PulseContext& c) {
    const std::size_t before = controls.writes().size();
    run_beat_detectors(c);
    for (std::size_t k = before; k < controls.writes().size(); ++k) {
      const std::string& w = controls.writes()[k];
      red_statistics += w.starts_with("Form1.NumericText9.");
      ir_statistics += w.starts_with("Form1.NumericText10.");
    }
    if (c.engine.peaks.RedSamplesSinceBeat == 0) red_rates.push_back(num(c.engine.beat_rate.RedBeatRate));
  };
  steps.spo2_from_extinction = [&](PulseContext& c) {
    const ChannelStatisticsState& st = c.engine.statistics;
    pairs.push_back(std::to_string(st.RedStatPeakIndex) + "/" + std::to_string(st.IRStatPeakIndex) + " " +
                    std::to_string(st.RedStatValleyIndex) + "/" + std::to_string(st.IRStatValleyIndex));
  };
  e = EngineState{};
  e.peaks.RedPeakState = e.peaks.IRPeakState = kBetweenZones;
  e.statistics.RedGainHistory.assign(256, 5.0f);
  e.statistics.IRGainHistory.assign(256, 5.0f);
  for (std::int64_t chunk = 0; chunk < 10; ++chunk) {
    fm::SafeArray a = fm::SafeArray::create(VT_R8, {{14, 0}, {ULONG(kLast + 1), 0}});
    std::span<double> cells = a.elements<double>();
    for (std::size_t j = 0; j <= kLast; ++j) {
      const std::int64_t t = chunk * std::int64_t(kLast + 1) + std::int64_t(j);
      cells[0 + 14 * j] = 1.5f * beat_shape(t - 1);  // infrared, a sample behind
      cells[1 + 14 * j] = 0.8f * beat_shape(t);
      cells[2 + 14 * j] = 2.5;
      cells[3 + 14 * j] = 2.0;
    }
    run_pulse_stage(e, g, controls, fm::Variant(std::move(a)), steps);
  }
  // The detectors start once the stage's rail count has settled, at sample 255, on the falling side of a peak
  // zone: the first beat has no interval before it, the second's peak interval runs from that cut zone's first
  // sample; both are rejected, and every later beat is 40 samples long.
  ASSERT_GE(red_rates.size(), 40u);
  std::string rates;
  for (std::size_t k = 0; k < red_rates.size(); ++k)
    if (red_rates[k] != (k < 2 ? "0" : "450")) rates += " " + std::to_string(k) + ":" + red_rates[k];
  EXPECT_EQ(rates, "");
  EXPECT_EQ(num(e.beat_rate.RedPulse) + " " + num(e.IRPulse), "450 450");
  // Each of those beats takes the statistics in both colours, and each pair is within two samples.
  const std::size_t beats = red_rates.size() - 2;
  EXPECT_EQ(red_statistics, beats);
  EXPECT_EQ(ir_statistics, beats);
  EXPECT_EQ(pairs.size(), beats);
  for (const std::string& p : pairs) {
    int rp = 0, ip = 0, rv = 0, iv = 0;
    ASSERT_EQ(std::sscanf(p.c_str(), "%d/%d %d/%d", &rp, &ip, &rv, &iv), 4) << p;
    EXPECT_LE(std::abs(ip - rp), 2) << p;
    EXPECT_LE(std::abs(iv - rv), 2) << p;
  }
}

}  // namespace
}  // namespace pulsara
