// Form9 ("Pulsara Summary"): the summary of the vital signs.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SummaryWindow final : public ProgramWindow<SummaryWindow> {
 public:
  explicit SummaryWindow(const std::filesystem::path& layouts) : ProgramWindow("Form9", layouts) {}
};

}  // namespace pulsara
