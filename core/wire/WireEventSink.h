// One connection of a wire to the trigger control's default source interface. It finds the event DISPIDs by
// name when it connects and dispatches each event to the wire's trigger and validity handlers.
#pragma once

#include "platform/com/Events.h"
#include "core/wire/WireCtrl.h"

namespace fm::wire {

// A sink on a control's default source interface (a wire's trigger control, the debugger's blocks and display):
// it finds the connection point and the interface's type information, advises itself, and answers E_NOTIMPL for
// type information and names. The derived sink handles the events.
class SourceEventSink : public ComObject<IDispatch> {
 public:
  ~SourceEventSink() override;

  bool connected() const { return m_point != nullptr; }
  // Unadvises; forget() drops what the events reach, so an event already on its way reaches nothing.
  void disconnect();
  // An event's DISPID by name in the outgoing interface; -1 when unknown.
  DISPID dispid_of(const std::string& event) const;

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

 protected:
  explicit SourceEventSink(IUnknown* control) : m_control(control) {}
  // The default source point and its type information; false when the control has no usable one.
  bool find_source();
  // Advises the point found (no connection when that fails).
  void advise();
  virtual void forget() {}
  void* query_extra(const IID& riid) override;

 private:
  ComPtr<IUnknown> m_control;
  ComPtr<IConnectionPoint> m_found, m_point;
  ComPtr<ITypeInfo> m_info;
  DWORD m_cookie = 0;
  IID m_iid{};
};

class WireEventSink final : public SourceEventSink {
 public:
  // Connects on the real control (no connection when it has no usable source interface: connected() is false).
  WireEventSink(CWireCtrl* wire, IUnknown* control, const std::string& trigger_event);

  DISPID trigger_dispid() const { return m_trigger; }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 protected:
  void forget() override { m_wire = nullptr; }

 private:
  CWireCtrl* m_wire;
  DISPID m_trigger = DISPID_UNKNOWN;     // -1: every event
  DISPID m_invalidate = DISPID_UNKNOWN;  // -1: none
  DISPID m_validate = DISPID_UNKNOWN;
};

}  // namespace fm::wire
