// Form11 ("Quick Averaging Diagnostics"): averages the five vital signs over the slider's time, by hand or every
// 5, 10 or 15 minutes, shows the means (the engine feeds the sums) and writes them as lines of a diagnostic file.
#pragma once

#include <string>

#include "monitor/windows/ProgramWindow.h"
#include "platform/com/Dispatch.h"

namespace pulsara {

class AveragingDiagnosticsWindow final : public ProgramWindow<AveragingDiagnosticsWindow> {
 public:
  explicit AveragingDiagnosticsWindow(const std::filesystem::path& layouts);

  // Appends the means of a completed auto-run averaging (the engine calls it) or of one that timed out.
  void writecontdatatofile();

  // writecontdatatofile, for the engine's late-bound call.
  static const fm::DispatchTable& dispatch_table();
  HRESULT call_writecontdatatofile();

 private:
  void Command1_Click();  // Begin Diagnostics
  void Command2_Click();  // Close Window
  void Command3_Click();  // Write Data to File
  void Command4_Click();  // Stop
  void Command5_Click();  // Start Auto Run Diagnostic
  void Option2_Click();   // New File
  void FmFileSaveDlg1_CancelChosen();
  void User1_RunBlock();  // a tick of Timer1: the auto-run period
  void User2_RunBlock();  // a tick of Timer2: the time-out

  void start_averaging();
  void arm_time_out();
  // Asks for a new file and writes its header lines; false when cancelled or the file could not be made.
  bool start_new_file(const char* data_sets);
  void write_line(bool count);

  std::string DiagFileName;
};

// The window, when it is made.
AveragingDiagnosticsWindow* averaging_window();

}  // namespace pulsara
