// The AnalogInPreTrig block.
#include "daq/blocks/AnalogInPreTrigCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include <algorithm>
#include <limits>

#include "core/client/LoopEntry.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
constexpr LONG kHelpContext = 302;
// Extra samples allocated behind the requested total, and also the margin that the design-time
// checks keep between pretrigger and total samples.
constexpr LONG kBufferSpare = 512;

// Saturates instead of wrapping, so an oversized product keeps its sign and stays recognisably
// large.
LONG clamp_long(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}
}  // namespace

// ---- Tables ------------------------------------------------------------------------------------------------------

const fm::DispatchTable& AnalogInPreTrigCtrl::dispatch_table() {
  using T = AnalogInPreTrigCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogInPreTrig",
      {
          long_prop<DISPID_LowChannel>("LowChannel"),
          long_prop<DISPID_HighChannel>("HighChannel"),
          long_prop<DISPID_PreTrigCount>("PreTrigCount"),
          long_prop<DISPID_TotalCount>("TotalCount"),
          long_prop<DISPID_RateIn>("RateIn"),
          long_prop<DISPID_Range>("Range"),
          long_prop<DISPID_Options>("Options"),
          bool_prop<DISPID_DTConnect>("DTConnect"),
          bool_prop<DISPID_ExternalMemory>("ExternalMemory"),
          bool_prop<DISPID_BackgroundMode>("BackgroundMode"),
          bool_prop<DISPID_ExternalClock>("ExternalClock"),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          long_prop<DISPID_ActualPreTrigCount>("ActualPreTrigCount"),
          long_prop<DISPID_ActualTotalCount>("ActualTotalCount"),
          long_prop<DISPID_ActualRate>("ActualRate"),
          long_prop<DISPID_DataFormat>("DataFormat"),
          long_prop<DISPID_YieldInterval>("YieldInterval"),
          long_prop<DISPID_ScanCount>("ScanCount"),
          M::put<&T::put_Break, VT_VARIANT>("Break", DISPID_Break),
          M::method<&T::Scan, VT_VARIANT>("Scan", DISPID_Scan),
          M::method<&T::StopBackground, VT_EMPTY>("StopBackground", DISPID_StopBackground),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(AnalogInPreTrigCtrl, "AnalogInPreTrig", in_scan_events())

// ---- Construction ------------------------------------------------------------------------------------------------

AnalogInPreTrigCtrl::AnalogInPreTrigCtrl() : ValueScanBlock(9, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

AnalogInPreTrigCtrl::~AnalogInPreTrigCtrl() { StopBackground(); }

// BuildOptions reads the flags and recompute_counts reads the channels and counts, so both run
// only after those are set.
void AnalogInPreTrigCtrl::set_defaults() {
  reset_scan_members();
  m_last_board = 0;
  m_pretrig_count = 100;
  m_total_count = 1000;
  m_ext_clock = m_ext_memory = m_dt_connect = FALSE;
  m_options = BuildOptions();
  m_actual_pretrig = m_actual_total = 0;
  m_running = 0;
  m_snap = Snapshot{};
  recompute_counts();
  reset_value();
}

// Turns per-channel counts into sample counts: channels 0 to 3 with 100 and 1000 give 4, 400 and
// 4000. Crossed channels, such as low 5 and high 2, give -2, which ExecuteBlock refuses. The
// channel count must come first because both products use it.
void AnalogInPreTrigCtrl::recompute_counts() {
  m_channel_count = clamp_long(std::int64_t{m_high} - m_low + 1);
  m_pretrig_samples = clamp_long(std::int64_t{m_pretrig_count} * m_channel_count);
  m_total_samples = clamp_long(std::int64_t{m_total_count} * m_channel_count);
}

void AnalogInPreTrigCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using namespace fm::ctl;
  exchange_channels(px);
  PX_Long(px, "PreTrigCount", m_pretrig_count, 100);
  PX_Long(px, "TotalCount", m_total_count, 1000);
  exchange_rate_range(px);
  PX_Bool(px, "BackgroundMode", m_background, TRUE);
  PX_Bool(px, "ExternalClock", m_ext_clock, FALSE);
  PX_Bool(px, "ExternalMemory", m_ext_memory, FALSE);
  PX_Bool(px, "DTConnect", m_dt_connect, FALSE);
  PX_Long(px, "ActualPreTrigCount", m_actual_pretrig, 0);
  PX_Long(px, "ActualTotalCount", m_actual_total, 0);
  exchange_results(px);
  // Loading writes the fields directly, past put_Long, so the values derived from them are rebuilt
  // here.
  if (px.is_loading()) {
    recompute_counts();
    m_options = BuildOptions();
  }
}

// ---- Members -----------------------------------------------------------------------------------------------------

LONG AnalogInPreTrigCtrl::BuildOptions() const {
  // The word comes from the four flags alone. Any other bit put through Options lasts only until
  // the next rebuild, at the latest the start of the next run.
  LONG w = 0;
  if (m_background) w |= fm::devlib::kBackground;
  if (m_ext_clock) w |= fm::devlib::kExtClock;
  if (m_dt_connect) w |= 0x10;
  if (m_ext_memory) w |= fm::devlib::kExtMemory;
  return w;
}

// The flags are handed out as LONG pointers like the numbers, so they must keep that type. An id
// without a case ends at m_scan_count.
LONG* AnalogInPreTrigCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_LowChannel: return &m_low;
    case DISPID_HighChannel: return &m_high;
    case DISPID_PreTrigCount: return &m_pretrig_count;
    case DISPID_TotalCount: return &m_total_count;
    case DISPID_RateIn: return &m_rate_in;
    case DISPID_Range: return &m_range;
    case DISPID_Options: return &m_options;
    case DISPID_DTConnect: return &m_dt_connect;
    case DISPID_ExternalMemory: return &m_ext_memory;
    case DISPID_BackgroundMode: return &m_background;
    case DISPID_ExternalClock: return &m_ext_clock;
    case DISPID_ActualPreTrigCount: return &m_actual_pretrig;
    case DISPID_ActualTotalCount: return &m_actual_total;
    case DISPID_ActualRate: return &m_actual_rate;
    case DISPID_DataFormat: return &m_data_format;
    case DISPID_YieldInterval: return &m_yield_interval;
    default: return &m_scan_count;
  }
}

