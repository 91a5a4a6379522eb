// Form18 ("Sensor Selection"): the sensor selection.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SensorSelectionWindow final : public ProgramWindow<SensorSelectionWindow> {
 public:
  explicit SensorSelectionWindow(const std::filesystem::path& layouts) : ProgramWindow("Form18", layouts) {}
};

}  // namespace pulsara
