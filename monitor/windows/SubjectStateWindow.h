// Form15 ("Kemra"): the awake or anesthetized question.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SubjectStateWindow final : public ProgramWindow<SubjectStateWindow> {
 public:
  explicit SubjectStateWindow(const std::filesystem::path& layouts) : ProgramWindow("Form15", layouts) {}
};

}  // namespace pulsara
