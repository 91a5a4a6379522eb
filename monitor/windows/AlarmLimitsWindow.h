// Form7 ("High and Low Alarm Values"): the alarm limits.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class AlarmLimitsWindow final : public ProgramWindow<AlarmLimitsWindow> {
 public:
  explicit AlarmLimitsWindow(const std::filesystem::path& layouts) : ProgramWindow("Form7", layouts) {}
};

}  // namespace pulsara
