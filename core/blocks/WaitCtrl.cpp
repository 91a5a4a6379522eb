// The Wait block.
#include "core/blocks/WaitCtrl.h"

#include <algorithm>

#include "platform/win/Clock.h"

namespace fmcore {

namespace {
enum : DISPID { DISPID_ShouldYield = 1, DISPID_Interval = 2, DISPID_Busy = 3 };
constexpr LONG kHelpContext = 152;
}  // namespace

const fm::DispatchTable& WaitCtrl::dispatch_table() {
  using M = fm::Members<WaitCtrl>;
  using C = WaitCtrl;
  static const fm::DispatchTable table = block_dispatch_table<C>(
      "Wait",
      {
          M::prop<&C::get_ShouldYield, &C::put_ShouldYield, VT_BOOL>("ShouldYield", DISPID_ShouldYield),
          M::prop<&C::get_Interval, &C::put_Interval, VT_I4>("Interval", DISPID_Interval),
          M::prop<&C::get_Busy, &C::put_Busy, VT_BOOL>("Busy", DISPID_Busy),
      },
      DISPID_Busy);
  return table;
}

const fm::EventTable& WaitCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Wait");
  return table;
}

const fm::ctl::ControlClass& WaitCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Wait");
  return c;
}

WaitCtrl::WaitCtrl() : Block(2) { m_help_context_id = kHelpContext; }

HRESULT WaitCtrl::get_ShouldYield(VARIANT_BOOL* out) { *out = m_should_yield ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT WaitCtrl::put_ShouldYield(VARIANT_BOOL value) {
  m_should_yield = value != 0;
  SetModifiedFlag();
  return S_OK;
}

HRESULT WaitCtrl::get_Interval(LONG* out) { *out = m_interval; return S_OK; }
HRESULT WaitCtrl::put_Interval(LONG value) {
  // The member is set before SetGroupValid, because that call can run the whole wait. The caller's
  // put then returns only when the wait is over.
  m_interval = value;
  m_input_arrived = TRUE;
  SetModifiedFlag();
  SetGroupValid(DISPID_Interval, TRUE);
  return S_OK;
}

HRESULT WaitCtrl::get_Busy(VARIANT_BOOL* out) { *out = m_busy ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
// Only the flag changes: the loop in ExecuteBlock never reads it, so putting FALSE does not end a
// wait. CancelBlock does that.
HRESULT WaitCtrl::put_Busy(VARIANT_BOOL value) {
  m_busy = value != 0;
  SetModifiedFlag();
  return S_OK;
}

LONG WaitCtrl::GroupOfDispid(DISPID dispid) {
  return dispid == DISPID_Interval ? 2 : CFMBaseCtrl::GroupOfDispid(dispid);
}

void WaitCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_cancel_block = FALSE;
  m_status_code = 0;
  m_status_text = kNoErrors;
  FireBlockEvent(EVENT_RunBlock);
  fm::LoopStackClientRef client;
  // Quit is checked before CancelBlock: a quitting program gets no further events, while a
  // cancelled run still answers with ValidateGroup(0).
  if (fm::LoopStackApplicationQuit()) return;
  if (m_cancel_block) {
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  // The elapsed time, taken modulo 2^32 like the tick count itself, so neither a wrap of the tick count nor a
  // negative Interval makes the wait endless or ends it early.
  const DWORD start = GetTickCount();
  // Interval is read once, so a put during the wait does not change its length. An Interval of
  // -100 becomes 0; cast directly it would be 4294967196 ms.
  const DWORD wait = static_cast<DWORD>(std::max<LONG>(m_interval, 0));
  m_busy = TRUE;
  for (;;) {
    if (fm::LoopStackApplicationQuit()) return;  // Busy stays set
    // Tested before the event, so 0 ms makes no pass. With 50 ms and 10 ms per pass, StatusReady
    // fires at 0, 10, 20, 30 and 40, and the test at 50 ends the loop.
    if (static_cast<DWORD>(GetTickCount() - start) >= wait) break;
    FireBlockEvent(EVENT_StatusReady);
    if (m_should_yield) PumpMessages();
    // Checked after pumping, so a cancel from a handler or from a pumped message ends the wait in
    // this pass. Unlike a cancel in RunBlock, it still reports and fires ControlOut.
    if (m_cancel_block) break;
  }
  m_busy = FALSE;
  ReportStatus(self_dispatch());
  FireBlockEvent(EVENT_ControlOut);
}

void WaitCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  // One sequence serves loading and saving, so the order of these items is the stream's order.
  // Busy is not stored.
  fm::ctl::PX_Long(px, "Interval", m_interval, 1000);
  fm::ctl::PX_Bool(px, "ShouldYield", m_should_yield, TRUE);
}

void WaitCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_should_yield = TRUE;
  m_interval = 1000;
  m_busy = FALSE;
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
