// The X11 presenter: with a display, every visible top-level window appears as an X window showing its surface
// (its children's surfaces drawn in at their places), and X input comes back as the platform's messages. It runs
// from the message loop (a scripted step every 15 ms of the clock), never on a thread of its own. Headless is
// the default: nothing happens until start() finds a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/WinTypes.h"

namespace fm::display {

// Opens the X display named by $DISPLAY unless $FM_HEADLESS is "1"; false (and headless) without one.
// Windows already visible appear at once. Schedules pump() on the calling thread's message loop.
bool start();
void stop();
bool running();

// One round: pending X events become messages (mouse at client coordinates, keys as virtual keys, focus, resize
// as window sizes, close as WM_CLOSE, expose as invalidation), then every visible top-level window's pixels go
// to its X window. Tests call it directly.
void pump();

// The X window showing a top-level window (0 when none), for screenshots in tests.
unsigned long x_window(HWND hwnd);
// What a top-level window should show now, composed afresh from the surfaces (rows of 0x00RRGGBB, width x height
// of its client area), for comparing with the X window.
std::vector<std::uint32_t> composed_pixels(HWND hwnd, int* width, int* height);
// The deepest visible child under a client point of a top-level window, where a press there goes; the point
// becomes that window's client point.
HWND window_at(HWND top, int* x, int* y);

}  // namespace fm::display
