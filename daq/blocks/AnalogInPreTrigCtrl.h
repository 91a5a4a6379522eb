// AnalogInPreTrig: a scan with pre-trigger capture; the samples from before and after the trigger come as one
// array, in the foreground (inside the board call) or from a background run that the block polls.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/ScanSupport.h"

namespace fmdaq {

class AnalogInPreTrigCtrl final : public ValueScanBlock<AnalogInPreTrigCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_LowChannel = 1, DISPID_HighChannel, DISPID_PreTrigCount, DISPID_TotalCount, DISPID_RateIn,
    DISPID_Range, DISPID_Options, DISPID_DTConnect, DISPID_ExternalMemory, DISPID_BackgroundMode,
    DISPID_ExternalClock, DISPID_Value, DISPID_ActualPreTrigCount, DISPID_ActualTotalCount, DISPID_ActualRate,
    DISPID_DataFormat, DISPID_YieldInterval, DISPID_ScanCount, DISPID_Break, DISPID_Scan, DISPID_StopBackground,
  };
  enum Event : DISPID { EVENT_RateReady = 6, EVENT_DataReady = 7, EVENT_BackgroundReady = 8 };

  FM_DAQ_TABLES

  AnalogInPreTrigCtrl();
  ~AnalogInPreTrigCtrl() override;

  HRESULT put_Long(DISPID dispid, LONG value);
  LONG scan_board() const { return m_snap.board; }

  LONG BuildOptions() const;

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnPropertyChanged(DISPID dispid) override;
  float CountToFloat(WORD count) override { return BoardCountToVolts(m_board, m_snap.range, count); }
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<AnalogInPreTrigCtrl>;
  friend class ScanBlock<AnalogInPreTrigCtrl>;
  struct Snapshot {
    LONG board = 0, low = 0, high = 0, channel_count = 1, total_samples = 0, range = 0, pretrig = 0, total = 0;
  };

  void set_defaults();
  void recompute_counts();
  LONG* field(DISPID dispid);
  void fail_run();
  // Makes the buffer's data ready and builds Value: S_OK or 0x8007000E.
  HRESULT ReadAndBuild(WORD* buffer);
  void DeliverAfterRunBlock(bool rate_ready);

  LONG m_last_board = 0, m_pretrig_count = 100, m_total_count = 1000;
  BOOL m_ext_clock = FALSE, m_ext_memory = FALSE, m_dt_connect = FALSE;
  LONG m_actual_pretrig = 0, m_actual_total = 0;
  LONG m_channel_count = 1, m_pretrig_samples = 100, m_total_samples = 1000;
  Snapshot m_snap;
};

}  // namespace fmdaq
