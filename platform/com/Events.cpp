// Connection points: advise order, cookies, enumeration, and firing over a snapshot of the sinks.
#include "platform/com/Events.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace fm {

namespace {

// An enumerator over a snapshot of items; Next hands each one out with its own reference.
template <class I, class Item, class Out, void (*CopyOut)(const Item&, Out&)>
class SnapshotEnum final : public ComObject<I> {
 public:
  // The items are held by value, so connections made or dropped later do not disturb a running
  // enumeration. Clone passes pos to start the copy at the same place.
  explicit SnapshotEnum(std::vector<Item> items, std::size_t pos = 0) : m_items(std::move(items)), m_pos(pos) {}
  HRESULT Next(ULONG count, Out* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    // The position moves with each item handed out, so the next call carries on from there. With
    // three items, Next(2) gives two and S_OK, and a second Next(2) gives one and S_FALSE.
    for (; n < count && m_pos < m_items.size(); ++n, ++m_pos) CopyOut(m_items[m_pos], out[n]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    m_pos = std::min(m_items.size(), m_pos + count);
    return m_pos < m_items.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override { m_pos = 0; return S_OK; }
  HRESULT Clone(I** out) override {
    if (!out) return E_POINTER;
    *out = make_object<SnapshotEnum>(m_items, m_pos).detach();
    return S_OK;
  }

 private:
  std::vector<Item> m_items;
  std::size_t m_pos;
};

using Connection = std::pair<ComPtr<IUnknown>, DWORD>;
void copy_connection(const Connection& item, CONNECTDATA& out) {
  out.pUnk = item.first.get();
  // The caller receives a reference of its own and must release pUnk.
  if (out.pUnk) out.pUnk->AddRef();
  out.dwCookie = item.second;
}
void copy_point(const ComPtr<IConnectionPoint>& item, IConnectionPoint*& out) { item.copy_to(&out); }

using ConnectionEnum = SnapshotEnum<IEnumConnections, Connection, CONNECTDATA, &copy_connection>;
using PointEnum = SnapshotEnum<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*, &copy_point>;

}  // namespace

ComPtr<IEnumConnectionPoints> enum_connection_points(std::vector<ComPtr<IConnectionPoint>> points) {
  return make_object<PointEnum>(std::move(points));
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = m_iid;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = nullptr;
  // A point without an owner has no container to name; the out pointer is already null by then.
  if (!m_owner) return E_UNEXPECTED;
  return m_owner->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  ComPtr<IUnknown> sink;
  // The sink is asked for this point's own interface and that pointer is what gets stored. fire
  // and notify_changed later cast it straight to IDispatch or IPropertyNotifySink, so each may
  // only be used on a point whose m_iid fits that cast.
  if (FAILED(pUnkSink->QueryInterface(m_iid, sink.put_void())) || !sink) return CONNECT_E_CANNOTCONNECT;
  // Cookies come from a counter, not from the position in the list, so removing one connection
  // leaves the other cookies valid.
  const DWORD cookie = m_next_cookie++;
  m_connections.push_back({cookie, std::move(sink)});
  *pdwCookie = cookie;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  const auto it = std::find_if(m_connections.begin(), m_connections.end(),
                               [&](const Connection& c) { return c.cookie == dwCookie; });
  if (it == m_connections.end()) return CONNECT_E_NOCONNECTION;
  ComPtr<IUnknown> keep = std::move(it->sink);  // released after the list is consistent again
  m_connections.erase(it);
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::vector<std::pair<ComPtr<IUnknown>, DWORD>> items;
  for (const auto& c : m_connections) items.emplace_back(c.sink, c.cookie);
  *ppEnum = make_object<ConnectionEnum>(std::move(items)).detach();
  return S_OK;
}

bool ConnectionPoint::advised(DWORD cookie) const {
  for (const auto& c : m_connections)
    if (c.cookie == cookie) return true;
  return false;
}

// Calls fn for the sinks connected at the start, in the order they were advised. Callbacks may
// advise and unadvise freely because the loop walks a copy: a sink added meanwhile waits for the
// next firing, and one removed before its turn is skipped.
void ConnectionPoint::for_each_sink(const std::function<void(IUnknown*)>& fn, const GoOn& go_on) {
  if (m_connections.empty()) return;
  // The firing guard: the source and this point stay alive until every sink had its turn. The owner holds its
  // points for as long as it lives, so holding the owner is enough; a point without one holds itself.
  ComPtr<IUnknown> owner(m_owner);
  ComPtr<ConnectionPoint> self(m_owner ? nullptr : this);
  // The snapshot of the usual few sinks stays on the stack (a point fires for every block of every chunk).
  constexpr std::size_t kInline = 4;
  std::array<Connection, kInline> inline_copy;
  std::vector<Connection> heap_copy;
  std::span<const Connection> snapshot;
  // Four sinks still fit the array; a fifth moves the snapshot to the vector. The span covers just
  // the filled entries, so the loop never meets an unused array slot.
  if (m_connections.size() <= kInline) {
    std::copy(m_connections.begin(), m_connections.end(), inline_copy.begin());
    snapshot = std::span<const Connection>(inline_copy.data(), m_connections.size());
  } else {
    heap_copy = m_connections;
    snapshot = heap_copy;
  }
  for (const auto& c : snapshot) {
    // Asked again before each sink, so a handler that changes the condition ends the firing for
    // those after it. Without a go_on the loop runs through.
    if (go_on && !go_on()) break;
    if (!advised(c.cookie)) continue;  // unadvised by an earlier sink
    try {
      fn(c.sink.get());
    } catch (...) {
      // A failing sink does not stop the others.
    }
  }
}

void ConnectionPoint::fire(DISPID dispid, std::span<const VARIANT> args, const GoOn& go_on) {
  const std::size_t n = args.size();
  // The call's facts behind one pointer, so the function object needs no memory of its own.
  struct Call {
    DISPID dispid;
    std::span<const VARIANT> args;
    std::size_t n;
  } call{dispid, args, n};
  // The lambda holds a pointer to a local, which is sound because for_each_sink finishes its calls
  // before returning and does not keep the function.
  for_each_sink(
      [c = &call](IUnknown* sink) {
        const DISPID dispid = c->dispid;
        const std::span<const VARIANT> args = c->args;
        const std::size_t n = c->n;
        // Each sink gets its own argument array, so one that rearranges it cannot confuse the next.
        VARIANT inline_args[8];
        std::unique_ptr<VARIANT[]> heap;
        VARIANT* rg = inline_args;
        // Eight arguments fit on the stack; a ninth takes the heap, and the unique_ptr frees it
        // even when the sink throws.
        if (n > 8) {
          heap.reset(new VARIANT[n]);
          rg = heap.get();
        }
        // IDispatch expects arguments last first, so (a, b, c) goes out as rg[0] = c, rg[1] = b,
        // rg[2] = a. The entries are not cleared afterwards, since the strings and interfaces in
        // them still belong to the caller of fire.
        for (std::size_t i = 0; i < n; ++i) rg[i] = args[n - 1 - i];
        DISPPARAMS dp{rg, nullptr, static_cast<UINT>(n), 0};
        EXCEPINFO ex{};
        UINT arg_err = 0;
        // The result is dropped, so a sink that returns a failure neither stops the others nor
        // reaches the source.
        static_cast<IDispatch*>(sink)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr,
                                              &ex, &arg_err);
        // Strings a sink puts into the exception record belong to the caller of Invoke, so they
        // are released here for each sink.
        clear_exception(&ex);
      },
      go_on);
}

void ConnectionPoint::notify_changed(DISPID dispid) {
  for_each_sink([&](IUnknown* sink) { static_cast<IPropertyNotifySink*>(sink)->OnChanged(dispid); });
}

// Any one sink can veto by answering S_FALSE, though the rest are still asked. With no sinks the
// edit is allowed, and an error code or a thrown exception does not count as a veto.
bool ConnectionPoint::request_edit(DISPID dispid) {
  bool ok = true;
  for_each_sink([&](IUnknown* sink) {
    if (static_cast<IPropertyNotifySink*>(sink)->OnRequestEdit(dispid) == S_FALSE) ok = false;
  });
  return ok;
}

// ---- Sinks and connections -------------------------------------------------------------------------------

HRESULT EventSink::GetTypeInfoCount(UINT* pctinfo) {
  // Zero tells callers there is no type information, in line with GetTypeInfo answering E_NOTIMPL.
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT EventSink::Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                          UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  ComPtr<EventSink> hold(this);  // the handler may disconnect and drop the last other reference
  // Stands in for null params, so a handler can read the argument count without a null check.
  static DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (m_handler) m_handler(dispid, params ? params : &none);
  return S_OK;
}

// Finds the interface to listen on. The class's declared default source wins; failing that, the
// first connection point that is not for IPropertyNotifySink is taken, as that one reports
// property changes rather than events.
HRESULT default_source_iid(IUnknown* object, IID* out) {
  if (!out) return E_POINTER;
  *out = IID_NULL;
  if (!object) return E_POINTER;
  ComPtr<IProvideClassInfo2> info;
  if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, info.put_void())) && info &&
      SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, out)) && *out != IID_NULL)
    return S_OK;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, container.put_void())) || !container)
    return E_NOINTERFACE;
  ComPtr<IEnumConnectionPoints> points;
  if (FAILED(container->EnumConnectionPoints(points.put())) || !points) return E_NOINTERFACE;
  ComPtr<IConnectionPoint> point;
  while (points->Next(1, point.put(), nullptr) == S_OK && point) {
    IID iid{};
    if (SUCCEEDED(point->GetConnectionInterface(&iid)) && iid != IID_IPropertyNotifySink) {
      *out = iid;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

// Each step stores its result in hr when given, so a caller that gets an empty connection back can
// see why.
EventConnection connect_events(IUnknown* object, EventSink::Handler handler, HRESULT* hr) {
  HRESULT local = S_OK;
  HRESULT& result = hr ? *hr : local;
  IID iid{};
  if (FAILED(result = default_source_iid(object, &iid))) return {};
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(result = object->QueryInterface(IID_IConnectionPointContainer, container.put_void()))) return {};
  ComPtr<IConnectionPoint> point;
  if (FAILED(result = container->FindConnectionPoint(iid, point.put()))) return {};
  // Advise queries the sink for the point's interface, so the sink is made with the same iid that
  // was used to find the point.
  auto sink = make_object<EventSink>(iid, std::move(handler));
  DWORD cookie = 0;
  if (FAILED(result = point->Advise(sink->unknown(), &cookie))) return {};
  return EventConnection(std::move(point), cookie);
}

ComPtr<ITypeInfo> source_type_info(IUnknown* object) {
  ComPtr<IProvideClassInfo> provider;
  ComPtr<ITypeInfo> coclass;
  if (!object || FAILED(object->QueryInterface(IID_IProvideClassInfo, provider.put_void())) || !provider ||
      FAILED(provider->GetClassInfo(coclass.put())) || !coclass)
    return {};
  TYPEATTR* attr = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attr)) || !attr) return {};
  // The count is copied out first because attr may not be read after ReleaseTypeAttr.
  const UINT count = attr->cImplTypes;
  coclass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> info;
    constexpr INT kWanted = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    // Both flags must be set. A coclass also lists its default incoming interface, which has only
    // the default flag, and may list further sources that have only the source flag.
    if (SUCCEEDED(coclass->GetImplTypeFlags(i, &flags)) && (flags & kWanted) == kWanted &&
        SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(coclass->GetRefTypeInfo(ref, info.put())))
      return info;
  }
  return {};
}

// Falls back to the number when there is no type information or no name, so dispid 7 becomes "#7".
std::string member_name(ITypeInfo* info, DISPID dispid) {
  BSTR name = nullptr;
  UINT got = 0;
  if (info && SUCCEEDED(info->GetNames(dispid, &name, 1, &got)) && got == 1) {
    std::string text = bstr_to_utf8(name);
    SysFreeString(name);
    return text;
  }
  return "#" + std::to_string(dispid);
}

}  // namespace fm
