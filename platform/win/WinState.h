// Internal to platform/win: the window manager's shared state. One mutex guards all of it; it is never held while
// a window, timer or script procedure runs, so procedures may call back into any API.
#pragma once

#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fm::win_detail {

struct WindowClass {
  std::string name;
  std::string key;  // lower-case name
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menu_name;
  ATOM atom = 0;
  bool builtin = false;
  int windows = 0;
};

struct Window {
  std::uint32_t id = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD thread = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string text;
  HWND parent = nullptr;  // WS_CHILD windows
  HWND owner = nullptr;   // owned top-level windows
  UINT_PTR child_id = 0;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  RECT rect{};    // parent's client coordinates for children, screen coordinates otherwise
  RECT insets{};  // non-client thickness on each side, recomputed at creation and frame changes
  RECT normal_rect{};
  int show_state = 0;  // 0 normal, 1 minimized, 2 maximized
  bool topmost = false;
  LONG_PTR user_data = 0;
  std::vector<unsigned char> extra;
  bool invalid = false;
  RECT invalid_rect{};  // client coordinates, bounding box of what was invalidated
  bool erase = false;
  bool destroying = false;
  std::uint64_t z = 0;  // higher is nearer the top among siblings
};

struct Timer {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  UINT_PTR id = 0;
  std::int64_t period_us = 0;
  TIMERPROC proc = nullptr;
  std::int64_t next_due_us = 0;
  std::uint64_t seq = 0;
};

struct SentItem {
  HWND hwnd;
  UINT msg;
  WPARAM w;
  LPARAM l;
  LRESULT result = 0;
  bool done = false;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  bool quit = false;
  int quit_code = 0;
  std::uint64_t generation = 0;  // bumped by everything that can make a retrieval succeed
  std::condition_variable cv;
  DWORD last_message_time = 0;
};

struct ScriptStep {
  DWORD thread = 0;
  std::int64_t at_us = -1;  // -1: when idle
  std::uint64_t seq = 0;
  std::function<void()> action;
};

struct LastClick {
  HWND hwnd = nullptr;
  int button = -1;
  std::int64_t time_us = 0;
  int x = 0, y = 0;
};

struct State {
  std::mutex mu;
  std::condition_variable sent_cv;
  std::map<std::uint32_t, std::shared_ptr<Window>> windows;  // by handle, which grows with creation order
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::vector<Timer> timers;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  std::map<std::string, UINT> registered_messages;
  std::set<TIMERPROC> known_timer_procs;
  std::uint32_t next_handle = 0x10000;
  std::uint64_t next_seq = 1;
  UINT_PTR next_thread_timer_id = 1;
  ATOM next_atom = 0xC000;
  UINT next_message = 0xC000;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  BYTE key_state[256]{};
  BYTE async_state[256]{};
  POINT cursor{};
  LastClick last_click;
  int invalid_windows = 0;  // windows with a pending paint, so an empty pump need not look at every window
  int fail_windows = 0;
  int fail_timers = 0;
  bool test_mode = false;
  std::vector<ScriptStep> script;
  fm::win::DcProvider dc;
  std::vector<std::pair<int, fm::win::WindowObserver>> observers;
  int next_cookie = 1;
};

State& state();

// A module's resource by name (no case) or MAKEINTRESOURCE number, as one map key.
inline std::string resource_key(HINSTANCE instance, const char* name) {
  std::string k = std::to_string(reinterpret_cast<std::uintptr_t>(instance)) + "/";
  const auto v = reinterpret_cast<std::uintptr_t>(name);
  if (v < 0x10000) return k + "#" + std::to_string(v);
  for (const char* p = name; *p; ++p) k += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  return k;
}

inline HWND to_hwnd(std::uint32_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }
inline std::uint32_t from_hwnd(HWND h) {
  const auto v = reinterpret_cast<std::uintptr_t>(h);
  return v <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(v) : 0;
}

// All of these expect state().mu held.
Window* find_locked(HWND h);
ThreadQueue& queue_locked(DWORD thread);
void bump_locked(DWORD thread);  // generation + wake
bool visible_chain_locked(const Window& w);
RECT client_rect_locked(const Window& w);
void invalidate_locked(Window& w, const RECT* rect, bool erase);
void set_invalid_locked(Window& w, bool invalid);

// Calls without the lock.
LRESULT call_proc(HWND h, UINT msg, WPARAM w, LPARAM l);
void notify(HWND h, fm::win::WindowEvent e);
void on_key_message_removed(const MSG& m);  // key state follows retrieved key messages
void reset_windows_locked();

// Built-in controls' procedures and state (without the lock).
LRESULT scroll_bar_proc(HWND h, UINT msg, WPARAM w, LPARAM l);
void forget_scroll_bars(HWND h);
void reset_scroll_bars();
void reset_input_locked();

}  // namespace fm::win_detail
