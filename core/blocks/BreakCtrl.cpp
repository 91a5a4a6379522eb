// The Break block.
#include "core/blocks/BreakCtrl.h"

#include "core/client/LoopStackClient.h"


namespace fmcore {

namespace {
constexpr LONG kHelpContext = 151;
}  // namespace

const fm::DispatchTable& BreakCtrl::dispatch_table() {
  static const fm::DispatchTable table = block_dispatch_table<BreakCtrl>("Break", {});
  return table;
}

const fm::EventTable& BreakCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Break");
  return table;
}

const fm::ctl::ControlClass& BreakCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Break");
  return c;
}

BreakCtrl::BreakCtrl() : Block(1) { m_help_context_id = kHelpContext; }

// No status of its own and no ErrorOut.
void BreakCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  fm::LoopStackTerminateInnermostLoop();
  FireBlockEvent(EVENT_ControlOut);
}

void BreakCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
}

void BreakCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
