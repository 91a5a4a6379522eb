// Form20 ("Subject Selection"): the subject class, which decides the sensor frame the sensor selection shows.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SubjectSelectionWindow final : public ProgramWindow<SubjectSelectionWindow> {
 public:
  explicit SubjectSelectionWindow(const std::filesystem::path& layouts);
};

}  // namespace pulsara
