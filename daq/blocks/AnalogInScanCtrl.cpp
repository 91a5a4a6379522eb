// The AnalogInScan block.
#include "daq/blocks/AnalogInScanCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/client/LoopEntry.h"
#include "platform/com/Memory.h"
#include "daq/blocks/PointSupport.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {

// Scans a range of analog inputs and turns the samples into the array in Value. Property puts keep
// the flags, the option word and the sample counts in step, and ExecuteBlock freezes the shape of
// the run in m_snap before it calls the board. A foreground scan builds Value straight from the
// buffer, and a background scan is polled to its end and delivered as one chunk. A continuous scan
// uses the buffer as a ring of four chunks and delivers them as they fill. A background scan has
// to be stopped before its buffer is freed.
constexpr LONG kHelpContext = 303;
constexpr INT kConvertData = 0x8;

// A buffer of 16-bit words from task memory (so allocation faults reach it); null when it cannot be had.
struct Words {
  // Stays null for a count of zero or less, so a caller's null test catches an empty request as
  // well as a failed allocation.
  WORD* p = nullptr;
  explicit Words(LONG n) {
    if (n > 0) p = static_cast<WORD*>(CoTaskMemAlloc(static_cast<std::size_t>(n) * sizeof(WORD)));
  }
  // Freeing null does nothing, so this still holds after ExecuteBlock has taken p out and freed it
  // early.
  ~Words() { CoTaskMemFree(p); }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
};

}  // namespace

// ---- Tables ------------------------------------------------------------------------------------------------------

