// Form12 ("Form12"): the heart-rate spectrum view.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class HeartRateSpectrumWindow final : public ProgramWindow<HeartRateSpectrumWindow> {
 public:
  explicit HeartRateSpectrumWindow(const std::filesystem::path& layouts) : ProgramWindow("Form12", layouts) {}
};

}  // namespace pulsara
