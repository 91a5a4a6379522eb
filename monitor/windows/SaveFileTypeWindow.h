// Form8 ("Save File Type"): the trend file's type and rate.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SaveFileTypeWindow final : public ProgramWindow<SaveFileTypeWindow> {
 public:
  explicit SaveFileTypeWindow(const std::filesystem::path& layouts) : ProgramWindow("Form8", layouts) {}
};

}  // namespace pulsara
