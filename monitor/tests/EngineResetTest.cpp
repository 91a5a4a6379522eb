// The engine's reset for a new run: what it clears, what it keeps, the displays it writes in order.
#include <gtest/gtest.h>

#include <string>

#include "monitor/engine/EngineReset.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/UnitGainTable.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

// Every field the reset names or keeps set to a non-zero value, the arrays with it in every element.
EngineState filled_state() {
  EngineState s;
  // Names the base that holds the result values; the test later reads the same fields directly
  // through the state.
  auto& v = static_cast<EngineValues&>(s);
  v.pulse_amp = v.NewSpO2 = v.AveragedSpO2 = v.OLdCalAveragedSpO2 = v.averagePulse = 7;
  v.FFTNewSpO2 = v.FFTHR = v.IRPulse = v.WOB = v.GoldenWOB = 7;
  v.firstcalcPD = v.firstcalcBD = v.firstcalcHR = v.firstcalcSpO2 = v.firstcalcRR = true;
  v.RedDCGoal = v.IRDCGoal = v.currentgain = 7;
  auto& e = s.evaluation;
  e.RawPulseDistention = e.RedLogRatio = e.IRLogRatio = 7;
  e.PDOutlierCount = e.PulseLostCountdown = e.BlSpO2HoldCountdown = e.NewSpO2HoldCountdown = e.BreathRateStaleCount = 7;
  e.RatioSpO2History.fill(7);
  e.NewSpO2History.fill(7);
  auto& st = s.statistics;
  st.RedStatLogRatio = st.RedStatPeakLogRatio = st.RedStatACDC = 7;
  st.IRStatLogRatio = st.IRStatPeakLogRatio = st.IRStatACDC = 7;
  // Different fillings for the two histories, so that a mix-up between infrared and red would
  // show.
  st.IRGainHistory.assign(256, 11);
  st.RedGainHistory.assign(256, 13);
  auto& p = s.peaks;
  p.RedPeak = p.RedPeakDC = p.RedValley = p.RedValleyDC = p.IRPeak = p.IRPeakDC = p.IRValley = p.IRValleyDC = 7;
  p.RedPeakIndex = p.IRPeakIndex = p.RedValleyIndex = p.IRValleyIndex = 7;
  p.RedLastPeakIndex = p.IRLastPeakIndex = p.RedLastValleyIndex = p.IRLastValleyIndex = 7;
  p.RedPeakInterval = p.IRPeakInterval = p.RedBeatInterval = p.IRBeatInterval = 7;
  auto& r = s.beat_rate;
  r.RedPulse = r.RedBeatRate = r.IRBeatRate = 7;
  r.RedRateHistory.fill(7);
  r.IRRateHistory.fill(7);
  r.RedOutlierCount = r.IROutlierCount = 7;
  auto& w = s.pulse;
  w.BeatSampleCount = 7;
  w.BeatIntervalLimit = 7;
  // Maxima of -5 and minima of 5 would cancel in a sum, which is why the test checks these eight
  // one at a time.
  w.BeatIRMax = w.BeatRedAtMax = w.BeatIRDCAtMax = w.BeatRedDCAtMax = -5;
  w.BeatIRMin = w.BeatRedAtMin = w.BeatIRDCAtMin = w.BeatRedDCAtMin = 5;
  // Seven different levels, 1.5 to 7.5, so the result tells which elements survived and that none
  // moved.
  for (std::size_t i = 0; i < 7; ++i) s.re_output.ReOutputLevels[i] = 1.5f + static_cast<float>(i);
  auto& b = s.breath;
  b.BreathRateCandidate = b.PreviousBreathRate = b.RawBreathRate = 7;
  b.RecentBreathRates.fill(7);
  b.BreathRateRejects = b.BreathDistentionRejects = 7;
  b.BreathDistentionCandidate = b.PreviousBreathDistention = b.RawBreathDistention = 7;
  b.RecentBreathDistentions.fill(7);
  auto& c = s.control;
  c.GainBit0 = c.GainBit1 = c.GainBit2 = c.GainBit3 = 1;
  c.UnitGainTable = default_gain_row().factors;
  c.GainSettleCount = c.TransampHold = c.RedDriveHold = c.IRDriveHold = 7;
  c.SamplesSinceRail = 7;
  return s;
}

