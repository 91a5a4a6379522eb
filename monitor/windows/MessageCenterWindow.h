// Form3 ("Message Center"): the FFT diagnostic view and the control loop's messages.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MessageCenterWindow final : public ProgramWindow<MessageCenterWindow> {
 public:
  explicit MessageCenterWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // Close
  void Command2_Click();  // Y max twice
  void Command3_Click();  // Y max half
  void Command4_Click();  // Zoom out X scale
  void Command5_Click();  // Zoom in X scale
};

}  // namespace pulsara
