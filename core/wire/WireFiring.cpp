// Firing a wire, and the data-path validity relayed along wires: a wire about to deliver marks the paths of its
// ring invalid first, and a source's InvalidateGroup and ValidateGroup reach the PropertyValid of its sinks.
#include <algorithm>

#include "core/client/LoopStackClient.h"
#include "core/wire/LateBound.h"
#include "core/wire/WireDebugLog.h"
#include "core/wire/WireEventSink.h"
#include "core/wire/WireProcess.h"
#include "core/wire/debugger/DebuggerHooks.h"
#include "platform/win/MessageBox.h"

namespace fm::wire {

namespace {

bool quit_now() { return LoopStackApplicationQuit(); }

// Raises the flag for one delivery. Only the scope that found it down lowers it and frees the
// retired Values; a nested scope leaves both to the outer one.
struct DeliveryScope {
  bool& flag;
  std::vector<Variant>& retired;
  bool outer;
  DeliveryScope(bool& f, std::vector<Variant>& r) : flag(f), retired(r), outer(!f) { flag = true; }
  ~DeliveryScope() {
    if (!outer) return;
    flag = false;
    retired.clear();
  }
};

}  // namespace

void WireBusyEnter() { ++process().firing_wires; }

// Only the leave that brings the count to 0 looks for stranded wires, since until then others may
// still be delivering. A wire of the caller's own ring that is still invalid ends the check
// without a report.
void WireBusyLeave(CWireCtrl* wire) {
  WireProcess& p = process();
  if (--p.firing_wires != 0) return;
  if (wire) {
    CWireCtrl* w = wire;
    do {
      if (w->fields().path_invalid) return;
      w = w->fields().ring_next;
    } while (w && w != wire);
  }
  long stranded = 0;
  for (CWireCtrl* w : p.all_wires)
    if (w->fields().path_invalid) ++stranded;
  if (stranded) WireDebugLog(format_line("There are %ld wires stranded in an invalid state!", stranded));
}

long FiringWires() { return process().firing_wires; }

void CWireCtrl::OnTriggerEvent(DISPID, DISPPARAMS* params) {
  if (m_f.trigger_argument == 0) {
    FireWire(nullptr);
    return;
  }
  const UINT count = params ? params->cArgs : 0;
  // An argument number beyond what the event carries drops the event: with trigger_argument 3 and
  // two arguments nothing fires. The cast makes a negative number huge, so it is dropped too.
  if (static_cast<ULONG>(m_f.trigger_argument) > count) return;
  // @1 is the event's last argument, which DISPPARAMS holds first.
  Variant copy;
  VariantCopyInd(&copy, &params->rgvarg[m_f.trigger_argument - 1]);
  FireWire(&copy);
}

void CWireCtrl::OnGroupEvent(DISPPARAMS* params, bool invalidate) {
  LONG group = 0;
  if (!params || params->cArgs == 0) {
    WireDebugLog("Data path being invalidated, but no source pin group was provided!");
  } else {
    Variant g;
    VariantCopyInd(&g, &params->rgvarg[0]);
    // A missing or unconvertible group becomes 0, which SetDataPathValid takes as matching any
    // group.
    group = g.to_i4().value_or(0);
  }
  SetDataPathValid(group, invalidate);
}

void CWireCtrl::OnSourceInvalidateGroup(DISPID, DISPPARAMS* params) { OnGroupEvent(params, true); }
void CWireCtrl::OnSourceValidateGroup(DISPID, DISPPARAMS* params) { OnGroupEvent(params, false); }

void CWireCtrl::FireWire(const VARIANT* event_value) {
  if (!m_user_mode) return;
  ComPtr<CWireCtrl> hold(this);  // a handler may destroy the wire (unload its form)
  LoopStackClientRef client;
  const bool quit = quit_now();
  // The nested-trigger guard: only the call that raises the count to 1 fires. It is always lowered again, also
  // when the application quit, so a later Initialize brings the wire back.
  struct Firing {
    std::atomic<long>& count;
    ~Firing() { count.fetch_sub(1); }
  } firing{m_f.firing_count};
  // A nested call gets 2 and is dropped, not queued; its Firing lowers the count to 1 again.
  // Firing is declared after hold, so it ends while the wire is still alive.
  if (m_f.firing_count.fetch_add(1) + 1 != 1) return;
  if (quit) return;
  if (!m_f.enabled && !m_f.one_shot_enabled) return;

  WireBusyEnter();
  // A wire already marked invalid skips the walk round its ring. Otherwise keep holds each wire
  // until its ring_next has been read, since the call before it can run code that destroys the
  // wire.
  if (!m_f.path_invalid) {
    CWireCtrl* w = this;
    do {
      ComPtr<CWireCtrl> keep(w);
      w->SetDataPathValid(0, true);
      w = w->m_f.ring_next;
    } while (w && w != this);
  }
  if (m_f.beep) MessageBeep(0);
  // Must follow the marking above, because SetDataPathValid lets a disabled wire through only
  // while one_shot_enabled is set. Clearing cancel here means that only a Cancel put during this
  // firing counts.
  m_f.one_shot_enabled = false;
  m_f.cancel = false;

  // The event's value wins over the source; with neither, the wire delivers the Value it already
  // holds. A failed read is logged, and the firing goes on with an empty value.
  if (event_value) {
    m_f.value.copy_from(*event_value);
  } else if (m_f.source_object) {
    m_f.value.clear();
    if (m_f.source_dispid != DISPID_UNKNOWN &&
        !GetProperty(m_f.source_object.get(), m_f.source_dispid, &m_f.value)) {
      m_f.value.clear();
      WireDebugLog(m_f.source_index < 0
                       ? format_line("getPropertyValue() failed on %s.%s.%s!", m_f.source_form.c_str(),
                                     m_f.source_control.c_str(), m_f.source_property.c_str())
                       : format_line("getPropertyValue() failed on %s.%s(%ld).%s!", m_f.source_form.c_str(),
                                     m_f.source_control.c_str(), static_cast<long>(m_f.source_index),
                                     m_f.source_property.c_str()));
    }
  }

  if (DebuggerExists()) {
    DebuggerWireFiring(GetWireName(), m_f.breakpoint);
    if (quit_now()) return;
  }
  if (event_point().sink_count() > 0) {
    Variant announced = m_f.value;  // the handlers see the value as it was; Value puts change the wire's own
    fire_event(kWireAction, &announced, 1, nullptr);
  }
  if (!quit_now()) {
    // A Cancel put by an Action handler skips both delivery and Done. Lowering path_invalid keeps
    // WireBusyLeave from counting this wire as stranded.
    if (m_f.cancel) {
      m_f.path_invalid = false;
    } else {
      ComPtr<IDispatch> sink = m_f.sink_object;
      if (sink && m_f.sink_dispid != DISPID_UNKNOWN) {
        if (m_f.sink_is_method) {
          if (!InvokeMethod(sink.get(), m_f.sink_dispid))
            WireDebugLog(m_f.sink_index < 0
                             ? format_line("callMethod() failed on %s.%s.%s = !", m_f.sink_form.c_str(),
                                           m_f.sink_control.c_str(), m_f.sink_member.c_str())
                             : format_line("callMethod() failed on %s.%s(%ld).%s = !", m_f.sink_form.c_str(),
                                           m_f.sink_control.c_str(), static_cast<long>(m_f.sink_index),
                                           m_f.sink_member.c_str()));
        } else {
          // The value goes as it is, not copied once more: a Value put meanwhile retires the old value until
          // the put returns (put_Value), so what the sink reads stays alive.
          bool put_ok = false;
          {
            DeliveryScope delivering(m_delivering, m_retired_values);
            put_ok = PutProperty(sink.get(), m_f.sink_dispid, m_f.value);
          }
          if (!put_ok)
            WireDebugLog(m_f.sink_index < 0
                             ? format_line("setPropertyValue() failed on %s.%s.%s = !", m_f.sink_form.c_str(),
                                           m_f.sink_control.c_str(), m_f.sink_member.c_str())
                             : format_line("setPropertyValue() failed on %s.%s(%ld).%s = !", m_f.sink_form.c_str(),
                                           m_f.sink_control.c_str(), static_cast<long>(m_f.sink_index),
                                           m_f.sink_member.c_str()));
        }
      }
      if (!quit_now()) {
        FireEvent(kWireDone);
        // Lowered only after the Done handlers have run, and also when the delivery failed; after
        // a quit it stays up.
        if (!quit_now()) m_f.path_invalid = false;
      }
    }
  }
  WireBusyLeave(this);
}

void CWireCtrl::SetDataPathValid(LONG group, bool invalidate) {
  if (!m_user_mode) return;
  // A 0 on either side matches: group 2 reaches wires of group 2 and of group 0, but not those of
  // group 3.
  if (group != 0 && m_f.source_group != 0 && m_f.source_group != group) return;
  if (DebuggerExists()) {
    DebuggerPathValidity(GetWireName(), invalidate, m_f.breakpoint);
    if (quit_now()) return;
  }
  if (!m_f.enabled && !m_f.one_shot_enabled) return;
  // Validating a path that is not invalid stops here, which also ends a validation that comes
  // round a cycle.
  if (!invalidate && !m_f.path_invalid) return;
  m_f.path_invalid = invalidate;
  if (!m_f.sink_object || m_f.sink_dispid == DISPID_UNKNOWN) return;
  ComPtr<IDispatch> sink = m_f.sink_object;
  ComPtr<IDispatch> source = m_f.source_object;
  auto& guard = process().guard_sources;
  bool added = false;
  if (source && std::find(guard.begin(), guard.end(), source.get()) == guard.end()) {
    guard.push_back(source.get());
    added = true;
  }
  // The guard lists the sources whose relays are still running. With wires from A to B and from B
  // to A, the first lists A; if B relays onward, the second lists B, finds its sink A already
  // there and puts nothing.
  const bool cycle = invalidate && std::find(guard.begin(), guard.end(), sink.get()) != guard.end();
  if (!cycle) {
    if (m_f.sink_property_valid != DISPID_UNKNOWN)
      PutPropertyValidAt(sink.get(), m_f.sink_property_valid, m_f.sink_dispid, !invalidate);
    else
      PutPropertyValid(sink.get(), m_f.sink_dispid, !invalidate);
  }
  if (added) {
    auto& g = process().guard_sources;
    // Searched for afresh, as nested relays may have changed the list. Only the call that added
    // the source removes it, so an outer relay keeps its entry.
    auto it = std::find(g.begin(), g.end(), source.get());
    if (it != g.end()) g.erase(it);
  }
}

}  // namespace fm::wire
