// The Wire control's members, settings, parsers and life cycle.
#include "core/wire/WireCtrl.h"

#include <algorithm>

#include "core/client/LoopStackClient.h"
#include "core/wire/WireEventSink.h"
#include "core/wire/WireProcess.h"
#include "core/wire/WireText.h"
#include "core/wire/debugger/DebuggerHooks.h"

namespace fm::wire {

using M = Members<CWireCtrl>;

// Describes the Wire control to its container, stores and restores its settings, and ties its life
// to the binding of the whole process. The Source, Sink and Trigger texts pass through parsers
// that keep the text as given and split it into the names ConnectWire looks up. Setting one of
// them at run time disconnects, parses and reconnects the wire, while loading only parses and
// leaves connecting to a later step. Creating or destroying a wire, or taking away its site,
// unbinds every listed wire.
const DispatchTable& CWireCtrl::dispatch_table() {
  static const DispatchTable table(DIID_DWire, "_DWire", {
      M::prop<&CWireCtrl::get_Beep, &CWireCtrl::put_Beep, VT_BOOL>("Beep", kWireBeep),
      M::prop<&CWireCtrl::get_Source, &CWireCtrl::put_Source, VT_BSTR>("Source", kWireSource),
      M::prop<&CWireCtrl::get_Sink, &CWireCtrl::put_Sink, VT_BSTR>("Sink", kWireSink),
      M::prop<&CWireCtrl::get_Value, &CWireCtrl::put_Value, VT_VARIANT>("Value", kWireValue).alias("_Value"),
      M::prop<&CWireCtrl::get_Trigger, &CWireCtrl::put_Trigger, VT_BSTR>("Trigger", kWireTrigger),
      M::prop<&CWireCtrl::get_OneShotEnabled, &CWireCtrl::put_OneShotEnabled, VT_BOOL>("OneShotEnabled",
                                                                                      kWireOneShotEnabled),
      M::prop<&CWireCtrl::get_Cancel, &CWireCtrl::put_Cancel, VT_BOOL>("Cancel", kWireCancel),
      M::prop<&CWireCtrl::get_SourceGroup, &CWireCtrl::put_SourceGroup, VT_I4>("SourceGroup", kWireSourceGroup),
      M::method<&CWireCtrl::Run, VT_EMPTY>("Run", kWireRun),
      M::method<&CWireCtrl::Initialize, VT_EMPTY>("Initialize", kWireInitialize),
      // Its own storage, not the base's stock Enabled: it is stored after Beep, not with the extent.
      M::prop<&CWireCtrl::get_WireEnabled, &CWireCtrl::put_WireEnabled, VT_BOOL>("Enabled", DISPID_ENABLED),
      ctl::Stock<CWireCtrl>::AboutBox(),
  }, kWireValue);
  return table;
}

const EventTable& CWireCtrl::event_table() {
  static const EventTable table(DIID_DWireEvents, "_DWireEvents", {
      {"Action", kWireAction, {VT_VARIANT}},
      {"Done", kWireDone, {}},
  });
  return table;
}

const CoclassDesc& CWireCtrl::coclass() {
  // wire_library is passed as a function and not called here. Calling it would come back into
  // coclass() while this static is still being initialized.
  static const CoclassDesc c{CLSID_Wire, "Wire", &dispatch_table(), &event_table(), &wire_library};
  return c;
}

const ctl::ControlClass& CWireCtrl::control_class() {
  static const ctl::ControlClass k{&coclass(), "Wire Control", kWireMiscStatus, 1, {}};
  return k;
}

// ---- Life cycle ------------------------------------------------------------------------------------------------

CWireCtrl::CWireCtrl() {
  // A ring of one: a wire that shares its ring with no other points to itself, and leave_ring
  // restores that state.
  m_f.ring_next = this;
  WireProcess& p = process();
  p.initialized = false;
  AcquireLoopStackClient();
  // A new wire undoes the binding of the whole process: Initialize must run again.
  UnbindAllWires();
  // Listed only after the unbinding, so the half-built wire is not among those being disconnected.
  p.all_wires.push_back(this);
  LoadDesignerAddin(this);
}

CWireCtrl::~CWireCtrl() {
  DestroyDiagramDebugger();  // the first Wire to go takes the debugger down
  ReleaseLoopStackClient();
  UnbindAllWires();
  auto& all = process().all_wires;
  // The wire stays listed through UnbindAllWires, so it is disconnected with the others, and it is
  // removed before leave_ring, which then visits only the remaining wires.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  leave_ring();
  DisconnectWire();
}

// The ring is linked one way, so the predecessor is found by scanning all wires. In a ring A, B,
// C, when B leaves, A's link changes from B to C and B points to itself.
void CWireCtrl::leave_ring() {
  for (CWireCtrl* w : process().all_wires)
    if (w->m_f.ring_next == this) w->m_f.ring_next = m_f.ring_next;
  m_f.ring_next = this;
}

void CWireCtrl::OnSetClientSite() {
  m_user_mode = AmbientUserMode();
  // Losing the site unbinds all wires, not just this one, since the form table is shared.
  if (!client_site()) UnbindAllWires();
}

void CWireCtrl::OnAmbientChanged(DISPID dispid) {
  // Refreshed on any ambient change, whatever the DISPID, before the base class reacts.
  m_user_mode = AmbientUserMode();
  ControlBase::OnAmbientChanged(dispid);
}

bool CWireCtrl::OnCreate() {
  // Also called from the constructor and from DoPropExchange, so LoadDesignerAddin has to bear
  // repeated calls for the same wire.
  LoadDesignerAddin(this);
  return true;
}

bool CWireCtrl::ContinueFiring() { return !LoopStackApplicationQuit(); }

std::string CWireCtrl::AboutText() const { return "About Wire Control\nVersion 1.0"; }

// ---- Settings --------------------------------------------------------------------------------------------------

void CWireCtrl::DoPropExchange(ctl::PropExchange& px) {
  // The extent comes before the version; the stock items of the base are not stored for a Wire.
  SIZEL e = extent();
  // The default for both sides of the extent, 16 pixels, applies when a stored value is missing.
  const LONG initial = ctl::pixels_to_himetric(16);
  PX_Long(px, "_ExtentX", e.cx, initial);
  PX_Long(px, "_ExtentY", e.cy, initial);
  if (px.is_loading()) {
    // Setting the extent may mark the control as modified. Loading is not an edit, so the earlier
    // flag is put back.
    const bool was_modified = IsModified();
    SetExtent(1 /* DVASPECT_CONTENT */, &e);
    SetModifiedFlag(was_modified);
  }
  ctl::ExchangeVersion(px, 1, 0);
  LoadDesignerAddin(this);

  if (px.is_loading()) {
    // The settings are read into locals first, so a failed read returns before any parsed field or
    // switch has changed. The extent has already been applied by then.
    std::string trigger, source, sink;
    BOOL beep = FALSE, enabled = TRUE, one_shot = FALSE;
    LONG group = 0;
    PX_String(px, "Trigger", trigger, "");
    PX_String(px, "Source", source, "");
    PX_String(px, "Sink", sink, "");
    PX_Bool(px, "Beep", beep, FALSE);
    PX_Bool(px, "Enabled", enabled, TRUE);
    PX_Bool(px, "OneShotEnabled", one_shot, FALSE);
    PX_Long(px, "SourceGroup", group, 0);
    if (FAILED(px.status())) return;  // the base resets to the defaults
    // Trigger first: a Source with an event part replaces it.
    ParseTrigger(trigger);
    ParseSource(source);
    ParseSink(sink);
    m_f.beep = beep != 0;
    m_f.enabled = enabled != 0;
    m_f.one_shot_enabled = one_shot != 0;
    m_f.source_group = group;
    // Not done on a reset to defaults, nor when both the form and its name are already known.
    if (!px.is_reset() && (m_f.own_form_name.empty() || !m_f.own_form)) FindOwnForm(nullptr, nullptr);
  } else {
    // Uses the same names, order and defaults as the loading branch; a change to one needs the
    // same change in the other. Value and Cancel are not stored.
    std::string trigger = m_f.trigger_text, source = m_f.source_text, sink = m_f.sink_text;
    BOOL beep = m_f.beep, enabled = m_f.enabled, one_shot = m_f.one_shot_enabled;
    LONG group = m_f.source_group;
    PX_String(px, "Trigger", trigger, "");
    PX_String(px, "Source", source, "");
    PX_String(px, "Sink", sink, "");
    PX_Bool(px, "Beep", beep, FALSE);
    PX_Bool(px, "Enabled", enabled, TRUE);
    PX_Bool(px, "OneShotEnabled", one_shot, FALSE);
    PX_Long(px, "SourceGroup", group, 0);
  }
}

// ---- Parsers ---------------------------------------------------------------------------------------------------

void CWireCtrl::ParseSource(std::string_view text) {
  // Keeps the text verbatim for get_Source and for saving, and the parts for ConnectWire.
  const SourceText t = ParseSourceText(text);
  m_f.source_text = std::string(text);
  // The old DISPID belongs to the former source and would mean something else, or nothing, on the
  // new one.
  m_f.source_dispid = DISPID_UNKNOWN;
  m_f.source_form = t.form;
  m_f.source_control = t.control;
  m_f.source_index = t.index;
  m_f.source_property = t.property;
  // An event part in the source text replaces the whole trigger, including the text that
  // get_Trigger returns and that is saved. Without such a part the present trigger stays.
  if (!t.trigger.empty()) ParseTrigger(t.trigger);
}

void CWireCtrl::ParseSink(std::string_view text) {
  const SinkText t = ParseSinkText(text);
  m_f.sink_text = std::string(text);
  // Cleared for the same reason as the source's DISPID; ConnectWire looks up the new member.
  m_f.sink_dispid = DISPID_UNKNOWN;
  m_f.sink_is_method = t.is_method;
  m_f.sink_form = t.form;
  m_f.sink_control = t.control;
  m_f.sink_index = t.index;
  m_f.sink_member = t.member;
}

// No DISPID is kept here: the event name is resolved when ConnectWire builds the event sink.
void CWireCtrl::ParseTrigger(std::string_view text) {
  const TriggerText t = ParseTriggerText(text);
  m_f.trigger_text = std::string(text);
  m_f.trigger_argument = t.argument;
  m_f.trigger_form = t.form;
  m_f.trigger_control = t.control;
  m_f.trigger_index = t.index;
  m_f.trigger_event = t.event;
}

// ---- Members ---------------------------------------------------------------------------------------------------

namespace {
VARIANT_BOOL vb(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }
HRESULT text_out(const std::string& text, BSTR* out) {
  *out = alloc_bstr_utf8(text);
  return S_OK;
}
}  // namespace

// Shared by the three text properties. The old connections go before the names change, so no event
// meets a mix of old objects and new names. ConnectWire then binds source, sink and trigger anew,
// whichever text was set. Names that cannot be found do not make the put fail.
void CWireCtrl::put_text(void (CWireCtrl::*parse)(std::string_view), BSTR value) {
  ComPtr<CWireCtrl> hold(this);
  DisconnectWire();
  (this->*parse)(bstr_to_utf8(value));
  ConnectWire();
  SetModifiedFlag();
}

HRESULT CWireCtrl::get_Beep(VARIANT_BOOL* out) { *out = vb(m_f.beep); return S_OK; }
// Any non-zero value counts as true: putting 1 stores true, and get_Beep then answers
// VARIANT_TRUE, which is -1.
HRESULT CWireCtrl::put_Beep(VARIANT_BOOL value) { m_f.beep = value != 0; SetModifiedFlag(); return S_OK; }
HRESULT CWireCtrl::get_Source(BSTR* out) { return text_out(m_f.source_text, out); }
HRESULT CWireCtrl::put_Source(BSTR value) { put_text(&CWireCtrl::ParseSource, value); return S_OK; }
HRESULT CWireCtrl::get_Sink(BSTR* out) { return text_out(m_f.sink_text, out); }
HRESULT CWireCtrl::put_Sink(BSTR value) { put_text(&CWireCtrl::ParseSink, value); return S_OK; }
// The caller receives its own copy and has to clear it.
HRESULT CWireCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_f.value); }
HRESULT CWireCtrl::put_Value(const VARIANT& value) {
  // While the value is being delivered the sink may still read it: keep it until the delivery ends.
  if (m_delivering) m_retired_values.push_back(std::move(m_f.value));
  // The flag below is set even when the copy fails; the caller learns of the failure from the
  // returned HRESULT.
  const HRESULT hr = m_f.value.copy_from(value);
  SetModifiedFlag();
  return hr;
}
HRESULT CWireCtrl::get_Trigger(BSTR* out) { return text_out(m_f.trigger_text, out); }
HRESULT CWireCtrl::put_Trigger(BSTR value) { put_text(&CWireCtrl::ParseTrigger, value); return S_OK; }
HRESULT CWireCtrl::get_OneShotEnabled(VARIANT_BOOL* out) { *out = vb(m_f.one_shot_enabled); return S_OK; }
HRESULT CWireCtrl::put_OneShotEnabled(VARIANT_BOOL value) {
  m_f.one_shot_enabled = value != 0;
  SetModifiedFlag();
  return S_OK;
}
HRESULT CWireCtrl::get_Cancel(VARIANT_BOOL* out) { *out = vb(m_f.cancel); return S_OK; }
HRESULT CWireCtrl::put_Cancel(VARIANT_BOOL value) { m_f.cancel = value != 0; SetModifiedFlag(); return S_OK; }
HRESULT CWireCtrl::get_SourceGroup(LONG* out) { *out = m_f.source_group; return S_OK; }
HRESULT CWireCtrl::put_SourceGroup(LONG value) { m_f.source_group = value; SetModifiedFlag(); return S_OK; }
HRESULT CWireCtrl::Run() {
  // A run by hand has no event behind it, so no event parameters are passed.
  FireWire(nullptr);
  return S_OK;
}
HRESULT CWireCtrl::Initialize() {
  InitializeDiagram();
  return S_OK;
}
HRESULT CWireCtrl::get_WireEnabled(VARIANT_BOOL* out) { *out = vb(m_f.enabled); return S_OK; }
HRESULT CWireCtrl::put_WireEnabled(VARIANT_BOOL value) { m_f.enabled = value != 0; SetModifiedFlag(); return S_OK; }

// ---- The deliverable -------------------------------------------------------------------------------------------

const TypeLibDesc& wire_library() {
  // Building this calls coclass(), which in turn builds the dispatch and event tables, so the
  // first use sets up the whole description.
  static const TypeLibDesc lib{LIBID_WIRELib, 1, 0, "WIRELib", {&CWireCtrl::coclass()}};
  return lib;
}

const Deliverable& wire_deliverable() {
  static const Deliverable d{"Wire", &wire_library(), {ctl::control_decl<CWireCtrl>("WIRE.WireCtrl.1")}};
  return d;
}

}  // namespace fm::wire