// Gives the shared smoothing values and windows a non-zero content, and the two window lengths
// values of their own that must outlast the reset.
void fill_smoothing(Globals& g) {
  g.SmoothPulseDistention = g.SmoothBreathDistention = g.SmoothHeartRate = g.SmoothSpO2 = g.SmoothBreathRate = 7;
  for (auto* a : {&g.PulseDistentionWindow, &g.BreathDistentionWindow, &g.SpO2Window, &g.BreathRateWindow,
                  &g.ErrorFlagWindow1, &g.ErrorFlagWindow3})
    a->fill(7);
  g.HeartRateWindow.fill(7);
  g.ErrorFlagWindow2.fill(7);
  g.SmoothWindowLong = 150;
  g.SmoothWindowShort = 75;
}

// Exact comparison, element by element. An empty container also passes, so the caller has to know
// that there are elements.
template <class A>
bool all_are(const A& a, float x) {
  for (const float e : a)
    if (e != x) return false;
  return true;
}

// Most groups are checked by their sum. That works because their fields were all filled with 7:
// one field left out by the reset keeps the sum at 7 instead of 0. Fields that end on another
// value, or were filled with mixed signs, are compared singly.
TEST(EngineReset, ClearsWhatItNamesAndKeepsTheRest) {
  EngineState s = filled_state();
  Globals g;
  fill_smoothing(g);
  RecordingControls controls;
  restart_clear_buffers(s, g, controls);

  // Results and first-computation flags.
  EXPECT_EQ(s.pulse_amp + s.NewSpO2 + s.AveragedSpO2 + s.OLdCalAveragedSpO2 + s.averagePulse, 0);
  EXPECT_EQ(s.FFTNewSpO2 + s.FFTHR + s.IRPulse + s.WOB + s.GoldenWOB, 0);
  EXPECT_FALSE(s.firstcalcPD || s.firstcalcBD || s.firstcalcHR || s.firstcalcSpO2 || s.firstcalcRR);
  // Evaluation: zeros and the start-up's hold-offs.
  const auto& e = s.evaluation;
  EXPECT_EQ(e.RawPulseDistention + e.RedLogRatio + e.IRLogRatio, 0);
  EXPECT_EQ(e.PDOutlierCount, 0);
  EXPECT_TRUE(all_are(e.RatioSpO2History, 0) && all_are(e.NewSpO2History, 0));
  // The hold-offs are reloaded, not cleared. Each expected count differs from the filled 7, so an
  // assignment left out is noticed even for the 8.
  EXPECT_EQ(e.PulseLostCountdown, 20);
  EXPECT_EQ(e.BlSpO2HoldCountdown, 8);
  EXPECT_EQ(e.NewSpO2HoldCountdown, 20);
  EXPECT_EQ(e.BreathRateStaleCount, 50);
  // Pulse stage.
  const auto& st = s.statistics;
  EXPECT_EQ(st.RedStatLogRatio + st.RedStatPeakLogRatio + st.RedStatACDC + st.IRStatLogRatio +
                st.IRStatPeakLogRatio + st.IRStatACDC, 0);
  const auto& p = s.peaks;
  EXPECT_EQ(p.RedPeak + p.RedPeakDC + p.RedValley + p.RedValleyDC + p.IRPeak + p.IRPeakDC + p.IRValley + p.IRValleyDC,
            0);
  EXPECT_EQ(p.RedPeakIndex + p.IRPeakIndex + p.RedValleyIndex + p.IRValleyIndex + p.RedLastPeakIndex +
                p.IRLastPeakIndex + p.RedLastValleyIndex + p.IRLastValleyIndex + p.RedPeakInterval +
                p.IRPeakInterval + p.RedBeatInterval + p.IRBeatInterval, 0);
  const auto& r = s.beat_rate;
  EXPECT_EQ(r.RedPulse + r.RedBeatRate + r.IRBeatRate, 0);
  EXPECT_TRUE(all_are(r.RedRateHistory, 0) && all_are(r.IRRateHistory, 0));
  EXPECT_EQ(r.RedOutlierCount + r.IROutlierCount, 0);
  const auto& w = s.pulse;
  EXPECT_EQ(w.BeatSampleCount, 0);
  // The interval limit goes back to a starting value and not to 0 like the sample count beside it.
  EXPECT_EQ(w.BeatIntervalLimit, 240.0f);
  // 0, not the -5 and 5 of an evaluation.
  for (const float x : {w.BeatIRMax, w.BeatRedAtMax, w.BeatIRDCAtMax, w.BeatRedDCAtMax, w.BeatIRMin, w.BeatRedAtMin,
                        w.BeatIRDCAtMin, w.BeatRedDCAtMin})
    EXPECT_EQ(x, 0);
  // Only elements 0 and 5 are kept, with their filled values 1.5 + 0 and 1.5 + 5; the other five
  // become 0.
  const std::array<float, 7> levels{1.5f, 0, 0, 0, 0, 6.5f, 0};
  EXPECT_EQ(s.re_output.ReOutputLevels, levels);
  // Breath stage: the rejects of the rate stay.
  const auto& b = s.breath;
  EXPECT_EQ(b.BreathRateCandidate + b.PreviousBreathRate + b.RawBreathRate, 0);
  EXPECT_EQ(b.BreathDistentionCandidate + b.PreviousBreathDistention + b.RawBreathDistention, 0);
  EXPECT_TRUE(all_are(b.RecentBreathRates, 0) && all_are(b.RecentBreathDistentions, 0));
  EXPECT_EQ(b.BreathDistentionRejects, 0);
  // Differs from the distention rejects, which are cleared. Zeroing both alike would break this
  // expectation.
  EXPECT_EQ(b.BreathRateRejects, 7);
  // Control loop: the two named, the rest kept.
  const auto& c = s.control;
  // These two are loaded with new counts, while the drive holds and the rail counter below must
  // still show the filled 7.
  EXPECT_EQ(c.GainSettleCount, 255);
  EXPECT_EQ(c.TransampHold, 868);
  EXPECT_EQ(c.RedDriveHold, 7);
  EXPECT_EQ(c.IRDriveHold, 7);
  EXPECT_EQ(c.SamplesSinceRail, 7);
  // Each bit was set to 1, so a sum of 4 means that none was cleared.
  EXPECT_EQ(c.GainBit0 + c.GainBit1 + c.GainBit2 + c.GainBit3, 4);
  EXPECT_EQ(c.UnitGainTable, default_gain_row().factors);
  // Three kept values of 7 each.
  EXPECT_EQ(s.RedDCGoal + s.IRDCGoal + s.currentgain, 21);
  // Not the tail sensor: the gain histories stay whole.
  EXPECT_TRUE(all_are(st.IRGainHistory, 11));
  EXPECT_TRUE(all_are(st.RedGainHistory, 13));
  // Shared smoothing: values and windows zero, the window lengths kept.
  EXPECT_EQ(g.SmoothPulseDistention + g.SmoothBreathDistention + g.SmoothHeartRate + g.SmoothSpO2 +
                g.SmoothBreathRate, 0);
  for (const auto* a : {&g.PulseDistentionWindow, &g.BreathDistentionWindow, &g.SpO2Window, &g.BreathRateWindow,
                        &g.ErrorFlagWindow1, &g.ErrorFlagWindow3})
    EXPECT_TRUE(all_are(*a, 0));
  EXPECT_TRUE(all_are(g.HeartRateWindow, 0) && all_are(g.ErrorFlagWindow2, 0));
  // The lengths are settings and not results; they have to survive although the windows they apply
  // to are emptied.
  EXPECT_EQ(g.SmoothWindowLong, 150);
  EXPECT_EQ(g.SmoothWindowShort, 75);
}

