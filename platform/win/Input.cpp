// Keyboard and mouse input: key state, TranslateMessage, capture, and the scripted input source.
#include "platform/win/Clock.h"
#include "platform/win/Window.h"
#include "platform/win/WinState.h"

#include <cstdlib>

using namespace fm::win_detail;

namespace {

// The bits of a state byte: the high bit says the key is held, the low bit flips on each fresh
// press, which is what Caps Lock reads.
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

// The caller holds state().mu. This reads key_state, which follows the messages taken from the
// queue, not async_state, which follows the posting.
bool key_down_locked(UINT vk) { return (state().key_state[vk & 0xFF] & kDown) != 0; }

// The character a key gives on a US layout, or 0.
char char_for_key(UINT vk, bool shift, bool caps, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control codes from 1 to 26: 'C' is 67 - 65 + 1 = 3.
    if (ctrl) return static_cast<char>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
    // small letter.
    return static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a');
  }
  // Past the letters, Ctrl suppresses the character, so Ctrl+Enter or Ctrl+1 gives 0.
  if (ctrl) return 0;
  // The string is indexed by the digit, so Shift+2 takes index 2, '@'.
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
  }
  return 0;
}

// The key (and whether Shift is needed) that types a character on a US layout; vk 0 when there is none.
std::pair<UINT, bool> key_for_char(char c) {
  if (c >= 'a' && c <= 'z') return {static_cast<UINT>(c - 'a' + 'A'), false};
  if (c >= 'A' && c <= 'Z') return {static_cast<UINT>(c), true};
  if (c >= '0' && c <= '9') return {static_cast<UINT>(c), false};
  // The same order as in char_for_key, searched the other way: '@' is at index 2, so it is the '2'
  // key with Shift.
  const char* shifted_digits = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i)
    if (shifted_digits[i] == c) return {static_cast<UINT>('0' + i), true};
  struct Map { char c; UINT vk; bool shift; };
  // Both '\r' and '\n' lead to the Return key, so a line feed in typed text presses Enter.
  static const Map maps[] = {
      {' ', VK_SPACE, false},     {'\r', VK_RETURN, false},   {'\n', VK_RETURN, false},  {'\t', VK_TAB, false},
      {'\b', VK_BACK, false},     {';', VK_OEM_1, false},     {':', VK_OEM_1, true},     {'=', VK_OEM_PLUS, false},
      {'+', VK_OEM_PLUS, true},   {',', VK_OEM_COMMA, false}, {'<', VK_OEM_COMMA, true}, {'-', VK_OEM_MINUS, false},
      {'_', VK_OEM_MINUS, true},  {'.', VK_OEM_PERIOD, false}, {'>', VK_OEM_PERIOD, true}, {'/', VK_OEM_2, false},
      {'?', VK_OEM_2, true},      {'`', VK_OEM_3, false},     {'~', VK_OEM_3, true},     {'[', VK_OEM_4, false},
      {'{', VK_OEM_4, true},      {'\\', VK_OEM_5, false},    {'|', VK_OEM_5, true},     {']', VK_OEM_6, false},
      {'}', VK_OEM_6, true},      {'\'', VK_OEM_7, false},    {'"', VK_OEM_7, true},
  };
  for (const auto& m : maps)
    if (m.c == c) return {m.vk, m.shift};
  return {0, false};
}

// The MK_ flags for wParam, taken from key_state; the caller holds state().mu.
WPARAM mouse_keys_locked() {
  auto& s = state();
  WPARAM k = 0;
  if (s.key_state[VK_LBUTTON] & kDown) k |= MK_LBUTTON;
  if (s.key_state[VK_RBUTTON] & kDown) k |= MK_RBUTTON;
  if (s.key_state[VK_MBUTTON] & kDown) k |= MK_MBUTTON;
  if (s.key_state[VK_SHIFT] & kDown) k |= MK_SHIFT;
  if (s.key_state[VK_CONTROL] & kDown) k |= MK_CONTROL;
  return k;
}

