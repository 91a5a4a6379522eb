// Message boxes, beeps, DoEvents, the application object and the runtime-error report.
#include "platform/forms/Runtime.h"

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Typing.h"
#include "platform/win/Input.h"
#include "platform/services/ErrorService.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {
// Serves handler code with message boxes, keystrokes and error reports, and keeps the host's own
// windows. Three function-local statics hold the state: this log, the window list and the
// Application object; reset_runtime_for_test puts all three back. SendKeys reads its whole text
// before it delivers a stroke, then feeds the active form at once or from the message loop. The
// host windows share one procedure, which turns end-of-run messages into end_program.
std::vector<std::string>& error_log() {
  static std::vector<std::string> log;
  return log;
}
}  // namespace

namespace {

// Kept in creation order: start_host makes the main window first, and host_main_window returns the
// front entry.
std::vector<HWND>& host_windows() {
  static std::vector<HWND> windows;
  return windows;
}

constexpr UINT kEndRunRequest = 0x1044;
constexpr UINT kMainEndRequest = 0x1069;

// One procedure serves the host classes, so it asks the window for its class name and folds the
// case before comparing with the lower-case names.
LRESULT host_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  char cls[64] = {};
  GetClassName(hwnd, cls, sizeof cls);
  const std::string name = fold_name(std::string_view(cls));
  const bool main = name == "thundermain" || name == "thunderrt6main";
  // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off:
  // 0xF063 still counts as SC_CLOSE, 0xF060.
  if ((msg == kEndRunRequest && w == 51 && name == "wndclass_desked_gsk") || (main && msg == kMainEndRequest) ||
      (main && msg == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE)) {
    end_program();
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

HWND make_host_window(const char* cls, DWORD style) {
  WNDCLASS existing{};
  // A class stays registered after its windows are gone, so a second start_host finds it here and
  // skips the registration.
  if (!GetClassInfo(nullptr, cls, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &host_window_proc;
    wc.lpszClassName = cls;
    RegisterClass(&wc);
  }
  HWND h = CreateWindowEx(0, cls, "", style, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (h) host_windows().push_back(h);
  return h;
}

}  // namespace

HWND start_host(HostMode mode) {
  // Drops the windows of an earlier start, so repeated calls do not pile them up.
  stop_host();
  if (mode == HostMode::BuiltProgram) return make_host_window("ThunderRT6Main", WS_POPUP);
  HWND main = make_host_window("ThunderMain", WS_POPUP);
  make_host_window("wndclass_desked_gsk", WS_OVERLAPPEDWINDOW);
  make_host_window("VBBubble", WS_POPUP);
  make_host_window("VBFloatingPalette", WS_POPUP);
  return main;
}

HWND host_main_window() { return host_windows().empty() ? nullptr : host_windows().front(); }

void stop_host() {
  // A window may have been destroyed by other means since it was listed, hence the check.
  for (HWND h : host_windows())
    if (IsWindow(h)) DestroyWindow(h);
  host_windows().clear();
}

Application& App() {
  static Application app;
  return app;
}

int MsgBox(std::string_view prompt, UINT buttons, std::string_view title) {
  // A string_view need not end in a null character, and MessageBox needs C strings, so both texts
  // are copied.
  const std::string text(prompt);
  const std::string caption(title.empty() ? std::string_view(App().Title) : title);
  // The mask keeps the button set alone: MB_YESNO | MB_ICONQUESTION, 0x24, becomes 4.
  return MessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), buttons & MB_TYPEMASK);
}

void Beep() { MessageBeep(0); }

void DoEvents() { pump_pending(); }

namespace {
// The keystrokes a SendKeys text stands for; false when it holds something we cannot read.
bool parse_keys(std::string_view text, std::vector<Keystroke>& out) {
  SHORT held = 0;
  auto push = [&](Keystroke k) {
    // Adds the held keys to the shift state the stroke brings itself. They are dropped after one
    // stroke, so "^ab" is Ctrl+A and then a plain b.
    k.shift = static_cast<SHORT>(k.shift | held);
    if (held & (kCtrlMask | kAltMask)) k.ascii = 0;  // a held Ctrl or Alt makes no character here
    out.push_back(k);
    held = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') held |= kShiftMask;
    else if (c == '^') held |= kCtrlMask;
    else if (c == '%') held |= kAltMask;
    else if (c == '~') push(kEnter);
    else if (c == '{') {
      // "{}}" is a closing brace; otherwise up to the next one.
      const std::size_t close = text.find('}', i + 2);
      if (close == std::string_view::npos) return false;
      // For "{}}" at i = 0 the search starts at 2, so close is 2 and raw is the single character
      // "}". "{}" alone finds no close and is refused.
      const std::string_view raw = text.substr(i + 1, close - i - 1);
      const std::string name = fold_name(raw);
      i = close;
      if (name == "tab") push(kTab);
      else if (name == "enter") push(kEnter);
      else if (name == "esc" || name == "escape") push(kEscape);
      else if (name == "bs" || name == "backspace" || name == "bksp") push(kBackspace);
      else if (raw.size() == 1) push(keystrokes_of(raw).front());
      else return false;
    } else if (c == '}' || c == '(' || c == ')') {
      return false;
    } else {
      for (const Keystroke& k : keystrokes_of(text.substr(i, 1))) push(k);
    }
  }
  // A modifier with no key after it, as in "a+", makes the whole text invalid.
  return held == 0;
}

void send_to_active_form(const std::vector<Keystroke>& keys) {
  for (const Keystroke& k : keys) {
    // Looked up again for each stroke, since a handler may open or close a form midway. The ComPtr
    // holds the form while it handles the key; with no active form the stroke is dropped.
    ComPtr<Form> form(active_form());
    if (form) form->keystroke(k);
  }
}
}  // namespace

void SendKeys(std::string_view keys, bool wait) {
  std::vector<Keystroke> strokes;
  if (!parse_keys(keys, strokes)) throw DispatchException(0x800A0005, "Invalid procedure call or argument");
  // The lambda takes a copy of the strokes, because the local vector is gone by the time the
  // message loop runs it.
  if (wait) send_to_active_form(strokes);
  else input::at_ms(0, [strokes] { send_to_active_form(strokes); });
}

void report_runtime_error(IDispatch* sender, std::string_view where, SCODE code, std::string_view text) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  // Logged before the service is tried, so the error is kept even when the service is not
  // registered or cannot be created.
  error_log().push_back(std::string(where) + ": " + hex + " " + std::string(text));
  if (!error_service_registered()) return;
  ComPtr<IErrorService> service;
  if (FAILED(CoCreateInstance(CLSID_ErrorService, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorService,
                              service.put_void())) || !service)
    return;
  Bstr message{std::string_view(text)};
  service->ReportError(sender, code, message.get());
}

std::vector<std::string> runtime_errors() { return error_log(); }
void clear_runtime_errors() { error_log().clear(); }

void reset_runtime_for_test() {
  App() = Application{};
  host_windows().clear();  // the window manager's own reset takes the windows
  error_log().clear();
}

}  // namespace fm::forms
