// The BIDCounter block.
#include "daq/blocks/BIDCounterCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/client/LoopEntry.h"
#include "platform/devlib/Devlib.h"
#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"

namespace fmdaq {

namespace {

// The pointers are not owning: StartBidCounter adds a block and StopBidCounter removes it, which
// the destructor also calls, so no destroyed block stays listed.
std::vector<BIDCounterCtrl*>& running() {
  static std::vector<BIDCounterCtrl*> blocks;
  return blocks;
}

// Compares addresses without dereferencing b, so it may be asked about a block that is already
// gone.
bool registered(BIDCounterCtrl* b) {
  const auto& r = running();
  return std::find(r.begin(), r.end(), b) != r.end();
}

constexpr INT kAuxPort = fm::devlib::kAuxPort;

}  // namespace

const fm::DispatchTable& BIDCounterCtrl::dispatch_table() {
  using T = BIDCounterCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "BIDCounter",
      {
          M::prop<&T::get_L<DISPID_BitNumber>, &T::put_L<DISPID_BitNumber>, VT_I4>("BitNumber", DISPID_BitNumber),
          M::prop<&T::get_L<DISPID_PulsesPerRevolution>, &T::put_L<DISPID_PulsesPerRevolution>, VT_I4>(
              "PulsesPerRevolution", DISPID_PulsesPerRevolution),
          M::prop<&T::get_L<DISPID_MeasurementInterval>, &T::put_L<DISPID_MeasurementInterval>, VT_I4>(
              "MeasurementInterval", DISPID_MeasurementInterval),
          M::get<&T::get_Frequency, VT_R8>("Frequency", DISPID_Frequency),
          M::get<&T::get_Position, VT_R8>("Position", DISPID_Position),
          M::put<&T::put_Reset, VT_VARIANT>("Reset", DISPID_Reset),
          M::method<&T::Start, VT_EMPTY>("Start", DISPID_Start),
      });
  return table;
}

FM_DAQ_CLASS(BIDCounterCtrl, "BIDCounter", {{"DataReady", EVENT_DataReady, {}}})

BIDCounterCtrl::BIDCounterCtrl() : Block(4) {
  m_help_context_id = 0;
  set_defaults();
  fmErrHandling(0, 0);
}

BIDCounterCtrl::~BIDCounterCtrl() { StopBidCounter(); }

void BIDCounterCtrl::set_defaults() {
  m_board = 0;
  m_bit = 0;
  m_ppr = 360;
  m_interval = 100;
}

void BIDCounterCtrl::OnResetState() {
  CDVBaseCtrl::OnResetState();
  set_defaults();
}

void BIDCounterCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  CDVBaseCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "BitNumber", m_bit, 0);
  fm::ctl::PX_Long(px, "PulsesPerRevolution", m_ppr, 360);
  fm::ctl::PX_Long(px, "MeasurementInterval", m_interval, 100);
}

// Any dispid other than the first two yields the interval, so callers must pass only the three
// Long properties.
LONG* BIDCounterCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_BitNumber: return &m_bit;
    case DISPID_PulsesPerRevolution: return &m_ppr;
    default: return &m_interval;
  }
}

// A new interval does not alter a running timer; StartBidCounter reads it at the next start.
HRESULT BIDCounterCtrl::put_Long(DISPID dispid, LONG value) {
  *field(dispid) = value;
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  InputPut(dispid);
  return S_OK;
}

HRESULT BIDCounterCtrl::get_Frequency(double* out) {
  *out = m_frequency;
  return S_OK;
}

HRESULT BIDCounterCtrl::get_Position(double* out) {
  *out = m_position;
  return S_OK;
}

// The value is ignored; any put is a request to stop. Calling Tick() directly acts on it without
// waiting for the timer. If the put comes from a handler inside a tick, the nested Tick() returns
// at once and the outer one sees the flag after its event.
HRESULT BIDCounterCtrl::put_Reset(const VARIANT&) {
  m_reset_requested = TRUE;
  Tick();
  return S_OK;
}

HRESULT BIDCounterCtrl::Start() {
  // Only the outermost call runs the block; a Start made while the count is already above 0
  // returns S_OK without a second run.
  if (++m_busy_count == 1) ExecuteBlock();
  --m_busy_count;
  return S_OK;
}

