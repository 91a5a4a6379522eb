#include "core/wire/debugger/DebuggerEventSink.h"

namespace fm::wire {

DebuggerEventSink::DebuggerEventSink(IUnknown* control, Handler handler)
    : SourceEventSink(control), m_handler(std::move(handler)) {
  if (find_source()) advise();
}

HRESULT DebuggerEventSink::Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                  EXCEPINFO*, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // A handler may disconnect this sink (and free what its handler holds): run a copy, with the sink held.
  ComPtr<DebuggerEventSink> hold(this);
  const Handler handler = m_handler;
  static DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (handler) handler(dispid, params ? params : &none);
  return S_OK;
}

}  // namespace fm::wire
