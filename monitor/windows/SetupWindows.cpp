// The subject set-up chain and its notices: the awake or anesthetized question, the subject class, the sensor
// selection with its settings, the weight verification, the sizing chart, the sensor check, and the training
// and insufficient-light notices. Each button hides its own window before it shows the next.
#include <string>
#include <string_view>

#include "monitor/globals/Globals.h"
#include "monitor/windows/InsufficientLightWindow.h"
#include "monitor/windows/ScopeScale.h"
#include "monitor/windows/SensorCheckWindow.h"
#include "monitor/windows/SensorSelectionWindow.h"
#include "monitor/windows/SizingChartWindow.h"
#include "monitor/windows/SubjectSelectionWindow.h"
#include "monitor/windows/SubjectStateWindow.h"
#include "monitor/windows/TrainingOfferWindow.h"
#include "monitor/windows/WeightVerificationWindow.h"
#include "monitor/windows/WindowControls.h"
#include "platform/forms/LateBound.h"

namespace pulsara {

namespace {

// A window that is not found is skipped silently, here and in hide, so a chain step then ends with
// nothing shown.
void show(std::string_view form) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->Show();
}
void hide(std::string_view form) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->Hide();
}
void set_enabled(std::string_view form, std::string_view name, bool on) { put_on(form, name, "Enabled", on); }
void set_visible(std::string_view form, std::string_view name, bool on) { put_on(form, name, "Visible", on); }

// ---- Form15 ----------------------------------------------------------------------------------------------------

// The sensor buttons only an anesthetized subject may use, in the order they are switched.
constexpr const char* kAnesthetizedOnly[] = {"Command13", "Command3",  "Command20", "Command5",  "Command24", "Command6",
                                             "Command12", "Command19", "Command23", "Command16", "Command2"};

