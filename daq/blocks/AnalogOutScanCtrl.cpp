// The AnalogOutScan block.
#include "daq/blocks/AnalogOutScanCtrl.h"
#include "daq/blocks/BlockClassMacros.h"

#include <algorithm>
#include <cmath>

#include "core/client/LoopEntry.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
// Status put_Value stores for an array with neither one nor two dimensions; ExecuteBlock calls
// fmAOutScan only while the status is 0.
constexpr LONG kTypeMismatch = static_cast<LONG>(0x80028CA0);
}  // namespace

const fm::DispatchTable& AnalogOutScanCtrl::dispatch_table() {
  using T = AnalogOutScanCtrl;
  using M = fm::Members<T>;
  static const fm::DispatchTable table = block_dispatch_table<T>(
      "AnalogOutScan",
      {
          long_prop<DISPID_LowChannel>("LowChannel"),
          long_prop<DISPID_HighChannel>("HighChannel"),
          long_prop<DISPID_CountPerChannel>("CountPerChannel"),
          long_prop<DISPID_Range>("Range"),
          long_prop<DISPID_Options>("Options"),
          bool_prop<DISPID_BackgroundMode>("BackgroundMode"),
          bool_prop<DISPID_ContinuousMode>("ContinuousMode"),
          bool_prop<DISPID_SimultaneousMode>("SimultaneousMode"),
          long_prop<DISPID_ActualRate>("ActualRate"),
          long_prop<DISPID_DataFormat>("DataFormat"),
          long_prop<DISPID_ScanCount>("ScanCount"),
          long_prop<DISPID_YieldInterval>("YieldInterval"),
          M::prop<&T::get_Value, &T::put_Value, VT_VARIANT>("Value", DISPID_Value),
          bool_prop<DISPID_ExternalClock>("ExternalClock"),
          long_prop<DISPID_RateIn>("RateIn"),
          M::put<&T::put_Break, VT_VARIANT>("Break", DISPID_Break),
          M::method<&T::Scan, VT_EMPTY>("Scan", DISPID_Scan),
          M::method<&T::StopBackground, VT_EMPTY>("StopBackground", DISPID_StopBackground),
      },
      DISPID_Value);
  return table;
}

FM_DAQ_CLASS(AnalogOutScanCtrl, "AnalogOutScan",
             {{"RateReady", EVENT_RateReady, {}}, {"BackgroundReady", EVENT_BackgroundReady, {}}})

AnalogOutScanCtrl::AnalogOutScanCtrl() : ScanBlock(9, 307) {
  set_defaults();
  fmErrHandling(0, 0);
}

// The body runs before the members are destroyed, so the stop is issued while m_buffer still
// exists.
AnalogOutScanCtrl::~AnalogOutScanCtrl() { StopBackground(); }

void AnalogOutScanCtrl::set_defaults() {
  reset_scan_members();
  m_board = 0;
  m_channel_count = 1;
  m_count_per_channel = m_total_count = 100;
  m_continuous = m_simultaneous = m_ext_clock = FALSE;
  m_buffer.clear();
  m_has_buffer = false;
}

// Maps a dispid to the member behind it. Value, Break and the two methods have no such member and
// give nullptr, so put_Long, which dereferences the result, must only get dispids listed here.
LONG* AnalogOutScanCtrl::field(DISPID dispid) {
  switch (dispid) {
    case DISPID_LowChannel: return &m_low;
    case DISPID_HighChannel: return &m_high;
    case DISPID_CountPerChannel: return &m_count_per_channel;
    case DISPID_Range: return &m_range;
    case DISPID_Options: return &m_options;
    case DISPID_BackgroundMode: return &m_background;
    case DISPID_ContinuousMode: return &m_continuous;
    case DISPID_SimultaneousMode: return &m_simultaneous;
    case DISPID_ActualRate: return &m_actual_rate;
    case DISPID_DataFormat: return &m_data_format;
    case DISPID_ScanCount: return &m_scan_count;
    case DISPID_YieldInterval: return &m_yield_interval;
    case DISPID_ExternalClock: return &m_ext_clock;
    case DISPID_RateIn: return &m_rate_in;
    default: return nullptr;
  }
}

// The numbers matter to put_Long, which calls InputPut only for groups above 2.
LONG AnalogOutScanCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_LowChannel: return 3;
    case DISPID_HighChannel: return 4;
    case DISPID_CountPerChannel: return 5;
    case DISPID_RateIn: return 6;
    case DISPID_Range: return 7;
    case DISPID_Options: return 8;
    case DISPID_Value: return 9;
    default: return CDVBaseCtrl::GroupOfDispid(dispid);
  }
}

