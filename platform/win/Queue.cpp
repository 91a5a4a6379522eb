// The per-thread queues: posting, sending, retrieval in the platform's order, dispatch, waiting, nested loops.
#include "platform/win/Clock.h"
#include "platform/win/Accelerator.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Dialog.h"
#include "platform/win/Hooks.h"
#include "platform/win/Menu.h"
#include "platform/win/LastError.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinState.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace fm::win_detail {

// Built on the first call, so it is ready whatever the order in which other files' static objects
// start.
State& state() {
  static State* s = new State;  // never destroyed: worker threads may still post during exit
  return *s;
}

// The caller holds the state's lock. A queue is made the first time its thread is named, by that
// thread or by one posting to it, and the reference stays good because win_reset_for_test empties
// queues but does not drop them.
ThreadQueue& queue_locked(DWORD thread) {
  auto& q = state().queues[thread];
  if (!q) {
    q = std::make_shared<ThreadQueue>();
    q->thread = thread;
  }
  return *q;
}

// Call this with the lock held after any change that a waiting thread must notice. The counter
// matters as much as the wake-up: a change made between a thread's scan and its wait has no
// sleeper to wake, but it still shows as a different generation.
void bump_locked(DWORD thread) {
  auto& q = queue_locked(thread);
  ++q.generation;
  q.cv.notify_all();
}

}  // namespace fm::win_detail

using namespace fm::win_detail;

namespace {

// Starts at 1 because 0 marks a thread without an id yet, and PostThreadMessage refuses it.
std::atomic<DWORD> g_next_thread_id{1};
thread_local DWORD t_thread_id = 0;
thread_local DWORD t_last_error = 0;

DWORD now_ms() { return static_cast<DWORD>(static_cast<std::uint64_t>(fm::clock_now_us() / 1000)); }

// Both bounds are inclusive, and 0,0 means no filter. With 0x0100 to 0x0109, WM_KEYDOWN passes and
// WM_TIMER (0x0113) does not; a minimum above the maximum matches nothing.
bool in_range(UINT m, UINT mn, UINT mx) { return (mn == 0 && mx == 0) || (m >= mn && m <= mx); }

// A window filter also accepts the window's descendants, found by walking up the parents. The
// handle is compared before it is looked up, so a message for a window that no longer exists still
// matches a filter on that same handle. Thread messages have no window and fail any window filter.
bool matches_window_locked(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == HWND_THREAD_ONLY) return msg_hwnd == nullptr;
  for (HWND h = msg_hwnd; h;) {
    if (h == filter) return true;
    Window* w = find_locked(h);
    h = w ? w->parent : nullptr;
  }
  return false;
}

// Stamps the time and cursor position of this moment: for a posted message that is when it was
// posted, for quit, paint and timer messages when they are retrieved.
MSG make_msg(HWND h, UINT m, WPARAM w, LPARAM l) {
  MSG msg{};
  msg.hwnd = h;
  msg.message = m;
  msg.wParam = w;
  msg.lParam = l;
  msg.time = now_ms();
  msg.pt = state().cursor;
  return msg;
}

// Messages sent from other threads run first, on the receiving thread.
void deliver_sent(DWORD tid) {
  auto& s = state();
  for (;;) {
    std::shared_ptr<SentItem> item;
    {
      std::lock_guard lk(s.mu);
      auto& q = queue_locked(tid);
      if (q.sent.empty()) return;
      item = q.sent.front();
      // Taken off the queue before its procedure runs, so a nested retrieval inside that procedure
      // can't deliver it a second time.
      q.sent.pop_front();
    }
    // Runs without the lock, since the procedure may itself post, send or retrieve.
    const LRESULT r = call_proc(item->hwnd, item->msg, item->w, item->l);
    {
      std::lock_guard lk(s.mu);
      // The result is stored before done is set, both under the lock, because SendMessage reads
      // the result as soon as it sees done.
      item->result = r;
      item->done = true;
    }
    s.sent_cv.notify_all();
  }
}

