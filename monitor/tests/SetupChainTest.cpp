// The subject set-up chain after the program's start-up: the awake or anesthetized question, the subject class,
// each of the 21 sensor buttons for both kinds of subject, the weight verification, the sizing chart, the sensor
// check and the two notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/ScopeScale.h"
#include "platform/devlib/Devlib.h"
#include "platform/forms/Intrinsics.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// Each test starts with the program running and Form5 alone visible, so a string from shown()
// lists Form5 plus whatever the test itself left open.
struct SetupChain : testing::ProgramTest {
  void SetUp() override {
    ProgramTest::SetUp();
    start();
    testing::settle_diagram();
    // Start-up may leave other forms visible. Hiding every loaded form first gives shown() a known
    // baseline.
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) f->Hide();
    fm::forms::form("Form5")->Show();
  }
  // The index picks one element of a control array, such as Text17 at 1 or Label1 at 2; callers
  // naming a single control leave it at -1.
  static ComPtr<IDispatch> control(const char* form, const std::string& name, int index = -1) {
    return fm::forms::form(form)->control(name, index);
  }
  // A value with no boolean reading counts as false.
  static bool flag(const char* form, const std::string& name, const char* member, int index = -1) {
    return fm::forms::get(control(form, name, index), member).to_bool().value_or(false);
  }
  static void click(const char* form, const std::string& name) {
    auto* b = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form(form)->control_object(name).get());
    // ASSERT_TRUE needs a function returning void, and a failure leaves only click(): the calling
    // test goes on without the press.
    ASSERT_TRUE(b) << form << "." << name;
    b->click();
  }
  // The names come in the order of loaded_forms(), not in the order the forms were shown. A space
  // follows each name, so expected strings end in one, and nothing visible gives an empty string.
  static std::string shown() {
    std::string s;
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms())
      if (f->visible()) s += f->name() + " ";
    return s;
  }
  // The frames of a window that are visible, by number.
  static std::string frames(const char* form, int count) {
    std::string s;
    // Digits are joined without a separator, so the result is unambiguous only up to nine frames;
    // callers pass 5 and 8.
    for (int f = 1; f <= count; ++f)
      if (flag(form, "Frame" + std::to_string(f), "Visible")) s += std::to_string(f);
    return s;
  }
};

// Form18 buttons whose Enabled state must be the opposite of SubjectAwake after the answer on
// Form15.
constexpr const char* kAnesthetizedOnly[] = {"Command13", "Command3",  "Command20", "Command5",  "Command24", "Command6",
                                             "Command12", "Command19", "Command23", "Command16", "Command2"};

TEST_F(SetupChain, TheAnswerSetsTheSubjectStateTheCaptionTheOutputAndTheSensorsThatMayBeChosen) {
  // The opposite answer comes between two equal ones, so the buttons have to be switched both
  // ways. The last round leaves SubjectAwake true, which the sizing chart step below relies on.
  for (const bool awake : {true, false, true}) {
    SCOPED_TRACE(awake);
    fm::forms::form("Form15")->Show();
    click("Form15", awake ? "Command2" : "Command1");
    EXPECT_EQ(globals().SubjectAwake, awake);
    EXPECT_EQ(fm::forms::form("Form4")->caption(), awake ? "Monitor Awake Subject" : "Monitor Anesthetized Subject");
    // 9 is neither level of a bit, so reading 1 afterwards shows that the call stored a result.
    WORD bit = 9;
    EXPECT_EQ(fmDBitIn(0, 10, 8, &bit), 0);
    EXPECT_EQ(bit, 1);
    for (const char* b : kAnesthetizedOnly) EXPECT_EQ(flag("Form18", b, "Enabled"), !awake) << b;
    for (const char* b : {"Command1", "Command4", "Command11", "Command14", "Command17", "Command25"})
      EXPECT_TRUE(flag("Form18", b, "Enabled")) << b;
    // Form15 is missing from the list: answering closes the question and opens Form20 in its
    // place. Form20 is then hidden by hand so the next round starts from Form5 again.
    EXPECT_EQ(shown(), "Form5 Form20 ");
    fm::forms::form("Form20")->Hide();
  }
  // The subject class shows exactly its sensor frame, whatever showed before.
  for (const int n : {2, 4}) {
    fm::forms::form("Form20")->Show();
    click("Form20", "Command" + std::to_string(n));
    // After class 4 the string must be "4"; frame 2 left over from the round before would make it
    // "24".
    EXPECT_EQ(frames("Form18", 5), std::to_string(n));
    EXPECT_EQ(shown(), "Form5 Form18 ");
    fm::forms::form("Form18")->Hide();
  }
  // Back from the sizing chart: the subject class again, the state as it was.
  fm::forms::form("Form22")->Show();
  click("Form22", "Command1");
  EXPECT_EQ(shown(), "Form5 Form20 ");
  // Still true from the last answer above; going back through Form20 must not reset it.
  EXPECT_TRUE(globals().SubjectAwake);
  fm::forms::form("Form20")->Hide();
  // The sensor check: YES starts the chain again, NO only hides.
  fm::forms::form("Form23")->Show();
  click("Form23", "Command1");
  EXPECT_EQ(shown(), "Form5 Form15 ");
  fm::forms::form("Form15")->Hide();
  fm::forms::form("Form23")->Show();
  click("Form23", "Command2");
  EXPECT_EQ(shown(), "Form5 ");
}

