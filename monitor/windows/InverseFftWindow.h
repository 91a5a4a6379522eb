// Form17 ("Form17"): the inverse-FFT views.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class InverseFftWindow final : public ProgramWindow<InverseFftWindow> {
 public:
  explicit InverseFftWindow(const std::filesystem::path& layouts) : ProgramWindow("Form17", layouts) {}
};

}  // namespace pulsara
