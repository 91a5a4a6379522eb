// The main menu's commands.
#include "monitor/windows/MainMenuWindow.h"

#include <string>
#include <string_view>

#include "monitor/globals/Globals.h"
#include "monitor/globals/TrendFiles.h"
#include "monitor/windows/WindowControls.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

// The micro sign of the ANSI code page, as the windows show it.
constexpr const char* kMicro = "\u00B5";

void show(std::string_view form) {
  if (const fm::ComPtr<fm::forms::Form> w = fm::forms::form(form)) w->Show();
}

// The windows Close Program asks to unload, in this order: not the main menu, not Form16 to Form23.
constexpr int kClosed[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

MainMenuWindow::MainMenuWindow(const std::filesystem::path& layouts) : ProgramWindow("Form5", layouts) {
  on("Command3_Click", &MainMenuWindow::Command3_Click);
  on("Command2_Click", &MainMenuWindow::Command2_Click);
  on("CommandButton2_Click", &MainMenuWindow::CommandButton2_Click);
  on("Command4_Click", &MainMenuWindow::Command4_Click);
  on("Command1_Click", &MainMenuWindow::Command1_Click);
  on("Command5_Click", &MainMenuWindow::Command5_Click);
}

// The notice concerns the re-output of pulse distention: 5 V for 1800 um.
void MainMenuWindow::Command3_Click() {
  if (globals().OutputUnitFound)
    fm::forms::MsgBox(std::string("The Corvane-Link Scale Factor for Pulse Distention has been changed from 180") +
                          kMicro + "m/volt" + " to 360" + kMicro + "m/volt for Software Revision 6.2 and greater",
                      MB_OK, "Corvane-Link UPDATE");
  show("Form15");
}

void MainMenuWindow::Command2_Click() {
  Hide();
  show("Form6");
}

void MainMenuWindow::CommandButton2_Click() { show("Form14"); }

// The program ends in order: each window's close rule is asked, a recording is closed as its stop closes it (a
// Kestra file gets its header), and the main loop unloads every window once the running loops have returned.
void MainMenuWindow::Command4_Click() {
  for (const int n : kClosed) {
    const std::string name = window_name(n);
    notify_lifecycle(name + ".UnloadRequest");
    try {
      fm::forms::unload(name);
    } catch (...) {
      // A window's refusal does not keep the program.
    }
  }
  Globals& g = globals();
  if (g.TextRecording) stop_text_recording(g);
  if (g.RecorderRecording) stop_recorder_recording(g);
  for (auto* buffer : {&g.RecordMarkers, &g.RecordSpO2, &g.RecordHeartRate, &g.RecordPulseDistention,
                       &g.RecordBreathDistention, &g.RecordBreathRate, &g.RecordErrorCode}) {
    buffer->clear();
    buffer->shrink_to_fit();
  }
  clear_smoothing_windows(g);
  clear_trend_values(g);
  g.ErrorCodeHistory.fill(0);
  request_program_end();
}

void MainMenuWindow::Command1_Click() { show("Form2"); }

// Nothing reads the cut-off; a text that is no number leaves it as it was.
void MainMenuWindow::Command5_Click() {
  const std::string text = fm::forms::get(control("Text3"), "Text").to_text().value_or("");
  if (!fm::IsNumeric(text)) return;
  if (const std::optional<double> v = fm::Variant(text).to_r8()) globals().BreathingCutoff = static_cast<float>(*v);
}

}  // namespace pulsara
