// The platform clock and the Windows time calls that read it.
#include "platform/win/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace fm {
namespace {

using Steady = std::chrono::steady_clock;

// Supplies one microsecond time line in three modes and builds tick counts, sleeping and calendar
// time on it. Mode changes are made under a mutex, while readers use only atomics. In virtual mode
// time moves through clock_advance_us, which then calls the listener; sleeping and repeated
// polling end up there as well. Calendar time adds the elapsed clock to a set start, except in
// real mode, where the system clock is read. The Windows calls at the end convert units and pass
// on to these functions.
constexpr std::int64_t kDefaultCalendarStart = 946684800;  // 2000-01-01 00:00:00 UTC

struct ClockState {
  std::mutex set_mutex;  // serialises mode changes; reads are lock-free
  std::atomic<ClockMode> mode{ClockMode::Real};
  std::atomic<std::int64_t> virtual_us{0};
  std::atomic<std::int64_t> base_steady_ns{Steady::now().time_since_epoch().count()};
  std::atomic<double> factor{1.0};
  std::atomic<std::int64_t> calendar_start_s{kDefaultCalendarStart};
  std::atomic<bool> fixed_zone{false};
  std::atomic<int> zone_minutes{0};
  std::atomic<ClockListener> listener{nullptr};
  std::atomic<int> period_begins{0};
  std::atomic<int> period_ends{0};
  std::atomic<int> spin_reads{16};
  // Starts at -1 so that the first read at virtual time 0 counts as a new instant.
  std::atomic<std::int64_t> last_read_us{-1};
  std::atomic<int> same_reads{0};
};

ClockState& state() {
  static ClockState s;
  return s;
}

// The rest of the code takes these steady_clock ticks to be nanoseconds.
std::int64_t steady_ns() { return Steady::now().time_since_epoch().count(); }

void notify_advance() {
  if (auto l = state().listener.load()) l();
}

}  // namespace

void clock_set_real() {
  auto& s = state();
  std::lock_guard lock(s.set_mutex);
  s.base_steady_ns = steady_ns();
  s.factor = 1.0;
  // The mode is stored last, so a reader that sees the switch to it also finds the new base and
  // factor.
  s.mode = ClockMode::Real;
}

void clock_set_virtual(std::int64_t start_us) {
  auto& s = state();
  {
    std::lock_guard lock(s.set_mutex);
    s.virtual_us = start_us;
    s.mode = ClockMode::Virtual;
  }
  // Called after the lock is released, so a listener may itself set the clock without deadlock.
  notify_advance();
}

void clock_set_scaled(double factor) {
  auto& s = state();
  std::lock_guard lock(s.set_mutex);
  s.base_steady_ns = steady_ns();
  // Zero, negative and NaN factors become 1, which keeps time from standing still or running back
  // and keeps clock_sleep_us from dividing by zero.
  s.factor = factor > 0 ? factor : 1.0;
  s.mode = ClockMode::Scaled;
}

ClockMode clock_mode() { return state().mode.load(); }

std::int64_t clock_now_us() {
  auto& s = state();
  switch (s.mode.load()) {
    case ClockMode::Virtual: return s.virtual_us.load();
    case ClockMode::Real: return (steady_ns() - s.base_steady_ns.load()) / 1000;
    case ClockMode::Scaled:
      // At factor 10, 2,000,000 real nanoseconds give 20,000 clock microseconds.
      return static_cast<std::int64_t>(static_cast<double>(steady_ns() - s.base_steady_ns.load()) * s.factor.load() /
                                       1000.0);
  }
  return 0;
}

double clock_rate() {
  switch (state().mode.load()) {
    case ClockMode::Virtual: return 0.0;
    case ClockMode::Real: return 1.0;
    case ClockMode::Scaled: return state().factor.load();
  }
  return 1.0;
}

void clock_advance_us(std::int64_t delta_us) {
  auto& s = state();
  // Zero and negative steps are dropped, so this call cannot turn virtual time back, and the
  // listener is not called for them.
  if (s.mode.load() != ClockMode::Virtual || delta_us <= 0) return;
  s.virtual_us.fetch_add(delta_us);
  notify_advance();
}

void clock_sleep_us(std::int64_t us) {
  auto& s = state();
  switch (s.mode.load()) {
    case ClockMode::Virtual: clock_advance_us(us); return;
    case ClockMode::Real:
      if (us <= 0) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(us));
      return;
    // The length is in clock time: 10,000 microseconds at factor 10 sleep for 1,000 real ones.
    case ClockMode::Scaled:
      if (us <= 0) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(us / s.factor.load())));
      return;
  }
}

void clock_set_spin_reads(int reads) {
  state().spin_reads = reads < 0 ? 0 : reads;
  state().same_reads = 0;
}

