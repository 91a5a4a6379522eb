// Binding: the form table, control lookup by name and index, ConnectWire, and the trigger's event sink.
#include <algorithm>

#include "core/wire/EnumVariantCompat.h"
#include "core/wire/LateBound.h"
#include "core/wire/WireDebugLog.h"
#include "core/wire/WireEventSink.h"
#include "core/wire/WireProcess.h"
#include "platform/ole/OleInterfaces.h"

namespace fm::wire {

// Turns the control and member names held by a wire into live object pointers and DISPIDs, and
// hooks the wire to the events that fire it. Lookups search the process-wide form table, so its
// records must be filled before ConnectWire can find anything. ConnectWire then creates a
// WireEventSink on the trigger control, or on the source when no trigger control is found, and the
// sink's Invoke hands events back to the wire. DisconnectWire undoes this for one wire;
// UnbindAllWires does it for every listed wire and empties the table.
WireProcess& process() {
  static WireProcess p;
  return p;
}

const std::vector<CWireCtrl*>& AllWires() { return process().all_wires; }
std::vector<FormRecord>& FormTable() { return process().form_table; }

// The wires keep their parsed names, so a later refill of the form table and a new ConnectWire
// bind them again.
void UnbindAllWires() {
  // A snapshot: disconnecting releases objects whose destruction may reach back into the list.
  const std::vector<CWireCtrl*> wires = process().all_wires;
  for (CWireCtrl* w : wires) w->DisconnectWire();
  // The records move to a local so that the shared table is already empty while the forms and
  // controls are released; code reached by a release then finds no half-destroyed entries.
  std::vector<FormRecord> table = std::move(process().form_table);
  process().form_table.clear();
  table.clear();
}

namespace {

bool same_name(std::string_view a, std::string_view b) { return fold_name(a) == fold_name(b); }

// The stock DISPID is tried only when the lookup by "Name" fails. An empty string that was read
// successfully counts as a success and ends the search.
bool read_name(IDispatch* object, std::string& name) {
  return GetStringProperty(object, "Name", name) || GetStringProperty(object, DISPID_NAME, name);
}

// A control without a readable Index gives nullopt, which is not the same as index 0:
// FindControlInForm lets such a control match any index asked for, and the path names leave out
// their "^" part.
std::optional<LONG> read_index(IDispatch* object) {
  Variant v;
  if (!GetProperty(object, "Index", &v)) return std::nullopt;
  return v.to_i4();
}

}  // namespace

// ---- Forms and controls ----------------------------------------------------------------------------------------

bool CWireCtrl::FindOwnForm(std::string* name_out, ComPtr<IDispatch>* form_out) {
  // Walks the objects of the container that holds this wire and takes the first one that has
  // IDispatch, a "Controls" property and a readable name. On failure the remembered form and its
  // name stay as they were.
  IOleClientSite* site = client_site();
  if (!site) return false;
  ComPtr<IOleContainer> container;
  if (FAILED(site->GetContainer(container.put())) || !container) return false;
  ComPtr<IEnumUnknown> items;
  if (FAILED(container->EnumObjects(OLECONTF_OTHERS, items.put())) || !items) return false;
  for (;;) {
    ComPtr<IUnknown> item;
    ULONG fetched = 0;
    // Both the end of the enumeration and an error from it end up here, so no suitable object
    // means false.
    if (items->Next(1, item.put(), &fetched) != S_OK || fetched != 1) return false;
    ComPtr<IDispatch> form = item.query<IDispatch>();
    if (!form) continue;
    Variant controls;
    if (!GetProperty(form.get(), "Controls", &controls)) continue;
    std::string name;
    if (!read_name(form.get(), name)) continue;
    // An unnamed form does not wipe a name learned earlier; name_out then receives that earlier
    // name.
    if (!name.empty()) m_f.own_form_name = name;
    m_f.own_form = form;
    if (name_out) *name_out = m_f.own_form_name;
    if (form_out) *form_out = form;
    return true;
  }
}

// Rebuilds the control list of one form through the enumerator of its Controls collection. The
// list is cleared first, so a failure before the enumeration leaves it empty rather than stale.
void FillFormControls(FormRecord& record) {
  record.controls.clear();
  Variant v;
  if (!GetProperty(record.form.get(), "Controls", &v)) return;
  ComPtr<IDispatch> controls = VariantToDispatch(v);
  if (!controls) return;
  Variant e;
  if (!GetProperty(controls.get(), DISPID_NEWENUM, &e)) return;
  ComPtr<IUnknown> unknown = VariantToUnknown(e);
  // The enumerator may arrive as VT_UNKNOWN or as VT_DISPATCH; both are accepted before asking for
  // IEnumVARIANT.
  if (!unknown) unknown = VariantToDispatch(e);
  ComPtr<IEnumVARIANT> items = unknown ? unknown.query<IEnumVARIANT>() : ComPtr<IEnumVARIANT>();
  if (!items) return;
  // These bare pointers serve only for comparing identity below and are not called through.
  std::vector<IDispatch*> wire_extenders;
  for (CWireCtrl* w : process().all_wires)
    if (ComPtr<IDispatch> x = w->GetExtendedControl()) wire_extenders.push_back(x.get());
  for (;;) {
    Variant item;
    ULONG fetched = 0;
    if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    ComPtr<IDispatch> control = VariantToDispatch(item);
    if (!control) continue;
    // Wires are left out of the list, so a wire cannot be found as the source, sink or trigger of
    // another.
    if (std::find(wire_extenders.begin(), wire_extenders.end(), control.get()) != wire_extenders.end()) continue;
    record.controls.push_back(std::move(control));
  }
}

// Returns the first control whose name matches; an empty control name matches nothing. A negative
// index accepts any element. With elements Knob 0 and Knob 2, index 2 passes over the first and
// returns the second, while index -1 returns Knob 0.
ComPtr<IDispatch> FindControlInForm(const FormRecord& record, const std::string& control, LONG index) {
  for (const ComPtr<IDispatch>& c : record.controls) {
    std::string name;
    if (!GetStringProperty(c.get(), "Name", name) || control.empty() || !same_name(name, control)) continue;
    if (index >= 0) {
      const std::optional<LONG> i = read_index(c.get());
      // Only a readable index that differs rules a control out; one without an index is accepted
      // on its name alone.
      if (i && *i != index) continue;
    }
    return c;
  }
  return {};
}

// A given form name is matched by name, and an empty one means the wire's own form, which is
// matched by interface pointer. Either way the form must have a record in the table.
ComPtr<IDispatch> CWireCtrl::FindControl(const std::string& form_name, const std::string& control, LONG index) {
  auto& table = process().form_table;
  if (!form_name.empty()) {
    for (const FormRecord& r : table)
      if (same_name(r.name, form_name)) return FindControlInForm(r, control, index);
    // A named form that is not in the table ends the search; there is no fallback to the own form.
    return {};
  }
  ComPtr<IDispatch> own;
  if (!FindOwnForm(nullptr, &own) || !own) return {};
  for (const FormRecord& r : table)
    if (r.form.get() == own.get()) return FindControlInForm(r, control, index);
  return {};
}

// Built on the first call and kept, so the own form should be known by then. A wire Wire1 with
// index 2 on form Main gives "Main.Wire1^2". The dot makes the text non-empty even when both names
// are missing, so the emptiness test above the build works as the "already built" mark.
const std::string& CWireCtrl::GetWireName() {
  if (m_f.wire_name.empty()) {
    ComPtr<IDispatch> self = GetExtendedControl();
    std::string name;
    if (self) read_name(self.get(), name);
    std::string text = m_f.own_form_name + "." + name;
    if (self)
      if (const std::optional<LONG> i = read_index(self.get())) text += "^" + std::to_string(*i);
    m_f.wire_name = text;
  }
  return m_f.wire_name;
}

// Finds the form whose list holds this very pointer and gives "Form.Control", with "^3" added for
// index 3. When the control is in no list or has no readable name, the result is false and out is
// untouched.
bool GetControlPathName(IDispatch* control, std::string* out) {
  for (const FormRecord& r : process().form_table) {
    if (std::find_if(r.controls.begin(), r.controls.end(),
                     [&](const ComPtr<IDispatch>& c) { return c.get() == control; }) == r.controls.end())
      continue;
    std::string name;
    if (!read_name(control, name)) return false;
    std::string text = r.name + "." + name;
    if (const std::optional<LONG> i = read_index(control)) text += "^" + std::to_string(*i);
    *out = text;
    return true;
  }
  return false;
}

// ---- ConnectWire -----------------------------------------------------------------------------------------------

void CWireCtrl::ConnectWire() {
  // The calls below run code of other controls, which may drop the last outside reference to this
  // wire.
  ComPtr<CWireCtrl> hold(this);
  WireFields& f = m_f;
  // A failed lookup is logged only when both form and control were given; a control named without
  // its form fails silently.
  const bool source_named = !f.source_form.empty() && !f.source_control.empty();
  f.source_object = FindControl(f.source_form, f.source_control, f.source_index);
  if (f.source_object) {
    if (!f.source_property.empty()) {
      f.source_dispid = GetDispIdOfName(f.source_object.get(), f.source_property);
      // A missing property is only logged. Binding goes on, so the sink and the trigger are still
      // connected.
      if (f.source_dispid == DISPID_UNKNOWN) {
        WireDebugLog(f.source_index < 0
                         ? format_line("Source property %s.%s.%s not found!", f.source_form.c_str(),
                                       f.source_control.c_str(), f.source_property.c_str())
                         : format_line("Source property %s.%s(%ld).%s not found!", f.source_form.c_str(),
                                       f.source_control.c_str(), static_cast<long>(f.source_index),
                                       f.source_property.c_str()));
      }
    }
  } else if (source_named) {
    WireDebugLog(f.source_index < 0 ? format_line("Source control %s.%s not found!", f.source_form.c_str(),
                                                  f.source_control.c_str())
                                    : format_line("Source control %s.%s(%ld) not found!", f.source_form.c_str(),
                                                  f.source_control.c_str(), static_cast<long>(f.source_index)));
  }

  const bool sink_named = !f.sink_form.empty() && !f.sink_control.empty();
  f.sink_object = FindControl(f.sink_form, f.sink_control, f.sink_index);
  // Reset before the lookup so that a sink that is not found, or one without PropertyValid, leaves
  // DISPID_UNKNOWN and not the id of an earlier sink.
  f.sink_property_valid = DISPID_UNKNOWN;
  if (f.sink_object) {
    f.sink_property_valid = GetDispIdOfName(f.sink_object.get(), "PropertyValid");
    if (!f.sink_member.empty()) {
      // The member may be a property or a method; both are looked up the same way, and
      // sink_is_method from the parser tells them apart.
      f.sink_dispid = GetDispIdOfName(f.sink_object.get(), f.sink_member);
      if (f.sink_dispid == DISPID_UNKNOWN) {
        WireDebugLog(f.sink_index < 0
                         ? format_line("Sink property %s.%s.%s not found!", f.sink_form.c_str(),
                                       f.sink_control.c_str(), f.sink_member.c_str())
                         : format_line("Sink property %s.%s(%ld).%s not found!", f.sink_form.c_str(),
                                       f.sink_control.c_str(), static_cast<long>(f.sink_index),
                                       f.sink_member.c_str()));
      }
    }
  } else if (sink_named) {
    WireDebugLog(f.sink_index < 0 ? format_line("Sink control %s.%s not found!", f.sink_form.c_str(),
                                                f.sink_control.c_str())
                                  : format_line("Sink control %s.%s(%ld) not found!", f.sink_form.c_str(),
                                                f.sink_control.c_str(), static_cast<long>(f.sink_index)));
  }

  f.trigger_object = FindControl(f.trigger_form, f.trigger_control, f.trigger_index);
  // Without a trigger control the source supplies the events, so a missing trigger is reported
  // only when there is no source either.
  IDispatch* events_of = f.trigger_object ? f.trigger_object.get() : f.source_object.get();
  if (!events_of) {
    if (!f.trigger_form.empty() && !f.trigger_control.empty())
      WireDebugLog(format_line("Trigger control %s.%s(%ld) not found!", f.trigger_form.c_str(),
                               f.trigger_control.c_str(), static_cast<long>(f.trigger_index)));
    return;
  }
  // The extender wraps the real control, and the event sink needs the object that has the
  // connection points.
  ComPtr<IDispatch> real = GetExtendedObject(events_of);
  if (!real) {
    WireDebugLog(f.trigger_index < 0
                     ? format_line("Trigger control %s.%s.%s has no IConnectionPointContainer!",
                                   f.trigger_form.c_str(), f.trigger_control.c_str(), f.trigger_event.c_str())
                     : format_line("Trigger control %s.%s(%ld).%s has no IConnectionPointContainer!",
                                   f.trigger_form.c_str(), f.trigger_control.c_str(),
                                   static_cast<long>(f.trigger_index), f.trigger_event.c_str()));
    return;
  }
  // Earlier sinks go before the new one is made; otherwise one event would reach the wire once for
  // each sink.
  for (ComPtr<WireEventSink>& s : f.event_sinks) s->disconnect();
  f.event_sinks.clear();
  // The constructor does the whole hookup. A sink that could not connect is not stored and goes
  // away with this local reference.
  ComPtr<WireEventSink> sink = make_object<WireEventSink>(this, real.get(), f.trigger_event);
  if (sink->connected()) f.event_sinks.push_back(std::move(sink));
}

// Drops the sinks and object references but keeps the parsed names and DISPIDs. A second call
// finds nothing left to release.
void CWireCtrl::DisconnectWire() {
  // Moved out first: releasing an object may run code that reaches this wire again.
  std::vector<ComPtr<WireEventSink>> sinks = std::move(m_f.event_sinks);
  m_f.event_sinks.clear();
  for (ComPtr<WireEventSink>& s : sinks) s->disconnect();
  // These locals are released on return, when the fields are already null.
  ComPtr<IDispatch> source = std::move(m_f.source_object), sink = std::move(m_f.sink_object),
                    trigger = std::move(m_f.trigger_object), form = std::move(m_f.own_form);
  m_f.source_object = nullptr;
  m_f.sink_object = nullptr;
  m_f.trigger_object = nullptr;
  m_f.own_form = nullptr;
}

// ---- The event sink --------------------------------------------------------------------------------------------

namespace {

// The type information of one outgoing interface, from the control's class information.
ComPtr<ITypeInfo> interface_type_info(IUnknown* control, const IID& iid, INT* flags) {
  ComPtr<IProvideClassInfo> pci = ComPtr<IUnknown>(control).query<IProvideClassInfo>();
  if (!pci) return {};
  ComPtr<ITypeInfo> klass;
  if (FAILED(pci->GetClassInfo(klass.put())) || !klass) return {};
  TYPEATTR* attr = nullptr;
  if (FAILED(klass->GetTypeAttr(&attr)) || !attr) return {};
  // The count is copied out because the TYPEATTR belongs to the type information and must not be
  // read after ReleaseTypeAttr.
  const UINT count = attr->cImplTypes;
  klass->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> info;
    if (FAILED(klass->GetRefTypeOfImplType(i, &ref)) || FAILED(klass->GetRefTypeInfo(ref, info.put())) || !info)
      continue;
    TYPEATTR* a = nullptr;
    if (FAILED(info->GetTypeAttr(&a)) || !a) continue;
    const bool match = a->guid == iid;
    info->ReleaseTypeAttr(a);
    if (!match) continue;
    // Unreadable flags become 0, which default_source_point treats as neither default nor
    // restricted.
    if (flags && FAILED(klass->GetImplTypeFlags(i, flags))) *flags = 0;
    return info;
  }
  return {};
}

DISPID event_dispid(ITypeInfo* info, const std::string& name) {
  if (!info || name.empty()) return DISPID_UNKNOWN;
  std::u16string wide = utf8_to_utf16(name);
  OLECHAR* names[] = {wide.data()};
  MEMBERID id = DISPID_UNKNOWN;
  if (FAILED(info->GetIDsOfNames(names, 1, &id))) return DISPID_UNKNOWN;
  return id;
}

// The default source connection point: IProvideClassInfo2's answer, else the first point marked default among
// those with type information (the property-notify one skipped), else the first not restricted.
ComPtr<IConnectionPoint> default_source_point(IUnknown* control, IConnectionPointContainer* cpc, IID* iid) {
  if (ComPtr<IProvideClassInfo2> pci2 = ComPtr<IUnknown>(control).query<IProvideClassInfo2>()) {
    GUID g{};
    ComPtr<IConnectionPoint> point;
    // If the control names a default interface but has no connection point for it, the search goes
    // on with the enumeration below.
    if (SUCCEEDED(pci2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g)) &&
        SUCCEEDED(cpc->FindConnectionPoint(g, point.put())) && point) {
      *iid = g;
      return point;
    }
  }
  ComPtr<IEnumConnectionPoints> points;
  if (FAILED(cpc->EnumConnectionPoints(points.put())) || !points) return {};
  ComPtr<IConnectionPoint> first_default, first_open;
  IID default_iid{}, open_iid{};
  for (;;) {
    ComPtr<IConnectionPoint> p;
    ULONG fetched = 0;
    if (points->Next(1, p.put(), &fetched) != S_OK || fetched != 1) break;
    IID i{};
    if (FAILED(p->GetConnectionInterface(&i)) || i == IID_IPropertyNotifySink) continue;
    INT flags = 0;
    // Without type information the event names could not be turned into DISPIDs, so such a point
    // is passed over.
    if (!interface_type_info(control, i, &flags)) continue;
    if ((flags & IMPLTYPEFLAG_FDEFAULT) && !first_default) {
      first_default = p;
      default_iid = i;
    }
    if (!(flags & IMPLTYPEFLAG_FRESTRICTED) && !first_open) {
      first_open = p;
      open_iid = i;
    }
  }
  // A default point wins over an earlier open one: with A unflagged and B marked default, A
  // becomes first_open, B becomes first_default, and B is returned.
  if (first_default) {
    *iid = default_iid;
    return first_default;
  }
  *iid = open_iid;
  return first_open;
}

}  // namespace

