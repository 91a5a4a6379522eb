// Form21 ("Weight Verification"): the chosen sensor's weight range, confirmed before monitoring; the shaved
// question first for the mouse collar and throat sensors.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class WeightVerificationWindow final : public ProgramWindow<WeightVerificationWindow> {
 public:
  explicit WeightVerificationWindow(const std::filesystem::path& layouts);
};

}  // namespace pulsara
