// The summary window's commands.
#include "monitor/windows/SummaryWindow.h"

#include "monitor/windows/MonitorWindow.h"
#include "platform/com/Dispatch.h"
#include "platform/forms/Forms.h"

namespace pulsara {

SummaryWindow::SummaryWindow(const std::filesystem::path& layouts) : ProgramWindow("Form9", layouts) {
  on("Command1_Click", &SummaryWindow::Command1_Click);
  on("Command2_Click", &SummaryWindow::Command2_Click);
}

void SummaryWindow::Command1_Click() {
  Hide();
  if (const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4")) monitor->Show();
}

// The count is the monitor window's, so both windows count towards the same 50.
void SummaryWindow::Command2_Click() {
  MonitorWindow* monitor = monitor_window();
  if (!monitor) throw fm::DispatchException(E_POINTER, "Form4: Object variable not set");
  monitor->MarkTrendFile();
}

}  // namespace pulsara
