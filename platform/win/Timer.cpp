// Window and thread timers. The queue generates their WM_TIMER messages (see Queue.cpp).
#include "platform/win/Clock.h"
#include "platform/win/LastError.h"
#include "platform/win/WinState.h"

using namespace fm::win_detail;

// Adds, restarts and removes entries in the shared timer list under the state mutex; no timer
// procedure is called here. A request passes the injected failure, the period limit and the window
// check before it touches the list. An entry belongs to the window's thread, or to the caller when
// there is no window, and setting it wakes that thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT period_ms, TIMERPROC proc) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  if (s.fail_timers != 0) {
    if (s.fail_timers > 0) --s.fail_timers;
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
  }
  if (period_ms > USER_TIMER_MAXIMUM) {
    SetLastError(87);
    return 0;
  }
  DWORD thread = GetCurrentThreadId();
  if (hwnd) {
    Window* w = find_locked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    thread = w->thread;
  }
  const std::int64_t period_us = static_cast<std::int64_t>(period_ms == 0 ? 1 : period_ms) * 1000;
  Timer* existing = nullptr;
  for (auto& t : s.timers) {
    if (hwnd ? (t.hwnd == hwnd && t.id == id) : (!t.hwnd && t.thread == thread && t.id == id && id != 0))
      existing = &t;
  }
  // An id that matched no thread timer of the caller is dropped for a new one.
  if (!existing && !hwnd) id = s.next_thread_timer_id++;  // thread timers get a fresh id
  Timer& t = existing ? *existing : s.timers.emplace_back();
  t.hwnd = hwnd;
  t.thread = thread;
  t.id = id;
  t.period_us = period_us;
  t.proc = proc;
  t.next_due_us = fm::clock_now_us() + period_us;
  t.seq = s.next_seq++;
  if (proc) s.known_timer_procs.insert(proc);
  bump_locked(thread);
  // 0 means failure, so a window timer with id 0 returns 1, yet it is stored, and must be killed,
  // under 0.
  return hwnd ? (id == 0 ? 1 : id) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  const DWORD thread = GetCurrentThreadId();
  const auto n = std::erase_if(s.timers, [&](const Timer& t) {
    // A thread timer can be removed only by its own thread, a window timer from any.
    return t.hwnd == hwnd && t.id == id && (hwnd || t.thread == thread);
  });
  return n ? TRUE : FALSE;
}

namespace fm::win {

void fail_timer_creation(int count) {
  std::lock_guard lk(state().mu);
  state().fail_timers = count;
}

int live_timer_count() {
  std::lock_guard lk(state().mu);
  int n = 0;
  for (auto& t : state().timers) n += t.thread == GetCurrentThreadId();
  return n;
}

}  // namespace fm::win
