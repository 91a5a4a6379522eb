// The alarm limits window after the program's start-up: Set Alarms and Close Window on tables of entries, with
// the messages, the stored limits and ratios, and what the boxes show; Default Values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"
#include "platform/forms/Intrinsics.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

using fm::Variant;

constexpr std::int32_t kYellow = 0x00FFFF;
constexpr std::int32_t kWindowBackground = static_cast<std::int32_t>(0x80000005u);

struct AlarmLimits : testing::ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    start();
    testing::settle_diagram();
    fm::forms::form("Form7")->Show();
    fm::dialog_reset();
    fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      a.button = IDOK;
      return r.kind == "MessageBox";
    });
  }
  static fm::ComPtr<IDispatch> box(const char* name) { return fm::forms::form("Form7")->control(name); }
  static std::string text(const char* name) { return fm::forms::get(box(name), "Text").to_text().value_or("?"); }
  static std::int32_t back_color(const char* name) { return fm::forms::get(box(name), "BackColor").to_i4().value_or(-1); }
  static void type(const char* name, const char* text) { fm::forms::put(box(name), "Text", Variant(text)); }
  static void check(const char* name, bool on) {
    fm::forms::put(box(name), "Value", Variant(static_cast<std::int16_t>(on ? 1 : 0)));
  }
  static void press(const char* button) {
    auto* b = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form("Form7")->control_object(button).get());
    ASSERT_TRUE(b) << button;
    b->click();
  }
  // The messages since the last call, "; " between them.
  static std::string messages() {
    std::string out;
    for (const fm::DialogRequest& d : fm::dialog_records()) {
      EXPECT_EQ(d.caption, "Kemra");
      EXPECT_EQ(d.buttons, std::vector<int>{IDOK});
      out += (out.empty() ? "" : "; ") + d.text;
    }
    fm::dialog_reset();
    fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      a.button = IDOK;
      return r.kind == "MessageBox";
    });
    return out;
  }
  static bool shown() { return fm::forms::form("Form7")->visible(); }
};

TEST_F(AlarmLimits, EachEntryOnIsJudgedAgainstItsBoundsAndItsPartnerAsTheBoxesStandNow) {
  Globals& g = globals();
  // Equal limits are valid; the window closes.
  check("Check1", true);
  check("Check5", true);
  type("Combo1", "800");
  type("Combo5", "800");
  press("Command1");
  EXPECT_EQ(messages(), "");
  EXPECT_FALSE(shown());
  EXPECT_EQ(g.PulseDistentionHighLimit, 800);
  EXPECT_EQ(g.PulseDistentionLowLimit, 800);
  EXPECT_EQ(back_color("Combo1"), kWindowBackground);

  // Above the bound: the stored limit back in yellow, the window stays; the other valid entries are stored.
  fm::forms::form("Form7")->Show();
  type("Combo1", "805");
  type("Combo5", "700");
  check("Check8", true);
  type("Combo8", "30");  // the bound is 25, below the list's first item
  check("Check6", true);
  type("Combo6", "85");
  press("Command1");
  EXPECT_EQ(messages(), "Pulse Distention High Alarm Constraint Invalid; Heart Rate Low Alarm Constraint Invalid");
  EXPECT_TRUE(shown());
  EXPECT_EQ(text("Combo1"), "800");
  EXPECT_EQ(back_color("Combo1"), kYellow);
  EXPECT_EQ(text("Combo6"), "120");
  EXPECT_EQ(g.PulseDistentionLowLimit, 700);
  EXPECT_EQ(g.BreathRateLowLimit, 30);
  EXPECT_FALSE(g.AlarmEntryInvalid);

  // Both out of bounds: two messages in order.
  type("Combo1", "900");
  type("Combo5", "-5");
  type("Combo6", "120");
  press("Command1");
  EXPECT_EQ(messages(), "Pulse Distention High Alarm Constraint Invalid; Pulse Distention low Alarm Constraint Invalid");

  // A high entry below its low partner: the high box is reset first, and the low entry passes against it.
  type("Combo1", "800");
  type("Combo5", "10");
  check("Check2", true);
  type("Combo2", "200");
  type("Combo6", "300");
  press("Command1");
  EXPECT_EQ(messages(), "Heart Rate High Alarm Constraint Invalid");
  EXPECT_EQ(text("Combo2"), "900");
  EXPECT_EQ(g.HeartRateHighLimit, 900);
  EXPECT_EQ(g.HeartRateLowLimit, 300);
}

TEST_F(AlarmLimits, TextThatIsNoNumberIsReplacedAndIgnoredWhileItsAlarmIsOff) {
  type("Combo3", "abc");
  type("Combo7", "");
  press("Command1");
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(text("Combo3"), "10000");
  EXPECT_EQ(text("Combo7"), "-10000");
  EXPECT_EQ(globals().SpO2HighLimit, 100);
  EXPECT_FALSE(shown());
  // With the alarm on, the replacement fails the bounds.
  fm::forms::form("Form7")->Show();
  check("Check3", true);
  type("Combo3", "x");
  press("Command1");
  EXPECT_EQ(messages(), "Oxygen Saturation High Alarm Constraint Invalid");
  EXPECT_EQ(text("Combo3"), "100");
}