// Scripted input steps whose time has come (or, with idle set, the first idle step) run on their own thread.
bool run_script_steps(DWORD tid, bool idle) {
  auto& s = state();
  bool ran = false;
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard lk(s.mu);
      const std::int64_t now = fm::clock_now_us();
      auto best = s.script.end();
      for (auto it = s.script.begin(); it != s.script.end(); ++it) {
        if (it->thread != tid) continue;
        // A negative at_us marks an idle step. Timed steps run once the clock reaches them, idle
        // ones when wait_for_input finds the thread with nothing else to do.
        const bool due = idle ? it->at_us < 0 : (it->at_us >= 0 && it->at_us <= now);
        if (!due) continue;
        // Earliest time first, then lowest seq, so two steps set for the same moment run in seq
        // order.
        if (best == s.script.end() || std::pair(it->at_us, it->seq) < std::pair(best->at_us, best->seq)) best = it;
      }
      if (best == s.script.end()) return ran;
      // The action is moved out and its entry erased before it runs, so it may change the script
      // or start a nested loop without being run twice.
      action = std::move(best->action);
      s.script.erase(best);
      bump_locked(tid);
    }
    if (action) action();
    ran = true;
    if (idle) return true;  // one idle step at a time: the loop handles what it queued first
  }
}

