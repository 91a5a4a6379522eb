// Form10 ("Breath Pleth"): the breath pleth view.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class BreathPlethWindow final : public ProgramWindow<BreathPlethWindow> {
 public:
  explicit BreathPlethWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // Close Window
};

}  // namespace pulsara
