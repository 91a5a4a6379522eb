// The alarm limits window's two buttons.
#include "monitor/windows/AlarmLimitsWindow.h"

#include <string>
#include <string_view>

#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowControls.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

// Judges the alarm limits typed into Form7's boxes and copies the accepted ones to the shared
// globals. The set button works down a table of four high/low pairs, then the two distention
// ratios, then the rate ratios, which are kept as reciprocals. A refused entry goes through one
// helper that tells the user, puts the stored value back, colours the box and raises
// AlarmEntryInvalid. That flag keeps the window open and is cleared at the end of the press. The
// defaults button fills the boxes first and then reads the globals back from them.
constexpr const char* kForm = "Form7";
constexpr const char* kTitle = "Kemra";
constexpr std::int32_t kYellow = 0x00FFFF;                                   // RGB 255, 255, 0
constexpr std::int32_t kWindowBackground = static_cast<std::int32_t>(0x80000005u);  // the system colour

// One vital sign's pair of limits.
struct LimitPair {
  const char* high_check;
  const char* high_box;
  const char* low_check;
  const char* low_box;
  // Pointers to members, so one loop can read and write a different pair of globals for each row,
  // as g.*p.high and g.*p.low.
  float Globals::*high;
  float Globals::*low;
  // Both ends are allowed values, and the same range applies to the high and the low entry.
  float lowest, highest;  // the fixed bounds
  const char* high_message;
  const char* low_message;
};

constexpr LimitPair kLimits[] = {
    {"Check1", "Combo1", "Check5", "Combo5", &Globals::PulseDistentionHighLimit, &Globals::PulseDistentionLowLimit, 0,
     800, "Pulse Distention High Alarm Constraint Invalid", "Pulse Distention low Alarm Constraint Invalid"},
    {"Check2", "Combo2", "Check6", "Combo6", &Globals::HeartRateHighLimit, &Globals::HeartRateLowLimit, 90, 900,
     "Heart Rate High Alarm Constraint Invalid", "Heart Rate Low Alarm Constraint Invalid"},
    {"Check3", "Combo3", "Check7", "Combo7", &Globals::SpO2HighLimit, &Globals::SpO2LowLimit, 0, 100,
     "Oxygen Saturation High Alarm Constraint Invalid", "Oxygen Saturation Low Alarm Constraint Invalid"},
    {"Check4", "Combo4", "Check8", "Combo8", &Globals::BreathRateHighLimit, &Globals::BreathRateLowLimit, 25, 450,
     "Breath Rate High Alarm Constraint Invalid", "Breath Rate Low Alarm Constraint Invalid"},
};

std::string text_of(const char* box) {
  return fm::forms::get(control_of(kForm, box), "Text").to_text().value_or("");
}
void set_text(const char* box, std::string_view text) { put_on(kForm, box, "Text", fm::Variant(text)); }
void set_back_color(const char* box, std::int32_t color) { put_on(kForm, box, "BackColor", fm::Variant(color)); }
// Only the value 1 counts as on; a value that does not convert to a number counts as off.
bool is_on(const char* check) { return fm::forms::get(control_of(kForm, check), "Value").to_i4().value_or(0) == 1; }
// The box's number as the runtime converts its text, in single precision (0 when it holds none).
float single_of(const char* box) { return static_cast<float>(fm::Variant(text_of(box)).to_r8().value_or(0)); }
std::string number_text(float x) { return fm::Variant(x).to_text().value_or(""); }

// An entry refused: its message, the value last stored back in the box, the box yellow.
void refuse(const char* box, const char* message, std::string_view stored) {
  fm::forms::MsgBox(message, MB_OK, kTitle);
  set_text(box, stored);
  set_back_color(box, kYellow);
  // Stays set while later entries are accepted, so a single refusal is enough to keep the window
  // open.
  globals().AlarmEntryInvalid = true;
}

// A distention ratio box: a number, blanks, an optional "%" ("120 %", "120%", "120"), in hundredths.
std::optional<float> distention_ratio(const char* box) {
  std::string t = text_of(box);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (!t.empty() && t.back() == '%') t.pop_back();
  if (!fm::IsNumeric(t)) return std::nullopt;
  const std::optional<double> n = fm::Variant(t).to_r8();
  if (!n) return std::nullopt;
  // "120 %" loses its sign, "120 " converts to 120, and the result is 1.2.
  return static_cast<float>(*n / 100);
}

std::string ratio_text(float ratio) { return number_text(ratio * 100) + " %"; }

void store_distention_ratio(const char* box, float Globals::*ratio, const char* message) {
  Globals& g = globals();
  if (const std::optional<float> r = distention_ratio(box)) {
    g.*ratio = *r;
    set_back_color(box, kWindowBackground);
  } else {
    // The global is untouched here, so the box returns to the last accepted ratio: a stored 0.5 is
    // shown as "50 %".
    refuse(box, message, ratio_text(g.*ratio));
  }
}

// 1 / the stored reciprocal, in single, as the box shows a rate ratio.
std::string rate_ratio_text(float inverse) { return number_text(static_cast<float>(1.0 / inverse)); }

}  // namespace

AlarmLimitsWindow::AlarmLimitsWindow(const std::filesystem::path& layouts) : ProgramWindow("Form7", layouts) {
  on("Command1_Click", &AlarmLimitsWindow::Command1_Click);
  on("Command2_Click", &AlarmLimitsWindow::Command2_Click);
}

