// Horizontal scrolling of the top pane by its scroll bar, the keys and the autoscroll timer, the end of data
// that the -A mode follows to the recorder's next file, and the keys that move the cursor and the limits.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// A WM_HSCROLL of the top pane (code in the low word, thumb in the high word); 1 when -A opened another file.
int ScrollView(Browser& b, WPARAM codeAndThumb, HWND bar);
// One step of timer 2 in the autoscroll direction; 1 when -A opened another file.
int AutoscrollStep(Browser& b);
// -A: after a size change of a file still being recorded, autoscroll to the right starts once.
void StartAutoscrollOnce(Browser& b);
// WM_KEYDOWN after the accelerators.
void KeyDown(Browser& b, WPARAM key);
// The active element (cursor, left or right limit) at a column from the plot centre, kept in its bounds.
void SetElementColumn(Browser& b, int column);

}  // namespace kestraex