LONG BIDCounterCtrl::GroupOfDispid(DISPID dispid) {
  // BitNumber becomes group 3 and PulsesPerRevolution group 4.
  if (dispid == DISPID_BitNumber || dispid == DISPID_PulsesPerRevolution) return dispid + 2;
  if (dispid == DISPID_MeasurementInterval) return 5;  // beyond the four groups: never an input
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

std::size_t BIDCounterCtrl::running_count() { return running().size(); }

// ---- The run -----------------------------------------------------------------------------------------------------

bool BIDCounterCtrl::wait_for_index() {
  // Bounded on the clock: with no encoder connected the bit never reads 1.
  const std::int64_t until = fm::clock_now_us() + kIndexWaitUs;
  WORD bit = 0;
  // The test comes last, so the bit is read at least once whatever the clock says.
  do {
    m_status_code = fmDBitIn(m_board, kAuxPort, m_bit, &bit);
    if (bit == 1) return true;
    fm::clock_sleep_us(1000);
  } while (fm::clock_now_us() < until);
  return false;
}

void BIDCounterCtrl::ExecuteBlock() {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  m_status_code = 0;
  m_status_text = kNoErrors;
  // Both flags are cleared before RunBlock fires, so a cancel or reset made by its handler
  // survives.
  m_cancel_block = FALSE;
  m_reset_requested = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  if (m_ppr == 0) {
    // Position and speed divide by the pulses per revolution.
    m_status_code = kInvalidData;
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  m_status_code = fmDConfigBit(m_board, kAuxPort, m_bit, fm::devlib::kDigitalInput);
  m_status_code = fmC8254Config(m_board, 1, 0);
  m_status_code = fmC8254Config(m_board, 2, 0);
  // Sampling must not begin before the index pulse, which marks the reference angle. On a timeout
  // the run ends here, with ControlOut fired at once.
  if (!wait_for_index()) {
    m_status_code = kIndexPulseTimeout;
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    return;
  }
  // Both counters are zeroed right after the index pulse, so counting starts from that position.
  m_status_code = fmCLoad(m_board, 1, 0);
  m_status_code = fmCLoad(m_board, 2, 0);
  if (!m_cancel_block) StartBidCounter();
  // ControlOut is not fired on this path, because sampling goes on after the return; Tick() fires
  // it once it has stopped the timer.
  FireBlockEvent(EVENT_ValidateGroup, LONG{0});
}

void BIDCounterCtrl::StartBidCounter() {
  if (!AmbientUserMode()) return;
  // An interval of 0 starts no timer. If an earlier one still runs, a sample is taken now and that
  // timer stays unless Tick() stops it.
  if (m_interval == 0) {
    if (m_timer_id) Tick();
    return;
  }
  // A block has one timer at a time; overwriting a live id would leave a timer that nobody could
  // kill.
  StopBidCounter();
  // Without a window, SetTimer picks the id itself. The returned id is what KillTimer needs and
  // what TimerProc matches blocks by.
  m_timer_id = SetTimer(nullptr, 0, static_cast<UINT>(m_interval), &BIDCounterCtrl::TimerProc);
  if (!m_timer_id) {
    m_status_code = kTimerNotStarted;
    m_status_text = "A system timer could not be started.";
    FireBlockEvent(EVENT_ErrorOut, self_dispatch(), m_status_code, m_status_text);
    FireBlockEvent(EVENT_ErrorOccurred, m_status_code, m_status_text);
    return;
  }
  // Reached only when the timer has started, so each call is paired with the timeEndPeriod in
  // StopBidCounter.
  timeBeginPeriod(1);
  m_last_tick = GetTickCount();
  running().push_back(this);
}

// The zero id marks a stopped block, so repeated calls do nothing and the timer period is not
// ended twice.
void BIDCounterCtrl::StopBidCounter() {
  if (!m_timer_id) return;
  KillTimer(nullptr, m_timer_id);
  m_timer_id = 0;
  auto& r = running();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  timeEndPeriod(1);
}

void BIDCounterCtrl::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  fm::LoopStackClientRef client;
  if (fm::LoopStackApplicationQuit()) return;
  // A tick may stop its own or another block's timer, and a nested pump may start new ones: walk a copy and
  // tick only blocks that are still registered.
  const std::vector<BIDCounterCtrl*> snapshot = running();
  for (BIDCounterCtrl* b : snapshot) {
    // The order matters: registered() must pass before b is dereferenced, since an earlier tick
    // may have destroyed the block.
    if (!registered(b) || b->m_timer_id != id) continue;
    fm::ComPtr<IDispatch> hold(b->self_dispatch());
    b->Tick();
    if (fm::LoopStackApplicationQuit()) break;
  }
}

void BIDCounterCtrl::Tick() {
  fm::LoopStackClientRef client;
  if (fm::LoopStackApplicationQuit()) return;
  // A DataReady handler that pumps messages or puts Reset can lead back here. The nested call
  // leaves without sampling, so the counts of the outer one stay consistent.
  if (++m_tick_busy != 1) {
    --m_tick_busy;
    return;
  }
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Remembered so that ControlOut fires after the loop entry is closed and the status reported.
  bool stopped = false;
  {
    fm::LoopEntry entry;
    if (!entry.has_entry() && fm::loop_stack_client_state().manager) {
      m_status_code = kOutOfMemory;
    } else {
      if (!m_cancel_block && !m_reset_requested && !entry.ShouldTerminate()) {
        // Spins until the millisecond changes, so each sample is taken close to the start of a
        // millisecond.
        const DWORD first = timeGetTime();
        DWORD now = first;
        while (now == first) now = timeGetTime();
        m_tick = now;
        WORD raw1 = 0, raw2 = 0;
        fmCIn(m_board, 1, &raw1);
        fmCIn(m_board, 2, &raw2);
        // Unsigned subtraction survives the wrap of the 32-bit clock: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        m_elapsed_ms = static_cast<double>(static_cast<DWORD>(m_tick - m_last_tick));
        // The counters run down from 0, so the pulses are 65536 minus the reading: 65530 means 6,
        // and 0 stays 0.
        const WORD c1 = static_cast<WORD>(65536 - raw1), c2 = static_cast<WORD>(65536 - raw2);
        // A count below the previous one means the counter wrapped, as from 65000 to 200. This
        // holds only while fewer than 65536 pulses arrive between samples.
        if (c1 < m_last1) ++m_wraps1;
        if (c2 < m_last2) ++m_wraps2;
        m_last1 = c1;
        m_last2 = c2;
        // Counter 2 adds and counter 1 subtracts. With one wrap on counter 2, c1 = 100 and c2 =
        // 50, net is 65486. The product is formed in 64 bits so that it cannot overflow before the
        // cast.
        const auto net = static_cast<LONG>((std::int64_t{m_wraps2} - m_wraps1) * 65536 - c1 + c2);
        // Whole degrees from 0 to 359: at 1000 pulses per revolution, net 250 gives 90. The
        // remainder keeps the sign, so net -250 gives -90 and then 270.
        std::int64_t pos = (std::int64_t{net} * 360 / m_ppr) % 360;
        if (pos < 0) pos += 360;
        m_position = static_cast<double>(pos);
        // Two samples in the same millisecond give no speed.
        if (m_elapsed_ms > 0) {
          // Revolutions per minute without direction: 250 pulses in 100 ms at 1000 per revolution
          // is 150. The added 0.5 makes the truncation below round to nearest.
          const double f = std::fabs(static_cast<double>(std::int64_t{net} - m_last_net)) / m_elapsed_ms * 1000.0 *
                               60.0 / m_ppr +
                           0.5;
          m_frequency = std::trunc(std::clamp(f, static_cast<double>(std::numeric_limits<LONG>::min()),
                                              static_cast<double>(std::numeric_limits<LONG>::max())));
        }
        m_last_tick = m_tick;
        m_last_net = net;
        FireBlockEvent(EVENT_DataReady);
      }
      // Tested again because the DataReady handler may have cancelled or reset the block; it then
      // stops in this same tick.
      if (!fm::LoopStackApplicationQuit() && (m_cancel_block || m_reset_requested || entry.ShouldTerminate())) {
        StopBidCounter();
        stopped = true;
      }
    }
  }
  if (!fm::LoopStackApplicationQuit()) {
    ReportStatus(self_dispatch());
    if (!fm::LoopStackApplicationQuit() && stopped) FireBlockEvent(EVENT_ControlOut);
  }
  --m_tick_busy;
}

}  // namespace fmdaq
