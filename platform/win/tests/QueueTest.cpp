/*
 * Checks the message queue: which message is retrieved next, how filters and quit behave, and how
 * waiting depends on the clock and on other threads. Most tests post or invalidate first, then
 * pump and compare the trace of the window procedure. Under the virtual clock a wait jumps to the
 * next timer, and in test mode a wait with nothing to come returns WM_QUIT. Tests that wait for
 * another thread therefore switch off test mode and use the real clock before they call
 * GetMessage.
 */
#include "WinTestSupport.h"

#include <atomic>
#include <ctime>
#include <thread>

using namespace wintest;

namespace {

class QueueTest : public WinTest {};

TEST_F(QueueTest, PeekWithoutRemoveRemoveByNumberAndThreadMessages) {
  HWND a = make("a");
  ASSERT_TRUE(PostMessage(a, WM_USER + 1, 1, 2));
  ASSERT_TRUE(PostMessage(nullptr, WM_USER + 2, 3, 4));  // a thread message
  ASSERT_TRUE(PostMessage(a, WM_USER + 3, 5, 6));

  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));  // still there
  EXPECT_EQ(m.message, WM_USER + 1u);

  // Equal bounds select a single message number. Taking the third message leaves the two earlier
  // ones in place, as the next peeks show.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));  // by number, out of order
  EXPECT_EQ(m.wParam, 5u);
  ASSERT_TRUE(PeekMessage(&m, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));             // thread messages only
  EXPECT_EQ(m.message, WM_USER + 2u);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.lParam, 4);
  ASSERT_TRUE(PeekMessage(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // Posting to a handle that is no window fails at the call and sets the last error; nothing
  // enters the queue.
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndCarriesTheExitCode) {
  HWND a = make("a");
  // The quit is requested before the post, yet it is delivered only once the posted message has
  // been taken.
  PostQuitMessage(7);
  PostMessage(a, WM_USER + 1, 0, 0);
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  DispatchMessage(&m);
  // GetMessage returns FALSE for WM_QUIT, which ends an ordinary loop; the exit code travels in
  // wParam.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(joined(), "a:create, a:user1");
}

TEST_F(QueueTest, MessagesPostedByHandlersRunInTheSamePump) {
  HWND a = make("a");
  handlers()[WM_USER + 1] = [](HWND h, WPARAM w, LPARAM) -> LRESULT {
    // wParam counts 0, 1, 2, 3, which makes four window messages, and the last one posts a thread
    // message. That is the count of 5 below.
    if (w < 3) PostMessage(h, WM_USER + 1, w + 1, 0);
    else PostMessage(nullptr, WM_USER + 2, 0, 0);
    return 0;
  };
  PostMessage(a, WM_USER + 1, 0, 0);
  trace().clear();
  EXPECT_EQ(pump(), 5);
  EXPECT_EQ(joined(), "a:user1, a:user1, a:user1, a:user1");  // the thread message has no window to reach
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(QueueTest, RetrievalOrderIsPostedThenPaintThenTimer) {
  HWND a = make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = make("b");
  pump();  // the first paint of a
  trace().clear();
  SetTimer(a, 1, 10, nullptr);
  // 10000 microseconds make the 10 ms timer due. Timer, paint and posts are set up in the reverse
  // of the order expected, so the result cannot come from the order of the calls.
  fm::clock_advance_us(10000);
  InvalidateRect(a, nullptr, TRUE);
  PostMessage(b, WM_USER + 1, 0, 0);
  PostMessage(a, WM_USER + 2, 0, 0);
  handlers()[WM_TIMER] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
    // Stops the timer after its first tick, so the trace holds just one.
    KillTimer(h, 1);
    return 0;
  };
  pump();
  EXPECT_EQ(joined(), "b:user1, a:user2, a:paint, a:timer");
}

TEST_F(QueueTest, PaintStaysPendingUntilValidated) {
  HWND a = make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  int paints = 0;
  handlers()[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    // The first two calls leave the window invalid, so WM_PAINT is generated again each time;
    // validating on the third ends it.
    if (++paints == 3) ValidateRect(h, nullptr);
    return 0;
  };
  pump();
  EXPECT_EQ(paints, 3);
  // Hidden windows don't paint; a paint handler that paints validates.
  HWND hidden = make("hidden");
  // The update region of a hidden window yields no WM_PAINT, so the peek below finds nothing.
  InvalidateRect(hidden, nullptr, TRUE);
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  // Without the handler the window procedure's own painting runs again, and that validates the
  // window.
  handlers().erase(WM_PAINT);
  InvalidateRect(a, nullptr, FALSE);
  RECT r{};
  EXPECT_TRUE(GetUpdateRect(a, &r, FALSE));
  pump();
  EXPECT_FALSE(GetUpdateRect(a, &r, FALSE));
}

TEST_F(QueueTest, BeginPaintReportsTheUpdateRectangleAndErases) {
  HWND a = make("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  pump();
  // Adds WM_ERASEBKGND to the messages that are traced. BeginPaint sends it from inside the paint
  // handler, so "a:erase" follows "a:paint".
  traced()[WM_ERASEBKGND] = "erase";
  trace().clear();
  PAINTSTRUCT seen{};
  handlers()[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
    BeginPaint(h, &seen);
    EndPaint(h, &seen);
    return 0;
  };
  const RECT r1{10, 10, 20, 20}, r2{30, 5, 40, 15};
  // The two areas merge into their bounding rectangle: left 10, top 5, right 40, bottom 20. One
  // TRUE among the calls is enough to ask for an erase.
  InvalidateRect(a, &r1, FALSE);
  InvalidateRect(a, &r2, TRUE);
  pump();
  EXPECT_EQ(joined(), "a:paint, a:erase");
  EXPECT_EQ(seen.rcPaint.left, 10);
  EXPECT_EQ(seen.rcPaint.top, 5);
  EXPECT_EQ(seen.rcPaint.right, 40);
  EXPECT_EQ(seen.rcPaint.bottom, 20);
  EXPECT_NE(seen.hdc, nullptr);  // the drawing layer's DC (or the null sink without one)
  EXPECT_TRUE(seen.fErase);  // the traced class has no brush: nothing was erased
}

TEST_F(QueueTest, DispatchOfCallerBuiltMessages) {
  HWND a = make("a");
  trace().clear();
  MSG m{a, WM_USER + 1, 0, 0, 0, {}};
  DispatchMessage(&m);  // never posted
  static std::vector<std::string> ticks;
  ticks.clear();
  TIMERPROC proc = [](HWND h, UINT msg, UINT_PTR id, DWORD) {
    ticks.push_back((h ? std::string("w") : std::string("null")) + "," + std::to_string(msg) + "," + std::to_string(id));
  };
  // The clock does not move in this test, so the timer never comes due by itself; the one tick
  // recorded comes from the hand-built message.
  const UINT_PTR id = SetTimer(nullptr, 0, 100, proc);
  MSG t{nullptr, WM_TIMER, id, reinterpret_cast<LPARAM>(proc), 0, {}};
  DispatchMessage(&t);
  // An lParam that is no timer procedure is not called.
  MSG bogus{nullptr, WM_TIMER, 1, 0x1234, 0, {}};
  DispatchMessage(&bogus);
  EXPECT_EQ(joined(), "a:user1");
  ASSERT_EQ(ticks.size(), 1u);
  // 275 is WM_TIMER, and the window is null because the timer belongs to the thread.
  EXPECT_EQ(ticks[0], "null,275," + std::to_string(id));
}

TEST_F(QueueTest, IdleGetMessageInATestReturnsQuitInsteadOfHanging) {
  MSG m{};
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  // The wait gave up without moving the virtual clock.
  EXPECT_EQ(fm::clock_now_us(), 0);
}

TEST_F(QueueTest, GetMessageUnderTheVirtualClockJumpsToTheNextTimer) {
  HWND a = make("a");
  SetTimer(a, 5, 250, nullptr);
  MSG m{};
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(GetTickCount(), 250u);
  EXPECT_EQ(m.time, 250u);
}

TEST_F(QueueTest, QuitMessagesOfTheLoopStackAreSeenByWindowClass) {
  // What a pump that watches for quit messages does: peek, read the class of the message's window, leave it.
  for (const char* cls : {"wndclass_desked_gsk", "thundermain", "ThunderRT6Main"}) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = cls;
    ASSERT_NE(RegisterClass(&wc), 0) << cls;
  }
  HWND ide = CreateWindow("wndclass_desked_gsk", "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Registered as "thundermain": class names match without regard to case, and GetClassName below
  // returns the registered spelling.
  HWND main = CreateWindow("ThunderMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(ide && main);
  struct Case { HWND hwnd; UINT msg; WPARAM w; LPARAM l; const char* cls; };
  const Case cases[] = {
      {ide, 0x1044, 51, 0, "wndclass_desked_gsk"},
      {main, 0x1069, 0, 0, "thundermain"},
      {main, WM_SYSCOMMAND, SC_CLOSE, 12345, "thundermain"},
  };
  for (const auto& c : cases) {
    PostMessage(c.hwnd, c.msg, c.w, c.l);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, c.msg);
    EXPECT_EQ(m.lParam, c.l);
    char name[256];
    ASSERT_GT(GetClassName(m.hwnd, name, 256), 0);
    EXPECT_EQ(std::string(name), c.cls);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));  // stays for the host's loop
    // Removes the message by its number, so the next case starts with nothing left over from this
    // one.
    ASSERT_TRUE(PeekMessage(&m, nullptr, c.msg, c.msg, PM_REMOVE));
  }
}