// One row states what pressing a Form18 button must leave behind. The group decides the limb flag,
// the threshold, the alarms and the scope scale; the frame decides which form opens. Two buttons
// can share a flag and differ in the frame, as Command1 and Command11 do with 7 and 8.
struct Sensor {
  const char* button;
  // Compared as text with the result of sensor_flags(), so the spelling must match a name listed
  // there.
  const char* flag;
  char group;        // n neck, l limb, t tail
  int weight_frame;  // 0: straight to the monitor
};
// Neck rows always lead to a weight frame and tail rows never do. Limb rows do either: Command17,
// Command20 and Command5 open frame 6, the other limb buttons go straight to the monitor.
constexpr Sensor kSensors[] = {
    {"Command1", "SmallCollar", 'n', 7},  {"Command2", "SmallThroat", 'n', 7},  {"Command4", "Thigh", 'l', 0},
    {"Command11", "SmallCollar", 'n', 8}, {"Command12", "SmallThroat", 'n', 8}, {"Command13", "Thigh", 'l', 0},
    {"Command14", "Tail", 't', 0},        {"Command3", "Thigh", 'l', 0},        {"Command15", "SmallCollar", 'n', 3},
    {"Command16", "SmallThroat", 'n', 3}, {"Command17", "Thigh", 'l', 6},       {"Command18", "LargeCollar", 'n', 4},
    {"Command19", "LargeThroat", 'n', 4}, {"Command20", "Thigh", 'l', 6},       {"Command21", "Tail", 't', 0},
    {"Command5", "Thigh", 'l', 6},        {"Command22", "LargeCollar", 'n', 5}, {"Command23", "LargeThroat", 'n', 5},
    {"Command24", "Foot", 'l', 0},        {"Command25", "Tail", 't', 0},        {"Command6", "Foot", 'l', 0},
};

// Names every flag that is set, so comparing with a single name also checks that the other six are
// clear; two set flags would read "SmallCollar Thigh". LimbSensor is not included because it
// depends on the subject as well as on the button.
std::string sensor_flags() {
  const Globals& g = globals();
  std::string s;
  const std::pair<const char*, bool> flags[] = {
      {"SmallCollar", g.SmallCollarSensor}, {"SmallThroat", g.SmallThroatSensor}, {"LargeCollar", g.LargeCollarSensor},
      {"LargeThroat", g.LargeThroatSensor}, {"Thigh", g.ThighSensor},             {"Foot", g.FootSensor},
      {"Tail", g.TailSensor}};
  for (const auto& [name, on] : flags)
    if (on) s += std::string(s.empty() ? "" : " ") + name;
  return s;
}

// The 42 rounds, 21 buttons for two subjects, run in one program without clearing the sensor flags
// in between, so each choice must also undo the one before.
TEST_F(SetupChain, EachSensorButtonForEitherSubject) {
  Globals& g = globals();
  for (const bool awake : {false, true}) {
    for (const Sensor& s : kSensors) {
      SCOPED_TRACE(std::string(s.button) + (awake ? " awake" : " anesthetized"));
      // Written directly instead of through Form15, so the enabling that an answer there performs
      // takes no part in these rounds.
      g.SubjectAwake = awake;
      // The alarms on, and a scope toggle set, before the choice.
      for (const char* c : {"Check9", "Check10"}) fm::forms::put(control("Form7", c), "Value", std::int16_t{1});
      // The starting state opposes the expected one: the values are 1, so a 0 must have been
      // written by the click, and the controls are disabled, so an E must have been too.
      for (const char* c : {"Check9", "Check10", "Combo9", "Combo10", "Combo11", "Combo12"})
        fm::forms::put(control("Form7", c), "Enabled", false);
      fm::forms::put(control("Form4", "Check1"), "Value", std::int16_t{1});
      // A round without a weight frame ends with Form4 visible; left open, it would turn up in the
      // next round's shown().
      for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) f->Hide();
      fm::forms::form("Form5")->Show();
      fm::forms::form("Form18")->Show();
      click("Form18", s.button);

      EXPECT_EQ(sensor_flags(), s.flag);
      // A tail sensor gives breath values for either subject, a limb sensor only for an
      // anesthetized one, a neck sensor for neither. Thigh on an awake subject therefore sets
      // ThighSensor but leaves LimbSensor false.
      const bool breath = s.group == 't' || (s.group == 'l' && !awake);
      EXPECT_EQ(g.LimbSensor, breath);
      EXPECT_EQ(flag("Form4", "Text17", "Visible", 1), breath);
      EXPECT_EQ(g.SensorThreshold, s.group == 'n' ? 0.1f : 0.2f);
      EXPECT_EQ(g.PeakThreshold, 450);
      // Form7: Check9, Check10 values; Check9, Check10, Combo9 ... Combo12 enabled.
      std::string alarms;
      for (const char* c : {"Check9", "Check10"})
        alarms += fm::forms::get(control("Form7", c), "Value").to_i4().value_or(-1) == 1 ? "1" : "0";
      alarms += " ";
      for (const char* c : {"Check9", "Check10", "Combo9", "Combo10", "Combo11", "Combo12"})
        alarms += flag("Form7", c, "Enabled") ? "E" : "-";
      // Two value digits, then six enabled marks in the order given above. "01 -E--EE" means
      // Check9 off and Check10 on, with only Check10, Combo11 and Combo12 enabled. An awake
      // subject loses both alarms whatever the sensor.
      const char* expected = awake ? "00 ------" : s.group == 'n' ? "01 -E--EE" : "11 EEEEEE";
      EXPECT_EQ(alarms, expected);
      const ComPtr<IDispatch> scale = first_linear_scale(control("Form4", "CScope1").get());
      ASSERT_TRUE(scale);
      EXPECT_EQ(fm::forms::get(scale, "MinValue").to_r8(), 0);
      EXPECT_EQ(fm::forms::get(scale, "MaxValue").to_r8(), s.group == 'n' ? 600 : 200);
      // Set to 1 before the click, so 0 shows that the choice clears the toggle as well as setting
      // the scale.
      EXPECT_EQ(fm::forms::get(control("Form4", "Check1"), "Value").to_i4(), 0);
      if (s.weight_frame) {
        EXPECT_EQ(shown(), "Form5 Form21 ");
        EXPECT_EQ(frames("Form21", 8), std::to_string(s.weight_frame));
      } else {
        // Without a weight question Form5 is closed too, while the weight frames open beside it.
        EXPECT_EQ(shown(), "Form4 ");
      }
    }
  }
}