TEST_F(AlarmLimits, RatiosAreStoredAsHundredthsAndAsReciprocals) {
  Globals& g = globals();
  struct Case {
    bool rate_on;
    const char *deep, *light, *high, *low;  // Combo10, Combo9, Combo12, Combo11
    const char* messages;
    float ratio_high, ratio_low, inverse_high, inverse_low;
    const char *shown_high, *shown_low;  // Combo12, Combo11 afterwards
  };
  const float start_high = static_cast<float>(1 / 7.5), start_low = static_cast<float>(1 / 3.5);
  const Case cases[] = {
      {true, "100 %", "20 %", "8", "3", "", 1.0f, 0.2f, static_cast<float>(1.0 / 8), static_cast<float>(1.0 / 3), "8",
       "3"},
      {true, "120 %", "30 %", "8", "-1", "Anesthesia#2 Low Alarm Constraint Invalid", 1.2f, 0.3f,
       static_cast<float>(1.0 / 8), start_low, "8", "3.5"},
      {true, "100 %", "20 %", "8", "9",
       "Anesthesia#2 High Alarm Constraint Invalid; Anesthesia#2 Low Alarm Constraint Invalid", 1.0f, 0.2f, start_high,
       start_low, "7.5", "3.5"},
      // Not tested while off; the distention ratios are stored whatever Check9 says.
      {false, "70 %", "10 %", "x", "9", "", 0.7f, 0.1f, start_high, start_low, "10000", "9"},
      // A rate ratio of 0 has no reciprocal; "%" without a blank and a bare number are ratios too.
      {true, "100%", "20", "0", "3", "Anesthesia#2 High Alarm Constraint Invalid", 1.0f, 0.2f, start_high,
       static_cast<float>(1.0 / 3), "7.5", "3"},
      // A ratio that is no number is refused and shows the stored one.
      {false, "deep %", "1x %", "7.5", "3.5",
       "Anesthesia#1 High Alarm Constraint Invalid; Anesthesia#1 Low Alarm Constraint Invalid", 1.0f, 0.2f,
       start_high, start_low, "7.5", "3.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deep) + " " + c.light + " " + c.high + " " + c.low);
    press("Command2");
    messages();
    check("Check10", c.rate_on);
    type("Combo10", c.deep);
    type("Combo9", c.light);
    type("Combo12", c.high);
    type("Combo11", c.low);
    press("Command1");
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(g.DistentionRatioHigh, c.ratio_high);
    EXPECT_EQ(g.DistentionRatioLow, c.ratio_low);
    EXPECT_EQ(g.RateRatioHighInverse, c.inverse_high);
    EXPECT_EQ(g.RateRatioLowInverse, c.inverse_low);
    EXPECT_EQ(text("Combo12"), c.shown_high);
    EXPECT_EQ(text("Combo11"), c.shown_low);
    EXPECT_EQ(shown(), std::string(c.messages).empty() ? false : true);
    if (std::string(c.deep) == "deep %") {
      EXPECT_EQ(text("Combo10"), "100 %");
      EXPECT_EQ(back_color("Combo10"), kYellow);
    }
    fm::forms::form("Form7")->Show();
  }
}

TEST_F(AlarmLimits, DefaultValuesRestoreTheStartUpSettingsAndTheWindowThenClosesWithoutAMessage) {
  Globals& g = globals();
  for (const char* c : {"Check1", "Check2", "Check3", "Check4", "Check9", "Check10"}) check(c, true);
  for (const char* c : {"Check5", "Check6", "Check7", "Check8"}) check(c, false);
  type("Combo2", "500");
  type("Combo6", "200");
  type("Combo11", "4");
  g.HeartRateHighLimit = 500;
  g.RateRatioLowInverse = 0.25f;
  fm::forms::form("Form4")->set_enabled(false);
  press("Command2");
  EXPECT_TRUE(shown());
  std::string texts, checks;
  for (int i = 1; i <= 12; ++i) texts += text(("Combo" + std::to_string(i)).c_str()) + "|";
  for (int i = 1; i <= 10; ++i)
    checks += fm::forms::get(box(("Check" + std::to_string(i)).c_str()), "Value").to_text().value_or("?");
  EXPECT_EQ(texts, "800|900|100|450|10|120|80|40|20 %|100 %|3.5|7.5|");
  EXPECT_EQ(checks, "0000111100");
  EXPECT_EQ(g.HeartRateHighLimit, 900);
  EXPECT_EQ(g.HeartRateLowLimit, 120);
  EXPECT_EQ(g.RateRatioLowInverse, static_cast<float>(1 / 3.5));
  EXPECT_EQ(g.DistentionRatioHigh, 1.0f);
  // The monitor window comes back with every press, valid or not.
  EXPECT_FALSE(fm::forms::form("Form4")->enabled());
  press("Command1");
  EXPECT_EQ(messages(), "");
  EXPECT_FALSE(shown());
  EXPECT_TRUE(fm::forms::form("Form4")->enabled());
}

}  // namespace
}  // namespace pulsara
