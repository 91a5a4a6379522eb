// A browser started as the program starts it, on the test's machine root: the default parameter file, a data
// file, the class and the main window. The seams for the work of later code record into one trace.
#pragma once

#include "browser/state/Browser.h"
#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace kestraex::testing {

inline constexpr const char* kDataFile = "C:\\data\\x.ktq";

class RunningBrowser {
 public:
  RunningBrowser();  // writes the parameter file and kDataFile (4 channels, 2 strips, 100 scans)
  ~RunningBrowser();
  RunningBrowser(const RunningBrowser&) = delete;
  RunningBrowser& operator=(const RunningBrowser&) = delete;

  // RegisterPlaybackClass and InitInstance; false when the window did not come up.
  bool Start(std::string_view commandLine = kDataFile, int show = 1);
  // The message loop until the queue is empty for good (tests) or WM_QUIT; its result.
  int Loop();
  HWND Main() const { return b.MainWindow; }

  // "work <id>" for every command row handed over; "mouse <msg hex>" for every mouse routine called.
  std::vector<std::string> trace;
  std::string Traced() const;  // the trace joined by ", "
  bool doubleClickHandled = true;
  Browser b;
};

// The dialogs shown so far, one "Kind:text" line each (caption for template dialogs).
std::string DialogLines();
// The texts of the boxes shown since record `seen`, one a line; `seen` moves past them.
std::string MessagesSince(std::size_t& seen);
// From now on every message box is answered with its default button (MessagesSince reads their texts).
void AnswerMessageBoxesWithDefault();
// A dialog button's click as its dialog hears it, at once (a scripted mouse click would wait in the queue).
void PressDialogButton(HWND dialog, int id);

}  // namespace kestraex::testing