TEST_F(QueueTest, PostingFromAnotherThreadWakesAWaitingGetMessage) {
  fm::win_set_test_mode(false);  // this test waits for the other thread
  fm::clock_set_real();
  HWND a = make("a");
  // Taken before the worker starts, since a call inside the lambda would give the worker's own id.
  const DWORD ui = GetCurrentThreadId();
  std::thread worker([&] {
    // Gives this thread time to be waiting in GetMessage before the post arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(a, WM_USER + 1, 42, 0);
    PostThreadMessage(ui, WM_USER + 2, 43, 0);
  });
  MSG m{};
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 42u);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.wParam, 43u);
  worker.join();
}

TEST_F(QueueTest, SendMessageFromAnotherThreadRunsOnTheWindowsThread) {
  fm::win_set_test_mode(false);
  fm::clock_set_real();
  HWND a = make("a");
  std::thread::id ran_on;
  handlers()[WM_USER + 5] = [&](HWND, WPARAM w, LPARAM) -> LRESULT {
    ran_on = std::this_thread::get_id();
    // The handler runs on the window's thread, so this quit ends the loop below.
    PostQuitMessage(0);
    return static_cast<LRESULT>(w * 2);
  };
  LRESULT result = 0;
  // SendMessage blocks the worker until the handler has returned. This thread must keep pumping
  // meanwhile, and may join only afterwards, or both would wait for each other.
  std::thread worker([&] { result = SendMessage(a, WM_USER + 5, 21, 0); });
  MSG m{};
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(QueueTest, IdleRealClockGetMessageSleeps) {
  fm::clock_set_real();
  UINT_PTR id = SetTimer(nullptr, 0, 1000, nullptr);
  timespec c0{}, c1{};
  // The CPU clock of this thread is read next to the wall clock: a sleeping wait uses about a
  // second of wall time and hardly any CPU, while a busy loop would use as much of both.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
  const auto t0 = std::chrono::steady_clock::now();
  MSG m{};
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  const auto wall = std::chrono::steady_clock::now() - t0;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
  const double cpu_s = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, id);
  EXPECT_GE(std::chrono::duration<double>(wall).count(), 0.99);
  EXPECT_LT(cpu_s, 0.02);  // under 2 % of a core over the second
}

