// The channel statistics: the outputs as a table, the displays as a trace.
#include "monitor/engine/ChannelStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pulsara {
namespace {

constexpr float kOld = 7;  // outputs before the call

std::string num(float x) { return fm::Variant(x).to_text().value_or("?"); }
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Beat {
  float P, V, Dp, Dv, g;
};

EngineState infrared_beat(const Beat& b) {
  EngineState e;
  e.peaks.IRPeak = b.P;
  e.peaks.IRValley = b.V;
  e.peaks.IRPeakDC = b.Dp;
  e.peaks.IRValleyDC = b.Dv;
  e.statistics.IRGainHistory.assign(256, 1.0f);
  e.statistics.IRGainHistory[0] = b.g;  // the oldest counts
  e.statistics.IRStatLogRatio = e.statistics.IRStatPeakLogRatio = e.statistics.IRStatACDC = kOld;
  e.statistics.IRLevelRatio = kOld;
  return e;
}

TEST(ChannelStatistics, OutputsOfABeat) {
  struct Case {
    Beat beat;
    float L, Lp, R, level_ratio;
  };
  const Case cases[] = {
      {{1, -1, 2, 2, 10}, -0.10008346f, -0.10008346f, 0.1f, 0.9047619f},
      // Off centre, the peak-based ratio differs.
      {{0.5f, 0.1f, 1, 1, 1}, -0.4054651f, -0.3101549f, 0.4f, 0.6666667f},
      // No mean DC: no AC-to-DC ratio; the levels are +-0.1.
      {{1, -1, 2, -2, 10}, kOld, kOld, kOld, -1},
      // A negative lower level: no logarithm, the ratio as it came out.
      {{1, -50, 2, 2, 10}, kOld, kOld, 2.55f, -0.12087912f},
      // A lower level of 0.
      {{1, -1, 0.25f, 0.25f, 4}, kOld, kOld, 2, 0},
      // No gain, or a sample that is not a number: nothing is formed.
      {{1, -1, 2, 2, 0}, kOld, kOld, kOld, 0},
      {{kNaN, -1, 2, 2, 10}, kOld, kOld, kOld, 0},
  };
  for (const Case& c : cases) {
    EngineState e = infrared_beat(c.beat);
    RecordingControls controls;
    IRChannelStatistics(e, controls);
    const ChannelStatisticsState& s = e.statistics;
    // As the diagnostic boxes show them, seven digits.
    EXPECT_EQ(num(s.IRStatLogRatio) + " " + num(s.IRStatPeakLogRatio) + " " + num(s.IRStatACDC) + " " +
                  num(s.IRLevelRatio),
              num(c.L) + " " + num(c.Lp) + " " + num(c.R) + " " + num(c.level_ratio))
        << c.beat.P << " " << c.beat.V;
  }
}

TEST(ChannelStatistics, DisplaysInOrderWithTheLogRatioAfterTheCall) {
  EngineState e;
  e.peaks.RedPeak = 1;
  e.peaks.RedValley = -1;
  e.peaks.RedPeakDC = e.peaks.RedValleyDC = 2;
  e.statistics.RedGainHistory.assign(256, 10.0f);
  e.statistics.IRLevelRatio = kOld;
  RecordingControls controls;
  RedChannelStatistics(e, controls);
  EXPECT_EQ(controls.trace(),
            "Form1.NumericText9.InputText = 10, Form1.CBarMeter1.Value = 2, Form1.Text16.Text = \"1\", "
            "Form1.Text17.Text = \"-1\", Form1.Text20.Text = \"2.1\", Form1.Text21.Text = \"1.9\", "
            "Form1.Text24.Text = \"-0.1000835\"");
  EXPECT_EQ(e.statistics.IRLevelRatio, kOld);  // the infrared's alone

  // Without a new log ratio the box shows the old one.
  EngineState ir = infrared_beat({1, -50, 2, 2, 10});
  RecordingControls ir_controls;
  IRChannelStatistics(ir, ir_controls);
  EXPECT_EQ(ir_controls.trace(),
            "Form1.NumericText10.InputText = 10, Form1.CBarMeter2.Value = 2, Form1.Text18.Text = \"1\", "
            "Form1.Text19.Text = \"-50\", Form1.Text22.Text = \"4.55\", Form1.Text23.Text = \"-0.55\", "
            "Form1.Text25.Text = \"7\"");
}

}  // namespace
}  // namespace pulsara
