// Form21 ("Weight Verification"): the weight verification.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class WeightVerificationWindow final : public ProgramWindow<WeightVerificationWindow> {
 public:
  explicit WeightVerificationWindow(const std::filesystem::path& layouts) : ProgramWindow("Form21", layouts) {}
};

}  // namespace pulsara
