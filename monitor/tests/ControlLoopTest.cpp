// The LED-drive and gain control loop alone, sample by sample on recorded controls: what it writes (the trace)
// and what it changes of the engine's state (the state's difference, as text).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <functional>
#include <string>
#include <vector>

#include "monitor/engine/AmplifierGain.h"
#include "monitor/engine/ControlLoop.h"
#include "monitor/engine/DriveRegulation.h"
#include "platform/com/SafeArray.h"

namespace pulsara {
namespace {

using fm::Variant;

std::string text(float v) { return Variant(v).to_text().value_or("?"); }
std::string text(bool v) { return v ? "True" : "False"; }
std::string text(std::int32_t v) { return std::to_string(v); }

// The engine as the loop sees it: the sliders follow their input as the real ones do (clamped to 0 .. 1, the
// output rounded to 3 digits), the switches their last put; four rows of 217 samples in the DC band.
struct Loop {
  EngineState e;
  Globals g;
  RecordingControls c;
  // Row 0 is the infrared AC signal, row 1 the red AC, row 2 the infrared DC level and row 3 the
  // red DC level.
  PulseBlock block;

  Loop() {
    block.last = 216;
    block.rows.assign(4, std::vector<double>(217, 0.0));
    // Both levels start exactly at goal plus tolerance, 4 + 0.5. There the loop writes nothing, so
    // a case's trace holds only what its own settings provoke.
    for (std::size_t i = 0; i <= block.last; ++i) block.rows[2][i] = block.rows[3][i] = 4.5;  // the band's top
    c.on_write([this](const std::string& key, const Variant& v) {
      // The cut is made before the suffix is checked. For a key shorter than ".ValueIn" the count
      // wraps round and substr simply returns the whole key, and the result is used only once the
      // suffix has matched.
      const std::string slider = key.substr(0, key.size() - std::string(".ValueIn").size());
      if (key.ends_with(".ValueIn")) {
        // The trace keeps the value as the loop wrote it, while the slider takes the clamped one.
        // A write of -0.015 is recorded as such but reads back as 0.
        const float in = std::clamp(static_cast<float>(v.to_r8().value_or(0)), 0.0f, 1.0f);
        script(slider, "ValueIn", Variant(in));
        // ValueOut may differ slightly from ValueIn: an input of 0.1234 gives an output of 0.123.
        script(slider, "ValueOut", Variant(static_cast<float>(std::nearbyint(in * 1000.0) / 1000.0)));
      }
      // Cutting the 6 characters of ".Value" leaves the switch's name, so the loop reads back the
      // gain or amplifier bit it has just put.
      if (key.find("CToggleSwitch") != std::string::npos) script(key.substr(0, key.size() - 6), "Value", v);
    });
    c.script(controls::CruiseControl, "Value", Variant(std::int16_t{1}));
    drive(controls::RedRefSlider, 0.5f);
    drive(controls::IRRefSlider, 0.5f);
    e.RedDCGoal = e.IRDCGoal = 4.0f;
    g.RedDCGoalPreset = g.IRDCGoalPreset = 4.0f;
    // The tolerance sets the top of the band, goal plus tolerance, here 4.5 V; the bottom is 3.5
    // V. A negative tolerance therefore puts the top below the goal.
    g.RedDCTolerance = g.IRDCTolerance = 0.5f;
    g.TailSensor = true;
    g.StartGain = 6;
    // The cases place their red means around this threshold: 0.05 V counts as no light and leads
    // to an amplifier step, 0.2 V as little light that a stronger drive can still raise.
    g.SensorThreshold = 0.1f;
    e.currentgain = 1;
    e.pulse.RedDCMean = e.pulse.IRDCMean = 4.0f;
    // Eight distinct factors, red in entries 0 to 3 and infrared in 4 to 7, so that a factor found
    // in a history tells which entry was chosen. The table must be filled before bits() is called,
    // which copies factors out of it.
    e.control.UnitGainTable = {1, 2, 3, 4, 5, 6, 7, 8};
    bits(false, false, false, false);  // the highest setting of both colours
  }
  // "Form1.CSlider2": the recording keeps the name as text.
  void script(const std::string& control, const char* member, Variant v) {
    const std::size_t dot = control.find('.');
    const std::string form = control.substr(0, dot), name = control.substr(dot + 1);
    c.script({form.c_str(), name.c_str()}, member, std::move(v));
  }
  // Sets both ends of the slider directly. Scripted values do not enter the trace, so a case can
  // place a drive without disturbing its expected writes.
  void drive(const ControlName& slider, float v) {
    c.script(slider, "ValueIn", Variant(v));
    c.script(slider, "ValueOut", Variant(v));
  }
  // The four AC gain bits as switches, as the bits last seen and as the factors in the histories, so that no
  // change is pending.
  void bits(bool b0, bool b1, bool b2, bool b3) {
    const bool b[] = {b0, b1, b2, b3};
    // In the same order as b and the switches, so that one index serves all three. If the bits
    // last seen disagreed with the switches, the loop would take it for a gain change and start
    // the settle count.
    std::int16_t* seen[] = {&e.control.LastGainBit0, &e.control.LastGainBit1, &e.control.LastGainBit2,
                            &e.control.LastGainBit3};
    for (int k = 0; k < 4; ++k) {
      c.script(controls::GainBitSwitches[k], "Value", Variant(b[k]));
      *seen[k] = b[k] ? 1 : 0;
    }
    // A bit that is on lowers the gain: on/on is entry 0, off/on entry 1, on/off entry 2 and
    // off/off entry 3. With the table above, red off/on gives factor 2 and infrared off/off gives
    // 4 + 3 = entry 7, factor 8.
    const auto entry = [](bool first, bool second) { return (first ? 0 : 1) + (second ? 0 : 2); };
    e.statistics.RedGainHistory.assign(256, e.control.UnitGainTable[entry(b0, b1)]);
    e.statistics.IRGainHistory.assign(256, e.control.UnitGainTable[4 + entry(b2, b3)]);
  }
  // Fills the whole row, so the level is the same at whichever sample a test runs, in this chunk
  // or the next.
  void dc(std::size_t row, double v) { std::fill(block.rows[row].begin(), block.rows[row].end(), v); }
  // The thresholds of the red (row 1) and the infrared (row 0) cycle watch.
  void red_thresholds(float upper, float lower) { block.red_upper = upper, block.red_lower = lower; }
  void ir_thresholds(float upper, float lower) { block.ir_upper = upper, block.ir_lower = lower; }
  // One sample as the pulse stage runs it; the rail watch under the detection gate.
  void run(std::size_t i) {
    // A fresh context is built for each sample, so whatever lasts from one sample to the next is
    // kept in e, g, c and block.
    PulseContext ctx{e, g, c, block, i};
    control_step_first(ctx);
    control_step_rest(ctx);
    const ControlLoopState& s = e.control;
    // The holds are read after the control step. A drive or amplifier step made in this very
    // sample therefore already keeps the rail watch out, while a gain or goal hold does not.
    if (s.TransampHold == 0 && s.RedDriveHold == 0 && s.IRDriveHold == 0) rail_watch(ctx);
  }
};

// The state the loop owns or moves, field by field.
std::vector<std::pair<std::string, std::string>> fields(const Loop& l) {
  const ControlLoopState& s = l.e.control;
  const auto cycle = [](ControlLoopState::Cycle c) {
    return c == ControlLoopState::Cycle::Peak ? "Peak" : c == ControlLoopState::Cycle::Valley ? "Valley" : "x";
  };
  const PeakDetectionState& p = l.e.peaks;
  // Twenty detector values fold into one word. It reads "clear" only if every one of them is zero,
  // so a reset that misses a single value still shows as "set".
  const bool detectors_clear = p.RedPeak == 0 && p.RedPeakDC == 0 && p.RedValley == 0 && p.RedValleyDC == 0 &&
                               p.IRPeak == 0 && p.IRPeakDC == 0 && p.IRValley == 0 && p.IRValleyDC == 0 &&
                               p.RedPeakIndex == 0 && p.IRPeakIndex == 0 && p.RedValleyIndex == 0 &&
                               p.IRValleyIndex == 0 && p.RedLastPeakIndex == 0 && p.IRLastPeakIndex == 0 &&
                               p.RedLastValleyIndex == 0 && p.IRLastValleyIndex == 0 && p.RedPeakInterval == 0 &&
                               p.IRPeakInterval == 0 && p.RedBeatInterval == 0 && p.IRBeatInterval == 0;
  // The order of this list is the order of the names in every expected change text. Moving an
  // entry breaks those texts even though the loop behaves the same.
  return {{"RedDriveHold", text(s.RedDriveHold)},
          {"IRDriveHold", text(s.IRDriveHold)},
          {"RedGoalHold", text(s.RedGoalHold)},
          {"IRGoalHold", text(s.IRGoalHold)},
          {"TransampHold", text(s.TransampHold)},
          {"RedGainHold", text(s.RedGainHold)},
          {"IRGainHold", text(s.IRGainHold)},
          {"RedDCGoal", text(l.e.RedDCGoal)},
          {"IRDCGoal", text(l.e.IRDCGoal)},
          {"RedDCTolerance", text(l.g.RedDCTolerance)},
          {"IRDCTolerance", text(l.g.IRDCTolerance)},
          {"DCGoalAdjusted", text(l.g.DCGoalAdjusted)},
          {"BothDCSwinging", text(l.g.BothDCSwinging)},
          {"currentgain", text(l.e.currentgain)},
          {"redDCOK", text(l.e.redDCOK)},
          {"irDCOK", text(l.e.irDCOK)},
          {"RedRail", text(s.RedRailStarted) + " " + text(s.RedRailDCLast) + " " + text(s.RedRailDCNow)},
          {"IRRail", text(s.IRRailStarted) + " " + text(s.IRRailDCLast) + " " + text(s.IRRailDCNow)},
          {"RedCycle", std::string(cycle(s.RedCycle)) + " " + text(s.RedCyclePeak) + " " + text(s.RedCycleValley)},
          {"IRCycle", std::string(cycle(s.IRCycle)) + " " + text(s.IRCyclePeak) + " " + text(s.IRCycleValley)},
          {"RedCycleAmplitude", text(s.RedCycleAmplitude)},
          {"IRCycleAmplitude", text(s.IRCycleAmplitude)},
          {"RedACTooBig", text(l.e.pulse.RedACTooBig)},
          {"RedACTooSmall", text(l.e.pulse.RedACTooSmall)},
          {"IRACTooBig", text(l.e.pulse.IRACTooBig)},
          {"IRACTooSmall", text(l.e.pulse.IRACTooSmall)},
          {"GainSettleCount", text(s.GainSettleCount)},
          {"GainBlankCount", text(s.GainBlankCount)},
          {"RedGainHistory(255)", text(l.e.statistics.RedGainHistory.at(255))},
          {"IRGainHistory(255)", text(l.e.statistics.IRGainHistory.at(255))},
          {"SamplesSinceRail", text(std::int32_t{s.SamplesSinceRail})},
          {"PeakStates", p.RedPeakState + "/" + p.IRPeakState},
          {"detectors", detectors_clear ? "clear" : "set"},
          {"ChunkDropped", text(s.ChunkDropped)}};
}

// "RedDriveHold 434, currentgain 2": the fields that differ from before.
std::string changes(const std::vector<std::pair<std::string, std::string>>& before, const Loop& after) {
  std::string out;
  const auto now = fields(after);
  // Entries are matched by position, which holds because both lists come from fields(). A value
  // that moved and came back within the samples run is not reported.
  for (std::size_t k = 0; k < now.size(); ++k)
    if (now[k].second != before[k].second) out += (out.empty() ? "" : ", ") + now[k].first + " " + now[k].second;
  return out;
}

// ---- The control step ---------------------------------------------------------------------------------------

struct Case {
  const char* name;
  // Runs on a fresh Loop before the state is noted, so what it sets is not itself counted as a
  // change.
  std::function<void(Loop&)> setup;
  // Row values per sample, from sample 1 on: {sample, row, value}.
  std::vector<std::tuple<std::size_t, std::size_t, double>> samples;
  // Samples 1 to this one are run, inclusive. Sample 0 is left out because it starts the cycle
  // states anew and does not yet look at the gain bits.
  std::size_t last_sample;
  // The complete list of writes in order, joined by ", ". An empty text demands that nothing at
  // all was written.
  std::string trace;
  const char* changes;
};

// Written on each sample whose red level lies strictly inside the band, so a case of three such
// samples expects it three times.
constexpr const char* kRedHappy = "Form3.Text1.Text = \"RED DC is happy\"";
// Amplifier step 2 as written to the unit: all four switches go off first, then the one for this
// step goes on, so two steps are never on together.
constexpr const char* kStep2 =
    "Form1.CToggleSwitch5.Value = 0, Form1.CToggleSwitch6.Value = 0, Form1.CToggleSwitch7.Value = 0, "
    "Form1.CToggleSwitch8.Value = 0, Form1.CToggleSwitch7.Value = -1, Form1.Text3.Text = \"2\"";

// A cycle over samples 1 to 3 (peak 0.3, valley -0.2, then between the thresholds 0.2 and -0.1) on a row.
std::vector<std::tuple<std::size_t, std::size_t, double>> cycle_on(std::size_t row) {
  // Sample 1 passes the upper threshold, sample 2 the lower, and sample 3 falls back between them,
  // which ends the cycle. Its amplitude is 0.3 - (-0.2) = 0.5, so a case needs three samples
  // before the loop acts on it.
  return {{1, row, 0.3}, {2, row, -0.2}, {3, row, 0.0}};
}
// A cycle that never rises above 0 (thresholds -0.5 and -2), amplitude 3.
const std::vector<std::tuple<std::size_t, std::size_t, double>> kLowCycle = {{1, 1, -0.2}, {2, 1, -3.0}, {3, 1, -1.0}};

// The cases copy kLowCycle when the table is initialised, so that vector has to stay defined above
// it in this file.
const Case kCases[] = {
    {"at the band's top", [](Loop&) {}, {}, 1, "", ""},
    {"at the band's bottom", [](Loop& l) { l.dc(3, 3.5); }, {}, 1, "", ""},
    // The top is compared as Singles, the bottom as Doubles.
    {"a hair below the top: on the top as a Single", [](Loop& l) { l.dc(3, 4.5 - 1e-9); }, {}, 1, "", ""},
    {"a hair above the bottom: inside", [](Loop& l) {
       // As a Single this would round to 3.5, the band's bottom, and no text would be written. The
       // text expected here shows that the bottom is compared in Double.
       l.dc(3, 3.5 + 1e-9);
       // Already settled, so the walk down from the rail stays out of the trace. The next case
       // leaves this False and gets two steps down.
       l.e.redDCOK = true;
     }, {}, 1, kRedHappy, ""},
    {"happy, not yet settled: the walk down from the rail", [](Loop& l) { l.dc(3, 4.0); }, {}, 1,
     "Form3.Text1.Text = \"RED DC is happy\", Form1.CSlider2.ValueIn = 0.475, Form1.CSlider2.ValueIn = 0.45",
     "RedDriveHold 434, RedRail 1 4 4"},
    {"above 4.5 V: the fast step down, then the ordinary one in the same sample",
     [](Loop& l) {
       l.dc(3, 4.6);
       // The fast step halves the drive, 1 to 0.5, and the ordinary step then takes off 0.025
       // more, giving 0.475.
       l.drive(controls::RedRefSlider, 1.0f);
     },
     {}, 1, "Form1.CSlider2.ValueIn = 0.5, DoEvents, Form1.CSlider2.ValueIn = 0.475, DoEvents", "RedDriveHold 434"},
    {"too much light at the drive's floor: a higher goal",
     [](Loop& l) {
       l.dc(3, 4.6);
       // 0.025 is the drive's floor, so neither the fast nor the ordinary step can lower it.
       // Raising the goal is what remains, and it has room because it starts at 3.5, below the
       // ladder's top of 4.
       l.drive(controls::RedRefSlider, 0.025f);
       l.e.RedDCGoal = 3.5f;
     },
     {}, 1, "Form1.Text11.Text = \"state 7\", Form3.Text1.Text = \"Too Much RED DC\"",
     "RedGoalHold 434, RedDCGoal 4, DCGoalAdjusted True"},
    {"no red light at the ceiling and the lowest goal: an amplifier step",
     [](Loop& l) {
       l.dc(3, 0.05);
       // With the drive at 1 and the goal at its lowest rung there is nothing left to adjust but
       // the amplifier. The step also puts the goal back to its preset of 4, and the drive hold is
       // three ordinary ones, 3 x 434 = 1302.
       l.drive(controls::RedRefSlider, 1.0f);
       l.e.RedDCGoal = 0.8f;
       l.e.pulse.RedDCMean = 0.05f;
     },
     {}, 1, std::string("Form1.Text11.Text = \"state 8\", Form3.Text1.Text = \"Not Enough RED DC\", ") + kStep2,
     "RedDriveHold 1302, RedDCGoal 4, currentgain 2"},
    {"little red light before the first saturation: the fast step up, then the ordinary one",
     [](Loop& l) {
       l.dc(3, 0.2);
       // The fast step goes half the way to full scale, 0.5 to 0.75, and the ordinary step adds
       // 0.025, giving 0.775.
       l.e.pulse.RedDCMean = 0.2f;
     },
     {}, 1,
     "Form1.CSlider2.ValueIn = 0.75, DoEvents, Form1.CSlider2.ValueIn = 0.775, "
     "Form3.Text2.Text = \"Increasing Red Drive Voltage\", DoEvents",
     "RedDriveHold 434"},
    {"little red light once the goal was adjusted: the ordinary step only",
     [](Loop& l) {
       l.dc(3, 0.2);
       l.e.pulse.RedDCMean = 0.2f;
       // This flag alone separates the case from the one before. It shuts off the fast step,
       // leaving 0.5 + 0.025 = 0.525.
       l.g.DCGoalAdjusted = true;
     },
     {}, 1, "Form1.CSlider2.ValueIn = 0.525, Form3.Text2.Text = \"Increasing Red Drive Voltage\", DoEvents",
     "RedDriveHold 434"},
    {"no infrared light at the ceiling and the lowest goal: texts only",
     [](Loop& l) {
       l.dc(2, 0.05);
       // The same corner that makes red step the amplifier. For infrared no setting changes and no
       // hold starts.
       l.drive(controls::IRRefSlider, 1.0f);
       l.e.IRDCGoal = 0.8f;
     },
     {}, 1, "Form3.Text12.Text = \"IR AC is happy\", Form3.Text4.Text = \"Not Enough IR DC\"", ""},
    {"too much infrared light: the step down says so",
     [](Loop& l) {
       l.dc(2, 3.6);
       // The goal is lowered so that the band's top is 3.5 V. A level of 3.6 V is then above the
       // band yet well under the 4.5 V where the fast step would join in.
       l.e.IRDCGoal = 3.0f;
     },
     {}, 1, "Form1.CSlider1.ValueIn = 0.475, Form3.Text3.Text = \"Decreasing IR Drive Voltage\", DoEvents",
     "IRDriveHold 434"},
    {"a small red cycle: one gain step up, first switch first",
     [](Loop& l) {
       l.red_thresholds(0.2f, -0.1f);
       // Red starts at entry 1, factor 2. One step up is entry 2, so the first switch goes on, the
       // second off, and factor 3 enters the history in the same sample.
       l.bits(false, true, false, false);
     },
     cycle_on(1), 3,
     "Form1.CToggleSwitch1.Value = -1, Form1.CToggleSwitch2.Value = 0, "
     "Form3.Text2.Text = \"Increasing Red Gain\", DoEvents",
     "RedGainHold 434, RedCycleAmplitude 0.5, GainSettleCount 254, RedGainHistory(255) 3"},
    {"a small red cycle at the highest gain, DC inside the band: the amplifier",
     [](Loop& l) {
       l.red_thresholds(0.2f, -0.1f);
       l.dc(3, 4.0);
       l.e.redDCOK = true;
       // Both gain bits are off, so the AC gain cannot rise, and 4 V lies inside the band. What is
       // left is an amplifier step, followed by a hold of 2 x 434 = 868 samples.
       l.drive(controls::RedRefSlider, 1.0f);
     },
     cycle_on(1), 3,
     std::string(kRedHappy) + ", " + kRedHappy + ", " + kRedHappy + ", Form1.Text11.Text = \"state 6\", " + kStep2 +
         ", Form3.Text10.Text = \"Not Enough AC\"",
     "TransampHold 868, currentgain 2, RedCycleAmplitude 0.5"},
    {"a cycle whose peak is not above 0 and no flag: nothing, the cycle forgotten",
     [](Loop& l) { l.red_thresholds(-0.5f, -2.0f); }, kLowCycle, 3, "", ""},
    {"a cycle without a peak above 0, but flagged too small: acted on",
     [](Loop& l) {
       l.red_thresholds(-0.5f, -2.0f);
       // The peak of -0.2 is not above 0, so the cycle would be forgotten as in the case before.
       // The flag makes it count; it is cleared once the gain has gone from entry 0 to entry 1.
       l.e.pulse.RedACTooSmall = true;
       l.bits(true, true, true, true);
     },
     kLowCycle, 3,
     "Form1.CToggleSwitch1.Value = 0, Form1.CToggleSwitch2.Value = -1, "
     "Form3.Text2.Text = \"Increasing Red Gain\", DoEvents",
     "RedGainHold 434, RedACTooSmall False, GainSettleCount 254, RedGainHistory(255) 2"},
    {"too much red AC at the lowest gain and goal: the band's top below the goal from the next sample",
     [](Loop& l) {
       l.red_thresholds(0.2f, -0.1f);
       l.bits(true, true, false, false);
       // The gain and the goal are both at their lowest, so the tolerance becomes -0.1 and the
       // band's top 0.8 - 0.1 = 0.7 V. Sample 4 at 0.75 V is then too high, and the drive steps
       // down to 0.475.
       l.e.RedDCGoal = 0.8f;
       l.e.pulse.RedDCMean = 0.8f;
       l.dc(3, 0.8);
       l.e.redDCOK = true;
     },
     {{1, 1, 4.0}, {2, 1, -3.0}, {3, 1, 0.0}, {4, 3, 0.75}}, 4,
     std::string(kRedHappy) + ", " + kRedHappy + ", " + kRedHappy +
         ", Form3.Text10.Text = \"Too Much AC\", Form1.Text11.Text = \"state 5\", Form1.CSlider2.ValueIn = 0.475, "
         "DoEvents",
     "RedDriveHold 434, RedDCTolerance -0.1, RedCycleAmplitude 7"},
    {"too much AC of both colours, flagged: the infrared flag is taken, the red one stays",
     [](Loop& l) {
       l.red_thresholds(0.2f, -0.1f);
       l.ir_thresholds(0.2f, -0.1f);
       // A cycle of 0.5 would by itself call for more gain; the flags turn both colours the other
       // way. Red goes from factor 4 to 3 and infrared from 8 to 7.
       l.e.pulse.RedACTooBig = l.e.pulse.IRACTooBig = true;
     },
     {{1, 0, 0.3}, {1, 1, 0.3}, {2, 0, -0.2}, {2, 1, -0.2}, {3, 0, 0.0}, {3, 1, 0.0}}, 3,
     "Form1.CToggleSwitch1.Value = -1, Form1.CToggleSwitch2.Value = 0, "
     "Form3.Text2.Text = \"Decreasing Red Gain\", DoEvents, Form1.CToggleSwitch3.Value = -1, "
     "Form1.CToggleSwitch4.Value = 0, Form3.Text3.Text = \"Decreasing IR Gain\", DoEvents",
     "RedGainHold 434, IRGainHold 434, RedCycleAmplitude 0.5, IRCycleAmplitude 0.5, IRACTooBig False, "
     "GainSettleCount 254, RedGainHistory(255) 3, IRGainHistory(255) 7"},
    {"too little infrared AC at the highest gain, DC inside: the goal goes up, no amplifier step",
     [](Loop& l) {
       l.ir_thresholds(0.2f, -0.1f);
       // The goal needs room above it: from 3 the ladder's next rung is 3.5. At 4, the top, it
       // would have stayed.
       l.e.IRDCGoal = 3.0f;
       l.dc(2, 3.0);
       l.e.irDCOK = true;
     },
     cycle_on(0), 3,
     "Form3.Text4.Text = \"IR DC is happy\", Form3.Text4.Text = \"IR DC is happy\", "
     "Form3.Text4.Text = \"IR DC is happy\", Form3.Text12.Text = \"IR Signal Can't be Obtained\"",
     "IRDCGoal 3.5, DCGoalAdjusted True, IRCycleAmplitude 0.5"},
    {"too much infrared AC at the lowest gain, DC below and the drive at its ceiling: the goal comes down",
     [](Loop& l) {
       l.ir_thresholds(0.2f, -0.1f);
       l.bits(false, false, true, true);
       l.drive(controls::IRRefSlider, 1.0f);
       // The goal comes down twice. Sample 1 takes it from 3 to 2.5 because the level is low with
       // the drive at full scale, and starts the hold of 434, which is down to 432 by sample 3.
       // There the finished cycle takes it to 2 without renewing the hold.
       l.e.IRDCGoal = 3.0f;
       l.dc(2, 1.0);
       l.e.pulse.IRACTooBig = true;
     },
     cycle_on(0), 3,
     "Form3.Text12.Text = \"IR AC is happy\", Form3.Text12.Text = \"IR AC is happy\", "
     "Form3.Text12.Text = \"IR AC is happy\", Form3.Text12.Text = \"Not Enough DC too Much AC\"",
     "IRGoalHold 432, IRDCGoal 2, DCGoalAdjusted True, IRCycleAmplitude 0.5, IRACTooBig False"},
    {"a cycle under a hold-off is not watched",
     [](Loop& l) {
       l.red_thresholds(0.2f, -0.1f);
       l.e.control.RedGainHold = 10;
       // An extreme left from earlier. The hold-off resets it to 0 along with the cycle state, so
       // a cycle that began before the gain change cannot be finished after it.
       l.e.control.RedCyclePeak = 2;
     },
     cycle_on(1), 3, "", "RedGainHold 7, RedCycle x 0 0"},
    {"Cruise Control off: only the hold-offs, the histories and the rail watch",
     [](Loop& l) {
       l.c.script(controls::CruiseControl, "Value", Variant(std::int16_t{0}));
       l.dc(3, 4.6);
       l.e.control.RedGainHold = 5;
       // Emptied so that the factor in force, 4, stands out as a change. It proves the history is
       // still fed with the control off.
       l.e.statistics.RedGainHistory.assign(256, 0);
     },
     {{1, 1, 4.95}}, 1, "Form1.CLed4.Value = -1, Form1.CLed3.Value = 0",
     "RedGainHold 4, RedGainHistory(255) 4, PeakStates Against Rail/Against Rail"},
    {"both DC levels swinging: the same",
     [](Loop& l) {
       l.e.pulse.RedDCSwing = l.e.pulse.IRDCSwing = true;
       l.dc(3, 4.6);
       l.e.control.RedGainHold = 5;
       l.e.statistics.IRGainHistory.assign(256, 0);
     },
     {{1, 1, 4.95}}, 1, "Form1.CLed4.Value = -1, Form1.CLed3.Value = 0",
     "RedGainHold 4, BothDCSwinging True, IRGainHistory(255) 8, PeakStates Against Rail/Against Rail"},
    {"one infrared DC sample on the rail",
     [](Loop& l) {
       l.c.script(controls::CruiseControl, "Value", Variant(std::int16_t{0}));
       l.e.control.SamplesSinceRail = 100;
       l.e.peaks.RedPeak = 1;
       // One detector value of each colour is made non-zero, so the field starts as "set" and the
       // clearing becomes visible.
       l.e.peaks.IRBeatInterval = 40;
     },
     {{1, 2, 4.9}}, 1, "Form1.CLed4.Value = 0, Form1.CLed3.Value = -1",
     "SamplesSinceRail 0, PeakStates Against Rail/Against Rail, detectors clear"},
    {"just inside the rail: nothing",
     [](Loop& l) {
       l.c.script(controls::CruiseControl, "Value", Variant(std::int16_t{0}));
       // The count stays at 100, which shows that samples up to 4.89 V on either side do not
       // restart it. The limit lies between this and the 4.9 V of the case before.
       l.e.control.SamplesSinceRail = 100;
     },
     {{1, 0, 4.89}, {1, 1, -4.89}}, 1, "", ""},
};

TEST(ControlStep, Cases) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Loop l;
    k.setup(l);
    for (const auto& [i, row, v] : k.samples) l.block.rows[row][i] = v;
    // Taken after the setup and the sample values, so the differences are the work of the samples
    // run below.
    const auto before = fields(l);
    for (std::size_t i = 1; i <= k.last_sample; ++i) l.run(i);
    EXPECT_EQ(l.c.trace(), k.trace);
    EXPECT_EQ(changes(before, l), k.changes);
  }
}

