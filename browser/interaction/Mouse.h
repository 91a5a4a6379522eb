// The mouse on the main window: rubber bands (a column range in the selected strip, or a free rectangle for the
// clipboard), dragging the data cursor, the limits and the split bar, strip selection and zoom from the label
// column, and Copy of the selection.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

// Button 0 left, 1 right; points in client coordinates.
void MouseDown(Browser& b, WPARAM keys, POINT at, int button);
void MouseMove(Browser& b, POINT at);
void MouseUp(Browser& b, POINT at, int button);
// True when the double click was handled (the window then swallows the release that follows).
bool DoubleClick(Browser& b, WPARAM keys, POINT at, int button);
// The window's mouse messages to the routines above; the result is a double click's.
bool MouseMessage(Browser& b, UINT msg, WPARAM w, LPARAM l);

// A shown band's outline removed; a copy band also greys Copy.
void EraseSelection(Browser& b);
// The common step of a command: the selection erased, except where Copy and Print use a copy band and Peak and
// Valley a column band.
void EraseSelectionForCommand(Browser& b, int id);
// A free rectangle for the clipboard starts at the point (not while a drag runs or a menu is open).
void StartCopyBand(Browser& b, POINT at);
// Copy (208): the copy band's pixels to the clipboard as a palette, a bitmap and a DIB; the band is erased.
void CopySelection(Browser& b);
// The data cursor or a limit follows the mouse.
bool CursorDragging(const Browser& b);
// Enter, Esc, Up and Down while the split bar is dragged; false when no split drag runs.
bool SplitDragKey(Browser& b, WPARAM key);

}  // namespace kestraex
