// Form19 ("Insufficient Light"): how to get a better light signal; the engine shows it from its gain step.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class InsufficientLightWindow final : public ProgramWindow<InsufficientLightWindow> {
 public:
  explicit InsufficientLightWindow(const std::filesystem::path& layouts);

 protected:
  void after_initialize() override;
};

}  // namespace pulsara
