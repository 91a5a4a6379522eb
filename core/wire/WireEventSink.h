// One connection of a wire to the trigger control's default source interface. It finds the event DISPIDs by
// name when it connects and dispatches each event to the wire's trigger and validity handlers.
#pragma once

#include "platform/com/Events.h"
#include "core/wire/WireCtrl.h"

namespace fm::wire {

// The connection helpers of every sink the Wire deliverable connects (the debugger's too). The type information of
// one outgoing interface of a control, from its class information (flags: its implementation flags there).
ComPtr<ITypeInfo> interface_type_info(IUnknown* control, const IID& iid, INT* flags);
// An event's DISPID by name in that information; -1 when unknown.
DISPID event_dispid(ITypeInfo* info, const std::string& name);
// The default source connection point: IProvideClassInfo2's answer, else the first point marked default among
// those with type information (the property-notify one skipped), else the first not restricted.
ComPtr<IConnectionPoint> default_source_point(IUnknown* control, IConnectionPointContainer* cpc, IID* iid);

class WireEventSink final : public ComObject<IDispatch> {
 public:
  // Connects on the real control (no connection when it has no usable source interface: connected() is false).
  WireEventSink(CWireCtrl* wire, IUnknown* control, const std::string& trigger_event);
  ~WireEventSink() override;

  bool connected() const { return m_point != nullptr; }
  // Unadvises; the wire is forgotten, so an event already on its way reaches nothing.
  void disconnect();
  DISPID trigger_dispid() const { return m_trigger; }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 protected:
  void* query_extra(const IID& riid) override;

 private:
  CWireCtrl* m_wire;
  ComPtr<IUnknown> m_control;
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
  IID m_iid{};
  DISPID m_trigger = DISPID_UNKNOWN;     // -1: every event
  DISPID m_invalidate = DISPID_UNKNOWN;  // -1: none
  DISPID m_validate = DISPID_UNKNOWN;
};

}  // namespace fm::wire