// The walk down from the rail is judged on samples taken after its last step, once per drive hold-off.
TEST(ControlStep, TheWalkDownStepsOncePerHoldOffAndStopsWhenTheLevelFalls) {
  Loop l;
  l.dc(3, 4.0);
  l.drive(controls::RedRefSlider, 1.0f);
  // The first sample of the walk steps twice, 1 to 0.975 to 0.95, and sets the hold of 434. The
  // 433 samples after it only repeat the text.
  std::string expected = std::string(kRedHappy) + ", Form1.CSlider2.ValueIn = 0.975, Form1.CSlider2.ValueIn = 0.95";
  for (int n = 1; n < 434; ++n) expected += ", " + std::string(kRedHappy);
  // The index runs from 1 to 216 and starts over at 1, so no chunk start falls into the sequence.
  for (std::size_t n = 0; n < 434; ++n) l.run(1 + n % 216);
  EXPECT_EQ(l.c.trace(), expected);
  // The hold-off over and the level not fallen: one step; then it falls: settled.
  l.run(5);
  EXPECT_EQ(l.c.trace(), expected + ", " + kRedHappy + ", Form1.CSlider2.ValueIn = 0.925");
  EXPECT_FALSE(l.e.redDCOK);
  // Counted down to 0 at the start of the next sample, so the fallen level is judged at once
  // instead of 434 samples later.
  l.e.control.RedDriveHold = 1;
  l.dc(3, 3.9);
  l.run(6);
  EXPECT_TRUE(l.e.redDCOK);
  EXPECT_EQ(l.c.writes().back(), kRedHappy);
}

