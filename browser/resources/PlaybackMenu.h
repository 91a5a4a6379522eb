// The menu "PlaybackMenu" and its accelerator table of the same name, registered as the program's resources.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

inline constexpr const char* kPlaybackMenu = "PlaybackMenu";
inline constexpr int kScalingPopup = 4;  // position of "&Scaling" on the bar
inline constexpr UINT kAlwaysOnTop = 0x1000;  // the system-menu item

// Registers both with the module `instance` (again is harmless: the same content replaces itself).
void RegisterPlaybackResources(HINSTANCE instance);

}  // namespace kestraex
