// The main menu and the LED wavelength window after the program's start-up: the menu's roads, its hidden
// service buttons, starting the recorder program, and Close Program's orderly end; the wavelength lists, SET with
// its coefficients and file, and Insert Defaults.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/LedWavelengthWindow.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/UserControl.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"
#include "recorder/kestra/KestraFile.h"
#include "platform/forms/CommonDialogs.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// The started program with two logs: boxes holds each message box as "caption: text", and steps
// holds the window names in the order their unload question was raised.
struct MainMenu : testing::ProgramTest {
  std::vector<std::string> boxes;
  std::vector<std::string> steps;

  void SetUp() override {
    ProgramTest::SetUp();
    prepare();
    // The handlers are hooked on between prepare and load and stay for the whole test. Each takes
    // its own copy of n, so it reports its own window and not the loop's last value.
    for (int n = 1; n <= kWindowCount; ++n)
      fm::forms::form(window_name(n))->on("Form_QueryUnload", [this, n](fm::forms::EventArgs&) {
        steps.push_back(window_name(n));
      });
    load();
    testing::settle_diagram();
    fm::dialog_reset();
    // Message boxes are noted and answered with OK, so no test waits for a user. Other dialogs get
    // false, which leaves them unanswered here; the recording test queues its own file name.
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind != "MessageBox") return false;
      boxes.push_back(r.caption + ": " + r.text);
      a.button = IDOK;
      return true;
    });
    // Start-up may leave other windows visible. Hiding them all and showing the menu gives every
    // test the same start, with shown() equal to "Form5 ".
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) f->Hide();
    fm::forms::form("Form5")->Show();
  }
  static ComPtr<IDispatch> control(const char* form, const char* name) {
    return fm::forms::form(form)->control(name);
  }
  // The "?" marks a text that could not be read, which an empty string would hide.
  static std::string text(const char* form, const char* name) {
    return fm::forms::get(control(form, name), "Text").to_text().value_or("?");
  }
  // Some buttons are user controls that wrap an inner Command1, and the press must go to that
  // inner button; the others are plain command buttons. A failed ASSERT_TRUE leaves this helper
  // but not the calling test, which goes on without the press.
  static void click(const char* form, const char* name) {
    const ComPtr<IDispatch> ext = control(form, name);
    if (auto* face = fm::forms::constituent_as<fm::forms::CommandButton>(ext.get(), "Command1")) {
      face->click();
      return;
    }
    auto* plain = dynamic_cast<fm::forms::CommandButton*>(fm::forms::form(form)->control_object(name).get());
    ASSERT_TRUE(plain) << form << "." << name;
    plain->click();
  }
  // Names come in the order of loaded_forms, not the order of showing: Form2 opened from the menu
  // gives "Form2 Form5 ". Each name is followed by a space, the last one too.
  static std::string shown() {
    std::string s;
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms())
      if (f->visible()) s += f->name() + " ";
    return s;
  }
  static std::vector<std::string> items(const char* name) {
    const ComPtr<IDispatch> list = control("Form2", name);
    std::vector<std::string> out;
    const int n = fm::forms::get(list, "ListCount").to_i4().value_or(0);
    for (int i = 0; i < n; ++i) out.push_back(fm::forms::get(list, "List", i).to_text().value_or("?"));
    return out;
  }
};

TEST_F(MainMenu, TheRoadsFromTheMenu) {
  // The notice on every press while an output unit is there, then the question; the menu stays.
  globals().OutputUnitFound = true;
  // Form15 is still open from the first press when the second comes, and the notice appears again
  // all the same.
  for (int press = 0; press < 2; ++press) click("Form5", "Command3");
  const std::string notice =
      "Corvane-Link UPDATE: The Corvane-Link Scale Factor for Pulse Distention has been changed from 180\u00B5m/volt "
      "to 360\u00B5m/volt for Software Revision 6.2 and greater";
  EXPECT_EQ(boxes, (std::vector<std::string>{notice, notice}));
  EXPECT_EQ(shown(), "Form5 Form15 ");
  fm::forms::form("Form15")->Hide();
  globals().OutputUnitFound = false;
  boxes.clear();
  click("Form5", "Command3");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(shown(), "Form5 Form15 ");
  fm::forms::form("Form15")->Hide();

  click("Form5", "CommandButton2");
  EXPECT_EQ(shown(), "Form5 Form14 ");
  fm::forms::form("Form14")->Hide();
  click("Form5", "Command1");
  EXPECT_EQ(shown(), "Form2 Form5 ");
  fm::forms::form("Form2")->Hide();
  // Unlike the roads above, this one hides the menu. The presses below still work, because click
  // goes to the control and does not ask whether its window is visible.
  click("Form5", "Command2");
  EXPECT_EQ(shown(), "Form6 ");

  // The hidden cut-off: a number is taken, anything else leaves it.
  fm::forms::put(control("Form5", "Text3"), "Text", Variant("30.5"));
  click("Form5", "Command5");
  EXPECT_EQ(globals().BreathingCutoff, 30.5f);
  fm::forms::put(control("Form5", "Text3"), "Text", Variant("deep"));
  click("Form5", "Command5");
  EXPECT_EQ(globals().BreathingCutoff, 30.5f);
  // The engine's empty file reader sends nothing back.
  EXPECT_EQ(text("Form5", "TextBox1"), "");
}

