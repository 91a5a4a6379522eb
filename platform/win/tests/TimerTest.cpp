/*
 * Drives timers on the virtual clock and checks how many ticks arrive, in which order and at what
 * time. Most thread timers report through CountingProc into the statics behind ticks() and
 * events(), while window timers are mostly seen through the fixture's message handlers.
 * WinTest::SetUp resets the window manager but not those two statics, so a test that reads one
 * clears it first. Expected times are absolute and count from a clock that stands at zero when a
 * test begins.
 */
#include "WinTestSupport.h"

#include <chrono>

using namespace wintest;

namespace {

class TimerTest : public WinTest {};

// Looking up an id that has not ticked inserts a zero, so a silent timer shows up as a wrong count
// and not as a failed lookup.
std::map<UINT_PTR, int>& ticks() {
  static std::map<UINT_PTR, int> t;
  return t;
}

std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// Fits timers without a window only, as the first check fails for others. The time goes into the
// event text so that a test can tell when a tick ran, not just that it did.
void CountingProc(HWND h, UINT msg, UINT_PTR id, DWORD time) {
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(msg, WM_TIMER);
  ++ticks()[id];
  events().push_back("tick" + std::to_string(id) + "@" + std::to_string(time));
}

// Runs the thread's loop until the clock reaches end_ms (a posted quit ends the test's loop).
void run_until(std::int64_t end_ms) {
  // The loop takes microseconds. The end is a point on the clock and not a duration:
  // run_until(120) after run_until(100) runs 20 ms more.
  fm::run_nested_loop(nullptr, nullptr, end_ms * 1000);
}

TEST_F(TimerTest, ThreadTimersTickTheRightNumberOfTimes) {
  ticks().clear();
  struct Case { UINT period; int expected; };
  // Expected counts are 1000 / period, so the tick due exactly at 1000 must still be delivered: 25
  // ms gives 40, not 39.
  const Case cases[] = {{10, 100}, {25, 40}, {250, 4}};
  std::vector<UINT_PTR> ids;
  for (const auto& c : cases) {
    const UINT_PTR id = SetTimer(nullptr, 0, c.period, CountingProc);
    ASSERT_NE(id, 0u);
    ids.push_back(id);
  }
  // Two timers sharing an id would also share one entry in ticks(), and the counts below would
  // mean nothing.
  EXPECT_NE(ids[0], ids[1]);
  run_until(1000);
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ticks()[ids[i]], cases[i].expected) << cases[i].period;
}

TEST_F(TimerTest, AMinuteOfVirtualTimeTakesMillisecondsAndGivesExactly600Ticks) {
  ticks().clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 100, CountingProc);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(fm::run_loop_for_ms(60000));
  const auto real_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(ticks()[id], 600);
  EXPECT_EQ(GetTickCount(), 60000u);
  // A loop that slept through the periods would need a real minute; this bound shows that it moves
  // the clock on instead.
  EXPECT_LT(real_ms, 1000);
}

TEST_F(TimerTest, MissedPeriodsCoalesceIntoOneTick) {
  ticks().clear();
  events().clear();
  const UINT_PTR fast = SetTimer(nullptr, 0, 10, CountingProc);
  fm::clock_advance_us(100000);  // the loop was busy for 100 ms
  run_until(100);
  // Ten due times, 10 to 100, have passed, yet a single tick stands for them all.
  EXPECT_EQ(ticks()[fast], 1);
  run_until(120);  // then on the period grid again
  // The late tick does not shift the schedule: 110 and 120 add two more.
  EXPECT_EQ(ticks()[fast], 3);
  EXPECT_EQ(events().back(), "tick" + std::to_string(fast) + "@120");
}

// Timers due together tick earliest-due first, and those due at the same time in the order they were set (a
// timer set again counts as set then).
TEST_F(TimerTest, TimersDueTogetherTickEarliestFirstThenInTheOrderSet) {
  events().clear();
  const UINT_PTR a = SetTimer(nullptr, 0, 20, CountingProc);
  const UINT_PTR b = SetTimer(nullptr, 0, 20, CountingProc);
  const UINT_PTR c = SetTimer(nullptr, 0, 20, CountingProc);
  ASSERT_EQ(SetTimer(nullptr, a, 20, CountingProc), a);
  const UINT_PTR d = SetTimer(nullptr, 0, 10, CountingProc);
  // At 25 ms d has been due since 10 and the others since 20. Setting a again moved it behind b
  // and c, which gives d, b, c, a. Each tick carries the time it ran, 25, not the time it was due.
  fm::clock_advance_us(25000);  // all four overdue
  run_until(25);
  std::string order;
  for (const std::string& e : events()) order += (order.empty() ? "" : ", ") + e;
  auto tick = [](UINT_PTR id) { return "tick" + std::to_string(id) + "@25"; };
  EXPECT_EQ(order, tick(d) + ", " + tick(b) + ", " + tick(c) + ", " + tick(a));
  for (UINT_PTR id : {a, b, c, d}) KillTimer(nullptr, id);
}