// A bit changed at sample 0 of a chunk is seen at sample 1; the settle time runs 255 samples, the blanking 434.
TEST(ControlStep, AGainChangeSettlesThenBlanks) {
  Loop l;
  // With the control off the loop puts no gain bits itself, so the one change under test is the
  // switch turned on by hand.
  l.c.script(controls::CruiseControl, "Value", Variant(std::int16_t{0}));
  l.c.script(controls::GainBitSwitches[1], "Value", Variant(true));
  std::string seen;
  const auto note = [&](std::size_t sample) {
    seen += (seen.empty() ? "" : ", ") + std::to_string(sample) + ": " + text(l.e.control.GainSettleCount) + "/" +
            text(l.e.control.GainBlankCount);
  };
  // Crosses from one chunk into the next at n = 217. Sample 0 of the second chunk counts as well:
  // 254 at n = 1 falls by one a sample to 1 at n = 254.
  for (std::size_t n = 0; n <= 258; ++n) {
    l.run(n % 217);
    if (n <= 1 || n == 216 || n >= 254) note(n);
  }
  EXPECT_EQ(seen, "0: 0/0, 1: 254/0, 216: 39/0, 254: 1/0, 255: 0/433, 256: 0/432, 257: 0/431, 258: 0/430");
  EXPECT_EQ(l.e.control.LastGainBit1, 1);
}

