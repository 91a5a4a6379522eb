// Start-up of the browser, run once before its window is shown: the screen font and the layout metrics, the
// parameter file, the board probe, the command line, the splash and the first data file.
#pragma once

#include "platform/com/WinTypes.h"

#include <string_view>

namespace kestraex {

class Browser;

// 0: a file is open; 1: start-up failed and the main window was destroyed; -1: the -A start could not read
// AUTORCRD.INI (window kept, no file).
int InitPlayback(Browser& b, std::string_view commandLine);

// Chooses the screen font (the first raster "Courier" of maximum width 8 or 9, else the system's), and derives
// the character metrics, plot left, bottom-pane left and readout offset from it.
void SetUpScreenFont(Browser& b);
// The monochrome bitmap of the rotated number glyphs and of string 228; the rotated font.
void SetUpGlyphs(Browser& b);
// The splash popup: shown, kept up 1000 ms on the platform clock, destroyed.
void ShowSplash(Browser& b);
// Draws the splash picture into a device context of its size (the popup's WM_PAINT).
void DrawSplash(Browser& b, HDC target, int width, int height);

}  // namespace kestraex