// Stores a Long or Boolean property and keeps the derived members in step: the channel count
// follows the two channels, and m_options and the four mode flags follow each other.
HRESULT AnalogOutScanCtrl::put_Long(DISPID dispid, LONG value) {
  switch (dispid) {
    case DISPID_LowChannel:
    case DISPID_HighChannel:
      // Checked before anything is stored, so a refused channel leaves the old range in place.
      if (HRESULT hr = check_channel(dispid, value, DISPID_LowChannel); hr != S_OK) return hr;
      (dispid == DISPID_LowChannel ? m_low : m_high) = value;
      // Both ends are included: low 2 and high 5 give 4 channels. ExecuteBlock works out the total
      // again before a scan, so it is not needed here.
      m_channel_count = m_high - m_low + 1;
      break;
    case DISPID_CountPerChannel:
      m_count_per_channel = value;
      m_total_count = m_channel_count * m_count_per_channel;
      break;
    case DISPID_Options:
      // Splits the bits into flags: 0x203 sets background, continuous and simultaneous and clears
      // the external clock. The value is kept whole here, but build_options() knows only these
      // four bits, so others last until its next call.
      m_options = value;
      m_background = (value & 0x1) != 0;
      m_continuous = (value & 0x2) != 0;
      m_ext_clock = (value & 0x4) != 0;
      m_simultaneous = (value & 0x200) != 0;
      break;
    case DISPID_BackgroundMode:
      m_background = value;
      // Turning background off drops continuous too, so options 0x3 become 0x0; turning it on
      // leaves continuous as it was.
      if (!value) m_continuous = FALSE;
      m_options = build_options();
      break;
    case DISPID_ContinuousMode:
    case DISPID_SimultaneousMode:
    case DISPID_ExternalClock:
      *field(dispid) = value;
      m_options = build_options();
      break;
    default:
      *field(dispid) = value;
      break;
  }
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(dispid);
  if (GroupOfDispid(dispid) > 2) InputPut(dispid);
  return S_OK;
}

HRESULT AnalogOutScanCtrl::get_Value(VARIANT* out) {
  fm::SafeArray zeros = fm::SafeArray::create(VT_R4, {{2}, {10}});
  if (!zeros) return kOutOfMemory;
  out->vt = VT_ARRAY | VT_R4;
  // detach() passes the array to the caller, who must clear the VARIANT; if the allocation fails,
  // out is left untouched.
  out->parray = zeros.detach();
  return S_OK;
}

// Turns one element into a D/A count. With data format 1 it is taken as volts and converted for
// the board and range set at this moment, so a later change of either does not convert the stored
// samples again.
WORD AnalogOutScanCtrl::to_sample(double element, bool unsigned_short) const {
  if (m_data_format == 1) {
    // A 16-bit element is read as unsigned: -1 becomes 65535 before it is used as a float.
    const float volts = unsigned_short ? static_cast<float>(static_cast<WORD>(static_cast<LONG>(element)))
                                       : static_cast<float>(element);
    WORD count = 0;
    fmFromEngUnits(m_board, m_range, volts, &count);
    return count;
  }
  // NaN and infinity have no integer value, and casting them would be undefined.
  if (!std::isfinite(element)) return 0;
  const double t = std::trunc(element);
  // The bounds lie just inside the range of long long, because casting a larger double is
  // undefined; anything beyond them becomes 0.
  const auto wide = t >= -9.2e18 && t <= 9.2e18 ? static_cast<long long>(t) : 0LL;
  // Keeps the low 16 bits, so values wrap instead of saturating: -1 gives 65535 and 70000.9 gives
  // 4464.
  return static_cast<WORD>(static_cast<unsigned long long>(wide) & 0xFFFF);
}

HRESULT AnalogOutScanCtrl::put_Value(const VARIANT& value) {
  // The board reads the buffer while a background scan runs: it is not rebuilt under it.
  if (m_scanning) return PutError(kInvalidData, "The scan buffer is in use by a running scan.");
  // Clears the status of an earlier refused array, so that a good one can be scanned.
  m_status_code = 0;
  // Unwraps one level of reference, for callers that pass a VARIANT holding a pointer to another
  // VARIANT.
  const VARIANT& v = value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
  const VARTYPE element = static_cast<VARTYPE>(v.vt & ~VT_ARRAY);
  // Only VT_ARRAY is masked out of element, so a by-reference array keeps its VT_BYREF bit and is
  // refused here.
  if (!(v.vt & VT_ARRAY) || !v.parray ||
      !(element == VT_R4 || element == VT_R8 || element == VT_I2 || element == VT_I4))
    return PutError(kInvalidPropertyValue, "Invalid data format");
  fm::SafeArray a = fm::SafeArray::copy_of(v.parray);
  if (!a) return PutError(kOutOfMemory, "");
  // Reads any of the four types as a double, which holds every LONG exactly. VT_I2 comes out
  // signed, and to_sample() makes it unsigned.
  auto read = [&](std::size_t k) -> double {
    switch (element) {
      case VT_R4: return a.elements<float>()[k];
      case VT_R8: return a.elements<double>()[k];
      case VT_I2: return a.elements<SHORT>()[k];
      default: return a.elements<LONG>()[k];
    }
  };
  if (a.dims() == 2 || a.dims() == 1) {
    const std::size_t total = a.size();
    // In a two-dimensional array the first dimension is channels and the second samples: 2 by 50
    // means 50 samples for each of 2 channels. A one-dimensional array is all samples and leaves
    // the channel count alone.
    const LONG samples = static_cast<LONG>(a.dims() == 2 ? a.count(2) : a.count(1));
    // The counts only ever shrink here: with 100 set, 50 samples lower it to 50, while 200 samples
    // leave it at 100. This keeps the total from being raised by a large array.
    m_count_per_channel = std::min(m_count_per_channel, samples);
    if (a.dims() == 2) m_channel_count = std::min(m_channel_count, static_cast<LONG>(a.count(1)));
    std::vector<WORD> buffer(total);
    // Memory order is [channel, sample] with the channel fastest: complete scans one after another.
    for (std::size_t k = 0; k < total; ++k) buffer[k] = to_sample(read(k), element == VT_I2);
    m_buffer = std::move(buffer);
    m_has_buffer = true;
  } else {
    // The former buffer stays, and the refusal shows only in the status, since the put itself
    // still returns S_OK.
    m_status_code = kTypeMismatch;
  }
  SetModifiedFlag();
  BoundPropertyChangedAtDesignTime(DISPID_Value);
  InputPut(DISPID_Value);
  return S_OK;
}

