// Form12: the window that shows the pulse's frequency content and the heart rate read from it.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class HeartRateFrequencyWindow final : public ProgramWindow<HeartRateFrequencyWindow> {
 public:
  explicit HeartRateFrequencyWindow(const std::filesystem::path& layouts) : ProgramWindow("Form12", layouts) {}
};

}  // namespace pulsara
