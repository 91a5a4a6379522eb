// A sink the debugger connects to a control's default source interface (a block's real control, the display
// control): every event goes to one handler. Answers E_NOTIMPL for type information and names.
#pragma once

#include <functional>

#include "platform/com/Events.h"

namespace fm::wire {

class DebuggerEventSink final : public ComObject<IDispatch> {
 public:
  using Handler = std::function<void(DISPID dispid, DISPPARAMS* params)>;
  DebuggerEventSink(IUnknown* control, Handler handler);
  ~DebuggerEventSink() override;

  bool connected() const { return m_point != nullptr; }
  // Unadvises and drops the handler: an event already on its way reaches nothing more.
  void disconnect();
  // An event's DISPID by name in the outgoing interface; -1 when unknown.
  DISPID dispid_of(const std::string& event) const;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 protected:
  void* query_extra(const IID& riid) override;

 private:
  ComPtr<IUnknown> m_control;
  ComPtr<IConnectionPoint> m_point;
  ComPtr<ITypeInfo> m_info;
  DWORD m_cookie = 0;
  IID m_iid{};
  Handler m_handler;
};

}  // namespace fm::wire