TEST_F(QueueTest, NestedLoopRunsUntilItsCondition) {
  HWND a = make("a");
  static int seen;
  seen = 0;
  handlers()[WM_USER + 1] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
    if (++seen < 3) PostMessage(h, WM_USER + 1, 0, 0);
    return 0;
  };
  PostMessage(a, WM_USER + 1, 0, 0);
  // The condition is met after the third message and the loop returns true. Below, a quit ends the
  // loop before its condition holds, and it returns false.
  EXPECT_TRUE(fm::run_nested_loop([](void*) { return seen >= 3; }, nullptr, -1));
  EXPECT_EQ(seen, 3);
  PostQuitMessage(4);
  EXPECT_FALSE(fm::run_nested_loop([](void*) { return false; }, nullptr, -1));
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // the quit was put back for the outer loop
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 4u);
}

}  // namespace

namespace {

TEST_F(QueueTest, FiltersOfGetMessage) {
  HWND a = make("a");
  HWND b = make("b");
  HWND child = make("child", WS_CHILD, a, 1);
  SetTimer(a, 1, 10, nullptr);
  PostMessage(b, WM_USER + 1, 0, 0);
  PostMessage(child, WM_USER + 2, 0, 0);
  MSG m{};
  // The message for b was posted first but is passed over, as b is neither a nor a child of it.
  ASSERT_TRUE(GetMessage(&m, a, 0, 0));  // a window and its children
  EXPECT_EQ(m.hwnd, child);
  ASSERT_TRUE(GetMessage(&m, a, 0, 0));  // then a's timer, the clock jumping to it
  EXPECT_EQ(m.message, WM_TIMER);
  // A range without WM_TIMER does not wait for the timer: with nothing else to come, the test's quit.
  EXPECT_FALSE(GetMessage(&m, a, WM_USER, WM_USER + 5));
  // Still 10: the filtered wait did not jump to the next tick at 20.
  EXPECT_EQ(GetTickCount(), 10u);
  // The quit returned above does not stick, and the message for b has stayed queued through the
  // filtered calls.
  ASSERT_TRUE(GetMessage(&m, nullptr, WM_USER, WM_USER + 5));
  EXPECT_EQ(m.hwnd, b);
}

}  // namespace