// Queues a key message for the focus window, or the active one when nothing has focus. async_state
// changes here at once, while key_state waits until on_key_message_removed sees the message.
void post_key(UINT msg, UINT vk, int repeat) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  HWND target = s.focus ? s.focus : s.active;
  if (!target) return;  // no window takes keys
  Window* w = find_locked(target);
  if (!w) return;
  // A key-up sets both bits 30 and 31, so a repeat count of 1 gives 0xC0000001; a key-down of a
  // key not held gives 0x00000001.
  const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
  if (up) s.async_state[vk & 0xFF] &= static_cast<BYTE>(~kDown);
  else s.async_state[vk & 0xFF] |= kDown;
  // lParam: repeat count, bit 30 previous state, bit 31 transition.
  LPARAM l = static_cast<LPARAM>(static_cast<std::uint32_t>(repeat & 0xFFFF) |
                                 (up ? 0xC0000000u : (key_down_locked(vk) ? 0x40000000u : 0u)));
  MSG m{target, msg, vk, l, static_cast<DWORD>(fm::clock_now_us() / 1000), s.cursor};
  queue_locked(w->thread).posted.push_back(m);
  bump_locked(w->thread);
}

// Queues a mouse message for hwnd, or for the capture window if there is one. x and y are client
// coordinates of hwnd; a button_vk of 0 means a move, which skips the button state and the double
// click test.
void post_mouse(HWND hwnd, UINT msg, int x, int y, BYTE button_vk, bool down) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  HWND target = hwnd;
  POINT pt{x, y};
  if (s.capture && s.capture != hwnd) {
    // The capture window gets the mouse, in its own client coordinates.
    target = s.capture;
  }
  Window* w = find_locked(target);
  if (!w) return;
  // The test applies only to the window addressed directly; with another window holding the
  // capture it is skipped.
  if (target == hwnd) {
    // A disabled window (or one inside a disabled window, as under a modal box) takes no mouse input.
    for (Window* cur = w; cur; cur = cur->parent ? find_locked(cur->parent) : nullptr)
      if (cur->style & WS_DISABLED) return;
  }
  if (target != hwnd) {
    // Convert without calling public functions under the lock.
    POINT a{x, y};
    // Sums position and insets up the parent chain to get the screen origin of a client area. A
    // child at (10, 20) without insets, in a top-level window at (100, 50) with insets (4, 23),
    // has its origin at (114, 93).
    auto origin = [&](HWND h) {
      LONG ox = 0, oy = 0;
      for (Window* cur = find_locked(h); cur; cur = cur->parent ? find_locked(cur->parent) : nullptr) {
        ox += cur->rect.left + cur->insets.left;
        oy += cur->rect.top + cur->insets.top;
      }
      return POINT{ox, oy};
    };
    const POINT of = origin(hwnd), ot = origin(target);
    // Goes through screen coordinates: with origins (114, 93) for hwnd and (104, 73) for the
    // target, the point (5, 5) becomes (15, 25).
    pt = POINT{a.x + of.x - ot.x, a.y + of.y - ot.y};
  }
  if (button_vk) {
    if (down) s.async_state[button_vk] |= kDown;
    else s.async_state[button_vk] &= static_cast<BYTE>(~kDown);
  }
  // Screen position of the cursor follows the mouse.
  {
    // w is the receiving window and pt is already in its coordinates, so the sum is the same
    // screen point with or without capture.
    LONG ox = 0, oy = 0;
    for (Window* cur = w; cur; cur = cur->parent ? find_locked(cur->parent) : nullptr) {
      ox += cur->rect.left + cur->insets.left;
      oy += cur->rect.top + cur->insets.top;
    }
    s.cursor = POINT{pt.x + ox, pt.y + oy};
  }
  // A second press of the same button, soon enough and near enough, is a double click for CS_DBLCLKS classes.
  if (down && button_vk) {
    const std::int64_t now = fm::clock_now_us();
    auto& lc = s.last_click;
    const int b = button_vk;
    // The second press has to hit the same window with the same button within 500 ms and at most 2
    // pixels away on each axis. Both limits are inclusive.
    const bool dbl = lc.hwnd == target && lc.button == b && now - lc.time_us <= 500000 && std::abs(lc.x - pt.x) <= 2 &&
                     std::abs(lc.y - pt.y) <= 2 && w->cls && (w->cls->style & CS_DBLCLKS);
    if (dbl) {
      msg += 2;  // xBUTTONDOWN -> xBUTTONDBLCLK
      // Forgetting the click makes a third quick press a plain button-down instead of a second
      // double click.
      lc = LastClick{};
    } else {
      lc = LastClick{target, b, now, static_cast<int>(pt.x), static_cast<int>(pt.y)};
    }
  }
  // key_state does not show this press or release yet, because the message is still to be taken.
  // The button's own bit is therefore set or cleared by hand: a left press carries MK_LBUTTON, its
  // release does not.
  WPARAM keys = mouse_keys_locked();
  if (button_vk) {
    const WPARAM bit = button_vk == VK_LBUTTON ? MK_LBUTTON : button_vk == VK_RBUTTON ? MK_RBUTTON : MK_MBUTTON;
    keys = down ? (keys | bit) : (keys & ~bit);
  }
  MSG m{target, msg, keys, MAKELPARAM(pt.x, pt.y), static_cast<DWORD>(fm::clock_now_us() / 1000), s.cursor};
  queue_locked(w->thread).posted.push_back(m);
  bump_locked(w->thread);
}