SourceEventSink::~SourceEventSink() { disconnect(); }

// Finds the connection point without subscribing, so that a derived class can resolve its event
// DISPIDs before advise() lets events in. Missing type information is no failure here, but
// dispid_of then answers DISPID_UNKNOWN for every name.
bool SourceEventSink::find_source() {
  ComPtr<IConnectionPointContainer> cpc = m_control.query<IConnectionPointContainer>();
  if (!cpc) return false;
  m_found = default_source_point(m_control.get(), cpc.get(), &m_iid);
  if (!m_found) return false;
  m_info = interface_type_info(m_control.get(), m_iid, nullptr);
  return true;
}

void SourceEventSink::advise() {
  if (!m_found || FAILED(m_found->Advise(static_cast<IDispatch*>(this), &m_cookie))) return;
  // m_point is set only after a successful Advise, so a non-null m_point means that m_cookie is
  // valid for Unadvise.
  m_point = std::move(m_found);
  m_found = nullptr;
}

void SourceEventSink::disconnect() {
  forget();
  m_found = nullptr;
  // The point is taken out of the member before Unadvise, which may release this sink or run back
  // into disconnect(); a nested or repeated call then finds no point to unadvise.
  if (ComPtr<IConnectionPoint> p = std::move(m_point)) {
    m_point = nullptr;
    p->Unadvise(m_cookie);
  }
}

