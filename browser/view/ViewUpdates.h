// The operations that rebuild the screen: refill around the cursor, compression and the full-file view, the
// reaction to a new window size, one 16-pixel step of the view, and the redraws of single channels and slots.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// Every column of the screen computed again so that the cursor column shows CursorWord; the plot painted.
void RefillAtCursor(Browser& b);
// Compression c (scans per column) and expansion e (columns per scan); (MaxCompression, 1) is the full-file view.
void SetCompression(Browser& b, int c, int e);
// After a size or split change: strips, scale words, element columns, grid, the screen and the scroll range.
void ApplyWindowSize(Browser& b);
// The screen rebuilt at the current compression (refill, or the full-file view).
void RefreshView(Browser& b);
// The plot, separators, margins and cursor lines painted again from the rings.
void RepaintView(Browser& b);
// The view moved by one block: +1 later data, -1 earlier (the window contents move, one block is painted).
void StepView(Browser& b, int direction);

// CursorWord and CursorSubColumn from CursorColumn and the ring position.
void CursorWordFromColumn(Browser& b);
// In the full-file view: CursorWord into the data on a column boundary, CursorColumn from it.
void ClampCursorToData(Browser& b);

// Drops the cached full-file view.
void FreeSavedFullView(Browser& b);

// A shown channel's slots repainted; its labels come with the readouts.
void RedrawChannel(Browser& b, int channel);
// In exclusive-or mode the channel's first slot drawn once more, which removes its trace.
void EraseChannelStrips(Browser& b, int channel);
void RedrawSlot(Browser& b, int slot);

// The view's part of closing the file: rings, saved view, grid, colour objects, lines.
void CloseView(Browser& b);

}  // namespace kestraex
