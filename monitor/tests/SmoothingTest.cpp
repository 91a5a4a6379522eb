// The smoothing of the vital signs: the windows, their starts, the means, the smoothed error code and the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/engine/EngineValues.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/Smoothing.h"

namespace pulsara {
namespace {

struct Reading {
  float spo2, heart_rate, pulse, breath, breath_rate;
  int code;
};

EngineValues engine(const Reading& r) {
  EngineValues e;
  e.AveragedSpO2 = r.spo2;
  e.averagePulse = r.heart_rate;
  e.pulse_amp = r.pulse;
  e.WOB = r.breath;
  e.BreathRate = r.breath_rate;
  e.bad_pulse = r.code;
  return e;
}

// "Form4.Text6=..." lines, in the order they are written.
std::string texts_of(const Globals& g, const EngineValues& e) {
  std::string all;
  for (const ValueText& t : vital_sign_texts(g, e)) all += std::string(t.window) + "." + t.control + "=" + t.text + "\n";
  return all;
}

TEST(Smoothing, WindowsFilledWithOneCodeGiveItsSmoothedCode) {
  const int expected[] = {0, 0, 2, 3, 4, 4, 6, 7, 6, 6};
  for (int code = 0; code <= 9; ++code) {
    Globals g;
    for (int call = 0; call < 200; ++call) smooth_vital_signs(g, engine({95, 450, 100, 20, 90, code}), 2);
    EXPECT_EQ(g.SmoothErrorCode, expected[code]) << "code " << code;
  }
}

TEST(Smoothing, AnUnknownCodeStoresNoFlagAndAMeanOfOneHalfKeepsTheCode) {
  Globals g;
  smooth_vital_signs(g, engine({95, 450, 100, 20, 90, 6}), 1);
  ASSERT_EQ(g.SmoothErrorCode, 6);
  // 12: the newest flags repeat the previous ones (all set), so the code stays 6, not 0.
  smooth_vital_signs(g, engine({95, 450, 100, 20, 90, 12}), 1);
  EXPECT_EQ(g.SmoothErrorCode, 6);
  EXPECT_EQ(g.ErrorFlagWindow1[199], 1);
  EXPECT_EQ(g.ErrorFlagWindow2[99], 1);
  EXPECT_EQ(g.ErrorFlagWindow3[199], 1);

  // Two entries averaged: flag 2 set in one of them gives exactly 0.5 and no row applies.
  Globals h;
  smooth_vital_signs(h, engine({95, 450, 100, 20, 90, 2}), 1);  // flags 2 and 3
  ASSERT_EQ(h.SmoothErrorCode, 2);
  smooth_vital_signs(h, engine({95, 450, 100, 20, 90, 3}), 2);  // flag 3 only; the starts become 198 and 98
  ASSERT_EQ(h.SmoothWindowShort, 98);
  EXPECT_EQ(h.SmoothErrorCode, 2);  // treated as below it would read 3
}

TEST(Smoothing, TheWindowStartsFollowTheFactorOneEntryACall) {
  Globals g;
  // Factor 1 from the start: each mean is the newest value, 0 where its saturation or heart rate is 0.
  const Reading readings[] = {{95, 450, 100, 20, 90, 0}, {0, 460, 110, 30, 80, 0}, {96, 0, 120, 40, 70, 0}};
  for (const Reading& r : readings) {
    smooth_vital_signs(g, engine(r), 1);
    EXPECT_EQ(g.SmoothSpO2, r.spo2);
    EXPECT_EQ(g.SmoothPulseDistention, r.spo2 > 0 ? r.pulse : 0);
    EXPECT_EQ(g.SmoothBreathDistention, r.spo2 > 0 ? r.breath : 0);
    EXPECT_EQ(g.SmoothBreathRate, r.spo2 > 0 ? r.breath_rate : 0);
    EXPECT_EQ(g.SmoothHeartRate, r.heart_rate);
  }
  EXPECT_EQ(g.SmoothWindowLong, 199);
  EXPECT_EQ(g.SmoothWindowShort, 99);

  // Factor 3: one entry longer each call.
  for (int call = 1; call <= 99; ++call) {
    smooth_vital_signs(g, engine({95, 450, 100, 20, 90, 0}), 3);
    if (call == 49) {
      EXPECT_EQ(g.SmoothWindowShort, 50);
    }
  }
  EXPECT_EQ(g.SmoothWindowLong, 100);
  EXPECT_EQ(g.SmoothWindowShort, 50);
  smooth_vital_signs(g, engine({95, 450, 100, 20, 90, 0}), 3);
  EXPECT_EQ(g.SmoothWindowLong, 100);

  // Factor 2 settles at 150 and 75.
  for (int call = 0; call < 60; ++call) smooth_vital_signs(g, engine({95, 450, 100, 20, 90, 0}), 2);
  EXPECT_EQ(g.SmoothWindowLong, 150);
  EXPECT_EQ(g.SmoothWindowShort, 75);
}

TEST(Smoothing, AnEntryWithoutSaturationIsLeftOutOfTheLongMeans) {
  Globals g;
  smooth_vital_signs(g, engine({95, 400, 100, 20, 50, 4}), 2);  // flag 1
  g.SmoothErrorCode = 99;  // what a flag mean of 0.5 would keep
  smooth_vital_signs(g, engine({0, 500, 300, 60, 150, 3}), 2);  // flag 3, no saturation
  ASSERT_EQ(g.SmoothWindowLong, 197);
  EXPECT_EQ(g.SmoothPulseDistention, 100);
  EXPECT_EQ(g.SmoothBreathDistention, 20);
  EXPECT_EQ(g.SmoothBreathRate, 50);
  EXPECT_EQ(g.SmoothSpO2, 95);
  EXPECT_EQ(g.SmoothHeartRate, 450);  // the short window has no such gate
  // Flag 1 mean 1 and flag 3 mean 0; counted, the second entry would make both 0.5.
  EXPECT_EQ(g.SmoothErrorCode, 4);
}

TEST(Smoothing, ValueTextsRoundHalvesToEvenAndKeepTheMonitorWindowsOrder) {
  Globals g;
  g.LimbSensor = true;
  g.SmoothPulseDistention = 153.25f;
  g.SmoothBreathDistention = 12.25f;
  g.SmoothSpO2 = 97.75f;
  g.SmoothHeartRate = 612.5f;
  g.SmoothBreathRate = 12.5f;
  EngineValues e;
  e.firstcalcPD = e.firstcalcBD = e.firstcalcSpO2 = e.firstcalcHR = e.firstcalcRR = true;
  std::string all = texts_of(g, e);
  EXPECT_EQ(all,
            "Form4.Text6=153.2 \u00B5m\nForm4.Text15=12.2 \u00B5m\nForm4.Text8=97.8 %\nForm4.Text7=612 bpm\n"
            "Form4.Text9=12 brpm\n"
            "Form9.Text6=153.2 \u00B5m\nForm9.Text2=12.2 \u00B5m\nForm9.Text8=97.8 %\nForm9.Text7=612 bpm\n"
            "Form9.Text9=12 brpm\n");

  struct Case {
    float value;
    const char* one_decimal;
    const char* whole;
  };
  const Case cases[] = {{613.5f, "613.5", "614"}, {0.05f, "0.1", "0"}, {0.25f, "0.2", "0"},
                        {2.5f, "2.5", "2"},       {0, "0.0", "0"},     {-1.75f, "-1.8", "-2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(one_decimal_text(c.value), c.one_decimal) << c.value;
    EXPECT_EQ(whole_number_text(c.value), c.whole) << c.value;
  }

  // No limb sensor: "na" whatever the engine says; a value not computed yet leaves its texts.
  g.LimbSensor = false;
  e.firstcalcBD = false;
  e.firstcalcHR = false;
  all = texts_of(g, e);
  EXPECT_EQ(all,
            "Form4.Text6=153.2 \u00B5m\nForm4.Text15=na\nForm4.Text8=97.8 %\nForm4.Text9=12 brpm\n"
            "Form9.Text6=153.2 \u00B5m\nForm9.Text2=na\nForm9.Text8=97.8 %\nForm9.Text9=12 brpm\n");
}

}  // namespace
}  // namespace pulsara
