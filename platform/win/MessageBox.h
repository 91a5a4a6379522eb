// Message boxes, the one responder that answers every dialog of the system, and the beep recorder.
#pragma once

#include "platform/com/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;  // a dialog form closed from its title bar

// Modal: a nested loop dispatches posted messages and timers while the box is up. caption NULL gives "Error".
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);

BOOL MessageBeep(UINT type);  // 0, 0xFFFFFFFF, MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONASTERISK, MB_ICONQUESTION
BOOL Beep(DWORD frequency, DWORD duration_ms);

namespace fm {

// A dialog as the responder sees it. Other dialog kinds ("FileOpen", "PropertyFrame", ...) use the same record.
struct DialogRequest {
  std::string kind;     // "MessageBox"
  std::string caption;
  std::string text;
  UINT style = 0;
  HWND owner = nullptr;
  std::vector<int> buttons;  // the answers the dialog accepts, in order
  int default_answer = 0;
  // File dialogs: the folder they open in (a C:\ path) and the chosen type (1-based, 0 the first).
  std::string folder;
  int filter_index = 0;
  // Colour dialog: the caller's 16 custom colours (0x00BBGGRR); an answer's second line may give them back as
  // 16 "#RRGGBB" words.
  std::vector<COLORREF> custom_colours;
};

struct DialogAnswer {
  int button = 0;            // one of the request's buttons
  std::string text;          // e.g. a file name, for dialogs that return one
  std::int64_t after_ms = 0; // the dialog stays up this long (clock time) before answering; its loop runs meanwhile
};

// Queues the answer to the next dialog. `expect` (when not empty) must be contained in the dialog's text or
// caption, otherwise the dialog counts as unscripted.
void dialog_answer_next(int button, std::string expect = {}, std::int64_t after_ms = 0);
void dialog_answer_next(DialogAnswer answer, std::string expect = {});
// A function that answers dialogs the queue does not (return false to decline).
void dialog_set_handler(std::function<bool(const DialogRequest&, DialogAnswer&)> handler);
// What happens to a dialog that nothing answers: in a test, the hook fails the test (it is set by the per-test
// setup); without it, the dialog is recorded and answered with its default button.
void dialog_set_unscripted_hook(std::function<void(const DialogRequest&)> hook);
// With a display the presenter shows the dialog and returns the user's answer (installed by the display layer).
void dialog_set_presenter(std::function<DialogAnswer(const DialogRequest&)> presenter);

// Boxes on a screen: open shows a request's window (null when it has none), close takes it away. While they are
// set, a scripted answer kept up for after_ms shows the box's window meanwhile. Set by the forms runtime when the
// presenter turns screen dialogs on; empty functions turn them off.
struct DialogWindows {
  std::function<HWND(const DialogRequest&)> open;
  std::function<void(HWND)> close;
};
void dialog_set_windows(DialogWindows windows);
bool dialog_windows_on();
DialogWindows dialog_windows();

// Runs a request through the responder (queue, handler, presenter, default). Thread-safe. Used by MessageBox and
// by every other dialog of the platform. The nested loop of after_ms is the caller's job (see MessageBox).
DialogAnswer dialog_respond(const DialogRequest& request);

// Every dialog shown since the reset, as "Kind(caption|text|style hex) -> answer" lines; and the records.
std::vector<std::string> dialog_log();
std::vector<DialogRequest> dialog_records();
std::size_t dialog_pending_answers();
void dialog_reset();

// Beeps: "MessageBeep(0x30)", "Beep(440,100)".
std::vector<std::string> beep_log();
void beep_set_bell(bool ring_terminal_bell);  // the display turns this on
void beep_reset();

}  // namespace fm