TEST_F(MainMenu, OpenKestraStartsTheRecorderProgramAndAMissingOneIsNoMessage) {
  // The recorder program is not installed yet, so this press has nothing to start, and it passes
  // without a box or a new window.
  click("Form5", "CommandButton1");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(shown(), "Form5 ");

  fm::testing::install_standin("C:\\KESTRA\\kestra32.exe");
  std::filesystem::create_directories(fm::map_path("C:\\bwl"));
  fm::set_current_directory("C:\\bwl");
  click("Form5", "CommandButton1");
  EXPECT_EQ(fm::testing::standin_marker("C:\\bwl"), "C:\\KESTRA\\kestra32.exe");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainMenu, CloseProgramAsksEachWindowInOrderClearsTheSharedStateAndEndsTheProgram) {
  Globals& g = globals();
  // Non-zero values go in first, so that the zeros and the empty vector found afterwards can come
  // from nothing but the closing.
  g.RecordSpO2.assign(20, 97);
  g.SpO2Window.fill(95);
  g.HeartRateWindow.fill(450);
  g.PulseDistentionHistory.fill(60);
  g.ErrorCodeHistory.fill(2);
  fm::forms::form("Form14")->Show();
  steps.clear();
  click("Form5", "Command4");
  // Hidden windows are asked too, since only Form5 and Form14 are visible here. Form5, whose
  // button was pressed, is not among those asked.
  EXPECT_EQ(steps, (std::vector<std::string>{"Form1", "Form2", "Form3", "Form4", "Form6", "Form7", "Form8", "Form9",
                                             "Form10", "Form11", "Form12", "Form13", "Form14", "Form15"}));
  EXPECT_TRUE(g.RecordSpO2.empty());
  // If nothing were cleared the sum would be 95 + 450 + 60 = 605.
  EXPECT_EQ(g.SpO2Window[199] + g.HeartRateWindow[99] + g.PulseDistentionHistory[1000], 0);
  EXPECT_EQ(g.ErrorCodeHistory[1000], 0);
  // The press only requests the end. The message loop then returns exit code 0, and no form is
  // loaded after that.
  EXPECT_TRUE(program_end_requested());
  EXPECT_EQ(run_message_loop(), 0);
  EXPECT_TRUE(fm::forms::loaded_forms().empty());
}

// A Kestra recording open at the end: its writer's Close finishes the header before the program ends.
TEST_F(MainMenu, CloseProgramClosesAnOpenKestraRecordingWithItsHeader) {
  fm::forms::reset_common_dialogs_for_test();
  std::filesystem::create_directories(fm::map_path("C:\\Kestra"));
  fm::forms::form("Form4")->Show();
  click("Form4", "Command10");
  fm::forms::put(control("Form8", "Option2"), "Value", true);
  // The answer must be queued before the press, because the file dialog opens and returns inside
  // Command2's click.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\Kestra\\k.ktq"});
  click("Form8", "Command2");
  ASSERT_TRUE(globals().RecorderRecording);
  Globals& g = globals();
  for (auto* b : {&g.RecordMarkers, &g.RecordSpO2, &g.RecordHeartRate, &g.RecordPulseDistention,
                  &g.RecordBreathDistention, &g.RecordBreathRate, &g.RecordErrorCode})
    std::fill(b->begin(), b->end(), 1.0f);
  g.WriteRecorderTrendRecord();
  click("Form5", "Command4");
  // The recording has already ended when the click returns, before the message loop runs.
  EXPECT_FALSE(g.RecorderRecording);
  EXPECT_EQ(run_message_loop(), 0);
  const std::string bytes = fm::read_whole_file(fm::map_path("C:\\Kestra\\k.ktq")).value_or("");
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  auto decoded = kestra::DecodeFile(image);
  ASSERT_TRUE(decoded.ok());
  EXPECT_FALSE(decoded.value().sections.growing);
  // That is 4 * 7 * 2 = 56 bytes; the seven matches the seven buffers filled above.
  EXPECT_EQ(decoded.value().header.DataByteCount, 4u * 7 * 2);
}

