// The DoLoop block.
#include "core/blocks/DoLoopCtrl.h"

#include <cstdint>

#include "core/blocks/LoopSupport.h"

namespace fmcore {

namespace {
enum : DISPID { DISPID_LoopIndex = 1, DISPID_YieldInterval = 2, DISPID_Break = 3 };
constexpr LONG kHelpContext = 153;
}  // namespace

const fm::DispatchTable& DoLoopCtrl::dispatch_table() {
  using M = fm::Members<DoLoopCtrl>;
  using C = DoLoopCtrl;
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

DoLoopCtrl::DoLoopCtrl() : Block(1) {
  m_help_context_id = kHelpContext;
  m_is_loop = TRUE;
}

HRESULT DoLoopCtrl::get_LoopIndex(LONG* out) { *out = m_loop_index; return S_OK; }
HRESULT DoLoopCtrl::put_LoopIndex(LONG value) {
  m_loop_index = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT DoLoopCtrl::get_YieldInterval(LONG* out) { *out = m_yield_interval; return S_OK; }
HRESULT DoLoopCtrl::put_YieldInterval(LONG value) {
  m_yield_interval = value < 0 ? 1 : value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT DoLoopCtrl::put_Break(const VARIANT&) {
  m_break_requested = TRUE;
  return S_OK;
}

void DoLoopCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_status_code = 0;
  m_status_text = kNoErrors;
  m_cancel_block = FALSE;
  m_break_requested = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  fm::LoopStackClientRef client;
  if (fm::LoopStackApplicationQuit()) return;
  if (auto entry = make_loop_entry()) {
    run_passes(*entry);
  } else {
    FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    m_status_code = E_OUTOFMEMORY;
  }
  if (fm::LoopStackApplicationQuit()) return;
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

// The index wraps past the 32-bit range on purpose (an endless loop keeps counting).
void DoLoopCtrl::run_passes(fm::LoopEntry& entry) {
  LONG i = 1;
  for (;;) {
    m_loop_index = i;
    if (m_cancel_block || m_break_requested || fm::LoopStackApplicationQuit() || entry.ShouldTerminate()) return;
    FireBlockEvent(EVENT_StatusReady);
    if (m_yield_interval != 0 && std::int64_t{m_loop_index} % m_yield_interval == 0) PumpMessages();
    else if (entry.ShouldYield()) PumpMessages();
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
  m_loop_index = 0;
  m_yield_interval = 1;
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