// A refused value returns before anything is stored or announced. The count limits apply at design
// time only; at run time ExecuteBlock does the checking.
HRESULT AnalogInPreTrigCtrl::put_Long(DISPID dispid, LONG value) {
  const bool design = !AmbientUserMode();
  switch (dispid) {
    case DISPID_LowChannel:
    case DISPID_HighChannel:
      if (HRESULT hr = check_channel(dispid, value, DISPID_LowChannel); hr != S_OK) return hr;
      (dispid == DISPID_LowChannel ? m_low : m_high) = value;
      recompute_counts();
      break;
    // With 4 channels the first limit is 32000 / 4, so 7999 is the highest count accepted. With
    // one channel and a total of 1000 the second limit is 1000 - 512, so 487 is the highest.
    case DISPID_PreTrigCount:
      if (design) {
        // Crossed channels (run-time puts, a load) leave no channel to divide by.
        if (m_channel_count > 0 && value >= 32000 / m_channel_count)
          return PutError(kInvalidPropertyValue, "Pretrig count must be less than 32000.");
        if (std::int64_t{value} * m_channel_count >= std::int64_t{m_total_samples} - kBufferSpare)
          return PutError(kInvalidPropertyValue, "Pretrig count must be less than Total count - 512.");
      }
      m_pretrig_count = value;
      recompute_counts();
      break;
    case DISPID_TotalCount:
      if (design) {
        // The first test counts samples over all channels, the second the count per channel. With
        // 4 channels and a pretrigger count of 100, a total of 228 passes the first (912 against
        // 400 + 512) but fails the second, as it is below 512.
        if (std::int64_t{m_channel_count} * value < std::int64_t{m_pretrig_samples} + kBufferSpare)
          return PutError(kInvalidPropertyValue, "Total count must be greater than or equal to Pretrig count+512");
        if (value < kBufferSpare) return PutError(kInvalidPropertyValue, "Total count must be greater than 512.");
      }
      m_total_count = value;
      recompute_counts();
      break;
    // The word is split back into the flags, so that a later BuildOptions yields the same four
    // bits.
    case DISPID_Options:
      m_options = value;
      m_background = (value & fm::devlib::kBackground) != 0;
      m_ext_clock = (value & fm::devlib::kExtClock) != 0;
      m_dt_connect = (value & 0x10) != 0;
      m_ext_memory = (value & fm::devlib::kExtMemory) != 0;
      break;
    case DISPID_BackgroundMode:
      m_background = value;
      // Background mode switches external memory off, and this has to precede the rebuild so that
      // its bit goes too.
      if (value) m_ext_memory = FALSE;
      m_options = BuildOptions();
      break;
    case DISPID_DTConnect:
    case DISPID_ExternalMemory:
    case DISPID_ExternalClock:
      *field(dispid) = value;
      m_options = BuildOptions();
      break;
    default:
      *field(dispid) = value;
      break;
  }
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  // Relies on the numbering of the ids: inputs run up to ExternalClock, with DataFormat the one
  // exception above it. Puts to the other members, such as the actual counts, do not count as an
  // arriving input.
  if (dispid <= DISPID_ExternalClock || dispid == DISPID_DataFormat) InputPut(dispid);
  return S_OK;
}

