// Form23 ("Sensor Check"): after a stop, whether the sensor changed; YES starts the chain again.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SensorCheckWindow final : public ProgramWindow<SensorCheckWindow> {
 public:
  explicit SensorCheckWindow(const std::filesystem::path& layouts);
};

}  // namespace pulsara