BYTE button_vk(fm::input::Button b) {
  return b == fm::input::Button::Left ? VK_LBUTTON : b == fm::input::Button::Right ? VK_RBUTTON : VK_MBUTTON;
}

UINT button_down_msg(fm::input::Button b) {
  return b == fm::input::Button::Left ? WM_LBUTTONDOWN : b == fm::input::Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
}

}  // namespace

namespace fm::win_detail {

// Brings key_state up to date with a message that has been taken, mouse buttons included. The
// activation part runs before the lock is taken, since SendMessage runs window code that may call
// functions here which lock state().mu themselves.
void on_key_message_removed(const MSG& m) {
  const bool press = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN ||
                     m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDBLCLK;
  if (press && m.hwnd) {
    // A press in an inactive window asks it whether to activate (MA_NOACTIVATE 3 and MA_NOACTIVATEANDEAT 4 decline).
    HWND root = GetAncestor(m.hwnd, GA_ROOT);
    if (root && root != GetActiveWindow()) {
      const LRESULT r = SendMessage(m.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                    MAKELPARAM(1 /* HTCLIENT */, static_cast<int>(m.message)));
      // The window procedure may have destroyed the root while answering, so it is checked again
      // before activation.
      if (r != 3 && r != 4 && IsWindow(root)) SetActiveWindow(root);
    }
  }
  auto& s = state();
  std::lock_guard lk(s.mu);
  const BYTE vk = static_cast<BYTE>(m.wParam & 0xFF);
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Flips the low bit only when the key was up, so auto-repeat does not toggle it. For Caps
      // Lock the byte goes 0x00, 0x81 on the press, 0x81 on a repeat, 0x01 on release, then 0x80
      // and 0x00 for the next press and release.
      if (!(s.key_state[vk] & kDown)) s.key_state[vk] ^= kToggled;
      s.key_state[vk] |= kDown;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP: s.key_state[vk] &= static_cast<BYTE>(~kDown); break;
    case WM_LBUTTONDOWN:
    // Buttons track only the held bit; their toggle bit is not flipped.
    case WM_LBUTTONDBLCLK: s.key_state[VK_LBUTTON] |= kDown; break;
    case WM_LBUTTONUP: s.key_state[VK_LBUTTON] &= static_cast<BYTE>(~kDown); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: s.key_state[VK_RBUTTON] |= kDown; break;
    case WM_RBUTTONUP: s.key_state[VK_RBUTTON] &= static_cast<BYTE>(~kDown); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: s.key_state[VK_MBUTTON] |= kDown; break;
    case WM_MBUTTONUP: s.key_state[VK_MBUTTON] &= static_cast<BYTE>(~kDown); break;
  }
}

