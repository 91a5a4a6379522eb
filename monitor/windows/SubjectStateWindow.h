// Form15 ("Kemra"): the awake or anesthetized question, the first of the subject set-up chain. Either answer
// sets the subject state, the monitor window's caption and the unit's digital output 5, and which sensors may be
// chosen.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SubjectStateWindow final : public ProgramWindow<SubjectStateWindow> {
 public:
  explicit SubjectStateWindow(const std::filesystem::path& layouts);
};

}  // namespace pulsara
