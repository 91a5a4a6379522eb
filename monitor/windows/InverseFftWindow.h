// Form17 ("Form17"): the inverse-FFT views.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class InverseFftWindow final : public ProgramWindow<InverseFftWindow> {
 public:
  explicit InverseFftWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // close
  void Command2_Click();  // zoom in Y
  void Command3_Click();  // zoom out Y
  void Command4_Click();  // zoom in X
  void Command5_Click();  // zoom out X
};

}  // namespace pulsara
