// The one platform clock: real (steady), virtual (tests: moves only when told) or scaled (benchmarks).
// Every time source of the platform reads it: tick counts, the multimedia clock, the high-resolution counter,
// calendar time, Sleep, and the timers of the message loop.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <ctime>

namespace fm {

enum class ClockMode { Real, Virtual, Scaled };

void clock_set_real();
void clock_set_virtual(std::int64_t start_us = 0);
void clock_set_scaled(double factor);          // benchmarks: time runs factor x faster than real
ClockMode clock_mode();
std::int64_t clock_now_us();                   // monotonic microseconds since the clock was set
void clock_advance_us(std::int64_t delta_us);  // virtual mode: moves time on; other modes: no-op
void clock_sleep_us(std::int64_t us);          // virtual: advances; real/scaled: sleeps

double clock_rate();                           // clock microseconds per real microsecond; 0 when virtual

inline std::int64_t clock_now_ms() { return clock_now_us() / 1000; }

// Busy-wait support under the virtual clock: code that spins on the tick count (a wait loop, a wait for the next
// millisecond edge) would never see time move. After `reads` consecutive reads of the same instant through
// GetTickCount, GetTickCount64, timeGetTime, QueryPerformanceCounter or clock_spin_read_us, virtual time moves on
// to the next millisecond. 0 turns this off; the default (also after clock_reset_for_test) is 16.
void clock_set_spin_reads(int reads);
std::int64_t clock_spin_read_us();  // clock_now_us() for polling loops: counts as such a read

// Called (on the advancing thread) whenever virtual time moves, so waiters can re-check their deadlines.
using ClockListener = void (*)();
void clock_set_advance_listener(ClockListener listener);

// Calendar time. Real mode reads the system clock; virtual and scaled modes count from a fixed calendar
// instant (default 2000-01-01 00:00:00 UTC) plus the clock's own elapsed time, so tests get the same dates.
std::int64_t clock_unix_us();                  // microseconds since 1970-01-01 00:00:00 UTC
std::int64_t clock_unix_seconds();
void clock_set_calendar_start(std::int64_t unix_seconds);  // calendar time at clock_now_us() == 0 (virtual/scaled)

// Local time. By default the process's zone; tests use a fixed zone (minutes east of UTC, no daylight saving).
void clock_set_fixed_zone(int utc_offset_minutes);
void clock_use_system_zone();
std::tm clock_local_tm(std::int64_t unix_seconds);
std::tm clock_utc_tm(std::int64_t unix_seconds);

// The state every test starts from: virtual at 0, calendar start 2000-01-01 UTC, fixed zone UTC, 16 spin reads.
void clock_reset_for_test();

}  // namespace fm

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

DWORD GetTickCount();            // milliseconds, 32 bits, wraps after 49.7 days
ULONGLONG GetTickCount64();
DWORD timeGetTime();             // the multimedia clock: 1 ms resolution, 32-bit wrap
UINT timeBeginPeriod(UINT ms);   // counted no-ops; 0 (TIMERR_NOERROR) unless ms is 0
UINT timeEndPeriod(UINT ms);
void Sleep(DWORD ms);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);     // microsecond ticks
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetSystemTime(SYSTEMTIME* st);
void GetLocalTime(SYSTEMTIME* st);

constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

namespace fm {
// How many timeBeginPeriod calls are not yet matched by timeEndPeriod, and the totals of both.
struct TimePeriodCounts { int outstanding; int begins; int ends; };
TimePeriodCounts time_period_counts();
}  // namespace fm
