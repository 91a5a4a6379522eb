// Message boxes, beeps, DoEvents, the application object and the runtime-error report.
#include "platform/forms/Runtime.h"

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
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
  Bstr message(alloc_bstr_utf8(text));
  service->ReportError(sender, code, message.get());
}

std::vector<std::string> runtime_errors() { return error_log(); }
void clear_runtime_errors() { error_log().clear(); }

void reset_runtime_for_test() {
  App() = Application{};
  error_log().clear();
}

}  // namespace fm::forms
