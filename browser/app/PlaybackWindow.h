// The browser's one window: its class, start-up, the window procedure, the idle batch and the message loop.
#pragma once

#include "platform/com/WinTypes.h"

#include <string_view>

namespace kestraex {

class Browser;

inline constexpr const char* kPlaybackClass = "PlaybackWClass";
inline constexpr UINT_PTR kNoteTimer = 1;
inline constexpr UINT_PTR kAutoscrollTimer = 2;

// Registers the program's resources and "PlaybackWClass"; a class this process registered before is usable.
bool RegisterPlaybackClass(Browser& b, HINSTANCE instance);
// Help, then the main window (start-up runs in its WM_CREATE), shown and updated. False: the program ends with 0.
bool InitInstance(Browser& b, HINSTANCE instance, int show);
LRESULT PlaybackWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Start-up's part in the window's menus: "Always on &Top" on the system menu from version 3.10 on; the
// accelerators, 918 and 919 taken off the bar (their keys stay), the remembered menu states cleared, the title kept.
void AddAlwaysOnTopItem(Browser& b);
void PrepareMenusAndKeys(Browser& b);

// Frame, menu, scroll-bar and caption sizes and the usable screen.
void ReadScreenMetrics(Browser& b);

// The title with the file's name, then the menu rules.
void RefreshTitleAndMenus(Browser& b);
// One WM_USER: fill steps until the rings are complete or the batch's cost is spent.
void RunIdleBatch(Browser& b);

// The loop with idle stepping; returns WM_QUIT's wParam, or 1 when the queue fails.
int RunMessageLoop(Browser& b);
// The whole program: class, instance, loop; the fatal path ends it with its code (WM_DESTROY first).
int WinMain(Browser& b, HINSTANCE instance, HINSTANCE previous, std::string_view commandLine, int show);

}  // namespace kestraex
