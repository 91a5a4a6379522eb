// Message boxes, beeps, DoEvents, the application object and the runtime-error report.
#include "platform/forms/Runtime.h"

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/services/ErrorService.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {
std::vector<std::string>& error_log() {
  static std::vector<std::string> log;
  return log;
}
}  // namespace

namespace {

std::vector<HWND>& host_windows() {
  static std::vector<HWND> windows;
  return windows;
}

constexpr UINT kEndRunRequest = 0x1044;
constexpr UINT kMainEndRequest = 0x1069;

LRESULT host_window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  char cls[64] = {};
  GetClassName(hwnd, cls, sizeof cls);
  const std::string name = fold_name(std::string_view(cls));
  const bool main = name == "thundermain" || name == "thunderrt6main";
  if ((msg == kEndRunRequest && w == 51 && name == "wndclass_desked_gsk") || (main && msg == kMainEndRequest) ||
      (main && msg == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE)) {
    end_program();
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

HWND make_host_window(const char* cls, DWORD style) {
  WNDCLASS existing{};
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
  for (HWND h : host_windows())
    if (IsWindow(h)) DestroyWindow(h);
  host_windows().clear();
}

Application& App() {
  static Application app;
  return app;
}

int MsgBox(std::string_view prompt, UINT buttons, std::string_view title) {
  const std::string text(prompt);
  const std::string caption(title.empty() ? std::string_view(App().Title) : title);
  return MessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), buttons & MB_TYPEMASK);
}

void Beep() { MessageBeep(0); }

void DoEvents() { pump_pending(); }

void report_runtime_error(IDispatch* sender, std::string_view where, SCODE code, std::string_view text) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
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
