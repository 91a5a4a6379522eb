// The error service stand-in: one process-wide list of handlers and a log; instances are thin views of it.
#include "platform/services/ErrorService.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <mutex>

namespace {

// Passes reported errors on to the registered handlers and keeps a log of calls and reports.
// Service objects hold no data of their own: they all work on one ServiceState, so an entry made
// through one of them also gets the reports sent through another. An entry starts empty, gets its
// handler through SetHandler, and takes part until it is removed or the service is unregistered.
// Sender name lookups and handler calls run with the state's mutex free, so they may call back
// into the service.
class HandlerEntry;

// The mutex guards all the other fields, and also the handler inside each entry. It is not
// recursive, so code that holds it must not call log_call or another function that locks.
struct ServiceState {
  std::mutex mutex;
  std::vector<fm::ComPtr<HandlerEntry>> entries;
  std::vector<fm::ErrorReport> reports;
  std::vector<std::string> calls;
  bool registered = false;
  DWORD cookie = 0;
  HRESULT fail_reports = S_OK;
  HRESULT fail_entries = S_OK;
  fm::SenderNameResolver resolver = nullptr;
};

ServiceState& state() {
  static ServiceState s;
  return s;
}

void log_call(std::string line) {
  ServiceState& s = state();
  std::lock_guard lock(s.mutex);
  s.calls.push_back(std::move(line));
}

// Gives an empty name when there is no sender, when the property cannot be read, or when its value
// is not a string; the report goes out all the same.
std::string default_sender_name(IDispatch* sender) {
  if (!sender) return {};
  fm::DispatchDriver driver{fm::ComPtr<IDispatch>(sender)};
  fm::Variant name;
  if (FAILED(driver.get("Name", &name)) || name.vt != VT_BSTR) return {};
  return fm::bstr_to_utf8(name.bstrVal);
}

// ---------------------------------------------------------------- late binding

// The IDispatch part of a dual interface I, answered from T's member table; no type information.
template <class T, class I>
class TableDispatch : public fm::ComObject<I> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(const IID& riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    return T::dispatch_table().get_ids_of_names(riid, names, count, ids);
  }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err) override {
    // The cast is valid only because T derives from TableDispatch<T, I>; a class must pass itself
    // as T.
    return T::dispatch_table().invoke(static_cast<T*>(this), dispid, riid, flags, params, result, excep, arg_err);
  }
};

// ---------------------------------------------------------------- the handler entry

class HandlerEntry final : public TableDispatch<HandlerEntry, IErrorHandlerEntry> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<HandlerEntry>;
    // Late-bound callers reach SetHandler only; GetHandler has to be called through the interface.
    static const fm::DispatchTable table(IID_IErrorHandlerEntry, "IErrorHandlerEntry",
                                         {M::method<&HandlerEntry::SetHandler, VT_EMPTY, VT_UNKNOWN>("SetHandler", 1)});
    return table;
  }

  HRESULT GetHandler(IUnknown** handler) override {
    if (!handler) return E_POINTER;
    std::lock_guard lock(state().mutex);
    return m_handler.copy_to(handler);
  }
  HRESULT SetHandler(IUnknown* handler) override {
    // Logged before the lock below is taken, since log_call locks the same mutex.
    log_call("SetHandler");
    fm::ComPtr<IUnknown> old;
    {
      std::lock_guard lock(state().mutex);
      // Releasing the last reference can run the handler's destructor, which may call the service
      // and would then deadlock on the mutex.
      old = std::exchange(m_handler, fm::ComPtr<IUnknown>(handler));
    }
    return S_OK;  // the old handler is released outside the lock
  }

  // Both under the state's lock, held by the caller.
  fm::ComPtr<IUnknown> handler_unlocked() const { return m_handler; }
  // Leaves the entry empty, so a client that still holds the entry no longer keeps the handler
  // alive.
  fm::ComPtr<IUnknown> take_handler() { return std::exchange(m_handler, nullptr); }

 private:
  fm::ComPtr<IUnknown> m_handler;
};

// ---------------------------------------------------------------- the service