// Looks for the next message in the platform's order. `seen_generation` receives the queue's generation as of
// the scan, so a wait can tell whether anything changed since.
bool retrieve(DWORD tid, MSG* out, HWND filter, UINT mn, UINT mx, bool remove, std::uint64_t* seen_generation) {
  auto& s = state();
  std::unique_lock lk(s.mu);
  auto* qp = &queue_locked(tid);
  // Sent messages and due steps run first, as they may post messages that the scan below should
  // find. The lock is dropped because both helpers take it themselves.
  if (!qp->sent.empty() || !s.script.empty()) {
    lk.unlock();
    deliver_sent(tid);
    run_script_steps(tid, false);
    lk.lock();
    qp = &queue_locked(tid);
  }
  auto& q = *qp;
  // Read after the deliveries above and under the same lock as the scan, so any later bump makes
  // the wait return at once.
  if (seen_generation) *seen_generation = q.generation;

  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!in_range(it->message, mn, mx) || !matches_window_locked(it->hwnd, filter)) continue;
    MSG m = *it;
    if (remove) q.posted.erase(it);
    q.last_message_time = m.time;
    // m is already a copy, so the hooks can run without the lock. They get its address, and the
    // caller receives whatever they leave in it.
    lk.unlock();
    fm::win::run_message_hooks(&m, remove);
    if (out) *out = m;
    if (remove) on_key_message_removed(m);
    return true;
  }

  // Checked only after no posted message matched, so messages already queued are handled before
  // the loop is told to quit.
  if (q.quit && in_range(WM_QUIT, mn, mx)) {
    const MSG m = make_msg(nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
    if (remove) q.quit = false;
    if (out) *out = m;
    return true;
  }

  // The counter saves walking all windows when none needs painting.
  if (s.invalid_windows > 0 && in_range(WM_PAINT, mn, mx)) {
    for (auto& [id, w] : s.windows) {
      if (w->thread != tid || !w->invalid || w->destroying || !visible_chain_locked(*w)) continue;
      if (!matches_window_locked(to_hwnd(id), filter)) continue;
      if (out) *out = make_msg(to_hwnd(id), WM_PAINT, 0, 0);
      return true;  // stays pending until the window is validated
    }
  }

  if (in_range(WM_TIMER, mn, mx)) {
    const std::int64_t now = fm::clock_now_us();
    Timer* best = nullptr;
    for (auto& t : s.timers) {
      if (t.thread != tid || t.next_due_us > now || !matches_window_locked(t.hwnd, filter)) continue;
      // The timer that has been due longest wins, with seq breaking ties, so a short-period timer
      // can't starve the others.
      if (!best || std::pair(t.next_due_us, t.seq) < std::pair(best->next_due_us, best->seq)) best = &t;
    }
    if (best) {
      // The timer's procedure travels in lParam, where DispatchMessage looks for it.
      const MSG m = make_msg(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      if (remove) {
        // Missed periods coalesce: the next tick is the first period boundary after now.
        const std::int64_t k = (now - best->next_due_us) / best->period_us + 1;
        // With a period of 100 ms, a timer due at 200 and read at 450 gets k = 250 / 100 + 1 = 3
        // and is next due at 500. Read exactly on time, k is 1. A peek without removal leaves the
        // timer due.
        best->next_due_us += k * best->period_us;
      }
      q.last_message_time = m.time;
      if (out) *out = m;
      return true;
    }
  }
  return false;
}

enum class WaitResult { Changed, Deadline, Nothing };

// Waits until something may have arrived for the thread. Under the virtual clock the wait jumps the clock to the
// next due timer or scripted step (never past deadline_us). In test mode, with nothing that could arrive, returns
// Nothing at once instead of hanging.
WaitResult wait_for_input(DWORD tid, HWND filter, UINT mn, UINT mx, std::uint64_t seen_generation,
                          std::int64_t deadline_us) {
  if (run_script_steps(tid, true)) return WaitResult::Changed;
  auto& s = state();
  std::unique_lock lk(s.mu);
  auto& q = queue_locked(tid);
  // Something arrived after the scan that gave seen_generation. Sleeping now could miss it, as its
  // wake-up has already been sent.
  if (q.generation != seen_generation || !q.sent.empty()) return WaitResult::Changed;

  std::int64_t next = -1;
  for (const auto& t : s.timers) {
    // Timers the caller's filter would reject must not end the wait, or the loop would wake for
    // them and find nothing to retrieve.
    if (t.thread != tid || !in_range(WM_TIMER, mn, mx) || !matches_window_locked(t.hwnd, filter)) continue;
    if (next < 0 || t.next_due_us < next) next = t.next_due_us;
  }
  for (const auto& st : s.script) {
    if (st.thread == tid && st.at_us >= 0 && (next < 0 || st.at_us < next)) next = st.at_us;
  }
  bool to_deadline = false;
  // On a tie the timer or step wins over the deadline, so it is reported as Changed.
  if (deadline_us >= 0 && (next < 0 || deadline_us < next)) {
    next = deadline_us;
    to_deadline = true;
  }
  const std::int64_t now = fm::clock_now_us();
  if (next >= 0 && next <= now) return to_deadline ? WaitResult::Deadline : WaitResult::Changed;

  if (fm::clock_mode() == fm::ClockMode::Virtual) {
    if (next >= 0) {
      // The clock is moved with the lock released, as the clock code is outside this lock.
      lk.unlock();
      fm::clock_advance_us(next - now);
      return to_deadline ? WaitResult::Deadline : WaitResult::Changed;
    }
    if (s.test_mode) return WaitResult::Nothing;
    // Another thread may post or move the clock: look again now and then.
    q.cv.wait_for(lk, std::chrono::milliseconds(10));
    // Reported even when the 10 ms simply ran out; GetMessage and the nested loop just scan again.
    return WaitResult::Changed;
  }

  if (next < 0) {
    if (s.test_mode) return WaitResult::Nothing;
    q.cv.wait(lk, [&] { return q.generation != seen_generation || !q.sent.empty(); });
    return WaitResult::Changed;
  }
  // Real or scaled: sleep in real time until the next due moment (the scaled clock runs faster).
  const double rate = fm::clock_rate();
  // Clock time is turned into real time: 2000 µs ahead at a rate of 4 is a sleep of 500 µs. The
  // minimum of 1 keeps rounding from giving a zero wait.
  const std::int64_t real_us = std::max<std::int64_t>(1, static_cast<std::int64_t>((next - now) / rate));
  q.cv.wait_for(lk, std::chrono::microseconds(real_us),
                [&] { return q.generation != seen_generation || !q.sent.empty(); });
  if (q.generation != seen_generation || !q.sent.empty()) return WaitResult::Changed;
  return to_deadline && fm::clock_now_us() >= deadline_us ? WaitResult::Deadline : WaitResult::Changed;
}

}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD code) { t_last_error = code; }

DWORD GetCurrentThreadId() {
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1);
  return t_thread_id;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  DWORD thread = 0;
  if (!hwnd) {
    // Taking the id needs no lock, so it can be called while this one is held.
    thread = GetCurrentThreadId();
  } else {
    Window* win = find_locked(hwnd);
    if (!win) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    thread = win->thread;
  }
  queue_locked(thread).posted.push_back(make_msg(hwnd, msg, w, l));
  bump_locked(thread);
  return TRUE;
}

