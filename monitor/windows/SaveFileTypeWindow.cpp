// The Save File Type window's buttons.
#include "monitor/windows/SaveFileTypeWindow.h"

#include "monitor/globals/Globals.h"
#include "platform/forms/Forms.h"

namespace pulsara {

namespace {

fm::ComPtr<fm::forms::Form> monitor() { return fm::forms::form("Form4"); }

void enable_monitor() {
  if (const fm::ComPtr<fm::forms::Form> m = monitor()) m->set_enabled(true);
}

}  // namespace

SaveFileTypeWindow::SaveFileTypeWindow(const std::filesystem::path& layouts) : ProgramWindow("Form8", layouts) {
  on("Command1_Click", &SaveFileTypeWindow::Command1_Click);
  on("Command2_Click", &SaveFileTypeWindow::Command2_Click);
  on("Command3_Click", &SaveFileTypeWindow::Command3_Click);
  // After the close rule: a close that only hid this window gives the monitor window back.
  on("Form_QueryUnload", &SaveFileTypeWindow::Form_QueryUnload);
}

// The window closes after the start whether the dialog was confirmed or cancelled.
void SaveFileTypeWindow::Command1_Click() {
  enable_monitor();
  Globals& g = globals();
  if (g.TextRecording) return;
  g.StartTextTrendFile();
  Hide();
}

void SaveFileTypeWindow::Command2_Click() {
  enable_monitor();
  Globals& g = globals();
  if (g.RecorderRecording) return;
  g.StartRecorderTrendFile();
  Hide();
}

void SaveFileTypeWindow::Command3_Click() {
  Hide();
  if (const fm::ComPtr<fm::forms::Form> m = monitor()) m->Show();
  enable_monitor();
}

void SaveFileTypeWindow::Form_QueryUnload() {
  if (!visible() && loaded() && !program_end_requested()) enable_monitor();
}

}  // namespace pulsara
