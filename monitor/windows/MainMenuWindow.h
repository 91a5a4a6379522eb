// Form5 ("Pulsara Main"): the main menu. Every road of the program starts here: the subject set-up chain to the
// monitor window, the trend review, the recorder program, the training notice; Close Program ends the program.
// Its hidden service controls hold the values the engine reads while it monitors.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MainMenuWindow final : public ProgramWindow<MainMenuWindow> {
 public:
  explicit MainMenuWindow(const std::filesystem::path& layouts);

 private:
  void Command3_Click();        // Monitor Subject
  void Command2_Click();        // Quick View Trends
  void CommandButton2_Click();  // the training notice
  void Command4_Click();        // Close Program
  void Command1_Click();        // Set Wavelengths (hidden)
  void Command5_Click();        // Set New Breathing Cutoff (hidden)
};

}  // namespace pulsara