class ErrorServiceObject final : public TableDispatch<ErrorServiceObject, IErrorService> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<ErrorServiceObject>;
    static const fm::DispatchTable table(
        IID_IErrorService, "IErrorService",
        {M::method<&ErrorServiceObject::ReportError, VT_EMPTY, VT_DISPATCH, VT_I4, VT_BSTR>("ReportError", 3)});
    return table;
  }

  HRESULT CreateHandlerEntry(IErrorHandlerEntry** entry) override {
    if (!entry) return E_POINTER;
    *entry = nullptr;
    log_call("CreateHandlerEntry");
    ServiceState& s = state();
    std::lock_guard lock(s.mutex);
    if (FAILED(s.fail_entries)) return s.fail_entries;
    auto made = fm::make_object<HandlerEntry>();
    // The list keeps a reference of its own next to the one handed to the caller, so the entry
    // stays registered when the caller releases its pointer.
    s.entries.push_back(made);
    *entry = made.detach();
    return S_OK;
  }

  HRESULT RemoveHandlerEntry(IErrorHandlerEntry* entry) override {
    log_call("RemoveHandlerEntry");
    ServiceState& s = state();
    fm::ComPtr<HandlerEntry> removed;
    fm::ComPtr<IUnknown> handler;
    {
      std::lock_guard lock(s.mutex);
      auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const fm::ComPtr<HandlerEntry>& e) {
        // Only addresses are compared and the argument is never called through, so null or an
        // unknown pointer ends in E_INVALIDARG.
        return static_cast<IErrorHandlerEntry*>(e.get()) == entry;
      });
      if (it == s.entries.end()) return E_INVALIDARG;
      removed = std::move(*it);
      s.entries.erase(it);
      handler = removed->take_handler();
    }
    return S_OK;  // references drop here, outside the lock
  }

  // Every handler is called synchronously, in registration order, over a snapshot with references held, so a
  // handler may register, remove or report again from inside its call.
  HRESULT ReportError(IDispatch* sender, LONG code, BSTR text) override {
    ServiceState& s = state();
    fm::SenderNameResolver resolver;
    {
      std::lock_guard lock(s.mutex);
      // Copied out so that the resolver, which may ask the sender for its name, runs without the
      // lock.
      resolver = s.resolver;
    }
    const std::string name = resolver ? resolver(sender) : default_sender_name(sender);
    const std::string message = fm::bstr_to_utf8(text);
    std::vector<fm::ComPtr<IUnknown>> handlers;
    {
      std::lock_guard lock(s.mutex);
      s.calls.push_back("ReportError(" + name + ", " + std::to_string(code) + ", " + message + ")");
      s.reports.push_back(fm::ErrorReport{name, code, message});
      // Checked after logging, so a forced failure still leaves its report in the log.
      if (FAILED(s.fail_reports)) return s.fail_reports;
      for (auto& e : s.entries) {
        fm::ComPtr<IUnknown> h = e->handler_unlocked();
        // An entry whose SetHandler has not been called yet has nothing to notify.
        if (h) handlers.push_back(std::move(h));
      }
    }
    for (auto& h : handlers) {
      auto handler = h.query<ICustomErrorHandler>();
      // SetHandler takes any IUnknown, so the needed interface is checked only here.
      if (!handler) continue;
      BSTR owned_name = fm::alloc_bstr_utf8(name);  // the handler frees it
      fm::Bstr own_text = fm::Bstr::copy_of(text);  // the handler may not keep or change the caller's text
      // The result is ignored, so a handler that fails does not keep the later ones from being
      // called.
      handler->ProcessErrorCode(owned_name, code, own_text.get());
    }
    return S_OK;
  }
};

HRESULT create_service(const IID& riid, void** ppv) { return fm::create_instance<ErrorServiceObject>(riid, ppv); }

}  // namespace

namespace fm {

void register_error_service() {
  ServiceState& s = state();
  std::lock_guard lock(s.mutex);
  // A repeated call must not add a second class object, because its cookie would overwrite the one
  // needed to revoke the first.
  if (s.registered) return;
  s.cookie = add_class_object(CLSID_ErrorService, &create_service);
  s.registered = true;
}

void unregister_error_service() {
  ServiceState& s = state();
  // Declared outside the locked block so that the references drop after the mutex is free. The
  // name resolver is not reset here and stays in force for a later registration.
  std::vector<ComPtr<HandlerEntry>> entries;
  std::vector<ComPtr<IUnknown>> handlers;
  {
    std::lock_guard lock(s.mutex);
    if (s.registered) revoke_class_object(s.cookie);
    s.registered = false;
    s.cookie = 0;
    entries.swap(s.entries);
    for (auto& e : entries) handlers.push_back(e->take_handler());
    s.reports.clear();
    s.calls.clear();
    s.fail_reports = S_OK;
    s.fail_entries = S_OK;
  }
}

bool error_service_registered() {
  std::lock_guard lock(state().mutex);
  return state().registered;
}

void set_error_sender_name_resolver(SenderNameResolver resolver) {
  std::lock_guard lock(state().mutex);
  state().resolver = resolver;
}

std::vector<ErrorReport> error_service_reports() {
  std::lock_guard lock(state().mutex);
  // Returns a copy, which the caller can read while new reports arrive.
  return state().reports;
}

std::vector<std::string> error_service_calls() {
  std::lock_guard lock(state().mutex);
  return state().calls;
}

void clear_error_service_log() {
  // Empties the log only; entries, handlers and forced failure codes stay.
  std::lock_guard lock(state().mutex);
  state().reports.clear();
  state().calls.clear();
}

void error_service_fail_reports(HRESULT hr) {
  std::lock_guard lock(state().mutex);
  // Stays in force for every later report until it is set to S_OK or the service is unregistered.
  state().fail_reports = hr;
}

void error_service_fail_entries(HRESULT hr) {
  std::lock_guard lock(state().mutex);
  state().fail_entries = hr;
}

}  // namespace fm
