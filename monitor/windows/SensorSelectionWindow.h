// Form18 ("Sensor Selection"): the sensors of the chosen subject class. A sensor button records the sensor kind,
// the detection thresholds and breath distention, presets the anesthesia alarms and the distention scope, and
// leads to the weight verification or straight to the monitor window.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class SensorSelectionWindow final : public ProgramWindow<SensorSelectionWindow> {
 public:
  explicit SensorSelectionWindow(const std::filesystem::path& layouts);
};

}  // namespace pulsara
