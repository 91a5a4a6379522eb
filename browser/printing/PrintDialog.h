// File Print and Print Setup: the PRINTBOX choices, the PRINTING box that lets a printout be cancelled, and
// the commands that run the window pictures and the continuous printout and report their failures.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kPrintBox = "PRINTBOX";
inline constexpr const char* kPrintingBox = "PRINTING";
inline constexpr int kPrintEntire = 3102, kPrintExcluding = 3103, kPrintRectangle = 3104, kPrintContinuous = 3105,
                     kPrintBestFit = 3107, kPrintStretch = 3108, kPrintTbf = 3110, kPrintTbr = 3111,
                     kPrintZoomLabel = 3112, kPrintZoom = 3113;
inline constexpr int kPrintingLine1 = 3201, kPrintingLine2 = 3202, kPrintingLine3 = 3203;

// 1 after OK (the choices stored), 0 after Cancel.
int PrintDialog(Browser& b, HWND owner);

// The PRINTING box over a printout: the main window disabled, the abort procedure installed; Cancel sets the
// abort flag the procedure reports. Its end enables the main window again and destroys the box.
class PrintProgress {
 public:
  PrintProgress(Browser& b, HDC printer);
  ~PrintProgress();
  PrintProgress(const PrintProgress&) = delete;
  PrintProgress& operator=(const PrintProgress&) = delete;

  // False when the abort procedure could not be installed.
  bool Install();
  void SetLine(int id, const std::string& text);
  bool Cancelled() const;
  HWND Box() const { return m_box; }

 private:
  Browser& m_b;
  HDC m_printer;
  HWND m_box = nullptr;
};

// Commands 108 and 109.
void PrintCommand(Browser& b);
void PrintSetupCommand(Browser& b);

void RegisterPrintDialogs(HINSTANCE instance);

}  // namespace kestraex