void AnalogOutScanCtrl::ExecuteBlock() {
  Run run(*this);
  if (!run) return;
  // An event handler may drop the last outside reference; this one keeps the block alive while the
  // rest of the run uses it.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Copied before the first event, so a handler that changes the board cannot make the scan start
  // on one board and be stopped on another.
  const LONG board = m_board;
  // Cleared before the event, so a break requested by its handler is not wiped.
  m_break_requested = FALSE;
  if (!fire_run_block()) return;
  // Worked out after the event, because its handler may have changed channels, counts or modes.
  m_total_count = m_channel_count * m_count_per_channel;
  m_options = build_options();
  // The scan call gets the address of m_actual_rate, so a rate written back lands there and RateIn
  // keeps what was asked for.
  m_actual_rate = m_rate_in;
  m_scan_count = 0;
  m_snap_board = board;
  if (m_status_code == 0) {
    // The library reads TotalCount samples from the buffer: never more than it holds.
    if (!m_has_buffer || m_total_count < 0 || static_cast<std::size_t>(m_total_count) > m_buffer.size())
      m_status_code = kInvalidData;
    else
      m_status_code = fmAOutScan(board, m_low, m_high, m_total_count, &m_actual_rate, m_range, m_buffer.data(),
                                 m_options);
  }
  // Fixed once, so that handlers fired below cannot switch the branch by changing the status.
  const bool fatal = m_status_code != 0 && !IsNonFatal(m_status_code);
  // After the start: ValidateGroup 2 and 3 when it failed, else RateReady; then StatusReady and the report.
  auto started = [&] {
    if (fatal) {
      FireBlockEvent(EVENT_ValidateGroup, LONG{2});
      FireBlockEvent(EVENT_ValidateGroup, LONG{3});
    } else {
      FireBlockEvent(EVENT_RateReady);
    }
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
  };
  started();
  if (!m_background) {
    // After a fatal start, started() has already fired ValidateGroup 3, so it is fired here only
    // on success.
    if (!fatal) FireBlockEvent(EVENT_ValidateGroup, LONG{3});
    FireBlockEvent(EVENT_ControlOut);
  } else if (fatal) {
    fmStopBackground(board);
    FireBlockEvent(EVENT_ControlOut);
  } else {
    // Messages are pumped during the poll, so a put of Value can arrive. The flag makes put_Value
    // refuse it, as replacing m_buffer would free the memory the library is reading.
    m_scanning = true;
    // No real count is -1, so the first poll fires BackgroundReady even at 0. After that only a
    // change does: counts 0, 0, 50, 50 give two events.
    LONG last = -1;
    poll_background([&](SHORT& status) {
      LONG count = 0, index = 0;
      fmGetStatus(m_snap_board, &status, &count, &index);
      if (count != last) {
        m_scan_count = count;
        last = count;
        FireBlockEvent(EVENT_BackgroundReady);
      }
      return true;
    });
    // Stopped before the flag drops, so the buffer stays locked until the library has been told to
    // let go; ControlOut comes last, when its handlers can put a new Value.
    fmStopBackground(board);
    m_scanning = false;
    FireBlockEvent(EVENT_ControlOut);
  }
}

void AnalogOutScanCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  using fm::ctl::PX_Bool;
  using fm::ctl::PX_Long;
  exchange_channels(px);
  PX_Long(px, "CountPerChannel", m_count_per_channel, 100);
  exchange_rate_range(px);
  PX_Bool(px, "BackgroundMode", m_background, TRUE);
  PX_Bool(px, "ContinuousMode", m_continuous, FALSE);
  PX_Bool(px, "SimultaneousMode", m_simultaneous, FALSE);
  PX_Bool(px, "ExternalClock", m_ext_clock, FALSE);
  exchange_results(px);
  // Loading writes the members directly, without put_Long, so the derived ones are rebuilt here.
  // Channels 0 to 3 with 100 samples each give 4 channels and a total of 400.
  if (px.is_loading()) {
    m_channel_count = m_high - m_low + 1;
    m_total_count = m_channel_count * m_count_per_channel;
    m_options = build_options();
  }
}

}  // namespace fmdaq
