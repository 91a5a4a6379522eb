// The shared record: its start values, the trend history shift and the trend scopes' axis shifts.
#include <gtest/gtest.h>

#include <cstdio>

#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/win/Clock.h"

namespace pulsara {
namespace {

using Shared = testing::PulsaraTest;

TEST_F(Shared, AFreshRecordHoldsTheStartValues) {
  const Globals& g = globals();
  EXPECT_TRUE(g.MonitoringHalted);
  EXPECT_TRUE(g.FullRestartPending);
  EXPECT_TRUE(g.ShowFilteredSignal);
  EXPECT_FALSE(g.MonitoringPaused);
  EXPECT_FALSE(g.MonitoringStopped);
  EXPECT_FALSE(g.LimbSensor);
  EXPECT_FALSE(g.TextRecording);
  EXPECT_EQ(g.PulseDistentionLowLimit, 10);
  EXPECT_EQ(g.PulseDistentionHighLimit, 800);
  EXPECT_EQ(g.HeartRateLowLimit, 120);
  EXPECT_EQ(g.HeartRateHighLimit, 900);
  EXPECT_EQ(g.SpO2LowLimit, 80);
  EXPECT_EQ(g.SpO2HighLimit, 100);
  EXPECT_EQ(g.BreathRateLowLimit, 40);
  EXPECT_EQ(g.BreathRateHighLimit, 450);
  // EXPECT_EQ compares floats exactly, with no tolerance, so the f suffixes matter: a plain double
  // 0.2 is a different number from 0.2f and would not match a float field.
  EXPECT_EQ(g.DistentionRatioHigh, 1.0f);
  EXPECT_EQ(g.DistentionRatioLow, 0.2f);
  EXPECT_EQ(g.RateRatioHighInverse, 0.13333334f);
  EXPECT_EQ(g.RateRatioLowInverse, 0.2857143f);
  EXPECT_EQ(g.SmoothWindowLong, 199);
  EXPECT_EQ(g.SmoothWindowShort, 99);
  EXPECT_EQ(g.RedDCTolerance, 0.5f);
  EXPECT_EQ(g.IRDCTolerance, 0.5f);
  EXPECT_EQ(g.BreathingCutoff, 25);
  EXPECT_EQ(g.SmoothErrorCode, 0);
  EXPECT_EQ(g.RecordIndex, 0);
  EXPECT_TRUE(g.RecordSpO2.empty());
  EXPECT_TRUE(g.TimeHistory[1000].empty());
  char pi[32];
  // Sixteen significant digits tell a double from a float: a constant held in single precision
  // would print 3.141592741012573.
  std::snprintf(pi, sizeof pi, "%.16g", g.Pi);
  EXPECT_STREQ(pi, "3.141592653589793");
}

TEST_F(Shared, AShiftRepeatsWhatTheEngineHasNotComputed) {
  Globals& g = globals();
  EngineValues e;
  // With the five flags set, the first shift takes the Smooth values below as its newest point,
  // index 1000, which gives the second shift something to repeat.
  e.firstcalcSpO2 = e.firstcalcHR = e.firstcalcPD = e.firstcalcRR = e.firstcalcBD = true;
  g.LimbSensor = true;
  g.SmoothSpO2 = 95;
  g.SmoothHeartRate = 450;
  g.SmoothPulseDistention = 120;
  g.SmoothBreathRate = 90;
  g.SmoothBreathDistention = 30;
  e.filespike = 1000;
  e.bad_pulse = 3;
  shift_trend_history(g, e, "10:00:00");

  // Nothing computed any more: the newest point repeats the previous one; the marker and code are copied.
  e = EngineValues{};
  e.firstcalcBD = true;
  // The value 1 differs from the first values, so a history that took it without its flag would
  // show up. The fresh EngineValues above also put filespike and bad_pulse back to 0.
  g.SmoothSpO2 = g.SmoothHeartRate = g.SmoothPulseDistention = g.SmoothBreathRate = g.SmoothBreathDistention = 1;
  shift_trend_history(g, e, "10:00:01");
  EXPECT_EQ(g.SpO2History[1000], 95);
  EXPECT_EQ(g.SpO2History[999], 95);
  EXPECT_EQ(g.HeartRateHistory[1000], 450);
  EXPECT_EQ(g.PulseDistentionHistory[1000], 120);
  EXPECT_EQ(g.BreathRateHistory[1000], 90);
  EXPECT_EQ(g.BreathDistentionHistory[1000], 1);  // firstcalcBD with a limb sensor
  // The first marker has moved down one place, and the new point holds the engine's present 0:
  // unlike the measured values, markers and error codes are not repeated.
  EXPECT_EQ(g.MarkerHistory[999], 1000);
  EXPECT_EQ(g.MarkerHistory[1000], 0);
  EXPECT_EQ(g.ErrorCodeHistory[999], 3);
  EXPECT_EQ(g.ErrorCodeHistory[1000], 0);
  EXPECT_EQ(g.TimeHistory[999], "10:00:00");
  EXPECT_EQ(g.TimeHistory[1000], "10:00:01");

  // Without a limb sensor breath distention is 0, whatever the engine says.
  g.LimbSensor = false;
  shift_trend_history(g, e, "10:00:02");
  EXPECT_EQ(g.BreathDistentionHistory[1000], 0);
  EXPECT_EQ(g.BreathDistentionHistory[999], 1);
}

TEST_F(Shared, TheShiftTakesTheClocksTimeAndWritesPointZeroAtTheLastCall) {
  // The times expected below are all 14:03:27, so the test needs the clock to stay within that
  // second through all its calls.
  fm::clock_set_calendar_start(946684800 + 14 * 3600 + 3 * 60 + 27);  // 2000-01-01 14:03:27 UTC
  Globals& g = globals();
  // The member function reads the engine window itself, where the tests above hand their own
  // EngineValues to shift_trend_history.
  engine_window()->filespike = 1000;
  engine_window()->bad_pulse = 7;
  // The first call writes index 1000 and each later one moves that point down by one, so after
  // call n it stands at 1001 - n. A thousand calls bring it to index 1 and leave index 0
  // untouched; call 1001 brings it to 0.
  for (int call = 1; call <= 1000; ++call) g.ShiftTrendHistory();
  EXPECT_EQ(g.TimeHistory[1000], "14:03:27");
  EXPECT_EQ(g.ErrorCodeHistory[1000], 7);
  EXPECT_EQ(g.TimeHistory[0], "");
  EXPECT_EQ(g.MarkerHistory[0], 0);
  EXPECT_EQ(g.TimeHistory[1], "14:03:27");
  g.ShiftTrendHistory();
  EXPECT_EQ(g.TimeHistory[0], "14:03:27");
  EXPECT_EQ(g.MarkerHistory[0], 1000);
  EXPECT_EQ(g.ErrorCodeHistory[0], 7);
}

}  // namespace
}  // namespace pulsara