BOOL PostThreadMessage(DWORD thread_id, UINT msg, WPARAM w, LPARAM l) {
  // Ids are handed out in sequence, so anything at or above the next one belongs to no thread.
  // Without this test queue_locked would create a queue that nobody reads.
  if (thread_id == 0 || thread_id >= g_next_thread_id.load()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  auto& s = state();
  std::lock_guard lk(s.mu);
  queue_locked(thread_id).posted.push_back(make_msg(nullptr, msg, w, l));
  bump_locked(thread_id);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  auto& q = queue_locked(GetCurrentThreadId());
  // Quit is a flag, not a queued message: calling this twice before retrieval gives one WM_QUIT
  // with the later code.
  q.quit = true;
  q.quit_code = exit_code;
  bump_locked(GetCurrentThreadId());
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto& s = state();
  const DWORD tid = GetCurrentThreadId();
  DWORD target = 0;
  {
    std::lock_guard lk(s.mu);
    Window* win = find_locked(hwnd);
    if (!win) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target = win->thread;
  }
  // On the window's own thread the procedure is called directly, ahead of anything queued, and
  // after the lock is released.
  if (target == tid) return call_proc(hwnd, msg, w, l);

  // Another thread's window: its thread runs the procedure at its next retrieval; meanwhile this thread still
  // answers what is sent to it, so two threads sending to each other don't deadlock.
  auto item = std::make_shared<SentItem>(SentItem{hwnd, msg, w, l});
  {
    std::lock_guard lk(s.mu);
    // The item is shared, so it stays valid for the receiver even if this call gives up because
    // the window has gone.
    queue_locked(target).sent.push_back(item);
    bump_locked(target);
  }
  for (;;) {
    deliver_sent(tid);
    std::unique_lock lk(s.mu);
    if (item->done) return item->result;
    // With the window gone there may be no answer to wait for, so the send ends with 0.
    if (!find_locked(hwnd)) return 0;
    // The wait is short because a message sent to this thread signals its queue, not sent_cv; the
    // timeout bounds how long that message waits for deliver_sent.
    s.sent_cv.wait_for(lk, std::chrono::milliseconds(5));
    if (item->done) return item->result;
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  // Only the PM_REMOVE bit counts. No generation is asked for, since a peek does not wait.
  return retrieve(GetCurrentThreadId(), msg, hwnd, min, max, (remove & PM_REMOVE) != 0, nullptr) ? TRUE : FALSE;
}

namespace {
std::atomic<bool> g_fail_get_message{false};
}  // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  // The exchange clears the flag as it reads it, so exactly one call fails.
  if (g_fail_get_message.exchange(false)) return -1;
  const DWORD tid = GetCurrentThreadId();
  MSG m{};
  for (;;) {
    std::uint64_t gen = 0;
    if (retrieve(tid, &m, hwnd, min, max, true, &gen)) break;
    if (wait_for_input(tid, hwnd, min, max, gen, -1) == WaitResult::Nothing) {
      // Made up here rather than taken from the queue, so the thread's own quit flag is untouched.
      m = make_msg(nullptr, WM_QUIT, 0, 0);
      break;
    }
  }
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  const DWORD tid = GetCurrentThreadId();
  std::uint64_t gen = 0;
  // Looks without removing, so the message is still there for the next retrieval, though sent
  // messages and due script steps do run here.
  if (retrieve(tid, nullptr, nullptr, 0, 0, false, &gen)) return TRUE;
  return wait_for_input(tid, nullptr, 0, 0, gen, -1) == WaitResult::Nothing ? FALSE : TRUE;
}

DWORD GetMessageTime() {
  auto& s = state();
  std::lock_guard lk(s.mu);
  return queue_locked(GetCurrentThreadId()).last_message_time;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    {
      // Only procedures given to SetTimer are called: a caller-built message cannot jump anywhere.
      std::lock_guard lk(state().mu);
      if (!state().known_timer_procs.count(proc)) return 0;
    }
    proc(msg->hwnd, WM_TIMER, msg->wParam, now_ms());
    return 0;
  }
  // Thread messages have no window procedure; a loop that wants them must handle them before
  // dispatching.
  if (!msg->hwnd) return 0;
  // A key message claimed by the preview does not reach the window procedure.
  if (fm::input::preview_key(*msg)) return 0;
  return call_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace fm {

void win_set_test_mode(bool on) {
  std::lock_guard lk(state().mu);
  state().test_mode = on;
}

bool win_test_mode() {
  std::lock_guard lk(state().mu);
  return state().test_mode;
}

bool pump_pending(int* count) {
  int n = 0;
  MSG m{};
  bool result = true;
  // A paint message is not removed by retrieval, so this loop ends only once the thread's visible
  // windows have been validated.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Retrieval cleared the quit flag, so it is set again with the same code for the outer loop.
      // The quit is not included in count.
      PostQuitMessage(static_cast<int>(m.wParam));
      result = false;
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    ++n;
  }
  if (count) *count = n;
  return result;
}

bool run_nested_loop(bool (*done)(void*), void* context, std::int64_t deadline_us) {
  const DWORD tid = GetCurrentThreadId();
  for (;;) {
    // Tested before each retrieval, so the loop stops right after the message that met the
    // condition and leaves the rest queued.
    if (done && done(context)) return true;
    MSG m{};
    std::uint64_t gen = 0;
    if (retrieve(tid, &m, nullptr, 0, 0, true, &gen)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return false;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
      continue;
    }
    // Reached only when nothing could be retrieved, so messages and timers due at the deadline are
    // still dispatched. Running out of time returns true, the same as done.
    if (deadline_us >= 0 && clock_now_us() >= deadline_us) return true;
    switch (wait_for_input(tid, nullptr, 0, 0, gen, deadline_us)) {
      case WaitResult::Changed: break;
      case WaitResult::Deadline: break;  // the next pass drains what is due, then sees the deadline
      case WaitResult::Nothing: return done ? done(context) : true;
    }
  }
}

bool run_nested_loop(const std::function<bool()>& done, std::int64_t deadline_us) {
  if (!done) return run_nested_loop(nullptr, nullptr, deadline_us);
  // A lambda without captures converts to the plain function pointer, and the real function
  // travels as the context. Pointing at the caller's object is fine because the loop finishes
  // before this call returns.
  return run_nested_loop([](void* f) { return (*static_cast<const std::function<bool()>*>(f))(); },
                         const_cast<std::function<bool()>*>(&done), deadline_us);
}

bool run_loop_for_ms(std::int64_t ms) {
  // Clamping keeps a negative ms from producing a deadline below zero, which would mean no
  // deadline: -5 gives a deadline of now, so only what is already due runs.
  return run_nested_loop(nullptr, nullptr, clock_now_us() + std::max<std::int64_t>(0, ms) * 1000);
}

// Modules that plug into the window manager (the drawing layer) plug in again after each reset.
static std::vector<std::function<void()>>& reset_listeners() {
  // Made on first use, so a module may register while static objects are still being set up.
  static std::vector<std::function<void()>> listeners;
  return listeners;
}

void fail_next_get_message_for_test() { g_fail_get_message = true; }

void win_reset_for_test() {
  g_fail_get_message = false;
  clock_reset_for_test();
  fm::win::reset_cursor_and_caret();
  // These resets run before the lock is taken below, so each is free to take it itself.
  dialog_reset();
  fm::win::reset_menus();
  fm::win::reset_accelerators();
  fm::win::reset_clipboard();
  fm::win::reset_dialogs();
  fm::win::reset_hooks();
  fm::win_detail::reset_scroll_bars();
  beep_reset();
  {
    auto& s = state();
    std::lock_guard lk(s.mu);
    for (auto& [tid, q] : s.queues) {
      q->posted.clear();
      q->quit = false;
      q->quit_code = 0;
      // Marking the items done releases senders still blocked in SendMessage; clearing the queue
      // alone would leave them waiting for as long as the window existed.
      for (auto& item : q->sent) item->done = true;
      q->sent.clear();
      // Bumped rather than set back to zero, so a generation read before the reset can't match
      // afterwards.
      ++q->generation;
      q->cv.notify_all();
    }
    s.sent_cv.notify_all();
    s.timers.clear();
    s.script.clear();
    s.fail_timers = 0;
    s.fail_windows = 0;
    // Each reset turns test mode on; a caller that wants real waiting must switch it off
    // afterwards.
    s.test_mode = true;
    reset_windows_locked();
    reset_input_locked();
  }
  // Run last and without the lock, so listeners see the cleared state and may call back into the
  // window functions.
  for (auto& listener : reset_listeners()) listener();
}

}  // namespace fm

namespace fm::win {
// Listeners survive resets and run in the order added; nothing here removes duplicates, so
// register once.
void add_reset_listener(std::function<void()> listener) { fm::reset_listeners().push_back(std::move(listener)); }
}  // namespace fm::win
