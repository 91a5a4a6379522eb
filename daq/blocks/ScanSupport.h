// What the scan blocks (AnalogInScan, AnalogInPreTrig, AnalogOutScan) share beyond PointBlock: the dispatch entries
// of their LONG and BOOL members, the channel pair and its refusals, the run guard,
// Break, the background poll and StopBackground, and the settings all three store. T gives scan_board(), the
// board of its last run.
#pragma once

#include <atomic>
#include <vector>

#include "core/client/LoopEntry.h"
#include "core/client/LoopStackClient.h"
#include "daq/blocks/PointSupport.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

template <class T>
class ScanBlock : public PointBlock<T> {
 public:
  HRESULT put_Break(const VARIANT&) {
    m_break_requested = TRUE;
    return S_OK;
  }
  // Dispatch-table entries of a LONG or BOOL member reached through field().
  template <DISPID D>
  static fm::MemberDecl long_prop(const char* name) {
    return fm::Members<T>::template prop<&T::template get_L<D>, &T::template put_L<D>, VT_I4>(name, D);
  }
  template <DISPID D>
  static fm::MemberDecl bool_prop(const char* name) {
    return fm::Members<T>::template prop<&T::template get_B<D>, &T::template put_B<D>, VT_BOOL>(name, D);
  }
  // Stops the background operation of the last run's board while it still runs.
  HRESULT StopBackground() {
    SHORT status = 0;
    LONG count = 0, index = 0;
    fmGetStatus(self().scan_board(), &status, &count, &index);
    if (status == 1) fmStopBackground(self().scan_board());
    return S_OK;
  }

 protected:
  // A loop block for the Wire.
  ScanBlock(int groups, LONG help_context) : PointBlock<T>(groups, help_context) { this->m_is_loop = TRUE; }

  // The members' defaults; T sets its own after.
  void reset_scan_members() {
    m_low = m_high = 0;
    m_rate_in = 1000;
    m_range = 0;
    m_options = 0;
    m_background = TRUE;
    m_actual_rate = 0;
    m_data_format = 1;
    m_yield_interval = 1;
    m_scan_count = 0;
    m_break_requested = FALSE;
  }

  // A design-time LowChannel or HighChannel put that would cross the pair is refused; S_OK: store it.
  HRESULT check_channel(DISPID dispid, LONG value, DISPID low_dispid) {
    if (this->AmbientUserMode()) return S_OK;
    if (dispid == low_dispid && value > m_high)
      return this->PutError(kInvalidPropertyValue, "LowChannel must be less than or equal to HighChannel.");
    if (dispid != low_dispid && value < m_low)
      return this->PutError(kInvalidPropertyValue, "HighChannel must be greater than or equal to LowChannel.");
    return S_OK;
  }

  // The run guard: the next run waits for a new ControlIn; a nested run does nothing.
  class Run {
   public:
    explicit Run(ScanBlock& b) : m_block(b) {
      if (b.m_control_in_wired && b.group_count() >= 1) b.m_groups[0] = 0;
      m_entered = ++b.m_running == 1 && b.m_running.load() == 1;
    }
    ~Run() { --m_block.m_running; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    explicit operator bool() const { return m_entered; }

   private:
    ScanBlock& m_block;
    bool m_entered = false;
  };

  // Polls a background operation under a loop entry: `pass(status)` asks the board once, sets `status` and
  // returns false to end early. Messages are pumped every YieldInterval passes (below 1: every pass); Break, a
  // termination request and the application's quit end the poll.
  template <class Pass>
  void poll_background(Pass pass) {
    fm::LoopEntry entry;
    SHORT status = 1;
    LONG passes = 0;
    const LONG every = m_yield_interval < 1 ? 1 : m_yield_interval;
    while (status == 1 && !m_break_requested && !entry.ShouldTerminate()) {
      if (!pass(status)) break;
      if (++passes >= every) {
        passes = 0;
        this->PumpMessages();
      }
      if (fm::LoopStackApplicationQuit()) break;
    }
  }

  // "LowChannel" and "HighChannel", first after the base's settings.
  void exchange_channels(fm::ctl::PropExchange& px) {
    CDVBaseCtrl::DoPropExchange(px);
    fm::ctl::PX_Long(px, "LowChannel", m_low, 0);
    fm::ctl::PX_Long(px, "HighChannel", m_high, 0);
  }
  // "RateIn" and "Range", after the block's counts.
  void exchange_rate_range(fm::ctl::PropExchange& px) {
    fm::ctl::PX_Long(px, "RateIn", m_rate_in, 1000);
    fm::ctl::PX_Long(px, "Range", m_range, 0);
  }
  // The last four settings of every scan block.
  void exchange_results(fm::ctl::PropExchange& px) {
    fm::ctl::PX_Long(px, "ActualRate", m_actual_rate, 0);
    fm::ctl::PX_Long(px, "DataFormat", m_data_format, 1);
    fm::ctl::PX_Long(px, "YieldInterval", m_yield_interval, 1);
    fm::ctl::PX_Long(px, "ScanCount", m_scan_count, 0);
  }

  LONG m_low = 0, m_high = 0, m_rate_in = 1000, m_range = 0, m_options = 0;
  BOOL m_background = TRUE;
  LONG m_actual_rate = 0, m_data_format = 1, m_yield_interval = 1, m_scan_count = 0;
  BOOL m_break_requested = FALSE;
  std::atomic<long> m_running{0};

 private:
  T& self() { return static_cast<T&>(*this); }
};

// The input scans' own events: RateReady 6, DataReady 7, BackgroundReady 8.
inline std::vector<fm::EventDecl> in_scan_events() {
  return {{"RateReady", 6, {}}, {"DataReady", 7, {}}, {"BackgroundReady", 8, {}}};
}

// The input scans' Value: the last array (2 x 10 zeros until the first), given to Scan's caller too.
template <class T>
class ValueScanBlock : public ScanBlock<T> {
 public:
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT&) {
    this->SetModifiedFlag();
    return S_OK;
  }
  HRESULT Scan(VARIANT* out) {
    this->ExecuteBlock();
    return VariantCopy(out, &m_value);
  }

 protected:
  using ScanBlock<T>::ScanBlock;
  void reset_value() {
    m_value.clear();
    fm::SafeArray zeros = fm::SafeArray::create(VT_R4, {{2}, {10}});
    if (zeros) {
      m_value.vt = VT_ARRAY | VT_R4;
      m_value.parray = zeros.detach();
    }
  }

  fm::Variant m_value;
};

}  // namespace fmdaq
