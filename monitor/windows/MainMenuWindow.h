// Form5 ("Pulsara Main"): the main menu.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MainMenuWindow final : public ProgramWindow<MainMenuWindow> {
 public:
  explicit MainMenuWindow(const std::filesystem::path& layouts) : ProgramWindow("Form5", layouts) {}
};

}  // namespace pulsara
