// Keyboard and mouse input: virtual keys, key state, capture, and the script source through which tests (and
// later the display) feed what a user does. Input goes into the queue of the window's thread as posted messages.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"

#include <cstdint>
#include <functional>
#include <string_view>

constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their own codes.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_NUMPAD9 = 0x69;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SEPARATOR = 0x6C;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F3 = 0x72;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
constexpr UINT VK_F6 = 0x75;
constexpr UINT VK_F7 = 0x76;
constexpr UINT VK_F8 = 0x77;
constexpr UINT VK_F9 = 0x78;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F11 = 0x7A;
constexpr UINT VK_F12 = 0x7B;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;

inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<WORD>(lo))) |
                             (static_cast<std::uint32_t>(static_cast<WORD>(hi)) << 16));
}
inline constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(l))); }
inline constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(l))); }

// Bit 0x8000 (as a negative SHORT): down as of the last key message retrieved; bit 1: toggled (Caps, Scroll Lock).
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);  // down right now
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extra);

HWND SetCapture(HWND hwnd);  // returns the previous capture window
BOOL ReleaseCapture();       // WM_CAPTURECHANGED to the window that loses it
HWND GetCapture();
BOOL GetCursorPos(POINT* pt);  // screen coordinates
BOOL SetCursorPos(int x, int y);

namespace fm::input {

enum class Button { Left, Right, Middle };

// Immediate input: queued now, in order, to the focus window (keys) or the given window at client coordinates
// (mouse; to the capture window instead while one holds the capture).
void key_down(UINT vk, int repeat = 1);
void key_up(UINT vk);
void key_press(UINT vk);          // down and up
void type_text(std::string_view text);  // key presses with Shift as needed; TranslateMessage makes the WM_CHARs
void mouse_move(HWND hwnd, int x, int y);
void mouse_down(HWND hwnd, Button b, int x, int y);  // a second press in time and place is a double click
void mouse_up(HWND hwnd, Button b, int x, int y);
void click(HWND hwnd, int x, int y, Button b = Button::Left);
// A character by itself (WM_CHAR with its code point) to the focus window: what a screen's keyboard types that
// no virtual key gives ("/" on another layout, "µ").
void type_character(char32_t c);
// The character TranslateMessage makes of a key-down of vk with the keys held now; 0 for none.
char32_t character_of_key(UINT vk);

// Keyboard messages pass this first in DispatchMessage (the forms runtime's form keys: Tab, Enter, Esc, then
// the focused control); true takes the message. One preview per process; an empty function removes it.
void set_key_preview(std::function<bool(const MSG&)> preview);
bool preview_key(const MSG& msg);

// Scripted input: an action run by the message loop at a clock time (relative to now), or when the loop would
// otherwise wait. Under the virtual clock, a waiting loop jumps to the next scripted time like to a timer.
void at_ms(std::int64_t delay_ms, std::function<void()> action);
void when_idle(std::function<void()> action);
std::size_t pending_script_steps();

}  // namespace fm::input