// Every sample the histories move down one and take the factor of the bits just read.
TEST(ControlStep, TheGainHistoriesTakeTheFactorInForce) {
  struct Bits {
    bool b0, b1, b2, b3;
    float red, ir;
  };
  // The four red and four infrared entries once each, then a row with the two colours at opposite
  // ends, which shows that each reads its own pair of bits.
  const Bits table[] = {{true, true, true, true, 1, 5}, {false, true, false, true, 2, 6},
                        {true, false, true, false, 3, 7}, {false, false, false, false, 4, 8},
                        {true, true, false, false, 1, 8}};
  Loop l;
  // A ramp, so that each old value tells the place it came from; infrared is offset by 1000 to
  // keep the two histories apart.
  for (std::size_t k = 0; k < 256; ++k) {
    l.e.statistics.RedGainHistory[k] = static_cast<float>(k);
    l.e.statistics.IRGainHistory[k] = static_cast<float>(1000 + k);
  }
  for (const Bits& b : table) {
    for (int k = 0; k < 4; ++k)
      l.c.script(controls::GainBitSwitches[k], "Value", Variant(std::array{b.b0, b.b1, b.b2, b.b3}[k]));
    l.run(1);
    EXPECT_EQ(l.e.statistics.RedGainHistory[255], b.red);
    EXPECT_EQ(l.e.statistics.IRGainHistory[255], b.ir);
  }
  // Five samples have moved everything down five places: red 5 is now at 0, the old infrared 1255
  // has gone from 255 to 250, and the first row's red factor sits at 251.
  EXPECT_EQ(l.e.statistics.RedGainHistory[0], 5.0f);
  EXPECT_EQ(l.e.statistics.IRGainHistory[250], 1255.0f);
  EXPECT_EQ(l.e.statistics.RedGainHistory[251], 1.0f);
}