// With the tail sensor selected the reset overwrites both gain histories with constants, but only
// elements 0 to 254. The 256th keeps what it held before, which the distinct fillings 11 and 13
// make visible.
TEST(EngineReset, TailSensorFillsTheGainHistoriesBelowTheLastElement) {
  EngineState s = filled_state();
  Globals g;
  g.TailSensor = true;
  RecordingControls controls;
  restart_clear_buffers(s, g, controls);
  const auto& st = s.statistics;
  for (std::size_t i = 0; i < 255; ++i) {
    // ASSERT ends the test at the first wrong element, where EXPECT could report hundreds.
    ASSERT_EQ(st.RedGainHistory[i], 2577.0f) << i;
    ASSERT_EQ(st.IRGainHistory[i], 1494.0f) << i;
  }
  // Pins the upper bound of the fill: a loop that ran one element further would replace the 11 and
  // the 13.
  EXPECT_EQ(st.IRGainHistory[255], 11.0f);
  EXPECT_EQ(st.RedGainHistory[255], 13.0f);
}

// The writes come in four blocks: six text colors, the six "-" texts of the same boxes, ten value
// colors, then their ten "0" texts. Within a block the Form4 boxes precede those of Form9. The
// colors appear as signed decimals: -2147483640 is 0x80000008, the system's window text color, and
// 14737632 is 0xE0E0E0, a light gray.
constexpr const char* kDisplayTrace =
    "Form4.Text1.ForeColor = -2147483640, Form4.Text2.ForeColor = -2147483640, Form4.Text16.ForeColor = -2147483640, "
    "Form4.Text3.ForeColor = -2147483640, Form4.Text4.ForeColor = -2147483640, Form4.Text5.ForeColor = -2147483640, "
    "Form4.Text1.Text = \"-\", Form4.Text2.Text = \"-\", Form4.Text16.Text = \"-\", Form4.Text3.Text = \"-\", "
    "Form4.Text4.Text = \"-\", Form4.Text5.Text = \"-\", "
    "Form4.Text6.ForeColor = 14737632, Form4.Text15.ForeColor = 14737632, Form4.Text7.ForeColor = 14737632, "
    "Form4.Text8.ForeColor = 14737632, Form4.Text9.ForeColor = 14737632, Form9.Text6.ForeColor = 14737632, "
    "Form9.Text2.ForeColor = 14737632, Form9.Text7.ForeColor = 14737632, Form9.Text8.ForeColor = 14737632, "
    "Form9.Text9.ForeColor = 14737632, "
    "Form4.Text6.Text = \"0\", Form4.Text15.Text = \"0\", Form4.Text7.Text = \"0\", Form4.Text8.Text = \"0\", "
    "Form4.Text9.Text = \"0\", Form9.Text6.Text = \"0\", Form9.Text2.Text = \"0\", Form9.Text7.Text = \"0\", "
    "Form9.Text8.Text = \"0\", Form9.Text9.Text = \"0\"";

