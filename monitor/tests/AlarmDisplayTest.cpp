// The alarm and error-code displays, and the averaging diagnostics' feed.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "monitor/engine/AlarmDisplay.h"
#include "monitor/engine/AveragingFeed.h"

namespace pulsara {
namespace {

// The writes whose line starts with one of the prefixes, in order.
std::string writes_to(const RecordingControls& controls, std::initializer_list<std::string_view> prefixes) {
  // Filters the recorder's log down to a few controls, so a test isn't tied to writes it does not
  // care about. The matches are joined with ", " in the order they were made, so comparing the
  // result also checks the order of the writes.
  std::string t;
  for (const std::string& w : controls.writes())
    for (const std::string_view p : prefixes)
      if (w.starts_with(p)) {
        t += (t.empty() ? "" : ", ") + w;
        // Without the break, a write that fits two of the prefixes would be listed twice.
        break;
      }
  return t;
}

// The five writes that put the saturation displays back to normal, in the order they are made. The
// text is compared exactly, so the two spaces in the caption count.
constexpr const char* kSaturationNormal =
    "Form4.Text13(2).BackColor = 16777215, Form9.Text8.BackColor = -2147483643, Form4.CScope3.Caption = \"Oxygen  "
    "Saturation\", Form4.CScope3.ForeColor = 0, Form4.CScope3.PlotBackground = 16777215";
constexpr const char* kSaturationLow =
    "Form4.Text13(2).BackColor = 8454143, Form9.Text8.BackColor = 8454143, Form4.CScope3.Caption = \"Low Oxygen "
    "Saturation\", Form4.CScope3.ForeColor = 255, Form4.CScope3.PlotBackground = 8454143";
// Form9.Text8 is named down to its property, which keeps writes to its other properties, such as
// ForeColor, out of the comparison. The other two prefixes take in whatever is written to their
// control.
const std::initializer_list<std::string_view> kSaturationDisplays = {"Form4.Text13(2).", "Form9.Text8.BackColor",
                                                                     "Form4.CScope3."};

struct Alarms : ::testing::Test {
  EngineValues e;
  Globals g;
  RecordingControls controls;