DISPID SourceEventSink::dispid_of(const std::string& event) const { return event_dispid(m_info.get(), event); }

// A connection point usually asks the sink for the source interface itself, so that IID is
// answered with the IDispatch. The GUID_NULL test keeps an unset m_iid from matching.
void* SourceEventSink::query_extra(const IID& riid) {
  return riid == m_iid && riid != GUID_NULL ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT SourceEventSink::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo) *pctinfo = 0;
  return E_NOTIMPL;
}

HRESULT SourceEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return E_NOTIMPL;
}

// When no source point is found the sink stays unconnected, and ConnectWire discards it.
WireEventSink::WireEventSink(CWireCtrl* wire, IUnknown* control, const std::string& trigger_event)
    : SourceEventSink(control), m_wire(wire) {
  if (!find_source()) return;
  // A trigger event that is empty or unknown leaves DISPID_UNKNOWN, which Invoke takes to mean
  // that every event fires the wire.
  m_trigger = dispid_of(trigger_event);
  if (m_trigger == DISPID_UNKNOWN) WireDebugLog(format_line("Trigger event %s not found!", trigger_event.c_str()));
  m_invalidate = dispid_of("InvalidateGroup");
  if (m_invalidate == DISPID_UNKNOWN) WireDebugLog("Validation event InvalidateGroup not found!");
  m_validate = dispid_of("ValidateGroup");
  if (m_validate == DISPID_UNKNOWN) WireDebugLog("Validation event ValidateGroup not found!");
  // Subscribing comes last because events may arrive as soon as Advise runs, and Invoke needs the
  // three DISPIDs by then.
  advise();
}

