// The Inhibit block.
#include "core/blocks/InhibitCtrl.h"

namespace fmcore {

namespace {
enum : DISPID { DISPID_PropagateInitialValue = 1 };
constexpr LONG kHelpContext = 168;
}  // namespace

const fm::DispatchTable& InhibitCtrl::dispatch_table() {
  using M = fm::Members<InhibitCtrl>;
  static const fm::DispatchTable table = block_dispatch_table<InhibitCtrl>(
      "Inhibit", {
                     M::method<&InhibitCtrl::PropagateInitialValue, VT_EMPTY>("PropagateInitialValue",
                                                                              DISPID_PropagateInitialValue),
                 });
  return table;
}

const fm::EventTable& InhibitCtrl::event_table() {
  // The table is a function-local static, built on the first call and shared by every instance
  // from then on.
  static const fm::EventTable table = block_event_table("Inhibit");
  return table;
}

const fm::ctl::ControlClass& InhibitCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Inhibit");
  return c;
}

InhibitCtrl::InhibitCtrl() : Block(1) { m_help_context_id = kHelpContext; }

// Outside the guard: the outputs are declared valid even while a run is in progress.
HRESULT InhibitCtrl::PropagateInitialValue() {
  FireBlockEvent(EVENT_ValidateGroup, LONG{0});
  return S_OK;
}

void InhibitCtrl::ExecuteBlock() {
  // The guard tests false when this block is already running, so a handler that triggers it again
  // cannot recurse.
  RunGuard run(*this);
  if (!run) return;
  // Cleared before the handlers run: a cancel left from an earlier run must not count, while one
  // set during RunBlock must survive.
  m_cancel_block = FALSE;
  if (!FireRunBlock()) return;
  // A cancelled run reaches neither event. StatusReady goes first, so its handlers are called
  // before control passes on.
  FireBlockEvent(EVENT_StatusReady);
  FireBlockEvent(EVENT_ControlOut);
}

void InhibitCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
}

void InhibitCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  // Set again after the base's reset, so this block's own help context stands whatever the base
  // leaves there.
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
