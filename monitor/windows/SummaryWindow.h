// Form9 ("Pulsara Summary"): the summary of the vital signs. Its texts are written from outside; its own commands
// go back to the monitor window and mark the trend file the monitor window's way.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SummaryWindow final : public ProgramWindow<SummaryWindow> {
 public:
  explicit SummaryWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // Monitor Subject
  void Command2_Click();  // Mark Trend File
};

}  // namespace pulsara
