// The view's share of the window procedure: size, paint, erase, settings and display changes, and the menu
// commands of the screen formats, palettes, event marks and grids.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// WM_SIZE once the window is restored or maximized (after the deferred fit of a hidden start).
void OnViewSize(Browser& b);
void OnViewPaint(Browser& b, HWND hwnd);
LRESULT OnEraseBackground(Browser& b, HDC dc);
void OnSettingChange(Browser& b);
void OnDisplayChange(Browser& b);
// Palette objects released when the window goes.
void ReleaseViewDevice(Browser& b);

// Commands 305, 306, 321-330, 913 and 914; false for any other id.
bool ViewCommand(Browser& b, int id);

}  // namespace kestraex