std::int64_t clock_spin_read_us() {
  auto& s = state();
  if (s.mode.load() != ClockMode::Virtual || s.spin_reads.load() == 0) return clock_now_us();
  std::int64_t now = s.virtual_us.load();
  // The exchange records this instant and returns the one before; if they differ, this is the
  // first read of a new instant.
  if (s.last_read_us.exchange(now) != now) {
    s.same_reads = 1;
    return now;
  }
  // fetch_add returns the old count, hence the + 1. With a limit of 16, the 16th read of one
  // instant finds 15 and moves time on.
  if (s.same_reads.fetch_add(1) + 1 >= s.spin_reads.load()) {
    // From 1,234,567 the step is 433, to 1,235,000. On an edge it is a full 1000, and the added
    // 1000 makes the remainder right for negative times: -300 steps 300, to 0.
    const std::int64_t step = 1000 - (now % 1000 + 1000) % 1000;  // to the next millisecond edge
    clock_advance_us(step);
    now += step;
    // The value returned now is itself the first read of the new edge, so the count restarts at 1.
    s.last_read_us = now;
    s.same_reads = 1;
  }
  return now;
}

void clock_set_advance_listener(ClockListener listener) { state().listener = listener; }

std::int64_t clock_unix_us() {
  auto& s = state();
  if (s.mode.load() == ClockMode::Real) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  return s.calendar_start_s.load() * 1000000 + clock_now_us();
}

std::int64_t clock_unix_seconds() {
  const std::int64_t us = clock_unix_us();
  // Rounds down rather than towards zero, so -1 microsecond belongs to second -1, not to second 0.
  return us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
}

void clock_set_calendar_start(std::int64_t unix_seconds) { state().calendar_start_s = unix_seconds; }

void clock_set_fixed_zone(int utc_offset_minutes) {
  state().zone_minutes = utc_offset_minutes;
  // Set after the offset, so a reader that sees the fixed zone come on has its minutes too.
  state().fixed_zone = true;
}

void clock_use_system_zone() { state().fixed_zone = false; }

std::tm clock_utc_tm(std::int64_t unix_seconds) {
  std::tm out{};
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  gmtime_r(&t, &out);
  return out;
}

std::tm clock_local_tm(std::int64_t unix_seconds) {
  auto& s = state();
  if (s.fixed_zone.load()) {
    // Shifts the instant and breaks it down as UTC: an offset of 90 minutes adds 5,400 seconds.
    std::tm out = clock_utc_tm(unix_seconds + static_cast<std::int64_t>(s.zone_minutes.load()) * 60);
    out.tm_isdst = 0;
    return out;
  }
  std::tm out{};
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  localtime_r(&t, &out);
  return out;
}

// The advance listener stays registered and is called for the jump to 0.
void clock_reset_for_test() {
  clock_set_virtual(0);
  clock_set_calendar_start(kDefaultCalendarStart);
  clock_set_fixed_zone(0);
  state().period_begins = 0;
  state().period_ends = 0;
  clock_set_spin_reads(16);
  state().last_read_us = -1;
}

TimePeriodCounts time_period_counts() {
  const int b = state().period_begins.load(), e = state().period_ends.load();
  // The difference goes negative when there were more ends than begins.
  return {b - e, b, e};
}

}  // namespace fm

namespace {
void fill_systemtime(SYSTEMTIME* st, const std::tm& tm, std::int64_t us) {
  if (!st) return;
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  // Keeps the milliseconds positive before 1970 to agree with the seconds rounded down: -1
  // microsecond gives 999.
  st->wMilliseconds = static_cast<WORD>(((us % 1000000) + 1000000) % 1000000 / 1000);
}
}  // namespace

// The cast keeps the low 32 bits, so the count goes from 4,294,967,295 back to 0.
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<std::uint64_t>(fm::clock_spin_read_us() / 1000)); }
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(fm::clock_spin_read_us() / 1000); }
DWORD timeGetTime() { return GetTickCount(); }

UINT timeBeginPeriod(UINT ms) {
  if (ms == 0) return TIMERR_NOCANDO;
  ++fm::state().period_begins;
  return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT ms) {
  if (ms == 0) return TIMERR_NOCANDO;
  ++fm::state().period_ends;
  return TIMERR_NOERROR;
}

// Widened before the multiplication: 5,000,000 ms is 5,000,000,000 microseconds, too many for 32
// bits.
void Sleep(DWORD ms) { fm::clock_sleep_us(static_cast<std::int64_t>(ms) * 1000); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = fm::clock_spin_read_us();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must stay in step with QueryPerformanceCounter, which counts microseconds.
  frequency->QuadPart = 1000000;
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* st) {
  const std::int64_t us = fm::clock_unix_us();
  fill_systemtime(st, fm::clock_utc_tm(fm::clock_unix_seconds()), us);
}

void GetLocalTime(SYSTEMTIME* st) {
  const std::int64_t us = fm::clock_unix_us();
  fill_systemtime(st, fm::clock_local_tm(fm::clock_unix_seconds()), us);
}
