// Form19 ("Insufficient Light"): the insufficient-light advice.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class InsufficientLightWindow final : public ProgramWindow<InsufficientLightWindow> {
 public:
  explicit InsufficientLightWindow(const std::filesystem::path& layouts) : ProgramWindow("Form19", layouts) {}
};

}  // namespace pulsara
