// Form11 ("Quick Averaging Diagnostics"): the averaging diagnostics.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class AveragingDiagnosticsWindow final : public ProgramWindow<AveragingDiagnosticsWindow> {
 public:
  explicit AveragingDiagnosticsWindow(const std::filesystem::path& layouts) : ProgramWindow("Form11", layouts) {}
};

}  // namespace pulsara
