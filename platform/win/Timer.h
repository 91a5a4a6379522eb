// Window timers and thread timers. WM_TIMER is generated, not queued: a due timer yields one WM_TIMER when the
// queue holds no posted message and no window needs painting; missed periods coalesce into that one message.
#pragma once

#include "platform/com/WinTypes.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// hwnd NULL: a thread timer; its id is fresh (id names an existing thread timer to reset it). Returns 0 when
// refused: a period above 0x7FFFFFFF, an invalid window, or the injected creation failure. A period of 0 runs at
// 1 ms. A window timer with no proc sends WM_TIMER to the window; with a proc, DispatchMessage calls the proc as
// proc(hwnd, WM_TIMER, id, time), for a thread timer proc(NULL, WM_TIMER, id, time).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT period_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);  // also from inside the timer's own tick

constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

namespace fm::win {
// Fault seam: the next `count` SetTimer calls fail (0); -1 fails all until reset.
void fail_timer_creation(int count);
int live_timer_count();  // of the calling thread
}  // namespace fm::win