TEST(EngineReset, DisplaysInOrder) {
  EngineState s;
  Globals g;
  RecordingControls controls;
  restart_clear_buffers(s, g, controls);
  // 6 + 6 + 10 + 10 writes. The count shows at a glance whether one is missing or extra before the
  // long strings are compared.
  EXPECT_EQ(controls.writes().size(), 32u);
  EXPECT_EQ(controls.trace(), kDisplayTrace);
}

// On the loaded windows, with no unit attached: the reset through the engine window's member.
struct EngineResetWindows : testing::ProgramTest {};

// Repeats the reset on real controls, with one box from each display group and one engine field as
// samples in place of the recorded trace.
TEST_F(EngineResetWindows, ResetsTheLoadedDisplays) {
  start();
  const auto text = [](const char* form, const char* box) {
    return fm::forms::get(fm::forms::form(form)->control_object(box), "Text").to_text().value_or("?");
  };
  const auto color = [](const char* form, const char* box) {
    // Read as a signed 32-bit number, so a system color comes out negative. The comparisons below
    // cast it to unsigned to match the constants.
    return fm::forms::get(fm::forms::form(form)->control_object(box), "ForeColor").to_i4().value_or(0);
  };
  // Both boxes first get a text the reset does not write, so that finding "-" and "0" afterwards
  // proves it wrote them.
  fm::forms::put(fm::forms::form("Form4")->control_object("Text16"), "Text", fm::Variant("97"));
  fm::forms::put(fm::forms::form("Form9")->control_object("Text9"), "Text", fm::Variant("12"));
  engine_window()->pulse.BeatIRMax = -5;
  // Called late-bound by name on the form. The check on BeatIRMax below shows that the call
  // reaches the same state that engine_window() returns.
  fm::forms::call(fm::forms::form("Form1").get(), "RestartClearBuffers");
  EXPECT_EQ(text("Form4", "Text16"), "-");
  EXPECT_EQ(static_cast<std::uint32_t>(color("Form4", "Text16")), kWindowTextColor);
  EXPECT_EQ(text("Form9", "Text9"), "0");
  EXPECT_EQ(static_cast<std::uint32_t>(color("Form9", "Text9")), kIdleValueColor);
  EXPECT_EQ(engine_window()->pulse.BeatIRMax, 0);
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

}  // namespace
}  // namespace pulsara