TEST_F(TimerTest, TicksComeAfterPostedMessages) {
  HWND a = make("a");
  trace().clear();
  SetTimer(a, 3, 10, nullptr);
  // The timer is already due before anything is posted, so the expected order comes from priority
  // and not from age.
  fm::clock_advance_us(10000);
  PostMessage(a, WM_USER + 1, 0, 0);
  PostMessage(a, WM_USER + 2, 0, 0);
  handlers()[WM_TIMER] = [](HWND h, WPARAM id, LPARAM) -> LRESULT {
    EXPECT_EQ(id, 3u);
    PostMessage(h, WM_USER + 1, 0, 0);  // posted inside a tick: still before the next tick
    KillTimer(h, id);
    return 0;
  };
  pump();
  EXPECT_EQ(joined(), "a:user1, a:user2, a:timer, a:user1");
}

TEST_F(TimerTest, ATimerKilledInsideItsOwnTickStops) {
  // Static because a lambda passed as a timer procedure cannot capture locals. The count is set to
  // zero again below, since statics outlive one run of the test.
  static UINT_PTR self;
  static int count;
  count = 0;
  self = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    ++count;
    if (count == 3) {
      EXPECT_TRUE(KillTimer(nullptr, id));
    }
  });
  run_until(1000);
  EXPECT_EQ(count, 3);
  // The kill inside the third tick already removed the timer, so a second kill finds nothing.
  EXPECT_FALSE(KillTimer(nullptr, self));
  EXPECT_EQ(fm::win::live_timer_count(), 0);
}

TEST_F(TimerTest, WindowTimersResetAndDieWithTheirWindow) {
  HWND a = make("a");
  EXPECT_EQ(SetTimer(a, 2, 55, nullptr), 2u);
  EXPECT_EQ(SetTimer(a, 2, 100, nullptr), 2u);  // the same id resets the timer
  EXPECT_EQ(fm::win::live_timer_count(), 1);
  int n = 0;
  handlers()[WM_TIMER] = [&](HWND, WPARAM, LPARAM) -> LRESULT { return ++n, 0; };
  run_until(1000);
  // The later period counts: 1000 / 100 gives 10 ticks, where 55 ms would have given 18.
  EXPECT_EQ(n, 10);
  DestroyWindow(a);
  EXPECT_EQ(fm::win::live_timer_count(), 0);
}

TEST_F(TimerTest, WindowTimerWithAProcedureGetsTheWindow) {
  HWND a = make("a");
  static HWND got;
  got = nullptr;
  SetTimer(a, 9, 1, [](HWND h, UINT, UINT_PTR, DWORD) { got = h; });
  run_until(1);
  EXPECT_EQ(got, a);
}

TEST_F(TimerTest, RefusedTimersReturnZero) {
  struct Case { HWND hwnd; UINT period; const char* why; };
  const Case cases[] = {
      {nullptr, 0x80000000u, "period above 0x7FFFFFFF"},
      {nullptr, 0xFFFFFFFFu, "a negative period"},
      {reinterpret_cast<HWND>(0x5555), 10, "no such window"},
  };
  for (const auto& c : cases) EXPECT_EQ(SetTimer(c.hwnd, 1, c.period, CountingProc), 0u) << c.why;
  // The largest period accepted, one below the first refused row.
  EXPECT_NE(SetTimer(nullptr, 0, 0x7FFFFFFF, CountingProc), 0u);
  // The injected failure is used up by one call, so the same request succeeds the second time.
  fm::win::fail_timer_creation(1);
  EXPECT_EQ(SetTimer(nullptr, 0, 10, CountingProc), 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 10, CountingProc), 0u);
}

TEST_F(TimerTest, ResolutionCallsAreCountedNoOps) {
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(fm::time_period_counts().outstanding, 1);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(fm::time_period_counts().outstanding, 0);
}

}  // namespace