// Records the answer that choose_sensor reads later, and prepares Form18 now, although Form20
// comes up first: the sensor buttons must already match the subject when that window is reached.
void answer_subject_state(fm::forms::Form& question, bool awake) {
  globals().SubjectAwake = awake;
  if (const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4"))
    monitor->set_caption(awake ? "Monitor Awake Subject" : "Monitor Anesthetized Subject");
  // Set to 1 for either answer.
  put_on("Form1", "DigitalBitOut5", "BitValue", std::int16_t{1});
  // Written for both answers, so an anesthetized subject after an awake one gets the buttons back.
  for (const char* button : kAnesthetizedOnly) set_enabled("Form18", button, !awake);
  question.Hide();
  show("Form20");
}

// ---- Form18 ----------------------------------------------------------------------------------------------------

enum class Group { Neck, Limb, Tail };

// One row per button, not per sensor: Command1, Command11 and Command15 all set SmallCollarSensor
// but lead to frames 7, 8 and 3.
struct SensorButton {
  const char* button;
  bool Globals::*flag;
  Group group;
  int weight_frame;  // the frame of Form21 shown next; 0: the monitor window
};

// No row names frame 1 or 2; those are reached from frames 7 and 8 through the shaved question.
// The click handlers keep references to these rows, so the table needs static lifetime.
constexpr SensorButton kSensors[] = {
    {"Command1", &Globals::SmallCollarSensor, Group::Neck, 7},  {"Command2", &Globals::SmallThroatSensor, Group::Neck, 7},
    {"Command4", &Globals::ThighSensor, Group::Limb, 0},        {"Command11", &Globals::SmallCollarSensor, Group::Neck, 8},
    {"Command12", &Globals::SmallThroatSensor, Group::Neck, 8}, {"Command13", &Globals::ThighSensor, Group::Limb, 0},
    {"Command14", &Globals::TailSensor, Group::Tail, 0},        {"Command3", &Globals::ThighSensor, Group::Limb, 0},
    {"Command15", &Globals::SmallCollarSensor, Group::Neck, 3}, {"Command16", &Globals::SmallThroatSensor, Group::Neck, 3},
    {"Command17", &Globals::ThighSensor, Group::Limb, 6},       {"Command18", &Globals::LargeCollarSensor, Group::Neck, 4},
    {"Command19", &Globals::LargeThroatSensor, Group::Neck, 4}, {"Command20", &Globals::ThighSensor, Group::Limb, 6},
    {"Command21", &Globals::TailSensor, Group::Tail, 0},        {"Command5", &Globals::ThighSensor, Group::Limb, 6},
    {"Command22", &Globals::LargeCollarSensor, Group::Neck, 5}, {"Command23", &Globals::LargeThroatSensor, Group::Neck, 5},
    {"Command24", &Globals::FootSensor, Group::Limb, 0},        {"Command25", &Globals::TailSensor, Group::Tail, 0},
    {"Command6", &Globals::FootSensor, Group::Limb, 0},
};

// Must list each flag that kSensors uses. A flag left out would stay True after the next choice,
// and sensor_preset takes the first True one in its own order: with TailSensor missing here, tail
// and then thigh would still start with the tail preset.
constexpr bool Globals::*kSensorFlags[] = {&Globals::SmallCollarSensor, &Globals::SmallThroatSensor,
                                          &Globals::LargeCollarSensor, &Globals::LargeThroatSensor,
                                          &Globals::ThighSensor,       &Globals::FootSensor,
                                          &Globals::TailSensor};

constexpr const char* kAnesthesiaControls[] = {"Check9", "Check10", "Combo9", "Combo10", "Combo11", "Combo12"};

// Applies one row in a fixed order: flags, alarm controls, breath distention, thresholds, scope
// range, and only then the next window, so that Form4 or Form21 comes up with the settings in
// place. It relies on SubjectAwake having been answered on Form15.
void choose_sensor(fm::forms::Form& selection, const SensorButton& s) {
  Globals& g = globals();
  // Sets the chosen flag and clears the others in one pass, so exactly one is True afterwards.
  for (bool Globals::*flag : kSensorFlags) g.*flag = flag == s.flag;
  bool breath = false;
  if (g.SubjectAwake) {
    // Both checks are cleared as well as disabled, because a disabled control keeps its value and
    // the user could no longer clear it.
    put_on("Form7", "Check9", "Value", std::int16_t{0});
    put_on("Form7", "Check10", "Value", std::int16_t{0});
    for (const char* c : kAnesthesiaControls) set_enabled("Form7", c, false);
    // For an awake subject breath distention is shown with a tail sensor only: Command17 (thigh)
    // leaves it off, Command14 (tail) turns it on.
    breath = s.group == Group::Tail;
  }
  if (!g.SubjectAwake) {
    if (s.group == Group::Neck) {
      // A neck sensor takes away Check9 with Combo9 and Combo10, but leaves Check10 with Combo11
      // and Combo12 usable. They are enabled explicitly since an earlier awake choice may have
      // disabled them.
      put_on("Form7", "Check9", "Value", std::int16_t{0});
      set_enabled("Form7", "Check9", false);
      set_enabled("Form7", "Check10", true);
      set_enabled("Form7", "Combo9", false);
      set_enabled("Form7", "Combo10", false);
      set_enabled("Form7", "Combo11", true);
      set_enabled("Form7", "Combo12", true);
    } else {
      // Only the enabling is restored; checks cleared by an earlier choice stay cleared until they
      // are set again.
      for (const char* c : kAnesthesiaControls) set_enabled("Form7", c, true);
    }
    // For an anesthetized subject both limb and tail sensors show breath distention, so the same
    // thigh sensor gives True here and False when awake.
    breath = s.group != Group::Neck;
  }
  fm::forms::put(control_of("Form4", "Text17", 1), "Visible", breath);
  // Despite its name this holds the breath decision, not the group: True for a tail sensor, False
  // for a thigh sensor on an awake subject. While it is False, vital_sign_texts writes "na" for
  // breath distention.
  g.LimbSensor = breath;
  // The detection threshold depends on the group alone, 0.1 for the neck and 0.2 for limb and
  // tail; the peak threshold below is the same for all sensors.
  g.SensorThreshold = s.group == Group::Neck ? 0.1f : 0.2f;
  g.PeakThreshold = 450;
  // Clearing a set toggle runs its own click handling; the range below comes after it.
  put_on("Form4", "Check1", "Value", std::int16_t{0});
  put_on("Form4", "Check5", "Value", std::int16_t{0});
  if (const fm::ComPtr<IDispatch> scale = first_linear_scale(control_of("Form4", "CScope1").get())) {
    // Absolute values, not factors, so the range is 0 to 600 or 0 to 200 however often the scale
    // was zoomed before.
    fm::forms::put(scale, "MaxValue", std::int32_t{s.group == Group::Neck ? 600 : 200});
    fm::forms::put(scale, "MinValue", std::int32_t{0});
  }
  selection.Hide();
  // Without a weight frame the chain ends here and goes straight to the monitor window, with Form5
  // hidden first.
  if (s.weight_frame == 0) {
    hide("Form5");
    show("Form4");
    return;
  }
  // All eight frames are written each time, so a frame left visible by an earlier pass, such as
  // Frame1 after the shaved question, is hidden again.
  for (int f = 1; f <= 8; ++f) set_visible("Form21", "Frame" + std::to_string(f), f == s.weight_frame);
  show("Form21");
}

// ---- Form21 ----------------------------------------------------------------------------------------------------

// The shaved question: its YES and NO, the label they rewrite and the texts, and the frame that follows.
struct ShavedQuestion {
  const char *yes, *no;
  int label;
  const char *shaved, *unshaved;
  const char *next, *question;
};
// Shaving moves the border between the two sizes from 15 to 20 grams. Command14 (NO) writes "1 to
// 15 grams" into Label1(2), shows Frame1 and hides Frame7; Command13 does the same with 20 grams.
constexpr ShavedQuestion kShaved[] = {
    {"Command13", "Command14", 2, "XS Sensor:   1 to 20 grams", "XS Sensor:   1 to 15 grams", "Frame1", "Frame7"},
    {"Command15", "Command16", 3, "S Sensor:   > 20 grams", "S Sensor:   > 15 grams", "Frame2", "Frame8"},
};

}  // namespace

