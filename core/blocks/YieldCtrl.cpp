// The Yield block.
#include "core/blocks/YieldCtrl.h"

#include "core/client/LoopStackClient.h"


namespace fmcore {

namespace {
constexpr LONG kHelpContext = 159;
}  // namespace

const fm::DispatchTable& YieldCtrl::dispatch_table() {
  static const fm::DispatchTable table = block_dispatch_table<YieldCtrl>("Yield", {});
  return table;
}

const fm::EventTable& YieldCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Yield");
  return table;
}

const fm::ctl::ControlClass& YieldCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Yield");
  return c;
}

YieldCtrl::YieldCtrl() : Block(1) { m_help_context_id = kHelpContext; }

// No status of its own and no ErrorOut.
void YieldCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  fm::LoopStackYieldInnermostLoop();
  FireBlockEvent(EVENT_ControlOut);
}

void YieldCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
}

void YieldCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
