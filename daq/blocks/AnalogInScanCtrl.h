// AnalogInScan: scans a range of analog inputs into a buffer and delivers the samples as an array, once
// (foreground or background) or continuously, chunk after chunk, until stopped. The monitor's heartbeat.
#pragma once

#include <optional>

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/ScanSupport.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

class AnalogInScanCtrl final : public ValueScanBlock<AnalogInScanCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_LowChannel = 1, DISPID_HighChannel, DISPID_CountPerChannel, DISPID_RateIn, DISPID_Range,
    DISPID_Options, DISPID_IOMode, DISPID_BackgroundMode, DISPID_ContinuousMode, DISPID_BurstMode,
    DISPID_ExternalClock, DISPID_ExternalMemory, DISPID_ExternalTrigger, DISPID_DTConnect, DISPID_NoTODInterrupts,
    DISPID_ConvertData, DISPID_NoCalibrateData, DISPID_CaptureCount, DISPID_ActualRate, DISPID_DataFormat,
    DISPID_YieldInterval, DISPID_ScanCount, DISPID_Value, DISPID_Break, DISPID_Scan, DISPID_StopBackground,
  };
  enum Event : DISPID { EVENT_RateReady = 6, EVENT_DataReady = 7, EVENT_BackgroundReady = 8 };

  FM_DAQ_TABLES

  AnalogInScanCtrl();
  ~AnalogInScanCtrl() override;

  HRESULT put_Long(DISPID dispid, LONG value);
  LONG scan_board() const { return m_snap.board; }

  // The option word from IOMode and the flags.
  LONG BuildOptions() const;
  // An option word into IOMode and the flags.
  void DecodeOptions(LONG word);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  // The range is looked up once per array (the board's configuration cannot change while one is built).
  float CountToFloat(WORD count) override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;

 private:
  friend class PointBlock<AnalogInScanCtrl>;
  friend class ScanBlock<AnalogInScanCtrl>;
  struct Snapshot {
    LONG board = 0, low = 0, high = 0, count_per_channel = 0, buffer_count = 0, channel_count = 0,
         capture_count = 0, capture_total = 0, range = 0;
  };

  void set_defaults();
  LONG* field(DISPID dispid);
  void PollContinuousScan(WORD* buffer, WORD* chunk);
  void PollBackgroundScan(WORD* buffer, WORD* chunk);
  // Copies one chunk out of the ring (wrapping), converts it when needed and builds Value: S_OK or 0x8007000E.
  HRESULT ReadScanChunk(const WORD* buffer, LONG start, WORD* chunk);
  void DeliverChunk(const WORD* buffer, LONG start, WORD* chunk);
  void ReadBackMemory(WORD* buffer);
  HRESULT BuildValue(const WORD* samples, LONG channels, LONG per_channel);

  LONG m_count_per_channel = 100, m_io_mode = 0;
  BOOL m_continuous = FALSE, m_burst = FALSE, m_ext_clock = FALSE, m_ext_memory = FALSE, m_ext_trigger = FALSE,
       m_dt_connect = FALSE, m_no_tod = FALSE, m_convert_data = FALSE, m_no_calibrate = FALSE;
  LONG m_capture_count = 100;
  LONG m_channel_count = 1, m_buffer_count = 100, m_capture_total = 100;
  BOOL m_convert_later = FALSE;
  Snapshot m_snap;
  std::int64_t m_delivered = 0;      // samples delivered by the running continuous scan (lap detection)
  std::optional<INT> m_array_range;  // while an array is built: the range its counts convert with
};

// The board code set when a continuous scan's ring was lapped before its chunks were read (non-fatal).
inline constexpr LONG kBufferOverrun = fm::devlib::kBufferOverrun;

}  // namespace fmdaq