void AlarmLimitsWindow::Command1_Click() {
  Globals& g = globals();
  if (const fm::ComPtr<fm::forms::Form> m = fm::forms::form("Form4")) m->set_enabled(true);

  // What is not a number fails the bounds below when its alarm is on.
  for (const char* box : {"Combo1", "Combo2", "Combo3", "Combo4"})
    if (!fm::IsNumeric(text_of(box))) set_text(box, "10000");
  // The substitutes lie on the harmless side of the partner's test. With the low alarm off and its
  // box unreadable, -10000 cannot exceed a high entry that is within bounds, so the high limit is
  // still accepted.
  for (const char* box : {"Combo5", "Combo6", "Combo7", "Combo8", "Combo11"})
    if (!fm::IsNumeric(text_of(box))) set_text(box, "-10000");
  if (!fm::IsNumeric(text_of("Combo12"))) set_text("Combo12", "10000");

  // Each entry is judged against its partner as the box shows it now, after any earlier reset.
  for (const LimitPair& p : kLimits) {
    // An alarm that is off has its entry neither checked nor stored, but its box still serves as
    // the partner in the other test.
    if (is_on(p.high_check)) {
      const float h = single_of(p.high_box), l = single_of(p.low_box);
      // With heart rate high 200, low 300 and a stored high of 900, the high entry is refused
      // because 300 > 200, and its box goes back to 900.
      if (h > p.highest || h < p.lowest || l > h) {
        refuse(p.high_box, p.high_message, number_text(g.*p.high));
      } else {
        g.*p.high = h;
        set_back_color(p.high_box, kWindowBackground);
      }
    }
    if (is_on(p.low_check)) {
      // Both boxes are read again because a refusal above may have rewritten the high one. In the
      // same example the low entry 300 is now compared with 900 and is accepted.
      const float h = single_of(p.high_box), l = single_of(p.low_box);
      if (l > p.highest || l < p.lowest || h < l) {
        refuse(p.low_box, p.low_message, number_text(g.*p.low));
      } else {
        g.*p.low = l;
        set_back_color(p.low_box, kWindowBackground);
      }
    }
  }

  // These two are converted and stored without consulting a check box; any text that converts to a
  // number is taken.
  store_distention_ratio("Combo10", &Globals::DistentionRatioHigh, "Anesthesia#1 High Alarm Constraint Invalid");
  store_distention_ratio("Combo9", &Globals::DistentionRatioLow, "Anesthesia#1 Low Alarm Constraint Invalid");

  // A ratio of 0 would be a reciprocal of 1 / 0.
  if (is_on("Check10")) {
    float r = single_of("Combo12"), s = single_of("Combo11");
    if (r > 100 || r <= 0 || s > r) {
      refuse("Combo12", "Anesthesia#2 High Alarm Constraint Invalid", rate_ratio_text(g.RateRatioHighInverse));
    } else {
      // The larger ratio has the smaller reciprocal: 7.5 is stored as about 0.133, while a low
      // ratio of 3.5 becomes about 0.286.
      g.RateRatioHighInverse = static_cast<float>(1.0 / r);
      set_back_color("Combo12", kWindowBackground);
    }
    // Read afresh, since a refused high ratio has just been replaced in its box by the stored one.
    r = single_of("Combo12");
    s = single_of("Combo11");
    if (s > 100 || s <= 0 || r < s) {
      refuse("Combo11", "Anesthesia#2 Low Alarm Constraint Invalid", rate_ratio_text(g.RateRatioLowInverse));
    } else {
      g.RateRatioLowInverse = static_cast<float>(1.0 / s);
      set_back_color("Combo11", kWindowBackground);
    }
  }

  if (!g.AlarmEntryInvalid) Hide();
  g.AlarmEntryInvalid = false;
}

void AlarmLimitsWindow::Command2_Click() {
  Globals& g = globals();
  constexpr std::pair<const char*, const char*> kTexts[] = {
      {"Combo5", "10"},  {"Combo6", "120"}, {"Combo7", "80"},   {"Combo8", "40"},    {"Combo1", "800"},  {"Combo2", "900"},
      {"Combo3", "100"}, {"Combo4", "450"}, {"Combo9", "20 %"}, {"Combo10", "100 %"}, {"Combo11", "3.5"}, {"Combo12", "7.5"}};
  for (const auto& [box, text] : kTexts) set_text(box, text);
  for (const LimitPair& p : kLimits) put_on(kForm, p.high_check, "Value", fm::Variant(std::int16_t{0}));
  for (const LimitPair& p : kLimits) put_on(kForm, p.low_check, "Value", fm::Variant(std::int16_t{1}));
  for (const char* check : {"Check9", "Check10"}) put_on(kForm, check, "Value", fm::Variant(std::int16_t{0}));
  // Must follow the text changes above, because the globals are taken from what the boxes now
  // hold.
  for (const LimitPair& p : kLimits) {
    g.*p.high = single_of(p.high_box);
    g.*p.low = single_of(p.low_box);
  }
  g.DistentionRatioHigh = distention_ratio("Combo10").value_or(g.DistentionRatioHigh);
  g.DistentionRatioLow = distention_ratio("Combo9").value_or(g.DistentionRatioLow);
  // The default texts are nonzero, so neither division here is by 0.
  g.RateRatioHighInverse = static_cast<float>(1.0 / single_of("Combo12"));
  g.RateRatioLowInverse = static_cast<float>(1.0 / single_of("Combo11"));
}

}  // namespace pulsara
