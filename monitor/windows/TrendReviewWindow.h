// Form6 ("Quick View Trends"): the trend review. Its wired blocks read a text trend file: the header's rate, a
// marker scan in chunks of ten lines (ForLoop1 over DoLoop1), and views of records handed to the scopes and to
// the cursor's element pickers. The window's code prepares each read and turns values into texts.
//
// Everything runs nested in the click that started it: the dialog, the header, the whole scan. "Open Trend File"
// stays disabled from the dialog's close to the scan's end, so a scan always runs whole.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/windows/ProgramWindow.h"

namespace pulsara {

class TrendReviewWindow final : public ProgramWindow<TrendReviewWindow> {
 public:
  explicit TrendReviewWindow(const std::filesystem::path& layouts);

  // ---- The window's state -------------------------------------------------------------------------------------
  float ViewStartLine = 4;  // lines the view reader skips; never below 4
  float ViewLength = 2000;  // records per view
  std::int32_t FileRecordRate = 15;
  std::int32_t FullViewLength = 2000;
  std::int32_t ZoomViewLength = 1000;
  std::int16_t MarkerCount = -1;  // the last marker change found: -1 before the scan, 0 the header's hit
  static constexpr std::size_t kMarkerEntries = 51;
  std::array<double, kMarkerEntries> MarkerLines{};  // lines to skip for marker k; 0 not found

 protected:
  void after_initialize() override;  // the marker list, the state, everything but the file disabled

 private:
  // ---- Opening a file and the marker scan -----------------------------------------------------------------------
  void CommandButton1_Click();
  void FmFileOpenDlg1_OKChosen();
  void FmFileOpenDlg1_CancelChosen();
  void ForLoop1_RunBlock();
  void ForLoop1_ControlOut();
  void FMReadFile2_ErrorOccurred();
  void User12_RunBlock();  // the header's record rate
  void User6_RunBlock();   // a marker change
  void User9_RunBlock();   // the scan met the end of the file
  void User10_RunBlock();  // pulse and breath distention joined for CScope1
  // ---- Navigation and read-outs -----------------------------------------------------------------------------------
  void CommandButton3_RunBlock();  // "<"
  void CommandButton4_RunBlock();  // ">"
  void CommandButton5_RunBlock();  // "Zoom 1X"
  void CommandButton6_RunBlock();  // "Zoom 2X"
  void toggle_scale(int check);    // Check1 to Check4: "2 X"
  void Command6_Click(fm::forms::EventArgs& a);  // Up, by scope
  void Command7_Click(fm::forms::EventArgs& a);  // Down, by scope
  void User1_RunBlock();                         // the cursor
  void show_value(const char* user, const char* text, int decimals, const char* unit);
  void User8_RunBlock();  // the error code at the cursor
  void User7_RunBlock();  // a marker chosen
  void Command1_Click();  // Main Menu

  void start_scan();  // the resets of an accepted file
  void end_scan(bool scanned);
  void enable_view(bool enabled);
  void enable_scopes(bool enabled);
  void prepare_read();
  void write_extent();

  bool m_file_accepted = false;  // a cancel then rescans the last file
  bool m_scanning = false;
  bool m_scan_failed = false;
};

// The review window of the program (made, not necessarily loaded); null before the windows are registered.
TrendReviewWindow* trend_review_window();

}  // namespace pulsara