// The hold-offs count down by one and stop at 0; a chunk's first sample starts its cycle states empty, the
// extremes carried over.
TEST(ControlStep, HoldOffsCountDownAndCycleStatesStartEachChunk) {
  Loop l;
  ControlLoopState& s = l.e.control;
  s.RedDriveHold = 2, s.RedGoalHold = 1, s.TransampHold = 3, s.IRDriveHold = 0, s.IRGoalHold = 5;
  s.RedGainHold = 434, s.IRGainHold = 1;
  l.run(1);
  // Compared with a fresh Loop, whose holds are 0. RedGoalHold and IRGainHold went from 1 to 0 and
  // IRDriveHold stayed at 0, so none of them may appear.
  EXPECT_EQ(changes(fields(Loop()), l), "RedDriveHold 1, IRGoalHold 4, TransampHold 2, RedGainHold 433");
  // The cycles are not watched under a hold-off, so the holds must go before the valley below can
  // register.
  s.RedDriveHold = s.TransampHold = s.IRGoalHold = s.RedGainHold = 0;
  l.red_thresholds(0.2f, -0.1f);
  // Below the lower threshold on the chunk's very last sample, so the cycle is still open when the
  // next chunk begins.
  l.block.rows[1][216] = -0.2;
  l.run(216);
  EXPECT_EQ(s.RedCycle, ControlLoopState::Cycle::Valley);
  // The next chunk: between the thresholds is not the end of a cycle.
  l.run(0);
  EXPECT_EQ(s.RedCycle, ControlLoopState::Cycle::Between);
  EXPECT_EQ(s.RedCycleValley, -0.2f);
  EXPECT_EQ(l.c.trace(), "");
}

