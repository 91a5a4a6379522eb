/*
 * Checks one shared clock that feeds the tick counts, Sleep, the performance counter and the
 * calendar. It runs in a virtual, a real or a scaled mode. In virtual mode it moves when advanced,
 * when code sleeps and, unless that is turned off, when code keeps reading it. The mode and time
 * outlive a test, so the fixture resets them on both sides.
 */
#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { fm::clock_reset_for_test(); }
  // Resetting here too keeps a real or scaled mode from reaching whatever test runs next.
  void TearDown() override { fm::clock_reset_for_test(); }
};

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenTold) {
  EXPECT_EQ(fm::clock_mode(), fm::ClockMode::Virtual);
  EXPECT_EQ(fm::clock_now_us(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(GetTickCount(), 0u);
  fm::clock_advance_us(1500);
  EXPECT_EQ(fm::clock_now_us(), 1500);
  // Milliseconds are cut, not rounded: 1500 microseconds read as 1. After the sleep, 1500 + 250000
  // = 251500 microseconds read as 251.
  EXPECT_EQ(GetTickCount(), 1u);
  Sleep(250);
  EXPECT_EQ(GetTickCount(), 251u);
  EXPECT_EQ(timeGetTime(), 251u);
  fm::clock_advance_us(-10);  // time never runs backwards
  EXPECT_EQ(fm::clock_now_us(), 251500);
  LARGE_INTEGER c{}, f{};
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(c.QuadPart, 251500);
  EXPECT_EQ(f.QuadPart, 1000000);
}

TEST_F(ClockTest, TickCountWrapsAt32Bits) {
  const std::int64_t wrap_ms = std::int64_t{1} << 32;
  // Starts 5 ms before the 32-bit count wraps, so it reads 2^32 - 5 = 0xFFFFFFFB. Ten milliseconds
  // later it reads 5, while the 64-bit count goes on.
  fm::clock_set_virtual((wrap_ms - 5) * 1000);
  const DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFBu);
  Sleep(10);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(timeGetTime(), 5u);
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - before), 10u);  // the usual unsigned difference still works
  EXPECT_EQ(GetTickCount64(), static_cast<ULONGLONG>(wrap_ms + 5));
}

TEST_F(ClockTest, RealAndScaledClocksRun) {
  fm::clock_set_real();
  EXPECT_EQ(fm::clock_mode(), fm::ClockMode::Real);
  const auto a = fm::clock_now_us();
  Sleep(5);
  EXPECT_GE(fm::clock_now_us() - a, 5000);
  fm::clock_advance_us(1000000000);  // no-op outside virtual mode
  EXPECT_LT(fm::clock_now_us() - a, 1000000000);

  fm::clock_set_scaled(100.0);
  // The steady clock measures real time independently. At a scale of 100, 1000 ms should take
  // about 10, and the bound of 500 leaves room for a slow machine.
  const auto real_start = std::chrono::steady_clock::now();
  Sleep(1000);  // a virtual second passes in about 10 real milliseconds
  const auto real_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real_start).count();
  EXPECT_GE(fm::clock_now_us(), 1000000);
  EXPECT_LT(real_ms, 500);
}

TEST_F(ClockTest, CalendarAndLocalTimeAreFixedInTests) {
  // This is 2000-01-01 00:00:00 UTC, the calendar time at virtual time zero.
  EXPECT_EQ(fm::clock_unix_seconds(), 946684800);
  // 86400 + 3600 + 60 + 1 = 90061 seconds. The LL suffix keeps the product from overflowing a
  // 32-bit int.
  fm::clock_advance_us(90061 * 1000000LL + 250000);  // 1 day, 1 h, 1 min, 1 s, 250 ms
  SYSTEMTIME st{};
  GetSystemTime(&st);
  // The member pointer lets one loop check the same field in both the UTC and the local result.
  struct Case { WORD SYSTEMTIME::*field; WORD utc; WORD local; };
  // The offset is in minutes. 01:01:01 on 2 January becomes 23:31:01 on the 1st, so day and
  // weekday change as well.
  fm::clock_set_fixed_zone(-90);  // 1.5 hours west of UTC
  SYSTEMTIME lt{};
  GetLocalTime(&lt);
  const Case cases[] = {
      {&SYSTEMTIME::wYear, 2000, 2000}, {&SYSTEMTIME::wMonth, 1, 1},        {&SYSTEMTIME::wDay, 2, 1},
      {&SYSTEMTIME::wHour, 1, 23},      {&SYSTEMTIME::wMinute, 1, 31},      {&SYSTEMTIME::wSecond, 1, 1},
      {&SYSTEMTIME::wMilliseconds, 250, 250}, {&SYSTEMTIME::wDayOfWeek, 0, 6},  // 2000-01-02 was a Sunday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(st.*c.field, c.utc);
    EXPECT_EQ(lt.*c.field, c.local);
  }
  fm::clock_set_calendar_start(0);
  // Calendar time is the start plus the elapsed virtual time, so both must go back to zero to give
  // second 0.
  fm::clock_set_virtual(0);
  EXPECT_EQ(fm::clock_unix_seconds(), 0);
  const std::tm tm = fm::clock_local_tm(0);
  // With the zone still 90 minutes west, second 0 is 22:30 on 31 December 1969, and tm_year counts
  // from 1900.
  EXPECT_EQ(tm.tm_year, 69);
  EXPECT_EQ(tm.tm_hour, 22);
  EXPECT_EQ(tm.tm_min, 30);
}

TEST_F(ClockTest, RealCalendarFollowsTheSystemClock) {
  fm::clock_set_real();
  const auto sys = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The two clocks are read at different moments and cut to seconds, hence the tolerance.
  EXPECT_LE(std::abs(fm::clock_unix_seconds() - sys), 2);
}

TEST_F(ClockTest, TimerResolutionCallsAreCounted) {
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  // A period of zero is refused and not counted, so begins stays at 2 and 2 - 1 = 1 is
  // outstanding.
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  const auto n = fm::time_period_counts();
  EXPECT_EQ(n.begins, 2);
  EXPECT_EQ(n.ends, 1);
  EXPECT_EQ(n.outstanding, 1);
}

}  // namespace

namespace {

TEST_F(ClockTest, BusyWaitsOnTheTickCountEndUnderTheVirtualClock) {
  // A wait loop spinning on the tick count, as the blocks' Wait does.
  const DWORD deadline = GetTickCount() + 50;
  int passes = 0;
  while (static_cast<LONG>(GetTickCount() - deadline) < 0) ++passes;
  EXPECT_EQ(GetTickCount(), 50u);
  // 749 reads came before the deadline and the 750th ended the loop.
  EXPECT_EQ(passes, 749);  // the same every run
  // Waiting for the next millisecond edge of the multimedia clock.
  fm::clock_advance_us(300);
  const DWORD t0 = timeGetTime();
  DWORD t1 = t0;
  while (t1 == t0) t1 = timeGetTime();
  EXPECT_EQ(t1, t0 + 1);
  // The clock was moved 300 microseconds on, yet the spin stops on a whole millisecond: reading
  // moves it to the next edge.
  EXPECT_EQ(fm::clock_now_us() % 1000, 0);
  // Turned off, reads never move time.
  fm::clock_set_spin_reads(0);
  const auto before = fm::clock_now_us();
  // More reads than the 750 that moved the clock by 50 ms above.
  for (int i = 0; i < 1000; ++i) GetTickCount();
  EXPECT_EQ(fm::clock_now_us(), before);
}

}  // namespace
