// The Timer block and the process's list of running timers.
#include "core/blocks/TimerCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/blocks/LoopSupport.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"

namespace fmcore {

namespace {

enum : DISPID {
  DISPID_Interval = 1,
  DISPID_Frequency = 2,
  DISPID_LoopIndex = 3,
  DISPID_Beep = 4,
  DISPID_TimerEnabled = 5,
  DISPID_Break = 6,
};
constexpr LONG kHelpContext = 156;

// The Timer blocks whose system timer runs, found by timer id.
std::vector<TimerCtrl*>& running_timer_blocks() {
  static std::vector<TimerCtrl*> blocks;
  return blocks;
}
int g_failing_list_growth = 0;

bool add_running(TimerCtrl* block) {
  if (g_failing_list_growth > 0) {
    --g_failing_list_growth;
    return false;
  }
  try {
    running_timer_blocks().push_back(block);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void remove_running(TimerCtrl* block) { std::erase(running_timer_blocks(), block); }

// The period in whole milliseconds: 0 for none (below 1 ms, negative or not a number), -1 beyond what a timer
// can take.
std::int64_t period_ms(float interval) {
  if (!(interval >= 1.0f)) return 0;
  const double ms = std::trunc(static_cast<double>(interval));
  return ms > static_cast<double>(USER_TIMER_MAXIMUM) ? -1 : static_cast<std::int64_t>(ms);
}

}  // namespace

const fm::DispatchTable& TimerCtrl::dispatch_table() {
  using M = fm::Members<TimerCtrl>;
  using C = TimerCtrl;
  static const fm::DispatchTable table = block_dispatch_table<C>(
      "Timer",
      {
          M::prop<&C::get_Interval, &C::put_Interval, VT_R4>("Interval", DISPID_Interval),
          M::prop<&C::get_Frequency, &C::put_Frequency, VT_R4>("Frequency", DISPID_Frequency),
          M::prop<&C::get_LoopIndex, &C::put_LoopIndex, VT_I4>("LoopIndex", DISPID_LoopIndex),
          M::prop<&C::get_Beep, &C::put_Beep, VT_BOOL>("Beep", DISPID_Beep),
          M::prop<&C::get_TimerEnabled, &C::put_TimerEnabled, VT_BOOL>("TimerEnabled", DISPID_TimerEnabled),
          M::put<&C::put_Break, VT_VARIANT>("Break", DISPID_Break),
      },
      DISPID_LoopIndex);
  return table;
}

const fm::EventTable& TimerCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Timer");
  return table;
}

const fm::ctl::ControlClass& TimerCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Timer");
  return c;
}

TimerCtrl::TimerCtrl() : Block(4) {
  m_help_context_id = kHelpContext;
  m_is_loop = TRUE;
}

TimerCtrl::~TimerCtrl() { StopTimerBlock(); }

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT TimerCtrl::get_Interval(float* out) { *out = m_interval; return S_OK; }

// The same value again is no arrival; the group is validated either way.
HRESULT TimerCtrl::put_Interval(float value) {
  if (value != m_interval) {
    m_interval = value;
    m_frequency = value == 0.0f ? 0.0f : 1000.0f / value;
    SetModifiedFlag();
    m_input_arrived = TRUE;
  }
  SetGroupValid(DISPID_Interval, TRUE);
  return S_OK;
}

HRESULT TimerCtrl::get_Frequency(float* out) { *out = m_frequency; return S_OK; }

// Above 1000 Hz (and for a negative frequency) the interval is raised to 1 ms.
HRESULT TimerCtrl::put_Frequency(float value) {
  if (value != m_frequency) {
    m_frequency = value;
    if (value == 0.0f) {
      m_interval = 0.0f;
    } else {
      const float interval = 1000.0f / value;
      m_interval = interval < 1.0f ? 1.0f : interval;
    }
    SetModifiedFlag();
    m_input_arrived = TRUE;
  }
  SetGroupValid(DISPID_Frequency, TRUE);
  return S_OK;
}

HRESULT TimerCtrl::get_LoopIndex(LONG* out) { *out = m_loop_index; return S_OK; }
HRESULT TimerCtrl::put_LoopIndex(LONG value) {
  m_loop_index = value;
  SetModifiedFlag();
  return S_OK;
}

HRESULT TimerCtrl::get_Beep(VARIANT_BOOL* out) { *out = m_beep ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
HRESULT TimerCtrl::put_Beep(VARIANT_BOOL value) {
  const BOOL beep = value != 0;
  if (beep != m_beep) {
    m_beep = beep;
    SetModifiedFlag();
  }
  return S_OK;
}

HRESULT TimerCtrl::get_TimerEnabled(VARIANT_BOOL* out) {
  *out = m_timer_enabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT TimerCtrl::put_TimerEnabled(VARIANT_BOOL value) {
  m_timer_enabled = value != 0;
  SetModifiedFlag();
  InputPut(DISPID_TimerEnabled);
  return S_OK;
}

// One tick at once, which sees the request and stops the timer.
HRESULT TimerCtrl::put_Break(const VARIANT&) {
  m_break_requested = TRUE;
  TimerBlockTick();
  return S_OK;
}

LONG TimerCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_Interval: return 2;
    case DISPID_Frequency: return 3;
    case DISPID_TimerEnabled: return 4;
    default: return CFMBaseCtrl::GroupOfDispid(dispid);
  }
}

// ---- The run: start or stop the timer; the ticks report ---------------------------------------------------------

void TimerCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_status_code = 0;
  m_status_text = kNoErrors;
  m_cancel_block = FALSE;
  m_break_requested = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (!m_cancel_block) StartTimerBlock();
  FireBlockEvent(EVENT_ValidateGroup, LONG{0});
}