TEST_F(SetupChain, TheWeightVerification) {
  // The shaved question rewrites the range the next frame states.
  struct Case {
    const char* frame;
    const char* answer;
    // Index into the Label1 array on Form21, the label whose range the answer rewrites.
    int label;
    const char* text;
    const char* next;
  };
  // Both answers to a question lead to the same frame and differ only in the limit, 20 or 15
  // grams, so the caption has to be checked besides the frame.
  const Case cases[] = {{"7", "Command13", 2, "XS Sensor:   1 to 20 grams", "1"},
                        {"7", "Command14", 2, "XS Sensor:   1 to 15 grams", "1"},
                        {"8", "Command15", 3, "S Sensor:   > 20 grams", "2"},
                        {"8", "Command16", 3, "S Sensor:   > 15 grams", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Leaves only the case's own frame visible, so the click must both hide it and show the next
    // one.
    for (int f = 1; f <= 8; ++f)
      fm::forms::put(control("Form21", "Frame" + std::to_string(f)), "Visible", std::to_string(f) == c.frame);
    click("Form21", c.answer);
    EXPECT_EQ(fm::forms::get(control("Form21", "Label1", c.label), "Caption").to_text(), c.text);
    EXPECT_EQ(frames("Form21", 8), c.next);
  }
  // YES shows the monitor without starting it; NO the sizing chart; the sensor stays.
  globals().ThighSensor = true;
  // Odd numbers are the YES buttons and even ones the NO buttons; 13 to 16 are the answers tested
  // above.
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // Form5 is hidden here as well and not shown again, so the expected strings hold a single
    // form.
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) f->Hide();
    fm::forms::form("Form21")->Show();
    click("Form21", "Command" + std::to_string(n));
    EXPECT_EQ(shown(), n % 2 ? "Form4 " : "Form22 ");
  }
  // Set once before the loop; twelve presses must neither clear it nor set another flag.
  EXPECT_EQ(sensor_flags(), "Thigh");
  EXPECT_TRUE(globals().MonitoringHalted);
  // Looks for a carriage return and line feed right after the word, so the chart text must hold
  // real line breaks. A missing text becomes empty and fails.
  EXPECT_NE(fm::forms::get(control("Form22", "Text1"), "Text").to_text().value_or("").find("readings\r\n"),
            std::string::npos);
}

TEST_F(SetupChain, TheNoticesAndTheirButtons) {
  EXPECT_EQ(fm::forms::get(control("Form19", "Text1"), "Text").to_text(),
            "To Improve Signals, try the Following:\r\n\r\n   1] Squeeze and/or Reposition Sensor \r\n\r\n"
            "   2] Replace Sensor\r\n\r\n   3] Remove Hair from Sensor Site\r\n");
  for (const char* form : {"Form19", "Form14"}) {
    fm::forms::form(form)->Show();
    // Showing a visible notice again must be harmless: it is still listed once, and one press of
    // Command1 closes it.
    fm::forms::form(form)->Show();
    EXPECT_EQ(shown(), "Form5 " + std::string(form) + " ");
    click(form, "Command1");
    EXPECT_EQ(shown(), "Form5 ");
  }
  EXPECT_EQ(fm::forms::get(control("Form14", "Text2"), "Text").to_text(),
            "- Learn proper sensor placement on a variety of body locations and animal species\r\n");
}

}  // namespace
}  // namespace pulsara
