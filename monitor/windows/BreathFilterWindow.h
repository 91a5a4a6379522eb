// Form13 ("Form13"): the breath filter scopes.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class BreathFilterWindow final : public ProgramWindow<BreathFilterWindow> {
 public:
  explicit BreathFilterWindow(const std::filesystem::path& layouts) : ProgramWindow("Form13", layouts) {}
};

}  // namespace pulsara
