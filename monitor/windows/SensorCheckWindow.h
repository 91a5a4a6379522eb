// Form23 ("Sensor Check"): the sensor-change question.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SensorCheckWindow final : public ProgramWindow<SensorCheckWindow> {
 public:
  explicit SensorCheckWindow(const std::filesystem::path& layouts) : ProgramWindow("Form23", layouts) {}
};

}  // namespace pulsara