LONG AnalogInPreTrigCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid >= DISPID_LowChannel && dispid <= DISPID_Options) return dispid + 2;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

// m_board already holds the new number here, so m_last_board is what still tells which board to
// stop.
void AnalogInPreTrigCtrl::OnPropertyChanged(DISPID dispid) {
  if (dispid != DISPID_Board) return;
  fmStopBackground(m_last_board);
  m_last_board = m_board;
}

// ---- The run -----------------------------------------------------------------------------------------------------

void AnalogInPreTrigCtrl::fail_run() {
  // Callers set m_status_code first and fire ControlOut themselves afterwards.
  FireBlockEvent(EVENT_ValidateGroup, LONG{1});
  FireBlockEvent(EVENT_ValidateGroup, LONG{2});
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
}

// Board and counts come from m_snap, because event handlers may change the properties while a
// background scan runs. The channel count must be above zero, which ExecuteBlock has checked
// before the scan.
HRESULT AnalogInPreTrigCtrl::ReadAndBuild(WORD* buffer) {
  // With external memory the samples are fetched into the buffer only now; otherwise they are
  // already there and are converted in place.
  if (m_ext_memory) {
    fmMemReset(m_snap.board);
    fmMemReadPretrig(m_snap.board, buffer, 0, m_snap.total_samples);
  } else {
    fmAConvertPretrigData(m_snap.board, m_snap.pretrig, m_snap.total, buffer, nullptr);
  }
  const LONG channels = m_snap.channel_count;
  // The board never returns more than it was asked for; the array never reads past the buffer.
  const LONG total = std::clamp<LONG>(m_snap.total, 0, m_snap.total_samples);
  // Back from samples to counts per channel: 400 samples over 4 channels are 100. The division
  // drops an incomplete last scan.
  m_actual_pretrig = m_snap.pretrig / channels;
  m_actual_total = m_snap.total / channels;
  const VARTYPE vt = m_data_format == 1 ? VT_R4 : VT_I4;
  SAFEARRAY* array = nullptr;
  // 4000 samples of 4 channels become a two-dimensional array with 1000 per channel, while a
  // single channel gives a plain one-dimensional array.
  return channels > 1 ? SamplesToArray2D(vt, channels, total / channels, buffer, &array, &m_value)
                      : SamplesToArray1D(vt, total, buffer, &array, &m_value);
}