HRESULT WireEventSink::Invoke(DISPID dispid, const IID& riid, LCID, WORD, DISPPARAMS* params, VARIANT*,
                              EXCEPINFO*, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  // The sink and its wire stay alive through the handlers even when a handler disconnects or destroys them.
  ComPtr<WireEventSink> hold(this);
  // One event may run more than one handler. With m_trigger 5 and m_invalidate 7, event 7 only
  // invalidates; with m_trigger unknown, event 7 fires the wire first and then invalidates. m_wire
  // is tested afresh before each handler.
  if (m_wire && (m_trigger == DISPID_UNKNOWN || m_trigger == dispid)) {
    ComPtr<CWireCtrl> wire(m_wire);
    wire->OnTriggerEvent(dispid, params);
  }
  if (m_wire && m_invalidate != DISPID_UNKNOWN && dispid == m_invalidate) {
    ComPtr<CWireCtrl> wire(m_wire);
    wire->OnSourceInvalidateGroup(dispid, params);
  }
  if (m_wire && m_validate != DISPID_UNKNOWN && dispid == m_validate) {
    ComPtr<CWireCtrl> wire(m_wire);
    wire->OnSourceValidateGroup(dispid, params);
  }
  // The control firing the event gets S_OK whatever the handlers did.
  return S_OK;
}

}  // namespace fm::wire