// A pump in which the engine window goes drops the rest of the chunk; the next chunk starts again.
TEST(ControlStep, AnUnloadDuringAPumpDropsTheRestOfTheChunk) {
  struct Drop {
    double red_dc;
    const char* dropped;  // the trace of the sample whose pump lets the window go
    const char* next;     // the next chunk's first sample
  };
  // In the first chunk the fast step is written and the pump ends it before the ordinary step. The
  // next chunk carries on from the drive reached: 0.5 is halved to 0.25 and then lowered to 0.225,
  // and in the second row 0.75 goes to 0.875 and then 0.9.
  const Drop drops[] = {
      {4.6, "Form1.CSlider2.ValueIn = 0.5, DoEvents",
       ", Form1.CSlider2.ValueIn = 0.25, DoEvents, Form1.CSlider2.ValueIn = 0.225, DoEvents"},
      {0.2, "Form1.CSlider2.ValueIn = 0.75, DoEvents",
       ", Form1.CSlider2.ValueIn = 0.875, DoEvents, Form1.CSlider2.ValueIn = 0.9, "
       "Form3.Text2.Text = \"Increasing Red Drive Voltage\", DoEvents"},
  };
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.red_dc);
    Loop l;
    l.dc(3, d.red_dc);
    l.e.pulse.RedDCMean = static_cast<float>(d.red_dc);
    l.drive(controls::RedRefSlider, d.red_dc > 4.5 ? 1.0f : 0.5f);
    l.block.rows[1][2] = 4.95;
    bool engine_stays = false;
    // The pump's result says whether the engine window is still there. The flag is captured by
    // reference, so setting it later changes the answer for the following chunk.
    l.c.on_pump([&] { return engine_stays; });
    l.run(1);
    // The drive hold would keep the rail watch from being called at all. With it at 0, the silence
    // at the next sample is due to the dropped chunk alone.
    l.e.control.RedDriveHold = 0;
    l.run(2);  // a rail sample
    EXPECT_EQ(l.c.trace(), d.dropped);
    EXPECT_TRUE(l.e.control.ChunkDropped);
    engine_stays = true;
    // A chunk's first sample clears the dropped mark and runs in full, so control resumes without
    // any other reset.
    l.run(0);
    EXPECT_FALSE(l.e.control.ChunkDropped);
    EXPECT_EQ(l.c.trace(), std::string(d.dropped) + d.next);
  }
}

// Through the pulse stage: nothing more of that chunk after the pump, not even its charts; the next chunk whole.
TEST(ControlStep, AChunkWhoseEngineWindowWentInAPumpStopsThere) {
  Loop l;
  l.drive(controls::RedRefSlider, 1.0f);
  fm::SafeArray a = fm::SafeArray::create(VT_R8, {{14, 0}, {217, 0}});
  // Infrared sits at the top of its band and stays quiet, while red at 4.6 V makes a fast step and
  // thereby reaches a pump.
  for (LONG j = 0; j < 217; ++j) {
    *a.at<double>({2, j}) = 4.5;
    *a.at<double>({3, j}) = 4.6;
  }
  const Variant chunk(std::move(a));
  bool engine_stays = false;
  l.c.on_pump([&] { return engine_stays; });
  EXPECT_FALSE(run_pulse_stage(l.e, l.g, l.c, chunk, default_pulse_loop_steps()).has_value());
  EXPECT_EQ(l.c.writes().back(), "DoEvents");
  engine_stays = true;
  run_pulse_stage(l.e, l.g, l.c, chunk, default_pulse_loop_steps());
  // Finding the name at position 0 makes this a prefix test; the text written there is left open.
  // A last write beyond the control's own shows that the chunk ran to its end.
  EXPECT_EQ(l.c.writes().back().rfind("Form1.NumericText2.InputText", 0), 0u) << l.c.writes().back();
}

