// Every menu command and accelerator of the browser: the common steps, each row's checks and refusals, and the
// hand-over to the code that owns the work.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// 1 when the title and menus must be refreshed (a file was opened), else 0.
int PlaybackCommand(Browser& b, HWND hwnd, int id);

// Kills timer 2 and clears the autoscroll state.
void StopAutoscroll(Browser& b);
// 0 <= CursorWord < the words of data.
bool CursorInsideData(const Browser& b);

}  // namespace kestraex