  // The breath values start inside both compare bands: distention 50 is below the pulse's 100, and
  // rate 100 lies between 450 / 7.5 = 60 and 450 / 3.5 = 128.6. A test therefore has to move a
  // value or a limit to raise an alarm.
  void SetUp() override {
    e.firstcalcHR = e.firstcalcSpO2 = e.firstcalcPD = e.firstcalcRR = e.firstcalcBD = true;
    g.SmoothHeartRate = 450;
    g.SmoothSpO2 = 95;
    g.SmoothPulseDistention = 100;
    g.SmoothBreathDistention = 50;
    g.SmoothBreathRate = 100;
  }
  // Scripts what the alarm check box reads as. The number n starts at 1, while AlarmChecks is
  // indexed from 0. In these tests 2 is the high heart rate, 6 the low heart rate, 7 the low
  // saturation, and 9 and 10 the two anesthesia compares. The setting lives in the recorder, so
  // replacing the recorder loses it.
  void check(int n, bool on = true) {
    controls.script(controls::AlarmChecks[n - 1], "Value", fm::Variant(static_cast<std::int16_t>(on ? 1 : 0)));
  }
};

TEST_F(Alarms, LowSaturationAlarmAndItsReset) {
  check(7);
  g.SpO2LowLimit = 85;
  g.SmoothSpO2 = 80;
  show_alarms(e, g, controls, 0);
  // The high row's reset first, then the low alarm over it.
  EXPECT_EQ(writes_to(controls, kSaturationDisplays), std::string(kSaturationNormal) + ", " + kSaturationLow);
  EXPECT_TRUE(g.LowSpO2Alarm);
  g.SmoothSpO2 = 90;
  // A new recorder drops the writes of the first call, but also the scripted check box, so the box
  // has to be checked again.
  controls = RecordingControls();
  check(7);
  show_alarms(e, g, controls, 0);
  // With 90 above the limit of 85 neither the high nor the low row alarms. Each row writes its own
  // reset, hence the normal set twice.
  EXPECT_EQ(writes_to(controls, kSaturationDisplays), std::string(kSaturationNormal) + ", " + kSaturationNormal);
  EXPECT_FALSE(g.LowSpO2Alarm);
}

TEST_F(Alarms, CodesOutsideAVitalSignsSetLeaveItsDisplay) {
  check(6);
  g.HeartRateLowLimit = 500;
  // The rate of 450 is under the limit of 500, so the alarm condition holds throughout. The flag
  // starts as true here to show that code 2 does not clear it, and as false further down to show
  // that code 2 does not raise it.
  g.LowHeartRateAlarm = true;
  show_alarms(e, g, controls, 2);
  // Heart rate neither raised nor cleared: its scope is not touched; the saturation still resets.
  EXPECT_EQ(writes_to(controls, {"Form4.CScope2.", "Form4.Text13(1)"}), "");
  EXPECT_TRUE(g.LowHeartRateAlarm);
  EXPECT_EQ(writes_to(controls, kSaturationDisplays), std::string(kSaturationNormal) + ", " + kSaturationNormal);
  // Only the saturation value in red.
  EXPECT_EQ(writes_to(controls, {"Form4.Text6.", "Form4.Text15.", "Form4.Text7.", "Form4.Text8.", "Form4.Text9."}),
            "Form4.Text6.ForeColor = 14737632, Form4.Text15.ForeColor = 14737632, Form4.Text7.ForeColor = 14737632, "
            "Form4.Text8.ForeColor = 255, Form4.Text9.ForeColor = 14737632");
  g.LowHeartRateAlarm = false;
  controls = RecordingControls();
  check(6);
  show_alarms(e, g, controls, 2);
  EXPECT_FALSE(g.LowHeartRateAlarm);
  // The same values with code 0 do raise the alarm, which proves that it was the code that held it
  // back before.
  show_alarms(e, g, controls, 0);
  EXPECT_TRUE(g.LowHeartRateAlarm);
}

// Silencing holds back only the raising of the flag: the alarm caption still appears, and a flag
// that was already set stays set. No limit is set here, so the test relies on the default
// SpO2LowLimit lying above 70.
TEST_F(Alarms, SilencedAlarmsShowWithoutTheirFlag) {
  g.AlarmSilenced = true;
  check(7);
  g.SmoothSpO2 = 70;
  show_alarms(e, g, controls, 0);
  EXPECT_EQ(controls.written({"Form4", "CScope3"}, "Caption").to_text(), "Low Oxygen Saturation");
  EXPECT_FALSE(g.LowSpO2Alarm);
  g.LowSpO2Alarm = true;
  show_alarms(e, g, controls, 0);
  EXPECT_TRUE(g.LowSpO2Alarm);
}

// A rate of 450 is below the low limit of 500 and above the high limit of 400 at once. Both flags
// go up, but the two alarms share one scope, and the caption written last, the high one, is what
// remains.
TEST_F(Alarms, LimitsTheWrongWayRoundRaiseBoth) {
  check(6);
  check(2);
  g.HeartRateLowLimit = 500;
  g.HeartRateHighLimit = 400;
  show_alarms(e, g, controls, 0);
  EXPECT_TRUE(g.LowHeartRateAlarm);
  EXPECT_TRUE(g.HighHeartRateAlarm);
  EXPECT_EQ(controls.written({"Form4", "CScope2"}, "Caption").to_text(), "High Heart Rate");
}

TEST_F(Alarms, AnesthesiaCompares) {
  struct Case {
    const char* what;
    float pd, bd, pulse_amp, hr, br;
    std::int32_t code;
    const char *distention_caption, *rate_caption;  // null: not written
    // Both flags are set to flags_before ahead of the call, so a case can tell an alarm being
    // cleared from one left alone.
    bool flags_before, distention_flag, rate_flag;
  };
  // The rate cases sit just past their bounds: 450 / 7.5 = 60, so a breath rate of 59 is too slow,
  // and 350 / 3.5 = 100, so 101 is too fast. They use codes 1 and 5 to show that the compare runs
  // for those codes too. The distention compare is switched off by pulse_amp, not by the smoothed
  // pulse distention, which stays at 100 in that case.
  const Case cases[] = {
      {"in band", 100, 50, 100, 450, 100, 0, "Pulse and Breath Distention", "Breath Rate", true, false, false},
      {"breath deeper than the pulse", 100, 120, 100, 450, 100, 0, "Anesthesia Possibly Too Deep", "Breath Rate",
       false, true, false},
      {"breath far shallower", 100, 19, 100, 450, 100, 0, "Anesthesia Possibly Too Light", "Breath Rate", false, true,
       false},
      {"a pulse of exactly 25 disables the distention compares", 100, 120, 25, 450, 100, 0,
       "Pulse and Breath Distention", "Breath Rate", false, false, false},
      {"breath slower than a seventh and a half", 100, 50, 100, 450, 59, 1, "Pulse and Breath Distention",
       "Anesthesia Possibly Too Deep", false, false, true},
      {"breath faster than a third and a half", 100, 50, 100, 350, 101, 5, "Pulse and Breath Distention",
       "Anesthesia Possibly Too Light", false, false, true},
      // Code 3 is no compare code: the compare alarms are neither raised nor cleared, the breath rate's display
      // stays (the pulse distention's limit rows still reset it).
      {"code 3", 100, 50, 100, 450, 59, 3, "Pulse and Breath Distention", nullptr, true, true, true},
  };
  for (const Case& c : cases) {
    controls = RecordingControls();
    // This also discards the smoothed values from SetUp, so the four that the compares use are
    // filled in again from the case.
    g = Globals();
    g.DistentionCompareAlarm = g.RateCompareAlarm = c.flags_before;
    check(9);
    check(10);
    g.SmoothPulseDistention = c.pd;
    g.SmoothBreathDistention = c.bd;
    g.SmoothHeartRate = c.hr;
    g.SmoothBreathRate = c.br;
    e.pulse_amp = c.pulse_amp;
    show_alarms(e, g, controls, c.code);
    const auto caption = [&](const char* scope) {
      const fm::Variant v = controls.written({"Form4", scope}, "Caption");
      // An empty variant means that the property was never written. Turning it into a word of its
      // own lets the null captions of the table be checked like the others.
      return v.vt == VT_EMPTY ? std::string("untouched") : v.to_text().value();
    };
    EXPECT_EQ(caption("CScope1"), c.distention_caption ? c.distention_caption : "untouched") << c.what;
    EXPECT_EQ(caption("CScope4"), c.rate_caption ? c.rate_caption : "untouched") << c.what;
    EXPECT_EQ(g.DistentionCompareAlarm, c.distention_flag) << c.what;
    EXPECT_EQ(g.RateCompareAlarm, c.rate_flag) << c.what;
  }
}

TEST_F(Alarms, CompareResets) {
  // Back in band resets whatever the check box; an unchecked box resets whatever the code.
  g.DistentionCompareAlarm = g.RateCompareAlarm = true;
  check(9);
  check(10);
  show_alarms(e, g, controls, 0);
  EXPECT_FALSE(g.DistentionCompareAlarm);
  EXPECT_FALSE(g.RateCompareAlarm);
  g.DistentionCompareAlarm = g.RateCompareAlarm = true;
  check(9, false);
  check(10, false);
  // Distention 120 is deeper than the pulse's 100 and rate 10 is below 60, so the flags cannot be
  // cleared by values back in band, only by the unchecked boxes.
  g.SmoothBreathDistention = 120;
  g.SmoothBreathRate = 10;
  show_alarms(e, g, controls, 6);
  EXPECT_FALSE(g.DistentionCompareAlarm);
  EXPECT_FALSE(g.RateCompareAlarm);
  // Code 6: the limit rows are not reset, only the two unchecked compares.
  controls = RecordingControls();
  // No box is scripted on this new recorder, and such a box counts as unchecked. The compare
  // displays are reset again although both flags are already false.
  show_alarms(e, g, controls, 6);
  EXPECT_EQ(writes_to(controls, {"Form4.CScope"}),
            "Form4.CScope1.Caption = \"Pulse and Breath Distention\", Form4.CScope1.ForeColor = 0, "
            "Form4.CScope1.PlotBackground = 16777215, Form4.CScope4.Caption = \"Breath Rate\", "
            "Form4.CScope4.ForeColor = 0, Form4.CScope4.PlotBackground = 16777215");
}

TEST(ErrorCodeDisplay, TextsChartsAndValueColours) {
  struct Case {
    std::int32_t code;
    bool limb;
    const char* text;
    const char* colours;  // chart, then pulse distention, breath distention, heart rate, saturation, breath rate
  };
  // Without a limb sensor the breath distention has the colour of a lost value, 14737632, even
  // with codes 0 and 4, which leave it readable with one.
  const Case cases[] = {
      {0, true, nullptr, "0 255 16711680 255 255 16711680"},
      {0, false, nullptr, "0 255 14737632 255 255 16711680"},
      {1, true, "1-Unstable Pulse", "16448 255 16711680 255 255 16711680"},
      {2, true, "2-Lost Pulse", "16448 14737632 14737632 14737632 255 14737632"},
      {3, true, "3-Lost Breath Rate", "0 255 14737632 255 255 14737632"},
      {4, true, "4-Lost SpO2", "16448 255 16711680 255 14737632 16711680"},
      {4, false, "4-Lost SpO2", "16448 255 14737632 255 14737632 16711680"},
      {5, true, "5-Unstable Pulse & Lost SpO2", "16448 14737632 14737632 14737632 14737632 14737632"},
      {6, true, "6-Lost Signal", "16448 14737632 14737632 14737632 14737632 14737632"},
      {7, true, "7-Lost Breath Rate & Lost SpO2", "16448 255 14737632 255 14737632 14737632"},
      {8, true, "8-Breathing Artifact", "16448 14737632 14737632 14737632 14737632 14737632"},
      {9, true, "9-Signal Optimization", "16448 14737632 14737632 14737632 14737632 14737632"},
  };
  for (const Case& c : cases) {
    Globals g;
    g.LimbSensor = c.limb;
    RecordingControls controls;
    show_error_code(g, controls, c.code);
    // The full trace is rebuilt and compared, so an extra write or a changed order fails as well.
    // The message box comes first, in three windows; a null text only hides it and leaves its old
    // text. The chart and value colours follow, in Form4 and Form9 only.
    std::string expected;
    for (const char* window : {"Form4", "Form9", "Form10"})
      expected += c.text ? std::string(window) + ".Text12.Text = \"" + c.text + "\", " + window + ".Text12.Visible = -1, "
                         : std::string(window) + ".Text12.Visible = 0, ";
    std::istringstream colours(c.colours);
    std::string values[6];
    for (std::string& v : values) colours >> v;
    // The boxes are in the order of the colours in the table. The two windows differ only in the
    // breath distention's box, Text15 in Form4 and Text2 in Form9.
    const char* boxes[2][5] = {{"Text6", "Text15", "Text7", "Text8", "Text9"}, {"Text6", "Text2", "Text7", "Text8", "Text9"}};
    for (int w = 0; w < 2; ++w) {
      const std::string window = w == 0 ? "Form4" : "Form9";
      expected += window + ".CStripChart1.PlotBackground = " + values[0];
      for (int k = 0; k < 5; ++k) expected += ", " + window + "." + boxes[w][k] + ".ForeColor = " + values[k + 1];
      if (w == 0) expected += ", ";
    }
    EXPECT_EQ(controls.trace(), expected) << c.code;
  }
}

// ---- The averaging feed -------------------------------------------------------------------------------------------

struct Feed : ::testing::Test {
  EngineValues e;
  Globals g;
  RecordingControls controls;

