// The debugger's full window: the toolbar in its corral at the top, the display control below it, the status
// bar at the bottom, the pin window floating or docked, the system menu's Always On Top, the 100 ms timer and the
// Pause key. It is what make_debugger_window gives unless a factory is set.
#pragma once

#include <memory>

#include "core/wire/debugger/DebuggerWindow.h"

namespace fm::wire {

inline constexpr int kStatusBarHeight = 18;
inline constexpr UINT kAlwaysOnTopCommand = 23571;
inline constexpr UINT_PTR kDebuggerTimer = 1;
inline constexpr UINT kDebuggerTimerMs = 100;
inline constexpr int kPinMinWidth = 48;
inline constexpr int kPinGrip = 8;  // a press this close to the pin window's right edge changes its width

// The window rectangle from the stored values, on a screen of the given size: a negative left or top becomes 32;
// then the corner is kept where a window of the default size (or the stored one, when smaller) still ends 64
// pixels before the screen's edge; then a window still too large is narrowed to end there.
RECT place_debugger_window(LONG left, LONG top, LONG width, LONG height, int screen_width, int screen_height);

// Null when the window itself cannot be made; a part that cannot be made is left out.
std::unique_ptr<DebuggerWindow> make_full_debugger_window(DiagramDebugger& debugger);

// The parts, for tests: the corral's toolbar, the pin window (null when left out).
HWND debugger_toolbar(HWND debugger_window);
HWND debugger_pin_window(HWND debugger_window);
// The pin window's dock: 0 floating, 1 top, 2 bottom.
int debugger_pin_dock(HWND debugger_window);
// Whether a Pause key is waiting for the next tick.
bool debugger_pause_requested();

}  // namespace fm::wire
