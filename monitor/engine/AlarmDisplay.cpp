// The alarm and error-code display.
#include "monitor/engine/AlarmDisplay.h"

#include <initializer_list>

namespace pulsara {

namespace {

// Turns one evaluation's vital signs and error code into colours, captions and alarm flags on the
// monitor and summary windows. A table of limit alarms is built from the current values, then
// three passes write the same displays: resets to normal, anesthesia compares, limit alarms. As
// they share boxes and scopes, the last write wins and the passes must keep their order. The flags
// live in the shared globals and outlast the call. The error text and value colours come last,
// from the code alone and the limb sensor setting.
constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000,
                        kGrey = 0xE0E0E0, kDarkOlive = 0x004040, kAlarmYellow = 0x80FFFF;
constexpr std::uint32_t kWindowBackground = 0x80000005;

// A set of error codes, bit n for code n.
using Codes = std::uint32_t;
// Codes 0, 1, 4 and 5 give 1 + 2 + 16 + 32 = 51. An entry must lie in 0 to 31 to fit the set.
constexpr Codes codes(std::initializer_list<int> list) {
  Codes set = 0;
  for (const int c : list) set |= Codes{1} << c;
  return set;
}
// The range is tested before the shift, because shifting by a negative count or by 32 or more is
// undefined. A code such as -1 or 40 is therefore in no set.
bool among(std::int32_t code, Codes set) { return code >= 0 && code < 32 && (set >> code & 1) != 0; }

// A vital sign's displays and the codes under which they may change.
struct VitalDisplay {
  ControlName monitor_box, summary_box, scope;
  const char* caption;
  // Under a code outside this set the limit alarms neither reset nor raise the display, which
  // keeps what it last showed unless an anesthesia compare writes to it.
  Codes valid;
};

const VitalDisplay kPulseDistention{{"Form4", "Text13", 0}, {"Form9", "Text6"}, {"Form4", "CScope1"},
                                    "Pulse and Breath Distention", codes({0, 1, 3, 4, 5, 7})};
const VitalDisplay kHeartRate{
    {"Form4", "Text13", 1}, {"Form9", "Text7"}, {"Form4", "CScope2"}, "Heart Rate", codes({0, 1, 3, 4, 5, 7})};
const VitalDisplay kSaturation{
    {"Form4", "Text13", 2}, {"Form9", "Text8"}, {"Form4", "CScope3"}, "Oxygen  Saturation", codes({0, 1, 2, 3})};
const VitalDisplay kBreathRate{
    {"Form4", "Text13", 3}, {"Form9", "Text9"}, {"Form4", "CScope4"}, "Breath Rate", codes({0, 1, 4, 5})};
// The codes of both anesthesia compares.
constexpr Codes kCompareCodes = codes({0, 1, 4, 5});

// Touches displays only; the caller clears the flag that belongs to them.
void show_normal(EngineControls& controls, const VitalDisplay& v) {
  controls.set_back_color(v.monitor_box, kWhite);
  controls.set_back_color(v.summary_box, kWindowBackground);
  controls.set_caption(v.scope, v.caption);
  controls.set_fore_color(v.scope, kBlack);
  controls.set_plot_background(v.scope, kWhite);
}

// Silencing holds back only the flag: the yellow boxes and the red caption still appear. A flag
// that is already set is not cleared here, that is left to the reset steps.
void show_alarm(EngineControls& controls, const Globals& g, const VitalDisplay& v, const char* text, bool& flag) {
  controls.set_back_color(v.monitor_box, kAlarmYellow);
  controls.set_back_color(v.summary_box, kAlarmYellow);
  controls.set_caption(v.scope, text);
  controls.set_fore_color(v.scope, kRed);
  controls.set_plot_background(v.scope, kAlarmYellow);
  if (!g.AlarmSilenced) flag = true;
}

// One limit alarm: its check box (Check1 to Check8), the vital sign, whether the value is beyond the limit
// (strictly), its first-result flag, its text and its shared flag.
struct LimitAlarm {
  int check;
  const VitalDisplay& vital;
  bool beyond;
  // Keeps a value that has no first result yet from raising an alarm; the reset pass does not ask
  // for it.
  bool computed;
  const char* text;
  // Refers to the field in the globals itself, so a write through the table changes the shared
  // flag.
  bool& flag;
};

}  // namespace

void show_alarms(const EngineValues& e, Globals& g, EngineControls& controls, std::int32_t code) {
  const auto checked = [&](int n) { return controls.box_checked(controls::AlarmChecks[n - 1]); };
  const float PD = g.SmoothPulseDistention, BD = g.SmoothBreathDistention, HR = g.SmoothHeartRate,
              BR = g.SmoothBreathRate, SpO2 = g.SmoothSpO2;
  // Every comparison is made once, here, before any display is touched. They are strict: a heart
  // rate equal to its limit is not beyond it. Each vital sign has two rows, low and high, that
  // share one display but have separate flags.
  const LimitAlarm limits[] = {
      {6, kHeartRate, HR < g.HeartRateLowLimit, e.firstcalcHR, "Low Heart Rate", g.LowHeartRateAlarm},
      {7, kSaturation, SpO2 < g.SpO2LowLimit, e.firstcalcSpO2, "Low Oxygen Saturation", g.LowSpO2Alarm},
      {5, kPulseDistention, PD < g.PulseDistentionLowLimit, e.firstcalcPD, "Low Pulse Distention or Sensor Dislodged",
       g.LowPulseDistentionAlarm},
      {8, kBreathRate, BR < g.BreathRateLowLimit, e.firstcalcRR, "Low Breath Rate", g.LowBreathRateAlarm},
      {2, kHeartRate, HR > g.HeartRateHighLimit, e.firstcalcHR, "High Heart Rate", g.HighHeartRateAlarm},
      {3, kSaturation, SpO2 > g.SpO2HighLimit, e.firstcalcSpO2, "High Oxygen Saturation", g.HighSpO2Alarm},
      {1, kPulseDistention, PD > g.PulseDistentionHighLimit, e.firstcalcPD, "High Pulse Distention",
       g.HighPulseDistentionAlarm},
      {4, kBreathRate, BR > g.BreathRateHighLimit, e.firstcalcRR, "High Breath Rate", g.HighBreathRateAlarm},
  };

  // 1. Resets: unchecked or on the safe side.
  for (const LimitAlarm& a : limits) {
    // One row may reset a display whose other row is in alarm. With limits 300 and 600 and a heart
    // rate of 650, the low row paints heart rate normal and clears its own flag, the high row is
    // skipped, and the third pass paints the alarm again.
    if ((!checked(a.check) || !a.beyond) && among(code, a.vital.valid)) {
      show_normal(controls, a.vital);
      a.flag = false;
    }
  }

  // 2. Anesthesia compares; the products are singles.
  const bool compare_code = among(code, kCompareCodes);
  const bool distention_check = checked(9), rate_check = checked(10);
  // With ratios 0.5 and 0.1 and a pulse distention of 40, the allowed band for breath distention
  // is 4 to 20: 25 counts as too deep, 2 as too light, and the bounds themselves as neither.
  const bool too_deep_distention = g.DistentionRatioHigh * PD < BD;
  const bool too_light_distention = PD * g.DistentionRatioLow > BD;
  // A compare needs both distentions to have a first result and a pulse amplitude strictly above
  // 25, besides a code that allows it.
  const bool distentions = e.pulse_amp > 25 && e.firstcalcBD && e.firstcalcPD && compare_code;
  if (distention_check && too_deep_distention && distentions)
    show_alarm(controls, g, kPulseDistention, "Anesthesia Possibly Too Deep", g.DistentionCompareAlarm);
  if (distention_check && too_light_distention && distentions)
    show_alarm(controls, g, kPulseDistention, "Anesthesia Possibly Too Light", g.DistentionCompareAlarm);
  // Here the low side means too deep, the reverse of the distention compare: with an inverse ratio
  // of 0.25 and a heart rate of 400, a breath rate below 100 is too deep.
  const bool too_deep_rate = HR * g.RateRatioHighInverse > BR;
  const bool too_light_rate = HR * g.RateRatioLowInverse < BR;
  const bool rates = e.firstcalcHR && e.firstcalcRR && compare_code;
  if (rate_check && too_deep_rate && rates)
    show_alarm(controls, g, kBreathRate, "Anesthesia Possibly Too Deep", g.RateCompareAlarm);
  if (rate_check && too_light_rate && rates)
    show_alarm(controls, g, kBreathRate, "Anesthesia Possibly Too Light", g.RateCompareAlarm);
  // This also wipes a pulse distention limit alarm left on the display, so the limit pass has to
  // run after it.
  if (!too_light_distention && !too_deep_distention && compare_code) {
    show_normal(controls, kPulseDistention);
    g.DistentionCompareAlarm = false;
  }
  // Unlike the reset above, switching the check off takes effect under any code.
  if (!distention_check) {
    g.DistentionCompareAlarm = false;
    show_normal(controls, kPulseDistention);
  }
  if (!too_deep_rate && !too_light_rate && compare_code) {
    show_normal(controls, kBreathRate);
    g.RateCompareAlarm = false;
  }
  if (!rate_check) {
    g.RateCompareAlarm = false;
    show_normal(controls, kBreathRate);
  }

  // 3. Limit alarms.
  for (const LimitAlarm& a : limits)
    if (checked(a.check) && a.beyond && a.computed && among(code, a.vital.valid))
      show_alarm(controls, g, a.vital, a.text, a.flag);

  // Runs after the alarms but writes other properties: the text boxes' fore colours and the chart
  // backgrounds, not the boxes' back colours.
  show_error_code(g, controls, code);
}

const char* error_code_text(std::int32_t code) {
  static const char* const kTexts[] = {"",
                                       "1-Unstable Pulse",
                                       "2-Lost Pulse",
                                       "3-Lost Breath Rate",
                                       "4-Lost SpO2",
                                       "5-Unstable Pulse & Lost SpO2",
                                       "6-Lost Signal",
                                       "7-Lost Breath Rate & Lost SpO2",
                                       "8-Breathing Artifact",
                                       "9-Signal Optimization"};
  // The empty text for code 0 and for codes out of range is what tells the display below to hide
  // its boxes.
  return code >= 0 && code <= 9 ? kTexts[code] : "";
}

void show_error_code(const Globals& g, EngineControls& controls, std::int32_t code) {
  for (const ControlName& box : controls::ErrorCodeTexts) {
    if (*error_code_text(code)) {
      controls.set_text(box, error_code_text(code));
      controls.set_visible(box, true);
    } else {
      // Only hidden: the old text stays in the box until the next code that has one.
      controls.set_visible(box, false);
    }
  }
  // Chart background, then pulse distention, breath distention, heart rate, saturation, breath rate. Breath
  // distention is measured only with a limb sensor.
  const std::uint32_t breath = g.LimbSensor ? kBlue : kGrey;
  struct Colours {
    std::uint32_t chart, values[5];
  };
  // Codes without a case below, such as 6 or 8, keep this start value: dark olive chart and every
  // value grey.
  Colours c{kDarkOlive, {kGrey, kGrey, kGrey, kGrey, kGrey}};
  switch (code) {
    case 0: c = {kBlack, {kRed, breath, kRed, kRed, kBlue}}; break;
    case 1: c = {kDarkOlive, {kRed, breath, kRed, kRed, kBlue}}; break;
    case 2: c = {kDarkOlive, {kGrey, kGrey, kGrey, kRed, kGrey}}; break;
    case 3: c = {kBlack, {kRed, kGrey, kRed, kRed, kGrey}}; break;
    case 4: c = {kDarkOlive, {kRed, breath, kRed, kGrey, kBlue}}; break;
    case 7: c = {kDarkOlive, {kRed, kGrey, kRed, kGrey, kGrey}}; break;
    default: break;
  }
  // The columns follow the order of the colours above and the rows that of the pleth charts, as
  // one index serves both.
  const ControlName values[2][5] = {
      {{"Form4", "Text6"}, {"Form4", "Text15"}, {"Form4", "Text7"}, {"Form4", "Text8"}, {"Form4", "Text9"}},
      {{"Form9", "Text6"}, {"Form9", "Text2"}, {"Form9", "Text7"}, {"Form9", "Text8"}, {"Form9", "Text9"}}};
  for (int w = 0; w < 2; ++w) {
    controls.set_plot_background(controls::PlethCharts[w], c.chart);
    for (int k = 0; k < 5; ++k) controls.set_fore_color(values[w][k], c.values[k]);
  }
}

}  // namespace pulsara