void TimerCtrl::StartTimerBlock() {
  if (!AmbientUserMode()) return;
  const std::int64_t ms = period_ms(m_interval);
  if (m_timer_enabled && ms != 0) {
    StopTimerBlock();
    m_loop_index = 0;
    if (ms < 0) {
      refuse_timer();
      return;
    }
    m_timer_id = SetTimer(nullptr, 0, static_cast<UINT>(ms), &TimerCtrl::TimerBlockProc);
    if (m_timer_id == 0) {
      refuse_timer();
      return;
    }
    // A timer whose ticks could reach no block is not left running.
    if (!add_running(this)) {
      KillTimer(nullptr, m_timer_id);
      m_timer_id = 0;
      refuse_timer();
    }
    return;
  }
  if (m_timer_id != 0) TimerBlockTick();  // TimerEnabled FALSE: this tick stops the timer
}

// Reported at once, without ControlOut and without the error service.
void TimerCtrl::refuse_timer() {
  m_status_code = kTimerRefused;
  m_status_text = kTimerRefusedText;
  FireBlockEvent(EVENT_ErrorOut, self_dispatch(), m_status_code, m_status_text);
  FireBlockEvent(EVENT_ErrorOccurred, m_status_code, m_status_text);
}

void TimerCtrl::StopTimerBlock() {
  if (m_timer_id == 0) return;
  KillTimer(nullptr, m_timer_id);
  m_timer_id = 0;
  remove_running(this);
}

// Handlers of a tick may stop timers or release blocks: the blocks of this timer are taken first, each held for
// its tick, and each is ticked only while it still owns the timer.
void TimerCtrl::TimerBlockProc(HWND, UINT, UINT_PTR id, DWORD) {
  fm::LoopStackClientRef client;
  if (fm::LoopStackApplicationQuit()) return;
  std::vector<fm::ComPtr<IDispatch>> held;
  std::vector<TimerCtrl*> blocks;
  for (TimerCtrl* b : running_timer_blocks()) {
    if (b->m_timer_id != id) continue;
    held.emplace_back(b->self_dispatch());
    blocks.push_back(b);
  }
  for (TimerCtrl* b : blocks) {
    const auto& list = running_timer_blocks();
    if (std::find(list.begin(), list.end(), b) == list.end() || b->m_timer_id != id) continue;
    b->TimerBlockTick();
    if (fm::LoopStackApplicationQuit()) return;
  }
}

void TimerCtrl::TimerBlockTick() {
  if (fm::LoopStackApplicationQuit()) return;
  struct TickGuard {
    std::atomic<long>& n;
    bool outer;
    explicit TickGuard(std::atomic<long>& c) : n(c), outer(++c == 1) {}
    ~TickGuard() { --n; }
  } guard(m_tick_count);
  if (!guard.outer) return;  // a tick while this tick's handlers run is dropped
  fm::ComPtr<IDispatch> self(self_dispatch());

  BOOL stopping = !m_timer_enabled;
  if (auto entry = make_loop_entry()) {  // during the tick the timer is the innermost loop
    if (m_timer_enabled && !m_cancel_block && !m_break_requested && !entry->ShouldTerminate()) {
      if (m_beep) MessageBeep(0);
      m_loop_index = static_cast<LONG>(static_cast<std::uint32_t>(m_loop_index) + 1u);
      FireBlockEvent(EVENT_StatusReady);
    }
    if (!fm::LoopStackApplicationQuit() &&
        (!m_timer_enabled || m_cancel_block || m_break_requested || entry->ShouldTerminate())) {
      StopTimerBlock();
      stopping = TRUE;
    }
  } else {
    m_status_code = E_OUTOFMEMORY;
  }
  if (fm::LoopStackApplicationQuit()) return;
  ReportStatus(self_dispatch());
  if (!fm::LoopStackApplicationQuit() && stopping) FireBlockEvent(EVENT_ControlOut);
}

// ---- Persistence -----------------------------------------------------------------------------------------------

void TimerCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Bool(px, "Beep", m_beep, FALSE);
  fm::ctl::PX_Bool(px, "TimerEnabled", m_timer_enabled, TRUE);
  fm::ctl::PX_Float(px, "Interval", m_interval, 1000.0f);
  fm::ctl::PX_Float(px, "Frequency", m_frequency, 1.0f);
}

void TimerCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  StopTimerBlock();
  m_interval = 1000.0f;
  m_frequency = 1.0f;
  m_loop_index = 0;
  m_beep = FALSE;
  m_timer_enabled = TRUE;
  m_help_context_id = kHelpContext;
}

void fail_running_timer_list_for_test(int count) { g_failing_list_growth = count; }
std::size_t running_timer_blocks_for_test() { return running_timer_blocks().size(); }

}  // namespace fmcore