SubjectStateWindow::SubjectStateWindow(const std::filesystem::path& layouts) : ProgramWindow("Form15", layouts) {
  on("Command1_Click", [this](fm::forms::EventArgs&) { answer_subject_state(*this, false); });
  on("Command2_Click", [this](fm::forms::EventArgs&) { answer_subject_state(*this, true); });
}

SubjectSelectionWindow::SubjectSelectionWindow(const std::filesystem::path& layouts)
    : ProgramWindow("Form20", layouts) {
  // Subject button n shows sensor frame n of Form18.
  for (int n = 1; n <= 5; ++n)
    on("Command" + std::to_string(n) + "_Click", [this, n](fm::forms::EventArgs&) {
      // Exactly one of the five frames stays visible, and it is chosen before Form18 is shown, so
      // the previous subject's sensors do not appear.
      for (int f = 1; f <= 5; ++f) set_visible("Form18", "Frame" + std::to_string(f), f == n);
      Hide();
      show("Form18");
    });
}

SensorSelectionWindow::SensorSelectionWindow(const std::filesystem::path& layouts) : ProgramWindow("Form18", layouts) {
  // Capturing the row by reference is sound because it refers to an element of the static table,
  // not to the loop variable's own storage.
  for (const SensorButton& s : kSensors)
    on(std::string(s.button) + "_Click", [this, &s](fm::forms::EventArgs&) { choose_sensor(*this, s); });
}