  void SetUp() override {
    g.AveragingActive = g.DiagnosticsStarted = true;
    g.LimbSensor = true;
    g.AverageSeconds = 10;
    e.pulse_amp = 60;
    e.WOB = 30;
    e.averagePulse = 600;
    e.AveragedSpO2 = 95;
    e.BreathRate = 100;
  }
  // Each call passes 0.12 as the time step, which is added up against AverageSeconds. With 10
  // seconds set, 83 calls make 9.96 and the 84th makes 10.08, so a channel fed on each call is
  // done on the 84th.
  void feed(std::int32_t code, int times = 1) {
    for (int k = 0; k < times; ++k) feed_averaging_diagnostics(e, g, controls, 0.12f, code);
  }
};

TEST_F(Feed, ErrorCodesChooseTheChannels) {
  struct Case {
    std::int32_t code;
    const char* counts;  // pulse distention, breath distention, heart rate, saturation, breath rate
  };
  // A channel's count rises only when the code lets its value into the average. This choice is not
  // the one show_error_code makes for its colours: code 5 feeds four channels here, while the
  // display gives all five values the lost colour. An unlisted code such as 12 feeds nothing.
  for (const Case& c : {Case{0, "1 1 1 1 1"}, Case{1, "1 1 1 1 1"}, Case{2, "0 0 0 1 0"}, Case{3, "1 0 1 1 0"},
                        Case{4, "1 1 1 0 1"}, Case{5, "1 1 1 0 1"}, Case{6, "0 0 0 0 0"}, Case{7, "1 0 1 0 0"},
                        Case{8, "0 0 0 0 0"}, Case{9, "0 0 0 0 0"}, Case{12, "0 0 0 0 0"}}) {
    g = Globals();
    SetUp();
    feed(c.code);
    const std::string counts = std::to_string(g.AvgCountPulseDistention) + " " +
                               std::to_string(g.AvgCountBreathDistention) + " " + std::to_string(g.AvgCountHeartRate) +
                               " " + std::to_string(g.AvgCountSpO2) + " " + std::to_string(g.AvgCountBreathRate);
    EXPECT_EQ(counts, c.counts) << c.code;
  }
  // With code 2 the run cannot end.
  g = Globals();
  SetUp();
  // 200 calls are well past the 84 that a channel needs, so the saturation is done, but the four
  // channels that code 2 leaves out keep the run open.
  feed(2, 200);
  EXPECT_TRUE(g.AvgDoneSpO2);
  EXPECT_TRUE(g.AveragingActive);
}

TEST_F(Feed, ARunEndsOnThe84thCallAt600PerMinute) {
  feed(0, 83);
  EXPECT_FALSE(g.AvgDoneHeartRate);
  EXPECT_EQ(controls.written({"Form11", "Text7"}, "ForeColor").to_text(), "14737632");
  controls = RecordingControls();
  feed(0);
  // On the last call each channel first writes its running average in 14737632, then the finished
  // one in its own colour. The beep and the button caption come once, after the fifth channel.
  EXPECT_EQ(controls.trace(),
            "Form11.Text6.ForeColor = 14737632, Form11.Text6.Text = \"60.0 \u00B5m\", Form11.Text6.ForeColor = 255, "
            "Form11.Text6.Text = \"60.0 \u00B5m\", "
            "Form11.Text15.ForeColor = 14737632, Form11.Text15.Text = \"30.0 \u00B5m\", Form11.Text15.ForeColor = "
            "16711680, Form11.Text15.Text = \"30.0 \u00B5m\", "
            "Form11.Text7.ForeColor = 14737632, Form11.Text7.Text = \"600 bpm\", Form11.Text7.ForeColor = 255, "
            "Form11.Text7.Text = \"600 bpm\", "
            "Form11.Text8.ForeColor = 14737632, Form11.Text8.Text = \"95.0 %\", Form11.Text8.ForeColor = 255, "
            "Form11.Text8.Text = \"95.0 %\", "
            "Form11.Text9.ForeColor = 14737632, Form11.Text9.Text = \"100 brpm\", Form11.Text9.ForeColor = 16711680, "
            "Form11.Text9.Text = \"100 brpm\", "
            "Beep, Form11.Command1.Caption = \"Run New Diagnostics\"");
  EXPECT_FALSE(g.AveragingActive);
  EXPECT_FALSE(g.DiagnosticsStarted);
  // Ending the run clears the times and counts, ready for the next one, while the averages and
  // their done flags stay.
  EXPECT_EQ(g.AvgTimeHeartRate, 0.0f);
  EXPECT_EQ(g.AvgCountSpO2, 0);
  EXPECT_EQ(g.AvgHeartRate, 600.0f);  // the average stays, with its flag
  EXPECT_TRUE(g.AvgDoneHeartRate);
  EXPECT_EQ(g.AvgCountBreathDistention, 0);

  // With the automatic schedule the averages go to the file.
  g = Globals();
  SetUp();
  g.AutoRunActive = true;
  controls = RecordingControls();
  feed(0, 84);
  EXPECT_EQ(controls.writes().back(), "Form11.writecontdatatofile()");
}

TEST_F(Feed, WithoutALimbSensorBreathDistentionIsNa) {
  g.LimbSensor = false;
  // Code 6 feeds no channel, yet the breath distention is marked done at once, since it would
  // otherwise keep the run from ending. The call adds no time to the others, which still need 84
  // calls of their own.
  feed(6);
  EXPECT_EQ(controls.trace(), "Form11.Text15.ForeColor = 16711680, Form11.Text15.Text = \"na\"");
  EXPECT_TRUE(g.AvgDoneBreathDistention);
  feed(0, 83);
  EXPECT_TRUE(g.AveragingActive);
  feed(0);
  EXPECT_FALSE(g.AveragingActive);
  EXPECT_EQ(g.AvgCountBreathDistention, 0);
  EXPECT_EQ(g.AvgBreathDistention, 0.0f);
}

TEST_F(Feed, AverageTexts) {
  struct Case {
    float EngineValues::*value;
    float v;
    const char* box;
    const char* text;
  };
  // One call per case makes the average equal to the value itself. The halves are exact in binary,
  // so they are true ties: 612.5 goes down to 612 and 613.5 up to 614, both even.
  for (const Case& c : {Case{&EngineValues::averagePulse, 612.5f, "Text7", "612 bpm"},
                        Case{&EngineValues::averagePulse, 613.5f, "Text7", "614 bpm"},
                        Case{&EngineValues::BreathRate, 60.5f, "Text9", "60 brpm"},
                        Case{&EngineValues::pulse_amp, 60, "Text6", "60.0 \u00B5m"},
                        // The one-decimal pattern takes a half away from zero, the whole numbers to even.
                        Case{&EngineValues::AveragedSpO2, 97.25f, "Text8", "97.3 %"}}) {
    g = Globals();
    SetUp();
    e.*c.value = c.v;
    controls = RecordingControls();
    feed(0);
    EXPECT_EQ(controls.written({"Form11", c.box}, "Text").to_text(), c.text) << c.text;
  }
  // Two values: the running average, then the average when done.
  g.AverageSeconds = 0.2f;
  // The last case of the loop left a value and 0.12 of time in this channel. Without the clearing,
  // the first call would already reach 0.24 and finish the channel before the value 70 came in.
  g.AvgDonePulseDistention = false, g.AvgPulseDistention = 0, g.AvgCountPulseDistention = 0,
  g.AvgTimePulseDistention = 0;
  e.pulse_amp = 50;
  feed(0);
  e.pulse_amp = 70;
  feed(0);
  // The mean of 50 and 70. The colour 255 shows that it is the finished average and not the
  // running one.
  EXPECT_EQ(g.AvgPulseDistention, 60.0f);
  EXPECT_EQ(controls.written({"Form11", "Text6"}, "Text").to_text(), "60.0 \u00B5m");
  EXPECT_EQ(controls.written({"Form11", "Text6"}, "ForeColor").to_text(), "255");
}

}  // namespace
}  // namespace pulsara
