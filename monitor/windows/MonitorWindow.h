// Form4 ("Monitor Subject"): the monitor window. It shows the smoothed vital signs, their trends and the pulse
// pleth, and holds the commands of monitoring and recording.
//
// Start/Reset, Pause and Stop run their handlers before their buttons fire DataReady: Start/Reset's wire then
// starts the scan, Pause's breaks it; Stop breaks it from its handler. The clicks arrive inside the running
// scan's pump, even between two samples of a chunk, so the handlers change the shared state in place.
#pragma once

#include <cstdint>

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class MonitorWindow final : public ProgramWindow<MonitorWindow> {
 public:
  explicit MonitorWindow(const std::filesystem::path& layouts);

  // Smooth_Data, for the engine's late-bound call.
  static const fm::DispatchTable& dispatch_table();
  HRESULT call_Smooth_Data(LONG smoothingfactor);

  // Smooths the engine's latest evaluation, shows the values on this window and the summary window, then
  // appends a trend point. smoothingfactor (1, 2 or 3) is not changed.
  void Smooth_Data(std::int32_t& smoothingfactor);
  // Draws the trend histories on the trend scopes; a file marker then ends after one point.
  void LoadData();

  // Mark Trend File, from this window or the summary window: the count is read from Text11 and bounded at 50.
  void MarkTrendFile();

 protected:
  // The trend scopes stay disabled until the first Start/Reset.
  void after_initialize() override;

 private:
  // ---- Start/Reset, Pause, Stop ---------------------------------------------------------------------------------
  void CommandButton1_Click();
  void CommandButton2_Click();
  void CommandButton3_Click();
  // ---- The window's other commands ------------------------------------------------------------------------------
  void Command1_Click();   // Main Menu
  void Command2_Click();   // Summary
  void Command12_Click();  // View Diagnostic Window
  void Command5_Click();   // View Breath Pleth Window
  void Command3_Click();   // Set Alarms
  void Command4_Click() { MarkTrendFile(); }
  void Command8_Click();   // Clear Charts
  void Command9_Click();   // Alarm Silent
  void Command10_Click();  // Start Recording Data, or the stop of the recording
  void WriteVerixFile1_FileError(fm::forms::EventArgs& a);
  void Check9_Click();     // Cruise Control
  // ---- The trend scopes ------------------------------------------------------------------------------------------
  void bind_trend_handlers();
  void toggle_scale(int check);  // Check1 to Check8: "2 X" and "1/2 X"
  void Command6_Click(fm::forms::EventArgs& a);  // Up, by scope
  void Command7_Click(fm::forms::EventArgs& a);  // Down, by scope
  void User1_RunBlock();                         // the cursor read-out
};

// The monitor window of the program (made, not necessarily loaded); null before the windows are registered.
MonitorWindow* monitor_window();

}  // namespace pulsara