const fm::DispatchTable& AnalogInScanCtrl::dispatch_table() {
  using T = AnalogInScanCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogInScan",
      {
          long_prop<DISPID_LowChannel>("LowChannel"),
          long_prop<DISPID_HighChannel>("HighChannel"),
          long_prop<DISPID_CountPerChannel>("CountPerChannel"),
          long_prop<DISPID_RateIn>("RateIn"),
          long_prop<DISPID_Range>("Range"),
          long_prop<DISPID_Options>("Options"),
          long_prop<DISPID_IOMode>("IOMode"),
          bool_prop<DISPID_BackgroundMode>("BackgroundMode"),
          bool_prop<DISPID_ContinuousMode>("ContinuousMode"),
          bool_prop<DISPID_BurstMode>("BurstMode"),
          bool_prop<DISPID_ExternalClock>("ExternalClock"),
          bool_prop<DISPID_ExternalMemory>("ExternalMemory"),
          bool_prop<DISPID_ExternalTrigger>("ExternalTrigger"),
          bool_prop<DISPID_DTConnect>("DTConnect"),
          bool_prop<DISPID_NoTODInterrupts>("NoTODInterrupts"),
          bool_prop<DISPID_ConvertData>("ConvertData"),
          bool_prop<DISPID_NoCalibrateData>("NoCalibrateData"),
          long_prop<DISPID_CaptureCount>("CaptureCount"),
          long_prop<DISPID_ActualRate>("ActualRate"),
          long_prop<DISPID_DataFormat>("DataFormat"),
          long_prop<DISPID_YieldInterval>("YieldInterval"),
          long_prop<DISPID_ScanCount>("ScanCount"),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          M::put<&T::put_Break, VT_VARIANT>("Break", DISPID_Break),
          M::method<&T::Scan, VT_VARIANT>("Scan", DISPID_Scan),
          M::method<&T::StopBackground, VT_EMPTY>("StopBackground", DISPID_StopBackground),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(AnalogInScanCtrl, "AnalogInScan", in_scan_events())

// ---- Construction ------------------------------------------------------------------------------------------------

AnalogInScanCtrl::AnalogInScanCtrl() : ValueScanBlock(9, kHelpContext) {
  set_defaults();
  fmErrHandling(0, 0);
}

AnalogInScanCtrl::~AnalogInScanCtrl() { StopBackground(); }

// The derived values come last because they are computed from members set above: the capture count
// copies CountPerChannel, and the option word reads the flags just cleared.
void AnalogInScanCtrl::set_defaults() {
  reset_scan_members();
  m_count_per_channel = 100;
  m_io_mode = 0;
  m_continuous = m_burst = m_ext_clock = m_ext_memory = m_ext_trigger = m_dt_connect = m_no_tod = m_convert_data =
      m_no_calibrate = FALSE;
  m_capture_count = m_count_per_channel;
  m_options = BuildOptions();
  m_channel_count = m_high - m_low + 1;
  m_buffer_count = m_channel_count * m_count_per_channel;
  m_capture_total = m_channel_count * m_capture_count;
  m_running = 0;
  m_snap = Snapshot{};
  reset_value();
}

// ---- Options -----------------------------------------------------------------------------------------------------

LONG AnalogInScanCtrl::BuildOptions() const {
  // The word starts from m_io_mode and each flag adds its bit: IOMode 0x20 with background and
  // continuous on gives 0x20 | 0x1 | 0x2 = 0x23. A new flag needs its bit here and in
  // DecodeOptions, or a put of Options would lose it at the next rebuild.
  LONG w = m_io_mode;
  if (m_background) w |= 0x1;
  if (m_continuous) w |= 0x2;
  if (m_burst) w |= 0x1000;
  if (m_ext_clock) w |= 0x4;
  if (m_ext_memory) w |= 0x800;
  if (m_ext_trigger) w |= 0x4000;
  if (m_dt_connect) w |= 0x10;
  if (m_no_tod) w |= 0x2000;
  if (m_convert_data) w |= 0x8;
  if (m_no_calibrate) w |= 0x8000;
  return w;
}

void AnalogInScanCtrl::DecodeOptions(LONG w) {
  const LONG transfer = w & 0x60;
  // A non-zero transfer field wins over bit 0x10000. 0x10003 gives IOMode 0x10000, while 0x10023
  // gives 0x20 and drops the high bit.
  m_io_mode = (transfer == 0x20 || transfer == 0x40 || transfer == 0x60) ? transfer : (w & 0x10000);
  m_background = (w & 0x1) != 0;
  m_continuous = (w & 0x2) != 0;
  m_burst = (w & 0x1000) != 0;
  m_ext_clock = (w & 0x4) != 0;
  m_ext_memory = (w & 0x800) != 0;
  m_ext_trigger = (w & 0x4000) != 0;
  m_dt_connect = (w & 0x10) != 0;
  m_no_tod = (w & 0x2000) != 0;
  m_convert_data = (w & 0x8) != 0;
  m_no_calibrate = (w & 0x8000) != 0;
}

// ---- Members -----------------------------------------------------------------------------------------------------

LONG* AnalogInScanCtrl::field(DISPID dispid) {
  // put_Long writes through this pointer without a null test, so a property that reaches its
  // default case must have an entry here.
  switch (dispid) {
    case DISPID_LowChannel: return &m_low;
    case DISPID_HighChannel: return &m_high;
    case DISPID_CountPerChannel: return &m_count_per_channel;
    case DISPID_RateIn: return &m_rate_in;
    case DISPID_Range: return &m_range;
    case DISPID_Options: return &m_options;
    case DISPID_IOMode: return &m_io_mode;
    case DISPID_BackgroundMode: return &m_background;
    case DISPID_ContinuousMode: return &m_continuous;
    case DISPID_BurstMode: return &m_burst;
    case DISPID_ExternalClock: return &m_ext_clock;
    case DISPID_ExternalMemory: return &m_ext_memory;
    case DISPID_ExternalTrigger: return &m_ext_trigger;
    case DISPID_DTConnect: return &m_dt_connect;
    case DISPID_NoTODInterrupts: return &m_no_tod;
    case DISPID_ConvertData: return &m_convert_data;
    case DISPID_NoCalibrateData: return &m_no_calibrate;
    case DISPID_CaptureCount: return &m_capture_count;
    case DISPID_ActualRate: return &m_actual_rate;
    case DISPID_DataFormat: return &m_data_format;
    case DISPID_YieldInterval: return &m_yield_interval;
    case DISPID_ScanCount: return &m_scan_count;
    default: return nullptr;
  }
}

HRESULT AnalogInScanCtrl::put_Long(DISPID dispid, LONG value) {
  switch (dispid) {
    case DISPID_LowChannel:
    case DISPID_HighChannel:
      // The check comes before the store, so a refused channel leaves the old pair and its count
      // as they were.
      if (HRESULT hr = check_channel(dispid, value, DISPID_LowChannel); hr != S_OK) return hr;
      (dispid == DISPID_LowChannel ? m_low : m_high) = value;
      // Counted without regard to order: 2 to 5 and 5 to 2 both give 4 channels. The buffer size
      // is not touched here, because ExecuteBlock works it out again for each run.
      m_channel_count = (m_high >= m_low ? m_high - m_low : m_low - m_high) + 1;
      break;
    case DISPID_CountPerChannel:
      m_count_per_channel = value;
      m_capture_count = value;
      m_buffer_count = m_channel_count * m_count_per_channel;
      break;
    case DISPID_Options:
      // The raw word lasts until the next rebuild. ExecuteBlock calls BuildOptions before the
      // scan, so a bit that DecodeOptions does not know, such as 0x80, does not reach the board.
      m_options = value;
      DecodeOptions(value);
      break;
    case DISPID_BackgroundMode:
      m_background = value;
      // Chunks are delivered from the background branch of ExecuteBlock, so leaving background
      // mode ends continuous mode too. Otherwise a foreground scan would still be sized as a ring
      // of four captures.
      if (!value) m_continuous = FALSE;
      m_options = BuildOptions();
      break;
    case DISPID_CaptureCount:
      return S_OK;  // follows CountPerChannel
    default:
      *field(dispid) = value;
      // The test relies on the enum order: the members from IOMode to NoCalibrateData are the ones
      // that make up the option word. A new flag has to be declared inside that span.
      if (dispid >= DISPID_IOMode && dispid <= DISPID_NoCalibrateData) m_options = BuildOptions();
      break;
  }
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  if (dispid <= DISPID_NoCalibrateData || dispid == DISPID_DataFormat) InputPut(dispid);
  return S_OK;
}

LONG AnalogInScanCtrl::GroupOfDispid(DISPID dispid) {
  // Dispids 1 to 6 map to groups 3 to 8, so Range (5) is in group 7.
  if (dispid >= DISPID_LowChannel && dispid <= DISPID_Options) return dispid + 2;
  if (dispid == DISPID_CaptureCount) return 9;
  return CDVBaseCtrl::GroupOfDispid(dispid);
}

// ---- The run -----------------------------------------------------------------------------------------------------

void AnalogInScanCtrl::ExecuteBlock() {
  // 1.-2. the next run waits for a new ControlIn; a nested run does nothing
  Run run(*this);
  if (!run) return;
  // Event handlers may let go of the block while it runs. This reference keeps it alive, since
  // members are still used after the last event.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // 3.-5.
  m_break_requested = FALSE;
  m_convert_later = FALSE;
  // Continuous mode puts the ring size in m_count_per_channel for the length of the run. Each exit
  // after this point has to restore the old value, or the ring would grow fourfold from run to
  // run.
  const LONG remembered = m_count_per_channel;
  if (m_continuous) m_count_per_channel = 4 * m_capture_count;
  // With CountPerChannel 100 and 2 channels in continuous mode, the count becomes 400, the ring
  // 800 samples and a chunk 200.
  const std::int64_t buffer_count = std::int64_t{m_channel_count} * m_count_per_channel;
  m_capture_count = std::min(m_capture_count, m_count_per_channel);
  const std::int64_t capture_total = std::int64_t{m_channel_count} * m_capture_count;
  m_options = BuildOptions();
  // The products are taken in 64 bits so that this test sees their real size: 16 channels of
  // 200,000,000 samples make 3,200,000,000, which is over the LONG limit and is refused instead of
  // wrapping.
  const bool shape_ok = m_channel_count >= 1 && buffer_count <= std::numeric_limits<LONG>::max() &&
                        capture_total <= std::numeric_limits<LONG>::max();
  m_buffer_count = shape_ok ? static_cast<LONG>(buffer_count) : 0;
  m_capture_total = shape_ok ? static_cast<LONG>(capture_total) : 0;
  // Read before any event of the run, so a handler that changes BackgroundMode does not move a
  // started scan to the wrong branch below.
  const bool background = m_background != FALSE;

  if (!shape_ok) {
    // A stored channel pair that gives no channels: nothing to ask the board for.
    m_status_code = kInvalidData;
    // These are the closing events of a failed foreground scan in the same order, but without
    // RunBlock, because no scan was started.
    FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    FireBlockEvent(EVENT_ValidateGroup, LONG{2});
    FireBlockEvent(EVENT_ValidateGroup, LONG{3});
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
    m_count_per_channel = remembered;
    return;
  }

  // 6. the buffer and the run snapshot
  WORD* buffer = fmWinBufAlloc(m_buffer_count);
  // Passed by address to the scan call, so it starts as the requested rate and the call can
  // replace it.
  m_actual_rate = m_rate_in;
  m_scan_count = 0;
  // The values are matched by position, so their order must be that of the Snapshot declaration.
  // Polling and conversion read this copy, which keeps a put made by a handler from changing the
  // sizes of a running scan.
  m_snap = {m_board,           m_low,           m_high,          m_count_per_channel, m_buffer_count,
            m_channel_count,   m_capture_count, m_capture_total, m_range};
  m_delivered = 0;
  // 7. the scan
  m_status_code = fmAInScan(m_snap.board, m_snap.low, m_snap.high, m_snap.buffer_count, &m_actual_rate, m_snap.range,
                            buffer, m_options);
  // The board cannot convert while it scans, so the scan is started again without bit 0x8.
  // m_convert_later then makes ReadScanChunk convert each chunk after it is copied.
  if (m_status_code == fm::devlib::kNoOnlineConversion) {
    m_convert_later = TRUE;
    m_status_code = fmAInScan(m_snap.board, m_snap.low, m_snap.high, m_snap.buffer_count, &m_actual_rate,
                              m_snap.range, buffer, m_options & ~kConvertData);
  }
  // 8.
  m_cancel_block = FALSE;
  FireBlockEvent(EVENT_RunBlock);
  // A non-fatal code still comes with usable samples, so it takes the same path as success.
  const bool data_ok = m_status_code == 0 || IsNonFatal(m_status_code);
  // The scan has already been started when RunBlock fires, so a cancel discards its result and
  // must stop it if it runs in the background. The common end below still frees the buffer.
  if (m_cancel_block) {
    // 9.
    FireBlockEvent(EVENT_ValidateGroup, LONG{0});
    if (background) fmStopBackground(m_snap.board);
  } else if (!background) {
    // 10.
    if (!data_ok) {
      FireBlockEvent(EVENT_ValidateGroup, LONG{1});
      FireBlockEvent(EVENT_ValidateGroup, LONG{2});
    } else {
      if (m_ext_memory) ReadBackMemory(buffer);
      if (FAILED(BuildValue(buffer, m_snap.channel_count, m_snap.count_per_channel))) {
        m_status_code = kOutOfMemory;
        FireBlockEvent(EVENT_ValidateGroup, LONG{1});
        FireBlockEvent(EVENT_ValidateGroup, LONG{2});
      } else {
        FireBlockEvent(EVENT_RateReady);
        FireBlockEvent(EVENT_DataReady);
      }
    }
    FireBlockEvent(EVENT_ValidateGroup, LONG{3});
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
  } else {
    // 11. the chunk buffer is checked: a failed allocation is reported like a fatal scan code
    Words chunk(m_snap.capture_total);
    // The scan's own error is kept when there is one; the allocation error is set only over a good
    // code. A non-null chunk also means capture_total is at least 1, which the division in
    // PollContinuousScan needs.
    if (!chunk.p && data_ok) m_status_code = kOutOfMemory;
    if (!chunk.p || !data_ok) {
      FireBlockEvent(EVENT_ValidateGroup, LONG{1});
      FireBlockEvent(EVENT_ValidateGroup, LONG{2});
      FireBlockEvent(EVENT_ValidateGroup, LONG{3});
      FireBlockEvent(EVENT_StatusReady);
      ReportStatus(self_dispatch());
    } else {
      FireBlockEvent(EVENT_RateReady);
      if (m_continuous) PollContinuousScan(buffer, chunk.p);
      else PollBackgroundScan(buffer, chunk.p);
    }
    // The board may still be writing to the buffer, so this has to come before the buffer is
    // freed.
    fmStopBackground(m_snap.board);
    // Frees the chunk before the ControlOut handlers run and leaves null behind, so the destructor
    // does not free it twice.
    CoTaskMemFree(std::exchange(chunk.p, nullptr));
    FireBlockEvent(EVENT_ControlOut);
  }
  // 12.
  fmWinBufFree(buffer);
  m_count_per_channel = remembered;
}

// next is the ring position of the oldest chunk not yet delivered, and last is the board's index
// at the latest delivery. m_delivered and next advance together, so next stays equal to
// m_delivered modulo the ring size T.
void AnalogInScanCtrl::PollContinuousScan(WORD* buffer, WORD* chunk) {
  const LONG C = m_snap.capture_total;
  const LONG T = m_snap.buffer_count;
  const LONG P = m_snap.count_per_channel;
  LONG next = 0, last = -1;
  auto deliver_and_advance = [&] {
    DeliverChunk(buffer, next, chunk);
    m_delivered += C;
    next += C;
    if (next >= T) next = 0;
  };
  poll_background([&](SHORT& status) {
    LONG count = 0, i = -1;
    fmGetStatus(m_snap.board, &status, &count, &i);
    // The board has written over samples not yet delivered: say so, and go on from where the ring now is.
    if (count > m_delivered + T) {
      // With T = 800, 200 samples delivered and a count of 1100, the unread 900 no longer fit in
      // the ring. m_delivered moves on by whole rings, here to 1000, so that it still agrees with
      // next.
      m_status_code = kBufferOverrun;
      while (count > m_delivered + T) m_delivered += T;
    }
    // A stall of exactly one ring brings the index back where it was, every chunk of the ring still waiting and
    // none written over: deliver them all, oldest first, before the board reaches the first of them.
    if (i == last && count - m_delivered >= T) {
      // T / C is 4 here, so next ends where it began, and last needs no update because i already
      // equals it.
      for (LONG k = 0; k < T / C; ++k) deliver_and_advance();
      return true;
    }
    bool wrap_rule = false;
    // Samples next to i are ready. With C = 200, next = 200 and i = 450, chunk 200 to 399 is
    // delivered and the loop stops, as 599 is past i. The test for next = 0 ends the loop at the
    // ring's end; without it, chunks already delivered would go out again.
    if (i - next + 1 >= C && i != last) {
      do {
        deliver_and_advance();
      } while (next != 0 && next + C - 1 <= i);
      last = i;
    } else {
      // The index has gone round the end and moved at least one chunk since last. With T = 800,
      // last = 650 and i = 100, it moved 800 - 650 + 100 = 250, enough for a chunk of 200.
      if (i - next + 1 < C && last > i && T - last + i >= C) wrap_rule = true;
      else if (i == P - 1) wrap_rule = true;
      else {
        // No chunk is due, so this poll reports progress only.
        m_scan_count = i;
        FireBlockEvent(EVENT_BackgroundReady);
      }
    }
    // The first loop delivers the tail of the ring until next is back at 0, the second the full
    // chunks behind i at its start. With C = 200, T = 800, next = 600 and i = 250, chunks 600 and
    // 0 go out and next stops at 200.
    if (wrap_rule) {
      while (next > i && next != 0 && i != last) deliver_and_advance();
      while (next + C - 1 < i && i != last) deliver_and_advance();
      last = i;
    }
    return true;
  });
}

void AnalogInScanCtrl::PollBackgroundScan(WORD* buffer, WORD* chunk) {
  // A trigger that never comes must not keep the program from closing: the poll ends on the quit too.
  poll_background([&](SHORT& status) {
    LONG count = 0, i = -1;
    fmGetStatus(m_snap.board, &status, &count, &i);
    m_scan_count = i;
    FireBlockEvent(EVENT_BackgroundReady);
    return true;
  });
  // The samples are fetched from board memory after polling has ended, so the buffer is filled
  // before the chunk is copied.
  if (m_ext_memory) ReadBackMemory(buffer);
  DeliverChunk(buffer, 0, chunk);
}

void AnalogInScanCtrl::DeliverChunk(const WORD* buffer, LONG start, WORD* chunk) {
  // A failed build fires no DataReady, but StatusReady and the report still follow, so the program
  // learns why the chunk is absent.
  if (FAILED(ReadScanChunk(buffer, start, chunk))) m_status_code = kOutOfMemory;
  else FireBlockEvent(EVENT_DataReady);
  FireBlockEvent(EVENT_StatusReady);
  ReportStatus(self_dispatch());
}

HRESULT AnalogInScanCtrl::ReadScanChunk(const WORD* buffer, LONG start, WORD* chunk) {
  const LONG C = m_snap.capture_total;
  const LONG T = m_snap.buffer_count;
  if (buffer && C > 0 && T > 0) {
    start = std::clamp<LONG>(start, 0, T - 1);
    // The samples left before the ring's end: all C of them for a chunk that does not wrap.
    const LONG first = std::min(C, T - start);
    std::memcpy(chunk, buffer + start, static_cast<std::size_t>(first) * sizeof(WORD));
    // Never taken by this block (chunks start at multiples of C in a ring of 4 C, a single scan at 0); it stays
    // so that a chunk from any start is still copied whole and in order, not left half filled.
    if (first < C) std::memcpy(chunk + first, buffer, static_cast<std::size_t>(std::min(C - first, T)) * sizeof(WORD));
  }
  // The conversion works on the chunk, not the ring, because the board may still be writing there.
  if (m_convert_later) {
    Words tags(C);
    fmAConvertData(m_snap.board, C, chunk, tags.p);
  }
  return BuildValue(chunk, m_snap.channel_count, m_snap.capture_count);
}

// Converts in place, so a caller finds finished counts in the whole buffer afterwards.
void AnalogInScanCtrl::ReadBackMemory(WORD* buffer) {
  Words tags(m_snap.buffer_count);
  fmMemReset(m_snap.board);
  fmMemRead(m_snap.board, buffer, 0, m_snap.buffer_count);
  fmAConvertData(m_snap.board, m_snap.buffer_count, buffer, tags.p);
}

HRESULT AnalogInScanCtrl::BuildValue(const WORD* samples, LONG channels, LONG per_channel) {
  // Format 1 gives volts as floats, and any other value gives whole counts.
  const VARTYPE vt = m_data_format == 1 ? VT_R4 : VT_I4;
  if (vt == VT_R4) {
    m_array_range = conversion_range(m_snap.board, m_snap.range);
  }
  // One channel gives a plain list of samples; two or more give a table by channel and sample.
  const HRESULT hr = channels < 2 ? SamplesToArray1D(vt, per_channel, samples, nullptr, &m_value)
                                  : SamplesToArray2D(vt, channels, per_channel, samples, nullptr, &m_value);
  // Cleared even when the build failed, so a later conversion looks the range up afresh.
  m_array_range.reset();
  return hr;
}

float AnalogInScanCtrl::CountToFloat(WORD count) {
  if (!m_array_range) return BoardCountToVolts(m_snap.board, m_snap.range, count);
  float volts = 0.0f;
  fmToEngUnits(m_snap.board, *m_array_range, count, &volts);
  return volts;
}

// ---- Persistence -------------------------------------------------------------------------------------------------

void AnalogInScanCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using fm::ctl::PX_Bool;
  using fm::ctl::PX_Long;
  exchange_channels(px);
  PX_Long(px, "CountPerChannel", m_count_per_channel, 100);
  exchange_rate_range(px);
  PX_Long(px, "IOMode", m_io_mode, 0);
  PX_Bool(px, "BackgroundMode", m_background, TRUE);
  PX_Bool(px, "ContinuousMode", m_continuous, FALSE);
  PX_Bool(px, "BurstMode", m_burst, FALSE);
  PX_Bool(px, "ExternalClock", m_ext_clock, FALSE);
  PX_Bool(px, "ExternalMemory", m_ext_memory, FALSE);
  PX_Bool(px, "ExternalTrigger", m_ext_trigger, FALSE);
  PX_Bool(px, "DTConnect", m_dt_connect, FALSE);
  PX_Bool(px, "NoTODInterrupts", m_no_tod, FALSE);
  PX_Bool(px, "ConvertData", m_convert_data, FALSE);
  PX_Bool(px, "NoCalibrateData", m_no_calibrate, FALSE);
  PX_Long(px, "CaptureCount", m_capture_count, 0);
  exchange_results(px);
  // The sizes and the option word follow from the loaded members, so they are worked out once all
  // of those are in.
  if (px.is_loading()) {
    // This difference is signed: a stored pair of 5 and 2 gives -2, which the shape test in
    // ExecuteBlock turns away.
    m_channel_count = m_high - m_low + 1;
    m_buffer_count = m_channel_count * m_count_per_channel;
    // A stored capture larger than the count is cut down, so a chunk does not reach past the
    // buffer.
    m_capture_count = std::min(m_capture_count, m_count_per_channel);
    m_capture_total = m_channel_count * m_capture_count;
    m_options = BuildOptions();
  }
}

}  // namespace fmdaq
