// Form3 ("Message Center"): the FFT diagnostic view and the control loop's messages.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MessageCenterWindow final : public ProgramWindow<MessageCenterWindow> {
 public:
  explicit MessageCenterWindow(const std::filesystem::path& layouts) : ProgramWindow("Form3", layouts) {}
};

}  // namespace pulsara