// What a handler does inside a pump (here the drive put at its floor) is what the rest of the sample sees.
TEST(ControlStep, APumpMayChangeWhatTheRestOfTheSampleSees) {
  Loop l;
  l.dc(3, 4.6);
  l.drive(controls::RedRefSlider, 1.0f);
  // The pump runs between the fast and the ordinary step. The drive is read again afterwards: from
  // 0.5 an ordinary step to 0.475 would follow, but at the floor of 0.025 the branch for too much
  // light is taken.
  l.c.on_pump([&] {
    l.drive(controls::RedRefSlider, 0.025f);
    return true;
  });
  l.run(1);
  EXPECT_EQ(l.c.trace(), "Form1.CSlider2.ValueIn = 0.5, DoEvents, Form1.Text11.Text = \"state 7\", "
                         "Form3.Text1.Text = \"Too Much RED DC\"");
}

// ---- Fast drive regulation --------------------------------------------------------------------------------------

TEST(FastDrive, SpeedyControlerSteps) {
  struct Step {
    // VARIANT_TRUE selects red and an upward step, VARIANT_FALSE infrared and a downward one.
    // VARIANT_TRUE is -1, so a plain 1 equals neither.
    VARIANT_BOOL color, direction;
    float drive;
    const char* trace;
    std::int32_t red_hold, ir_hold;
  };
  // Up goes half the way to 1 and down halves the drive. Halving 0.04 gives 0.02, under the floor,
  // so a second write lifts it to 0.025. A drive already at its limit causes no write, no pump and
  // no hold.
  const Step steps[] = {
      {VARIANT_TRUE, VARIANT_TRUE, 1.0f, "", 0, 0},
      {VARIANT_TRUE, VARIANT_TRUE, 0.5f, "Form1.CSlider2.ValueIn = 0.75, DoEvents", 434, 0},
      {VARIANT_TRUE, VARIANT_FALSE, 0.025f, "", 0, 0},
      {VARIANT_TRUE, VARIANT_FALSE, 0.8f, "Form1.CSlider2.ValueIn = 0.4, DoEvents", 434, 0},
      {VARIANT_FALSE, VARIANT_FALSE, 0.04f,
       "Form1.CSlider1.ValueIn = 0.02, Form1.CSlider1.ValueIn = 0.025, DoEvents", 0, 434},
      {VARIANT_FALSE, VARIANT_TRUE, 0.0f, "Form1.CSlider1.ValueIn = 0.5, DoEvents", 0, 434},
      // Neither True nor False: no test holds.
      {1, VARIANT_TRUE, 0.5f, "", 0, 0},
      {VARIANT_TRUE, 1, 0.5f, "", 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.color << " " << s.direction << " " << s.drive);
    Loop l;
    l.drive(s.color == VARIANT_FALSE ? controls::IRRefSlider : controls::RedRefSlider, s.drive);
    speedy_controler(l.e, l.c, s.color, s.direction);
    EXPECT_EQ(l.c.trace(), s.trace);
    EXPECT_EQ(l.e.control.RedDriveHold, s.red_hold);
    EXPECT_EQ(l.e.control.IRDriveHold, s.ir_hold);
  }
}

TEST(FastDrive, SpeedyControlerLadders) {
  const auto ladder = [](VARIANT_BOOL direction, float from, int steps) {
    Loop l;
    l.drive(controls::RedRefSlider, from);
    std::string out = text(from);
    for (int n = 0; n < steps; ++n) {
      speedy_controler(l.e, l.c, VARIANT_TRUE, direction);
      // Read back from the slider, so each step starts from what the control really holds after
      // the one before.
      out += " " + text(l.c.slider_value(controls::RedRefSlider));
    }
    return out;
  };
  EXPECT_EQ(ladder(VARIANT_TRUE, 0.5f, 2), "0.5 0.75 0.875");
  EXPECT_EQ(ladder(VARIANT_FALSE, 0.8f, 6), "0.8 0.4 0.2 0.1 0.05 0.025 0.025");
}

TEST(FastDrive, TheWalkDownFromTheRail) {
  Loop l;
  // The first call of a walk steps twice, 0.5 to 0.475 to 0.45, and keeps 4.2 as the level that
  // the next call has to see fall.
  get_dc_off_rail(l.e, l.c, false, 4.2);
  EXPECT_EQ(l.c.trace(), "Form1.CSlider1.ValueIn = 0.475, Form1.CSlider1.ValueIn = 0.45");
  EXPECT_FALSE(l.e.irDCOK);
  get_dc_off_rail(l.e, l.c, false, 4.2);  // the same level: a step
  EXPECT_EQ(l.c.writes().back(), "Form1.CSlider1.ValueIn = 0.425");
  const std::size_t writes = l.c.writes().size();
  get_dc_off_rail(l.e, l.c, false, 4.1);  // lower: settled, no step
  EXPECT_TRUE(l.e.irDCOK);
  EXPECT_EQ(l.c.writes().size(), writes);
  EXPECT_EQ(l.e.control.IRDriveHold, kStepHold);
  // The two colours keep separate walks, so the infrared one must leave the red one unstarted.
  EXPECT_EQ(l.e.control.RedRailStarted, 0);
  // A new run does not start the walk again: one step only.
  l.e.irDCOK = false;
  get_dc_off_rail(l.e, l.c, false, 4.1);
  EXPECT_EQ(l.c.writes().size(), writes + 1);
  // No floor of its own.
  l.drive(controls::IRRefSlider, 0.01f);
  get_dc_off_rail(l.e, l.c, false, 4.1);
  // The walk writes 0.01 - 0.025 unchecked, and it is the slider's clamp that turns this into 0.
  EXPECT_EQ(l.c.writes().back(), "Form1.CSlider1.ValueIn = -0.015");
  EXPECT_EQ(l.c.slider_value(controls::IRRefSlider), 0.0f);
}

// ---- Amplifier step and DC goals -------------------------------------------------------------------------------