namespace {

TEST_F(QueueTest, ManyThreadsPostWhileTheLoopRuns) {
  fm::win_set_test_mode(false);
  fm::clock_set_real();
  HWND a = make("a");
  constexpr int kThreads = 4, kEach = 500;
  long long sum = 0;
  int received = 0;
  // Runs only on this thread, whichever thread posted, so sum and received need no lock.
  handlers()[WM_USER + 7] = [&](HWND, WPARAM w, LPARAM) -> LRESULT {
    sum += static_cast<long long>(w);
    if (++received == kThreads * kEach) PostQuitMessage(0);
    return 0;
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      // Each post carries a different number from 0 to 1999, so the sum must be 2000 * 1999 / 2 =
      // 1999000. A lost post would keep the count below 2000, and a duplicate would change the
      // sum.
      for (int i = 0; i < kEach; ++i) PostMessage(a, WM_USER + 7, static_cast<WPARAM>(t * kEach + i), 0);
    });
  MSG m{};
  while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
  for (auto& w : workers) w.join();
  const long long n = kThreads * kEach;
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST_F(QueueTest, TimersUnderTheScaledClockRunFasterThanRealTime) {
  fm::clock_set_scaled(50.0);
  int ticks = 0;
  HWND a = make("a");
  handlers()[WM_TIMER] = [&](HWND, WPARAM, LPARAM) -> LRESULT { return ++ticks, 0; };
  SetTimer(a, 1, 100, nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  fm::run_loop_for_ms(1000);  // a clock second: 20 real milliseconds
  const auto real_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ticks, 1);  // a loaded machine may coalesce some
  // A 100 ms timer can come due at most ten times in 1000 clock milliseconds.
  EXPECT_LE(ticks, 10);
  EXPECT_LT(real_ms, 500);
}

}  // namespace
