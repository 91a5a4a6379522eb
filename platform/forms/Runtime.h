// The runtime's helpers for handler code: message boxes, beeps, one pump of the message queue, the application
// object, and the report of an error raised in a handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/win/MessageBox.h"

namespace fm::forms {

// The application: its folder (Windows form, in the machine root) and title (the default message-box title).
struct Application {
  std::string Path = "C:\\";
  std::string Title = "Project1";
  std::string EXEName = "Project1";
};
Application& App();

// A modal message box through the dialog responder: buttons MB_OK, MB_OKCANCEL or MB_YESNO (no icon); the title
// defaults to App().Title. Owned by the active form. Returns IDOK, IDCANCEL, IDYES or IDNO.
int MsgBox(std::string_view prompt, UINT buttons = MB_OK, std::string_view title = {});
// A simple beep (recorded in the beep log).
void Beep();
// Dispatches every pending message once; handlers run inside it.
void DoEvents();

// An error that left a handler: reported to the error service (when it is registered) and kept in the log; the
// program goes on in its message loop. Lines read "Form1.Command1_Click: 0x800A000B Division by zero".
void report_runtime_error(IDispatch* sender, std::string_view where, SCODE code, std::string_view text);
std::vector<std::string> runtime_errors();
void clear_runtime_errors();

// Resets App and the error log (per test).
void reset_runtime_for_test();

}  // namespace fm::forms