// Nothing more is fired when fire_run_block returns false. Background runs pass false for
// rate_ready because they fired RateReady before polling.
void AnalogInPreTrigCtrl::DeliverAfterRunBlock(bool rate_ready) {
  if (!fire_run_block()) return;
  if (rate_ready) FireBlockEvent(EVENT_RateReady);
  FireBlockEvent(EVENT_DataReady);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
}

void AnalogInPreTrigCtrl::ExecuteBlock() {
  // 1.
  Run run(*this);
  // A refused run leaves before any member is touched and fires no event, not even ControlOut.
  if (!run) return;
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // 2.
  m_break_requested = FALSE;
  recompute_counts();
  m_options = BuildOptions();
  // Tested on the unclamped 64-bit product: a clamped m_total_samples could sit at the LONG
  // maximum, and adding the 512 spare samples for the buffer would overflow.
  if (m_channel_count <= 0 || std::int64_t{m_total_count} * m_channel_count + kBufferSpare >
                                  std::numeric_limits<LONG>::max()) {
    // Crossed channels (or a count past any buffer): nothing to ask the board for.
    m_status_code = kInvalidData;
    // No buffer exists yet, so this path can return early, but it still fires ControlOut like the
    // others.
    fail_run();
    FireBlockEvent(EVENT_ControlOut);
    return;
  }
  // 3.
  WORD* buffer = fmWinBufAlloc(m_total_samples + kBufferSpare);
  // The actual values start as the requested ones because fmAPretrig takes their addresses,
  // reading the request and writing back what it achieved.
  m_actual_rate = m_rate_in;
  m_actual_pretrig = m_pretrig_samples;
  m_actual_total = m_total_samples;
  m_scan_count = 0;
  // Fixes the run's settings before the first event. The last two fields, pretrig and total, are
  // filled after fmAPretrig returns.
  m_snap = {m_board, m_low, m_high, m_channel_count, m_total_samples, m_range, 0, 0};
  // 4.
  m_status_code = fmAPretrig(m_snap.board, m_snap.low, m_snap.high, &m_actual_pretrig, &m_actual_total,
                             &m_actual_rate, m_snap.range, buffer, m_options);
  m_snap.pretrig = m_actual_pretrig;
  m_snap.total = m_actual_total;
  // A non-fatal code still delivers data, and the code stays in m_status_code for the report.
  const bool data_ok = m_status_code == 0 || IsNonFatal(m_status_code);
  if (!data_ok) {
    fail_run();
  } else if (!m_background) {
    // 5.
    if (FAILED(ReadAndBuild(buffer))) {
      m_status_code = kOutOfMemory;
      fail_run();
    } else {
      DeliverAfterRunBlock(true);
    }
  } else {
    // 6.
    FireBlockEvent(EVENT_RateReady);
    // Matches the index each poll starts with, so BackgroundReady waits until the board reports a
    // first real position.
    LONG last = -1;
    // Returning false ends the polling. The samples gathered so far are still read and delivered
    // below, with the failed query's code as the status.
    poll_background([&](SHORT& status) {
      LONG count = 0, index = -1;
      m_status_code = fmGetStatus(m_snap.board, &status, &count, &index);
      if (m_status_code != 0) return false;  // a board that cannot say its status would keep us here forever
      // Fires once per change of position, not once per poll.
      if (index != last) {
        m_scan_count = index;
        FireBlockEvent(EVENT_BackgroundReady);
      }
      last = index;
      return true;
    });
    // The scan has to be stopped before the buffer is converted, or the board could still be
    // writing into it.
    fmStopBackground(m_snap.board);
    if (FAILED(ReadAndBuild(buffer))) {
      m_status_code = kOutOfMemory;
      fail_run();
    } else {
      DeliverAfterRunBlock(false);
    }
  }
  // 7.
  FireBlockEvent(EVENT_ControlOut);
  // Every path after the allocation falls through to here, so a new early return above would leak
  // the buffer.
  fmWinBufFree(buffer);
}

}  // namespace fmdaq
