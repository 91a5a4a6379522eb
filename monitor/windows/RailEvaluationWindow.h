// Form16 ("Form16"): the rail evaluation view.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class RailEvaluationWindow final : public ProgramWindow<RailEvaluationWindow> {
 public:
  explicit RailEvaluationWindow(const std::filesystem::path& layouts) : ProgramWindow("Form16", layouts) {}
};

}  // namespace pulsara