// The caller holds state().mu. Only key states, cursor and the remembered click are cleared;
// capture, focus and script steps stay as they are.
void reset_input_locked() {
  auto& s = state();
  for (auto& b : s.key_state) b = 0;
  for (auto& b : s.async_state) b = 0;
  s.cursor = POINT{};
  s.last_click = LastClick{};
}

}  // namespace fm::win_detail

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto& s = state();
  std::lock_guard lk(s.mu);
  const UINT vk = static_cast<UINT>(msg->wParam);
  // Modifiers come from key_state, so they are those in force when this key was taken, even if a
  // later Shift release is already queued.
  const bool shift = key_down_locked(VK_SHIFT);
  const bool ctrl = key_down_locked(VK_CONTROL);
  const bool caps = (s.key_state[VK_CAPITAL] & kToggled) != 0;
  const char c = char_for_key(vk, shift, caps, ctrl);
  if (!c) return FALSE;
  // The character comes next, before anything queued after the key.
  MSG ch = *msg;
  ch.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  ch.wParam = static_cast<unsigned char>(c);
  // The character goes to the calling thread's own queue, so this belongs in the loop that took
  // the key. The copy keeps the key's window, lParam, time and point.
  const DWORD thread = GetCurrentThreadId();
  queue_locked(thread).posted.push_front(ch);
  bump_locked(thread);
  return TRUE;
}

SHORT GetKeyState(int vk) {
  std::lock_guard lk(state().mu);
  const BYTE b = state().key_state[vk & 0xFF];
  // A held key sets the sign bit, so the result is negative; held and toggled together give
  // 0x8001.
  return static_cast<SHORT>(((b & kDown) ? 0x8000 : 0) | ((b & kToggled) ? 1 : 0));
}

SHORT GetAsyncKeyState(int vk) {
  std::lock_guard lk(state().mu);
  // Follows the posted input, so it can already show a key as down while GetKeyState still reports
  // it up. The low bit stays 0.
  return static_cast<SHORT>((state().async_state[vk & 0xFF] & kDown) ? 0x8000 : 0);
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra) {
  post_key((flags & KEYEVENTF_KEYUP) ? WM_KEYUP : WM_KEYDOWN, vk, 1);
  // In this case post_key found no target and queued nothing, so on_key_message_removed will not
  // run for this key and key_state is written directly, with the same toggle rule.
  if (GetFocus() == nullptr && GetActiveWindow() == nullptr) {
    // No window to receive it: the key state still follows, as for a real keyboard.
    std::lock_guard lk(state().mu);
    auto& ks = state().key_state[vk];
    if (flags & KEYEVENTF_KEYUP) {
      ks &= static_cast<BYTE>(~kDown);
    } else {
      if (!(ks & kDown)) ks ^= kToggled;
      ks |= kDown;
    }
  }
}

