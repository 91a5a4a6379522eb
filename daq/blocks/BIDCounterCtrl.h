// BIDCounter: angle and speed of a rotary encoder whose pulses reach counters 1 and 2 (one per direction) and
// whose index pulse is a bit of the auxiliary port. A run sets the counters up, waits for the index pulse and
// then samples both counters on a thread timer, every MeasurementInterval ms, until cancelled or reset.
#pragma once

#include "daq/blocks/BlockClassMacros.h"
#include "daq/blocks/DVBaseCtrl.h"

namespace fmdaq {

// The index pulse did not come within the wait's bound (no encoder connected, a wrong bit).
inline constexpr LONG kIndexPulseTimeout = static_cast<LONG>(0x8B000002);
inline constexpr LONG kTimerNotStarted = static_cast<LONG>(0x8B000001);
inline constexpr std::int64_t kIndexWaitUs = 2'000'000;

class BIDCounterCtrl final : public Block<BIDCounterCtrl> {
 public:
  enum Dispid : DISPID {
    DISPID_BitNumber = 1, DISPID_PulsesPerRevolution, DISPID_MeasurementInterval, DISPID_Frequency,
    DISPID_Position, DISPID_Reset, DISPID_Start
  };
  enum Event : DISPID { EVENT_DataReady = 6 };

  FM_DAQ_TABLES

  BIDCounterCtrl();
  ~BIDCounterCtrl() override;

  template <DISPID D>
  HRESULT get_L(LONG* out) {
    *out = *field(D);
    return S_OK;
  }
  template <DISPID D>
  HRESULT put_L(LONG value) {
    return put_Long(D, value);
  }
  HRESULT put_Long(DISPID dispid, LONG value);
  HRESULT get_Frequency(double* out);
  HRESULT get_Position(double* out);
  HRESULT put_Reset(const VARIANT& value);
  HRESULT Start();

  bool timer_running() const { return m_timer_id != 0; }
  // The blocks whose timer runs, in start order.
  static std::size_t running_count();
  // The thread timer's callback.
  static void TimerProc(HWND, UINT, UINT_PTR id, DWORD);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  BOOL CanRun() override { return AmbientUserMode(); }
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  LONG* field(DISPID dispid);
  void set_defaults();
  bool wait_for_index();
  void StartBidCounter();
  void StopBidCounter();
  void Tick();

  LONG m_bit = 0, m_ppr = 360, m_interval = 100;
  double m_frequency = 0, m_position = 0;
  UINT_PTR m_timer_id = 0;
  BOOL m_reset_requested = FALSE;
  std::atomic<long> m_tick_busy{0};
  DWORD m_last_tick = 0, m_tick = 0;
  double m_elapsed_ms = 0;
  WORD m_last1 = 0, m_last2 = 0;
  LONG m_wraps1 = 0, m_wraps2 = 0, m_last_net = 0;
};

}  // namespace fmdaq
