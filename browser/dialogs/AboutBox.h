// Help About: the version, the product's lines and the logo bitmap beside the program, or the contact text in
// its place.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

inline constexpr const char* kAboutBox = "ABOUTBOX";
inline constexpr int kAboutVersion = 3501, kAboutFrame = 3504;
inline constexpr int kAboutTextX = 157, kAboutTextY = 43;  // where the contact text starts in the frame

int AboutDialog(Browser& b, HWND owner);
void RegisterAboutBox(HINSTANCE instance);

}  // namespace kestraex
