// Form8 ("Save File Type"): the trend file's type and rate. The monitor window waits, disabled, while it is up;
// each of its buttons and its close box enable it again. The chosen rate stays selected for the whole run.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SaveFileTypeWindow final : public ProgramWindow<SaveFileTypeWindow> {
 public:
  explicit SaveFileTypeWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // Text File
  void Command2_Click();  // Kestra File
  void Command3_Click();  // Cancel
  void Form_QueryUnload();
};

}  // namespace pulsara