TEST_F(MainMenu, TheWavelengthListsAndInsertDefaults) {
  const std::vector<std::string> red = items("Combo1"), ir = items("Combo2");
  // Both lists go up in steps of 0.5 with both ends included: (685 - 650) / 0.5 + 1 = 71 and (945
  // - 890) / 0.5 + 1 = 111.
  ASSERT_EQ(red.size(), 71u);
  ASSERT_EQ(ir.size(), 111u);
  EXPECT_EQ(red.front() + " " + red[1] + " " + red.back(), "650 650.5 685");
  EXPECT_EQ(ir.front() + " " + ir[1] + " " + ir.back(), "890 890.5 945");
  EXPECT_EQ(text("Form2", "Combo1") + " " + text("Form2", "Combo2"), "666 906");
  // The text 666 is set without selecting a row, although it lies within the list's range.
  EXPECT_EQ(fm::forms::get(control("Form2", "Combo1"), "ListIndex").to_i4(), -1);
  // Each press appends one entry to each list without looking for duplicates, so two presses take
  // the red list from 71 to 73. The texts shown do not change.
  for (int press = 0; press < 2; ++press) click("Form2", "Command2");
  const std::vector<std::string> red2 = items("Combo1"), ir2 = items("Combo2");
  ASSERT_EQ(red2.size(), 73u);
  EXPECT_EQ(red2[71] + " " + red2[72] + " " + ir2[111] + " " + ir2[112], "656 656 906 906");
  EXPECT_EQ(text("Form2", "Combo1") + " " + text("Form2", "Combo2"), "666 906");
}

TEST_F(MainMenu, SetAppliesTheWavelengthsAndCoefficientsAndWritesTheWavelengthFile) {
  EngineWindow& e = *engine_window();
  // SET does not create the folder, as the end of this test shows, so it must be there before the
  // first press.
  std::filesystem::create_directories(fm::map_path("C:\\bwl"));
  fm::forms::form("Form2")->Show();
  click("Form2", "Command1");
  EXPECT_FALSE(fm::forms::form("Form2")->visible());
  EXPECT_EQ(e.REDWave, 666);
  EXPECT_EQ(e.IRWave, 906);
  // Five digits; with the polynomial's coefficients in double RedEHbO2 would be 0.085174.
  const auto digits5 = [](float x) { return std::round(x * 1e5 / std::pow(10.0, std::floor(std::log10(x)) + 1)); };
  // digits5 keeps five significant digits and drops the magnitude: 0.77785 gives 77785, and
  // 0.086043, with a floor(log10) of -2, is divided by 0.1 and gives 86043. It needs a value above
  // zero.
  EXPECT_EQ(digits5(e.RedEHb), 77785);
  EXPECT_EQ(digits5(e.RedEHbO2), 86043);
  EXPECT_EQ(digits5(e.IREHb), 25397);
  EXPECT_EQ(digits5(e.IREHbO2), 30212);
  EXPECT_EQ(globals().WaveDefaultFileName, "c:\\bwl\\WaveDefault.txt");
  // The name was stored with a small c: and is read back here with a capital one; both map to the
  // same file.
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\bwl\\WaveDefault.txt")).value_or("?"), "666,906\r\n");
  fm::forms::put(control("Form2", "Combo1"), "Text", Variant("650.5"));
  click("Form2", "Command1");
  // The file is written anew and not appended to, and a half step keeps its decimal point.
  EXPECT_EQ(fm::read_whole_file(fm::map_path("C:\\bwl\\WaveDefault.txt")).value_or("?"), "650.5,906\r\n");
  EXPECT_TRUE(boxes.empty());

  // A text that is no number: told, nothing applied, the window stays.
  fm::forms::form("Form2")->Show();
  fm::forms::put(control("Form2", "Combo2"), "Text", Variant("nine"));
  click("Form2", "Command1");
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: The wavelength must be a number"});
  EXPECT_TRUE(fm::forms::form("Form2")->visible());
  EXPECT_EQ(e.REDWave, 650.5f);
  // The wavelength from the last good SET is still in force.
  EXPECT_EQ(e.IRWave, 906);

  // No folder for the file: told, and what was applied stays.
  boxes.clear();
  std::filesystem::remove_all(fm::map_path("C:\\bwl"));
  // 910 is a valid wavelength, so this press gets past the number check and fails only at the
  // file. The engine has its new value by then, and the missing folder is not created.
  fm::forms::put(control("Form2", "Combo2"), "Text", Variant("910"));
  click("Form2", "Command1");
  EXPECT_EQ(boxes, std::vector<std::string>{"Kemra: Could not write c:\\bwl\\WaveDefault.txt"});
  EXPECT_EQ(e.IRWave, 910);
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\bwl")));
}

}  // namespace
}  // namespace pulsara
