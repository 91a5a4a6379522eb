// Connection points and event firing, class information, and fm::AutomationObject: a class with a member table,
// an event table and a coclass description gets IDispatch, IConnectionPointContainer and IProvideClassInfo2.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"

struct IConnectionPoint;
struct IConnectionPointContainer;

struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr const IID& iid = IID_IEnumConnections;
  virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr const IID& iid = IID_IEnumConnectionPoints;
  virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cConnections) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
  static constexpr const IID& iid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr const IID& iid = IID_IConnectionPointContainer;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) = 0;
};

struct IPropertyNotifySink : IUnknown {
  static constexpr const IID& iid = IID_IPropertyNotifySink;
  virtual HRESULT OnChanged(DISPID dispID) = 0;
  virtual HRESULT OnRequestEdit(DISPID dispID) = 0;
};

struct IProvideClassInfo : IUnknown {
  static constexpr const IID& iid = IID_IProvideClassInfo;
  virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;
};

constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr const IID& iid = IID_IProvideClassInfo2;
  using Base = IProvideClassInfo;
  virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;
};

namespace fm {

// Asked before each sink; false ends the firing (the application quit, for example).
using GoOn = std::function<bool()>;

// One outgoing interface of an object and the sinks advised on it, in advise order.
class ConnectionPoint final : public ComObject<IConnectionPoint> {
 public:
  // owner: the object whose events these are (not held: it holds this point and detaches it when it goes).
  ConnectionPoint(IUnknown* owner, const IID& iid) : m_owner(owner), m_iid(iid) {}

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& interface_id() const { return m_iid; }
  std::size_t sink_count() const { return m_connections.size(); }
  void detach() { m_owner = nullptr; }

  // Calls fn(sink) for each sink in advise order, over a snapshot with references held. A sink unadvised
  // meanwhile is skipped; sinks advised meanwhile wait for the next firing; go_on is asked before each sink;
  // an exception of one sink is swallowed. The owner and this point stay alive throughout.
  void for_each_sink(const std::function<void(IUnknown* sink)>& fn, const GoOn& go_on = {});

  // An event to every sink: sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args, no result).
  // args in the order written (the firer's last argument is passed first). By-reference arguments (VT_BYREF|...)
  // point into the firer's variables, so what a sink writes through them is there afterwards.
  void fire(DISPID dispid, std::span<const VARIANT> args = {}, const GoOn& go_on = {});

  // IPropertyNotifySink points.
  void notify_changed(DISPID dispid);
  bool request_edit(DISPID dispid);  // false when any sink refuses

 private:
  struct Connection {
    DWORD cookie;
    ComPtr<IUnknown> sink;  // the sink's m_iid interface
  };
  bool advised(DWORD cookie) const;

  IUnknown* m_owner;
  IID m_iid;
  std::vector<Connection> m_connections;
  DWORD m_next_cookie = 1;
};

// A sink for one outgoing dispatch interface whose events go to a function. It answers QueryInterface for
// IUnknown, IDispatch and that IID, E_NOTIMPL for type information and names, and stays alive through its own
// calls even when the handler disconnects it.
class EventSink final : public ComObject<IDispatch> {
 public:
  using Handler = std::function<void(DISPID dispid, DISPPARAMS* params)>;
  EventSink(const IID& events, Handler handler) : m_iid(events), m_handler(std::move(handler)) {}

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

 protected:
  void* query_extra(const IID& riid) override { return riid == m_iid ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  IID m_iid;
  Handler m_handler;
};

// One advise, undone when it goes (or by disconnect()).
class EventConnection {
 public:
  EventConnection() = default;
  EventConnection(ComPtr<IConnectionPoint> point, DWORD cookie) : m_point(std::move(point)), m_cookie(cookie) {}
  EventConnection(EventConnection&& o) noexcept
      : m_point(std::move(o.m_point)), m_cookie(std::exchange(o.m_cookie, 0)) {}
  EventConnection& operator=(EventConnection&& o) noexcept {
    if (this != &o) {
      disconnect();
      m_point = std::move(o.m_point);
      m_cookie = std::exchange(o.m_cookie, 0);
    }
    return *this;
  }
  ~EventConnection() { disconnect(); }
  explicit operator bool() const { return m_point != nullptr; }
  void disconnect() {
    if (m_point) m_point->Unadvise(m_cookie);
    m_point = nullptr;
    m_cookie = 0;
  }

