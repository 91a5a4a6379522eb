// Form7 ("High and Low Alarm Values"): the alarm limits. Set Alarms and Close Window checks each alarm that is
// on against its fixed bounds and its partner, stores the valid entries and closes the window when all were
// valid; Default Values gives back the start-up settings.
#pragma once

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class AlarmLimitsWindow final : public ProgramWindow<AlarmLimitsWindow> {
 public:
  explicit AlarmLimitsWindow(const std::filesystem::path& layouts);

 private:
  void Command1_Click();  // Set Alarms and Close Window
  void Command2_Click();  // Default Values
};

}  // namespace pulsara
