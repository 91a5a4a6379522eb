// The Timer block: once triggered, fires StatusReady at a fixed period from a thread timer (no window), counting
// the ticks in LoopIndex, until it is disabled, broken off or cancelled. The run returns at once; each tick is
// dispatched by whatever message loop runs (the host's, or YieldBlock inside another block's loop).
#pragma once

#include <atomic>

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore {

inline constexpr LONG kTimerRefused = static_cast<LONG>(0x8B000001);
inline constexpr const char* kTimerRefusedText = "A system timer could not be started.";

class TimerCtrl final : public Block<TimerCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  TimerCtrl();
  ~TimerCtrl() override;

  // ---- Members, in the table's order -------------------------------------------------------------------------
  HRESULT get_Interval(float* out);
  HRESULT put_Interval(float value);
  HRESULT get_Frequency(float* out);
  HRESULT put_Frequency(float value);
  HRESULT get_LoopIndex(LONG* out);
  HRESULT put_LoopIndex(LONG value);
  HRESULT get_Beep(VARIANT_BOOL* out);
  HRESULT put_Beep(VARIANT_BOOL value);
  HRESULT get_TimerEnabled(VARIANT_BOOL* out);
  HRESULT put_TimerEnabled(VARIANT_BOOL value);
  HRESULT put_Break(const VARIANT& value);

  void DoPropExchange(fm::ctl::PropExchange& px) override;

  UINT_PTR timer_id() const { return m_timer_id; }
  // The timer callback of every Timer block: ticks the blocks whose timer this is.
  static void TimerBlockProc(HWND, UINT, UINT_PTR id, DWORD);

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void OnResetState() override;

 private:
  void StartTimerBlock();
  void StopTimerBlock();
  void TimerBlockTick();
  void refuse_timer();

  float m_interval = 1000.0f;
  float m_frequency = 1.0f;
  LONG m_loop_index = 0;
  BOOL m_beep = FALSE;
  BOOL m_timer_enabled = TRUE;
  BOOL m_break_requested = FALSE;
  UINT_PTR m_timer_id = 0;          // 0: no timer
  std::atomic<long> m_tick_count{0};  // the tick's own re-entry guard
};

// ---- Seams -----------------------------------------------------------------------------------------------------
// The next `count` additions to the list of running timers fail.
void fail_running_timer_list_for_test(int count);
// How many blocks the list of running timers holds.
std::size_t running_timer_blocks_for_test();

}  // namespace fmcore
