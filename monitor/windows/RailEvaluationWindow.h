// Form16 ("Form16"): the rail evaluation view.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class RailEvaluationWindow final : public ProgramWindow<RailEvaluationWindow> {
 public:
  explicit RailEvaluationWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // +
  void Command2_Click();  // -
  void Command4_Click();  // zoom in X
  void Command5_Click();  // zoom out X
};

}  // namespace pulsara