 private:
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
};

// The object's default source interface: IProvideClassInfo2's answer, else the first connection point that is not
// the property-notify one. E_NOINTERFACE when it has none.
HRESULT default_source_iid(IUnknown* object, IID* out);

// Advises a handler on the object's default source interface. An empty connection when that fails.
EventConnection connect_events(IUnknown* object, EventSink::Handler handler, HRESULT* hr = nullptr);

// Type information of the object's default source interface, from its class information (the implemented type
// flagged default and source); none when the object does not tell.
ComPtr<ITypeInfo> source_type_info(IUnknown* object);

// The name of an event (or member) in a type information, "#<dispid>" when it has none.
std::string member_name(ITypeInfo* info, DISPID dispid);

// IEnumConnectionPoints over a fixed list.
ComPtr<IEnumConnectionPoints> enum_connection_points(std::vector<ComPtr<IConnectionPoint>> points);

// A class with members, events and class information. The class provides
//   static const fm::DispatchTable& dispatch_table();
//   static const fm::EventTable& event_table();
//   static const fm::CoclassDesc& coclass();
// and fires with fire(dispid, {args...}). Connection points: its event interface, then IPropertyNotifySink.
template <class T, class... Extra>
class AutomationObject : public DispatchObject<T, IConnectionPointContainer, IProvideClassInfo2, Extra...> {
 public:
  AutomationObject()
      : m_events(make_object<ConnectionPoint>(this->unknown(), T::event_table().iid())),
        m_notify(make_object<ConnectionPoint>(this->unknown(), IID_IPropertyNotifySink)) {}
  ~AutomationObject() override {
    m_events->detach();
    m_notify->detach();
  }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    const CoclassDesc& c = T::coclass();
    *ppTInfo = dispatch_type_info(T::dispatch_table(), c.library ? &c.library() : nullptr).detach();
    return S_OK;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = enum_connection_points({ComPtr<IConnectionPoint>(m_events.get()),
                                      ComPtr<IConnectionPoint>(m_notify.get())}).detach();
    return S_OK;
  }
  HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) override {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (riid == m_events->interface_id()) return ComPtr<IConnectionPoint>(m_events.get()).copy_to(ppCP);
    if (riid == IID_IPropertyNotifySink) return ComPtr<IConnectionPoint>(m_notify.get()).copy_to(ppCP);
    return CONNECT_E_NOCONNECTION;
  }

  HRESULT GetClassInfo(ITypeInfo** ppTI) override {
    if (!ppTI) return E_POINTER;
    *ppTI = coclass_type_info(T::coclass()).detach();
    return S_OK;
  }
  HRESULT GetGUID(DWORD kind, GUID* pGUID) override {
    if (!pGUID) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
      *pGUID = GUID_NULL;
      return E_INVALIDARG;
    }
    *pGUID = T::event_table().iid();
    return S_OK;
  }

  ConnectionPoint& event_point() { return *m_events; }
  ConnectionPoint& notify_point() { return *m_notify; }

  // Fires one event of the event table; args in the order written.
  void fire(DISPID dispid, std::initializer_list<VARIANT> args = {}, const GoOn& go_on = {}) {
    m_events->fire(dispid, std::span<const VARIANT>(args.begin(), args.size()), go_on);
  }

 private:
  ComPtr<ConnectionPoint> m_events;
  ComPtr<ConnectionPoint> m_notify;
};

}  // namespace fm