HWND SetCapture(HWND hwnd) {
  HWND old = nullptr;
  {
    std::lock_guard lk(state().mu);
    // An unknown window leaves the present capture alone; the null result then does not mean that
    // there was no earlier capture.
    if (hwnd && !find_locked(hwnd)) return nullptr;
    old = state().capture;
    state().capture = hwnd;
  }
  // Sent after the lock is released, because the old window's procedure may call back into these
  // functions. Capturing the same window again sends nothing.
  if (old && old != hwnd && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = nullptr;
  {
    std::lock_guard lk(state().mu);
    old = state().capture;
    state().capture = nullptr;
  }
  // The capture is already cleared here, so a handler that calls ReleaseCapture again finds no old
  // window and the messages do not recurse.
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lk(state().mu);
  return state().capture;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard lk(state().mu);
  *pt = state().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard lk(state().mu);
  // Only the stored position changes; no WM_MOUSEMOVE is queued, and the next posted mouse message
  // overwrites it.
  state().cursor = POINT{x, y};
  return TRUE;
}

namespace fm::input {

void key_down(UINT vk, int repeat) { post_key(WM_KEYDOWN, vk, repeat); }
void key_up(UINT vk) { post_key(WM_KEYUP, vk, 1); }
void key_press(UINT vk) {
  key_down(vk);
  key_up(vk);
}

// Types through the keys where one exists: 'A' queues Shift down, A down, A up, Shift up, and the
// WM_CHAR appears only when the receiving loop calls TranslateMessage.
void type_text(std::string_view text) {
  for (char c : text) {
    const auto [vk, shift] = key_for_char(c);
    if (!vk) {
      // No key types it: the character arrives by itself.
      std::lock_guard lk(state().mu);
      HWND target = state().focus ? state().focus : state().active;
      if (Window* w = find_locked(target)) {
        queue_locked(w->thread).posted.push_back(
            MSG{target, WM_CHAR, static_cast<unsigned char>(c), 1, static_cast<DWORD>(fm::clock_now_us() / 1000), {}});
        bump_locked(w->thread);
      }
      continue;
    }
    if (shift) key_down(VK_SHIFT);
    key_press(vk);
    if (shift) key_up(VK_SHIFT);
  }
}

// Bypasses the keys, so no key state changes, and wParam holds the whole code point: U+20AC
// arrives as 0x20AC in one WM_CHAR.
void type_character(char32_t c) {
  std::lock_guard lk(state().mu);
  HWND target = state().focus ? state().focus : state().active;
  if (Window* w = find_locked(target)) {
    queue_locked(w->thread).posted.push_back(
        MSG{target, WM_CHAR, static_cast<WPARAM>(c), 1, static_cast<DWORD>(fm::clock_now_us() / 1000), {}});
    bump_locked(w->thread);
  }
}

// The same translation as TranslateMessage with the current modifiers, but nothing is queued; 0
// when the key gives no character.
char32_t character_of_key(UINT vk) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  const char c = char_for_key(vk, key_down_locked(VK_SHIFT), (s.key_state[VK_CAPITAL] & kToggled) != 0,
                              key_down_locked(VK_CONTROL));
  return static_cast<unsigned char>(c);
}

namespace {
std::function<bool(const MSG&)>& key_preview() {
  static std::function<bool(const MSG&)> preview;
  return preview;
}
}  // namespace

void set_key_preview(std::function<bool(const MSG&)> preview) { key_preview() = std::move(preview); }

// True only when a preview is set and it returns true for a key or character message; other
// messages do not reach it.
bool preview_key(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP && msg.message != WM_CHAR &&
      msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSKEYUP)
    return false;
  const std::function<bool(const MSG&)> preview = key_preview();  // a copy: the preview may replace itself
  return preview && preview(msg);
}

void mouse_move(HWND hwnd, int x, int y) { post_mouse(hwnd, WM_MOUSEMOVE, x, y, 0, false); }
void mouse_down(HWND hwnd, Button b, int x, int y) { post_mouse(hwnd, button_down_msg(b), x, y, button_vk(b), true); }
// Each button's up message is one above its down message: WM_LBUTTONDOWN is 0x0201 and
// WM_LBUTTONUP 0x0202.
void mouse_up(HWND hwnd, Button b, int x, int y) { post_mouse(hwnd, button_down_msg(b) + 1, x, y, button_vk(b), false); }
void click(HWND hwnd, int x, int y, Button b) {
  mouse_down(hwnd, b, x, y);
  mouse_up(hwnd, b, x, y);
}

void at_ms(std::int64_t delay_ms, std::function<void()> action) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  const DWORD thread = GetCurrentThreadId();
  // The due time is absolute and in microseconds: 250 ms asked for at clock 1,000,000 is due at
  // 1,250,000. A negative delay counts as 0, and next_seq records the order in which steps were
  // added.
  s.script.push_back(ScriptStep{thread, fm::clock_now_us() + std::max<std::int64_t>(0, delay_ms) * 1000, s.next_seq++,
                                std::move(action)});
  bump_locked(thread);
}

void when_idle(std::function<void()> action) {
  auto& s = state();
  std::lock_guard lk(s.mu);
  const DWORD thread = GetCurrentThreadId();
  // The -1 stands where at_ms stores a due time and marks a step that has none.
  s.script.push_back(ScriptStep{thread, -1, s.next_seq++, std::move(action)});
  bump_locked(thread);
}

std::size_t pending_script_steps() {
  std::lock_guard lk(state().mu);
  // Counts the waiting steps of all threads, timed and idle ones together.
  return state().script.size();
}

}  // namespace fm::input
