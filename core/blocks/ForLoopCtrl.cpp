// The ForLoop block.
#include "core/blocks/ForLoopCtrl.h"

#include <cstdint>

namespace fmcore {

namespace {
// Implements a counting loop block that steps an index from StartIndex to EndIndex and fires
// StatusReady for each value. The property setters store a value, report it through InputPut and
// mark the block as modified; run_passes then works from those stored values. The same settings
// are saved and loaded by DoPropExchange and put back to a new control's values by OnResetState.
enum : DISPID {
  // Automation clients may call members by these numbers, so each must stay with its member.
  DISPID_StartIndex = 1,
  DISPID_EndIndex = 2,
  DISPID_Step = 3,
  DISPID_LoopIndex = 4,
  DISPID_YieldInterval = 5,
  DISPID_Break = 6,
};
constexpr LONG kHelpContext = 154;
// The HRESULT form of the Win32 error ERROR_INVALID_DATA. The cast is needed because the literal
// lies above LONG's maximum.
constexpr LONG kInvalidData = static_cast<LONG>(0x8007000D);
}  // namespace

const fm::DispatchTable& ForLoopCtrl::dispatch_table() {
  using M = fm::Members<ForLoopCtrl>;
  using C = ForLoopCtrl;
  static const fm::DispatchTable table = block_dispatch_table<C>(
      "ForLoop",
      {
          M::prop<&C::get_StartIndex, &C::put_StartIndex, VT_I4>("StartIndex", DISPID_StartIndex),
          M::prop<&C::get_EndIndex, &C::put_EndIndex, VT_I4>("EndIndex", DISPID_EndIndex),
          M::prop<&C::get_Step, &C::put_Step, VT_I4>("Step", DISPID_Step),
          M::prop<&C::get_LoopIndex, &C::put_LoopIndex, VT_I4>("LoopIndex", DISPID_LoopIndex),
          M::prop<&C::get_YieldInterval, &C::put_YieldInterval, VT_I4>("YieldInterval", DISPID_YieldInterval),
          M::put<&C::put_Break, VT_VARIANT>("Break", DISPID_Break),
      },
      DISPID_LoopIndex);
  return table;
}

const fm::EventTable& ForLoopCtrl::event_table() {
  static const fm::EventTable table = block_event_table("ForLoop");
  return table;
}

const fm::ctl::ControlClass& ForLoopCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("ForLoop");
  return c;
}

// Four input groups: GroupOfDispid hands out 2, 3 and 4, so this number must not be lower than its
// highest result.
ForLoopCtrl::ForLoopCtrl() : LoopBlock(4) { m_help_context_id = kHelpContext; }

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT ForLoopCtrl::get_StartIndex(LONG* out) { *out = m_start_index; return S_OK; }
HRESULT ForLoopCtrl::put_StartIndex(LONG value) {
  m_start_index = value;
  // Called after the store, so that whatever it sets off already sees the new value.
  InputPut(DISPID_StartIndex);
  SetModifiedFlag();
  return S_OK;
}

HRESULT ForLoopCtrl::get_EndIndex(LONG* out) { *out = m_end_index; return S_OK; }
HRESULT ForLoopCtrl::put_EndIndex(LONG value) {
  m_end_index = value;
  InputPut(DISPID_EndIndex);
  SetModifiedFlag();
  return S_OK;
}

HRESULT ForLoopCtrl::get_Step(LONG* out) { *out = m_step; return S_OK; }
HRESULT ForLoopCtrl::put_Step(LONG value) {
  m_step = value;
  InputPut(DISPID_Step);
  SetModifiedFlag();
  return S_OK;
}

LONG ForLoopCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_StartIndex: return 2;
    case DISPID_EndIndex: return 3;
    case DISPID_Step: return 4;
    // The other members, such as YieldInterval, get their group from the base.
    default: return CFMBaseCtrl::GroupOfDispid(dispid);
  }
}

// ---- The run ---------------------------------------------------------------------------------------------------

// The direction is Step's at the start; Step and EndIndex are read again on every pass.
void ForLoopCtrl::run_passes(fm::LoopEntry& entry) {
  const LONG direction = m_step;
  m_loop_index = m_start_index;
  // A zero step would never reach the end, so the run stops with an error status and without a
  // pass.
  if (direction == 0) {
    m_status_code = kInvalidData;
    return;
  }
  // EndIndex is included. Start 5, end 1, step 1 makes no pass; 0 to 9 by 4 makes passes at 0, 4
  // and 8 and leaves the index at 12.
  if (direction > 0 ? m_loop_index > m_end_index : m_loop_index < m_end_index) return;
  for (std::int64_t n = 0;; ++n) {
    // Tested before each pass, the first included. A pass is followed by the pump and the index's
    // advance before this is asked again.
    if (loop_ends(entry)) return;
    FireBlockEvent(EVENT_StatusReady);
    pump_after_pass(n, entry);
    // The loop ends where the next index would leave the 32-bit range, so an EndIndex at the range's edge ends.
    const std::int64_t next = std::int64_t{m_loop_index} + m_step;
    // The sum is made in 64 bits because overflow of a signed 32-bit value is undefined. At index
    // 2147483647 with step 1 the next value is out of range, and the index keeps its last value.
    if (next < INT32_MIN || next > INT32_MAX) return;
    m_loop_index = static_cast<LONG>(next);
    if (direction > 0 ? m_loop_index > m_end_index : m_loop_index < m_end_index) return;
  }
}

// ---- Persistence: the load defaults (1 to 10) differ from a new control's (0 to 9) ---------------------------

void ForLoopCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  // LoopIndex is not stored, since each run sets it from StartIndex.
  fm::ctl::PX_Long(px, "StartIndex", m_start_index, 1);
  fm::ctl::PX_Long(px, "EndIndex", m_end_index, 10);
  fm::ctl::PX_Long(px, "Step", m_step, 1);
  fm::ctl::PX_Long(px, "YieldInterval", m_yield_interval, 1);
}

void ForLoopCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_start_index = 0;
  m_end_index = 9;
  m_step = 1;
  m_loop_index = 0;
  m_yield_interval = 1;
  // Set again after the base's reset, to the constructor's value.
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
