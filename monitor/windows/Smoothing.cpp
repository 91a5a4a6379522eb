// The smoothing of the vital signs, as one plain function over the record and the engine's values.
#include "monitor/windows/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace pulsara {

namespace {

// The micro sign, in UTF-8.
constexpr const char* kMicrons = " \u00B5m";

struct ErrorFlags {
  float flag1, flag2, flag3;
};
// By error code 0 to 9.
constexpr ErrorFlags kErrorFlags[] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 0},
                                      {1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}};

// The smoothed code by flag means A (flag 2), B (flag 1), C (flag 3), each above 0.5 or not.
constexpr std::int32_t kSmoothedCode[2][2][2] = {
    // A below: B below (C below, above), B above (C below, above)
    {{0, 3}, {4, 7}},
    // A above
    {{2, 2}, {6, 6}},
};

template <std::size_t N>
void shift_towards_oldest(std::array<float, N>& window) {
  std::copy(window.begin() + 1, window.end(), window.begin());
}

// One step towards the target.
void step_towards(std::int32_t& start, std::int32_t target) {
  if (start < target) ++start;
  else if (start > target) --start;
}

// Single sums divided by a count, as the program divides them.
float mean(float sum, int count) { return static_cast<float>(static_cast<double>(sum) / count); }

}  // namespace

void smooth_vital_signs(Globals& g, const EngineValues& e, std::int32_t factor) {
  // 1. Older by one entry.
  for (auto* w : {&g.PulseDistentionWindow, &g.BreathDistentionWindow, &g.SpO2Window, &g.BreathRateWindow,
                  &g.ErrorFlagWindow1, &g.ErrorFlagWindow3})
    shift_towards_oldest(*w);
  shift_towards_oldest(g.HeartRateWindow);
  shift_towards_oldest(g.ErrorFlagWindow2);

  // 2. The newest values.
  constexpr std::size_t newest_long = kLongWindow - 1, newest_short = kShortWindow - 1;
  g.PulseDistentionWindow[newest_long] = e.pulse_amp;
  g.HeartRateWindow[newest_short] = e.averagePulse;
  g.SpO2Window[newest_long] = e.AveragedSpO2;
  g.BreathRateWindow[newest_long] = e.BreathRate;
  g.BreathDistentionWindow[newest_long] = e.WOB;

  // 3. The newest error flags; another code stores none, so the newest entries repeat the previous ones.
  if (e.bad_pulse >= 0 && e.bad_pulse < static_cast<std::int32_t>(std::size(kErrorFlags))) {
    const ErrorFlags& f = kErrorFlags[e.bad_pulse];
    g.ErrorFlagWindow1[newest_long] = f.flag1;
    g.ErrorFlagWindow2[newest_short] = f.flag2;
    g.ErrorFlagWindow3[newest_long] = f.flag3;
  }

  // 4. The window starts move one entry a call towards the averaging setting.
  switch (factor) {
    case 1:
      if (g.SmoothWindowLong < 199) ++g.SmoothWindowLong;
      if (g.SmoothWindowShort < 99) ++g.SmoothWindowShort;
      break;
    case 2:
      step_towards(g.SmoothWindowLong, 150);
      step_towards(g.SmoothWindowShort, 75);
      break;
    case 3:
      step_towards(g.SmoothWindowLong, 100);
      step_towards(g.SmoothWindowShort, 50);
      break;
    default: break;
  }

  // 5. Means of the valid entries: a saturation of 0 leaves the entry out of every long mean, a heart rate of 0
  // out of the heart rate mean. A start outside its window reads only the window's own entries.
  float pulse = 0, saturation = 0, breath_rate = 0, breath = 0, flag1 = 0, flag3 = 0;
  int long_count = 0;
  for (std::int32_t i = std::max<std::int32_t>(g.SmoothWindowLong, 0); i <= static_cast<std::int32_t>(newest_long);
       ++i) {
    if (!(g.SpO2Window[i] > 0)) continue;
    pulse += g.PulseDistentionWindow[i];
    saturation += g.SpO2Window[i];
    breath_rate += g.BreathRateWindow[i];
    breath += g.BreathDistentionWindow[i];
    flag1 += g.ErrorFlagWindow1[i];
    flag3 += g.ErrorFlagWindow3[i];
    ++long_count;
  }
  float heart_rate = 0, flag2 = 0;
  int short_count = 0;
  for (std::int32_t i = std::max<std::int32_t>(g.SmoothWindowShort, 0);
       i <= static_cast<std::int32_t>(newest_short); ++i) {
    if (!(g.HeartRateWindow[i] > 0)) continue;
    heart_rate += g.HeartRateWindow[i];
    flag2 += g.ErrorFlagWindow2[i];
    ++short_count;
  }
  if (long_count > 0) {
    pulse = mean(pulse, long_count);
    saturation = mean(saturation, long_count);
    breath_rate = mean(breath_rate, long_count);
    breath = mean(breath, long_count);
    flag1 = mean(flag1, long_count);
    flag3 = mean(flag3, long_count);
  }
  if (short_count > 0) {
    heart_rate = mean(heart_rate, short_count);
    flag2 = mean(flag2, short_count);
  }
  g.SmoothPulseDistention = pulse;
  g.SmoothBreathDistention = breath;
  g.SmoothHeartRate = heart_rate;
  g.SmoothSpO2 = saturation;
  g.SmoothBreathRate = breath_rate;

  // 6. The smoothed code; a mean of exactly 0.5 matches no row and the code stays.
  if (flag1 != 0.5f && flag2 != 0.5f && flag3 != 0.5f)
    g.SmoothErrorCode = kSmoothedCode[flag2 > 0.5f][flag1 > 0.5f][flag3 > 0.5f];
}

std::vector<ValueText> vital_sign_texts(const Globals& g, const EngineValues& e) {
  std::vector<ValueText> texts;
  for (const char* window : {"Form4", "Form9"}) {
    const bool monitor = window[4] == '4';
    if (e.firstcalcPD) texts.push_back({window, "Text6", one_decimal_text(g.SmoothPulseDistention) + kMicrons});
    // Without a limb sensor breath distention is not measured, whatever the engine says.
    if (!g.LimbSensor) texts.push_back({window, monitor ? "Text15" : "Text2", "na"});
    else if (e.firstcalcBD)
      texts.push_back({window, monitor ? "Text15" : "Text2", one_decimal_text(g.SmoothBreathDistention) + kMicrons});
    if (e.firstcalcSpO2) texts.push_back({window, "Text8", one_decimal_text(g.SmoothSpO2) + " %"});
    if (e.firstcalcHR) texts.push_back({window, "Text7", whole_number_text(g.SmoothHeartRate) + " bpm"});
    if (e.firstcalcRR) texts.push_back({window, "Text9", whole_number_text(g.SmoothBreathRate) + " brpm"});
  }
  return texts;
}

std::string one_decimal_text(float value) {
  // A float times ten is exact in a double, so ties are true ties and go to the even neighbour.
  const long long tenths = std::llrint(static_cast<double>(value) * 10.0);
  const long long magnitude = tenths < 0 ? -tenths : tenths;
  return std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::string whole_number_text(float value) { return std::to_string(std::llrint(static_cast<double>(value))); }

}  // namespace pulsara
