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
// Keys as the user would type them into the active form (active_form): "{TAB}", "{ENTER}" or "~", "{ESC}",
// "{BS}", a character in braces ("{+}") or plain; "+", "^" and "%" hold Shift, Ctrl or Alt for the next key. With
// wait the keys have been handled, their handlers run, when it returns; without, the message loop handles them
// when it next runs. A text it cannot read raises error 5 and sends nothing.
void SendKeys(std::string_view keys, bool wait = false);

// An error that left a handler: reported to the error service (when it is registered) and kept in the log; the
// program goes on in its message loop. Lines read "Form1.Command1_Click: 0x800A000B Division by zero".
void report_runtime_error(IDispatch* sender, std::string_view where, SCODE code, std::string_view text);
std::vector<std::string> runtime_errors();
void clear_runtime_errors();

// The host's own windows. A built program has a hidden main window of class "ThunderRT6Main". Under the
// development host there is a hidden "ThunderMain", the environment's main window "wndclass_desked_gsk" (which
// takes the message 0x1044 with wParam 51 as the request to end the run) and windows of the classes "VBBubble"
// and "VBFloatingPalette". The end-of-run messages (0x1044 (51) to the environment, 0x1069 or a close command to
// a main window) end the program (end_program). Returns the hidden main window.
enum class HostMode { BuiltProgram, DevelopmentHost };
HWND start_host(HostMode mode);
HWND host_main_window();  // null before start_host
void stop_host();

// Resets App, the error log and the host windows (per test).
void reset_runtime_for_test();

}  // namespace fm::forms
