// The save-changes dialogs: "EXITSVBOX" before the program closes, "SWFILEBOX" before another file is opened or
// the calculation program runs. Nonzero lets the caller go on.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

inline constexpr const char* kExitSaveBox = "EXITSVBOX";
inline constexpr const char* kSwitchFileBox = "SWFILEBOX";

// mode 1: an older-header file without its calibration file is about to be calculated on (no way on without
// saving the calibration).
int AskSaveChanges(Browser& b, const char* box, int mode);
// Registers both templates with the program's module.
void RegisterSaveChangesDialogs(HINSTANCE instance);

}  // namespace kestraex