WeightVerificationWindow::WeightVerificationWindow(const std::filesystem::path& layouts)
    : ProgramWindow("Form21", layouts) {
  // Each row binds two handlers, one per answer. Their commands, 13 to 16, lie outside the range 1
  // to 12 bound below, so no button gets both kinds.
  for (const ShavedQuestion& q : kShaved)
    for (const bool shaved : {true, false})
      on(std::string(shaved ? q.yes : q.no) + "_Click", [&q, shaved](fm::forms::EventArgs&) {
        // The label is rewritten while its frame is still hidden, so the range left by an earlier
        // answer is not seen.
        fm::forms::put(control_of("Form21", "Label1", q.label), "Caption", shaved ? q.shaved : q.unshaved);
        set_visible("Form21", q.next, true);
        set_visible("Form21", q.question, false);
      });
  // Commands 1, 3 ... 11 confirm; 2, 4 ... 12 lead to the sizing chart.
  for (int n = 1; n <= 12; ++n)
    on("Command" + std::to_string(n) + "_Click", [this, n](fm::forms::EventArgs&) {
      Hide();
      show(n % 2 == 1 ? "Form4" : "Form22");
    });
}

SizingChartWindow::SizingChartWindow(const std::filesystem::path& layouts) : ProgramWindow("Form22", layouts) {
  // Returns to the subject class, not to Form15, so the awake or anesthetized answer and the
  // buttons it enabled stay in force.
  on("Command1_Click", [this](fm::forms::EventArgs&) {
    Hide();
    show("Form20");
  });
}

void SizingChartWindow::after_initialize() {
  put_on("Form22", "Text1", "Text",
         "Use of any sensor outside of its intended weight range is known to result in inaccurate arterial oxygen "
         "saturation readings\r\n");
}

SensorCheckWindow::SensorCheckWindow(const std::filesystem::path& layouts) : ProgramWindow("Form23", layouts) {
  // YES goes back to the first question, so the subject state, class and sensor are all chosen
  // anew.
  on("Command1_Click", [this](fm::forms::EventArgs&) {
    Hide();
    show("Form15");
  });
  // NO only hides the window; the sensor flags and thresholds of the last choice remain for the
  // next start.
  on("Command2_Click", [this](fm::forms::EventArgs&) { Hide(); });
}

TrainingOfferWindow::TrainingOfferWindow(const std::filesystem::path& layouts) : ProgramWindow("Form14", layouts) {
  on("Command1_Click", [this](fm::forms::EventArgs&) { Hide(); });
}

void TrainingOfferWindow::after_initialize() {
  constexpr std::pair<const char*, const char*> kTexts[] = {
      {"Text1", "We offer free, interactive, web-based training, tailored each time to your needs:\r\n"},
      {"Text2", "- Learn proper sensor placement on a variety of body locations and animal species\r\n"},
      {"Text3", "- Learn the latest animal handling and preparation techniques\r\n"},
      {"Text4", "- Learn from the designers of the system how to get the most from it\r\n"},
      {"Text6", "Anyone using the system may take the training, also after earlier training and with a borrowed "
                "device.\r\n"},
      {"Text7", "To arrange a training appointment, contact our customer service.\r\n"},
      {"Text5", "Outside the United States, Canada and Puerto Rico, contact your local distributor.\r\n"},
  };
  // The texts are put by box name, so the order of the rows, with Text5 last, has no effect on the
  // layout.
  for (const auto& [box, text] : kTexts) put_on("Form14", box, "Text", text);
}

InsufficientLightWindow::InsufficientLightWindow(const std::filesystem::path& layouts)
    : ProgramWindow("Form19", layouts) {
  on("Command1_Click", [this](fm::forms::EventArgs&) { Hide(); });
}

void InsufficientLightWindow::after_initialize() {
  put_on("Form19", "Text1", "Text",
         "To Improve Signals, try the Following:\r\n\r\n   1] Squeeze and/or Reposition Sensor \r\n\r\n"
         "   2] Replace Sensor\r\n\r\n   3] Remove Hair from Sensor Site\r\n");
}

}  // namespace pulsara
