// Form4 ("Monitor Subject"): the monitor window. It shows the smoothed vital signs, their trends and the pulse
// pleth, and holds the commands of monitoring and recording.
#pragma once

#include <cstdint>

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MonitorWindow final : public ProgramWindow<MonitorWindow> {
 public:
  explicit MonitorWindow(const std::filesystem::path& layouts) : ProgramWindow("Form4", layouts) {}

  // Smooths the engine's latest evaluation, shows the values on this window and the summary window, then
  // appends a trend point. smoothingfactor (1, 2 or 3) is not changed.
  void Smooth_Data(std::int32_t& smoothingfactor);
  // Draws the trend histories on the trend scopes.
  void LoadData() {}

 protected:
  // The trend scopes stay disabled until the first Start/Reset.
  void after_initialize() override;
};

// The monitor window of the program (made, not necessarily loaded); null before the windows are registered.
MonitorWindow* monitor_window();

}  // namespace pulsara