TEST(AmplifierStep, Transamp) {
  struct Step {
    const char* name;
    float from;
    VARIANT_BOOL direction;
    // Names the sensor flag to raise; null leaves every one of them down.
    bool Globals::*sensor;
    float red_mean;
    std::string trace;
    const char* changes;
  };
  const std::string off = "Form1.CToggleSwitch5.Value = 0, Form1.CToggleSwitch6.Value = 0, "
                          "Form1.CToggleSwitch7.Value = 0, Form1.CToggleSwitch8.Value = 0";
  // Starting over drives both LEDs at full scale, through the sliders and the analog outputs
  // alike.
  const std::string restart =
      "Form1.CSlider1.ValueIn = 1, Form1.CSlider2.ValueIn = 1, Form1.AnalogOut1.Value = 1, "
      "Form1.AnalogOut2.Value = 1, ";
  const std::string step1 = "Form1.CToggleSwitch5.Value = 0, Form1.CToggleSwitch6.Value = 0, "
                            "Form1.CToggleSwitch7.Value = 0, Form1.CToggleSwitch8.Value = -1, "
                            "Form1.Text3.Text = \"1\", Form1.Text3.Text = \"1\"";
  const auto bits = [](const char* v) {
    std::string out;
    for (int k = 1; k <= 4; ++k) out += "Form1.CToggleSwitch" + std::to_string(k) + ".Value = " + v + ", ";
    return out;
  };
  const std::string goals = "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5";
  const Step steps[] = {
      {"3 up, tail", 3, VARIANT_TRUE, &Globals::TailSensor, 4,
       off + ", Form1.CToggleSwitch5.Value = -1, Form1.Text3.Text = \"4\"",
       "RedDCGoal 4, IRDCGoal 2, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 4"},
      {"3 up, small collar: the warning", 3, VARIANT_TRUE, &Globals::SmallCollarSensor, 4,
       off + ", Form1.CToggleSwitch5.Value = -1, Form19.Show(), Form1.Text3.Text = \"4\"",
       "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 4"},
      {"4 up, large throat: the warning at 5", 4, VARIANT_TRUE, &Globals::LargeThroatSensor, 4,
       off + ", Form19.Show(), Form1.Text3.Text = \"5\"",
       "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 5"},
      {"5 up, tail, little light: step 1 again from full drives and the highest AC gain", 5, VARIANT_TRUE,
       &Globals::TailSensor, 0.2f, off + ", Form19.Show(), " + restart + bits("0") + step1,
       "RedDCGoal 4, IRDCGoal 2, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 1"},
      {"5 up, large collar: the lowest AC gain", 5, VARIANT_TRUE, &Globals::LargeCollarSensor, 0.3f,
       off + ", " + restart + bits("-1") + step1,
       "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 1"},
      {"5 up, no sensor yet: the AC gain bits as they are", 5, VARIANT_TRUE, nullptr, 0.3f,
       off + ", " + restart + step1, "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 1"},
      {"1 down: 0, no switch on", 1, VARIANT_FALSE, nullptr, 4, off + ", Form1.Text3.Text = \"0\"",
       "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5, currentgain 0"},
      {"a Direction neither True nor False: no step", 2, 1, nullptr, 4,
       off + ", Form1.CToggleSwitch7.Value = -1, Form1.Text3.Text = \"2\"",
       "RedDCGoal 4, RedDCTolerance 0.5, IRDCTolerance 0.5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Loop l;
    // The Loop starts out as a tail sensor, and with that flag left up the other rows would run
    // with two sensors chosen.
    l.g.TailSensor = false;
    if (s.sensor) l.g.*s.sensor = true;
    l.e.currentgain = s.from;
    // Goals and tolerances are moved off their presets so that their return shows. Red goes from
    // 2.5 back to 4 in every row, infrared from 1.5 to 2 in the tail rows only.
    l.e.RedDCGoal = 2.5f;
    l.e.IRDCGoal = 1.5f;
    l.g.IRDCGoalPreset = 2.0f;
    l.g.RedDCTolerance = l.g.IRDCTolerance = -0.1f;
    l.e.pulse.RedDCMean = s.red_mean;
    const auto before = fields(l);
    transamp(l.e, l.g, l.c, s.direction);
    EXPECT_EQ(l.c.trace(), s.trace);
    EXPECT_EQ(changes(before, l), s.changes);
  }
}

TEST(AmplifierStep, TheGoalLadder) {
  Loop l;
  std::string seen;
  const auto step = [&](VARIANT_BOOL color, VARIANT_BOOL direction) {
    // Lowered before each call, so that a "?" would mark a call that did not raise it. None is
    // expected, not even at the ends of the ladder or for a value that is neither True nor False.
    l.g.DCGoalAdjusted = false;
    adjust_dc_goal(l.e, l.g, color, direction);
    seen += (seen.empty() ? "" : " ") + text(l.e.RedDCGoal) + "/" + text(l.e.IRDCGoal) +
            (l.g.DCGoalAdjusted ? "" : "?");
  };
  l.e.RedDCGoal = 1.0f;
  step(VARIANT_TRUE, VARIANT_FALSE);
  step(VARIANT_TRUE, VARIANT_FALSE);
  step(VARIANT_TRUE, VARIANT_TRUE);
  step(VARIANT_TRUE, VARIANT_TRUE);
  step(VARIANT_FALSE, VARIANT_TRUE);  // the top stays
  step(1, VARIANT_TRUE);
  step(VARIANT_TRUE, 1);
  // Down the whole ladder: half-volt steps from 4 to 1, then the last rung at 0.8.
  for (int n = 0; n < 7; ++n) step(VARIANT_FALSE, VARIANT_FALSE);
  EXPECT_EQ(seen, "0.8/4 0.8/4 1/4 1.5/4 1.5/4 1.5/4 1.5/4 1.5/3.5 1.5/3 1.5/2.5 1.5/2 1.5/1.5 1.5/1 1.5/0.8");
  EXPECT_EQ(l.e.IRDCGoal, 0.8f) << "a goal set to 0.8 equals the Single 0.8";
}

TEST(AmplifierStep, GainCorrectionFactor) {
  // The numbers agree with gain / (1 - 1.4959 e^(-0.7435 t)), where t is pulse / 60. At 60 the
  // exponential term is about 0.711, and 1 / 0.289 is about 3.46.
  EXPECT_EQ(gain_correction_factor(1, 60), 3.4628568f);
  EXPECT_EQ(gain_correction_factor(1, 450), 1.0056969f);
  // Where 1.4959 e^(-0.7435 t) rounds to 1 the denominator is 0.
  float pulse = 32.0f;
  // Goes up one Single at a time until the product rounds to exactly 1, close to 32.5. The limit
  // of 33 ends the search if no such value exists, and the assertion below then reports it.
  while (static_cast<float>(1.4959 * std::exp(-0.7435 * (pulse / 60))) != 1.0f && pulse < 33.0f)
    pulse = std::nextafter(pulse, 40.0f);
  ASSERT_LT(pulse, 33.0f);
  try {
    gain_correction_factor(1, pulse);
    ADD_FAILURE() << "no error at " << pulse;
  } catch (const fm::DispatchException& e) {
    // Error 11 of the Basic runtime, division by zero, as an HRESULT: 0x0B in the low word.
    EXPECT_EQ(static_cast<std::uint32_t>(e.scode()), 0x800A000Bu);
    EXPECT_EQ(e.description(), "Division by zero");
  }
  // At 40 the factor is about 11, which carries 3e38 past the largest Single, about 3.4e38. In the
  // next line the large negative pulse makes the exponential itself overflow.
  EXPECT_THROW(gain_correction_factor(3e38f, 40), fm::DispatchException);
  EXPECT_THROW(gain_correction_factor(1, -1e6f), fm::DispatchException);
}

}  // namespace
}  // namespace pulsara
