// The error service: the in-process object every block reports its non-zero statuses to, and with which an
// error catcher registers as a handler. All instances share one process-wide state (handlers and log), so the
// reports of every deliverable reach every handler. It is offered through the class registry only while
// registered (register_error_service); unregistered, creation fails and the blocks skip their reports.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

#include <string>
#include <vector>

inline constexpr CLSID CLSID_ErrorService = fm::guid("{C9557C2D-CC5B-11D4-B3A5-005004986706}");
inline constexpr IID IID_IErrorService = fm::guid("{C9557C2C-CC5B-11D4-B3A5-005004986706}");
inline constexpr IID IID_IErrorHandlerEntry = fm::guid("{6E1B8F52-3D0A-4C47-9B21-5A7D2C9E0F13}");
inline constexpr IID IID_ICustomErrorHandler = fm::guid("{22CCFC20-CC56-11D4-B3A5-005004986706}");

// What a handler implements. The handler owns ctrlName (a fresh copy for each call) and frees it; errMsg stays the
// caller's.
struct ICustomErrorHandler : IUnknown {
  static constexpr const IID& iid = IID_ICustomErrorHandler;
  using Base = IUnknown;
  virtual HRESULT ProcessErrorCode(BSTR ctrlName, LONG errCode, BSTR errMsg) = 0;  // slot 3
};

// One registration: the service holds a reference on the handler from SetHandler until RemoveHandlerEntry.
struct IErrorHandlerEntry : IDispatch {
  static constexpr const IID& iid = IID_IErrorHandlerEntry;
  using Base = IDispatch;
  virtual HRESULT GetHandler(IUnknown** handler) = 0;  // slot 7
  virtual HRESULT SetHandler(IUnknown* handler) = 0;   // slot 8
};

struct IErrorService : IDispatch {
  static constexpr const IID& iid = IID_IErrorService;
  using Base = IDispatch;
  virtual HRESULT CreateHandlerEntry(IErrorHandlerEntry** entry) = 0;            // slot 7
  virtual HRESULT RemoveHandlerEntry(IErrorHandlerEntry* entry) = 0;             // slot 8
  virtual HRESULT ReportError(IDispatch* sender, LONG code, BSTR text) = 0;      // slot 9
};

namespace fm {

// Offers CLSID_ErrorService in this process (the programs do at start; tests that want the service do).
void register_error_service();
// Withdraws it; registered handlers are released and the log is cleared.
void unregister_error_service();
bool error_service_registered();

// The control name a report carries: by default the sender's "Name" property (read through IDispatch); the
// control hosting installs a resolver that asks the sender's extender.
using SenderNameResolver = std::string (*)(IDispatch* sender);
void set_error_sender_name_resolver(SenderNameResolver resolver);  // null: the default

// What the service received, for tests: one line per call, e.g. "ReportError(Scan1, -2147024882, Not enough
// memory)", "CreateHandlerEntry", "SetHandler", "RemoveHandlerEntry".
struct ErrorReport {
  std::string sender;
  LONG code = 0;
  std::string text;
};
std::vector<ErrorReport> error_service_reports();
std::vector<std::string> error_service_calls();
void clear_error_service_log();

// Test seams: the next calls answer these codes (S_OK: normal again). A failed ReportError still logs the call
// but reaches no handler; a failed CreateHandlerEntry gives no entry.
void error_service_fail_reports(HRESULT hr);
void error_service_fail_entries(HRESULT hr);

}  // namespace fm
