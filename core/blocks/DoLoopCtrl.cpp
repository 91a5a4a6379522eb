// The DoLoop block.
#include "core/blocks/DoLoopCtrl.h"

#include <cstdint>

namespace fmcore {

namespace {
// Runs a counting loop that has no end value of its own: run_passes stores the index, asks
// loop_ends whether to stop, fires StatusReady and pumps before counting on. The static functions
// build the block's tables, each once on first use. Only YieldInterval is persisted here;
// LoopIndex belongs to the run.
enum : DISPID { DISPID_LoopIndex = 1, DISPID_YieldInterval = 2, DISPID_Break = 3 };
constexpr LONG kHelpContext = 153;
}  // namespace

const fm::DispatchTable& DoLoopCtrl::dispatch_table() {
  using M = fm::Members<DoLoopCtrl>;
  using C = DoLoopCtrl;
  // Break has a put and no get; DISPID 0 reaches LoopIndex.
  static const fm::DispatchTable table = block_dispatch_table<C>(
      "DoLoop",
      {
          M::prop<&C::get_LoopIndex, &C::put_LoopIndex, VT_I4>("LoopIndex", DISPID_LoopIndex),
          M::prop<&C::get_YieldInterval, &C::put_YieldInterval, VT_I4>("YieldInterval", DISPID_YieldInterval),
          M::put<&C::put_Break, VT_VARIANT>("Break", DISPID_Break),
      },
      DISPID_LoopIndex);
  return table;
}

const fm::EventTable& DoLoopCtrl::event_table() {
  static const fm::EventTable table = block_event_table("DoLoop");
  return table;
}

const fm::ctl::ControlClass& DoLoopCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("DoLoop");
  return c;
}

DoLoopCtrl::DoLoopCtrl() : LoopBlock(1) { m_help_context_id = kHelpContext; }

// The index wraps past the 32-bit range on purpose (an endless loop keeps counting).
void DoLoopCtrl::run_passes(fm::LoopEntry& entry) {
  LONG i = 1;
  for (;;) {
    m_loop_index = i;
    // Tested after the store, so a loop ending at its third test leaves 3 with two StatusReady
    // fired.
    if (loop_ends(entry)) return;
    FireBlockEvent(EVENT_StatusReady);
    pump_after_pass(m_loop_index, entry);
    // Continues from the member, not from i: if it became 10 during the pass, the next is 11. The
    // unsigned addition avoids signed overflow at 2147483647.
    i = static_cast<LONG>(static_cast<std::uint32_t>(m_loop_index) + 1u);
  }
}

void DoLoopCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "YieldInterval", m_yield_interval, 1);
}

void DoLoopCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  // Reads 0 until a run stores its first index, 1.
  m_loop_index = 0;
  m_yield_interval = 1;
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
