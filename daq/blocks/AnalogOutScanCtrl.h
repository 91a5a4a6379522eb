// AnalogOutScan: writes an array of values to a range of D/A channels at a paced rate, in the foreground or
// polled in the background while the loop stack pumps messages.
#pragma once

#include <vector>

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/ScanSupport.h"

namespace fmdaq {

class AnalogOutScanCtrl final : public ScanBlock<AnalogOutScanCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_LowChannel = 1, DISPID_HighChannel, DISPID_CountPerChannel, DISPID_Range, DISPID_Options,
    DISPID_BackgroundMode, DISPID_ContinuousMode, DISPID_SimultaneousMode, DISPID_ActualRate, DISPID_DataFormat,
    DISPID_ScanCount, DISPID_YieldInterval, DISPID_Value, DISPID_ExternalClock, DISPID_RateIn, DISPID_Break,
    DISPID_Scan, DISPID_StopBackground,
  };
  enum Event : DISPID { EVENT_RateReady = 6, EVENT_BackgroundReady = 7 };

  FM_DAQ_TABLES

  AnalogOutScanCtrl();
  ~AnalogOutScanCtrl() override;

  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Value(VARIANT* out);
  HRESULT put_Value(const VARIANT& value);
  HRESULT Scan() {
    ExecuteBlock();
    return S_OK;
  }
  LONG scan_board() const { return m_snap_board; }

  const std::vector<WORD>& scan_buffer() const { return m_buffer; }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<AnalogOutScanCtrl>;
  friend class ScanBlock<AnalogOutScanCtrl>;
  void set_defaults();
  LONG* field(DISPID dispid);
  LONG build_options() const {
    return (m_background ? 0x1 : 0) | (m_continuous ? 0x2 : 0) | (m_ext_clock ? 0x4 : 0) | (m_simultaneous ? 0x200 : 0);
  }
  WORD to_sample(double element, bool unsigned_short) const;

  LONG m_channel_count = 1, m_count_per_channel = 100, m_total_count = 100;
  BOOL m_continuous = FALSE, m_simultaneous = FALSE, m_ext_clock = FALSE;
  std::vector<WORD> m_buffer;
  bool m_has_buffer = false;
  bool m_scanning = false;  // a background scan reads m_buffer
  LONG m_snap_board = 0;
};

}  // namespace fmdaq
