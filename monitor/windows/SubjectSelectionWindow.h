// Form20 ("Subject Selection"): the subject selection.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SubjectSelectionWindow final : public ProgramWindow<SubjectSelectionWindow> {
 public:
  explicit SubjectSelectionWindow(const std::filesystem::path& layouts) : ProgramWindow("Form20", layouts) {}
};

}  // namespace pulsara
