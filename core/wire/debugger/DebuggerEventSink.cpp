#include "core/wire/debugger/DebuggerEventSink.h"

#include "core/wire/WireEventSink.h"

namespace fm::wire {

DebuggerEventSink::DebuggerEventSink(IUnknown* control, Handler handler)
    : m_control(control), m_handler(std::move(handler)) {
  ComPtr<IConnectionPointContainer> cpc = m_control.query<IConnectionPointContainer>();
  if (!cpc) return;
  ComPtr<IConnectionPoint> point = default_source_point(control, cpc.get(), &m_iid);
  if (!point) return;
  m_info = interface_type_info(control, m_iid, nullptr);
  if (FAILED(point->Advise(static_cast<IDispatch*>(this), &m_cookie))) return;
  m_point = std::move(point);
}

DebuggerEventSink::~DebuggerEventSink() { disconnect(); }

void DebuggerEventSink::disconnect() {
  m_handler = nullptr;
  if (ComPtr<IConnectionPoint> p = std::move(m_point)) {
    m_point = nullptr;
    p->Unadvise(m_cookie);
  }
}

DISPID DebuggerEventSink::dispid_of(const std::string& event) const { return event_dispid(m_info.get(), event); }

void* DebuggerEventSink::query_extra(const IID& riid) {
  return riid == m_iid && riid != GUID_NULL ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT DebuggerEventSink::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo) *pctinfo = 0;
  return E_NOTIMPL;
}

HRESULT DebuggerEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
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
