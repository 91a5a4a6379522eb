// The data cursor and the time marker: moving the cursor to a word and showing it there, Home and End with the
// check of a file that is still being recorded, Go to TM, Center Cursor, Peak and Valley, a found point of the
// search dialogs, and setting or removing the time marker with its flag in the TM column.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// A data word through the block cache; 0 after a read failure (the disk error is reported).
std::uint16_t ReadDataWord(Browser& b, std::int64_t word);

// The ring index of column number `column` (as ColumnNumberOf counts them); false when the ring holds no such
// column.
bool RingIndexOfColumn(const Browser& b, std::int64_t column, int& at);
// The 16-column blocks that hold ring columns at .. at + count - 1 painted again for one channel's slots.
void RedrawColumnBlocks(Browser& b, int at, int count, int channel);
// The ring index that plot column x (0 at the plot's left edge) shows.
int RingOfPlotColumn(const Browser& b, int x);
// The plot column of the active element: the cursor, the left or the right limit.
int ActiveElementColumn(const Browser& b);

// The cursor moved by whole columns onto word w; the sub-column in the middle of an expanded scan.
void MoveCursorToWord(Browser& b, std::int64_t word);
// The view follows the cursor: refilled at it, or in the full-file view the line clamped and drawn again.
void ShowCursorAt(Browser& b);
// The cursor line and the readouts drawn again at the current column.
void RedrawCursor(Browser& b);

void CursorHome(Browser& b);
// First re-reads a file the recorder is still writing; the cursor on the last whole column.
void CursorEnd(Browser& b);
// Refresh (315): a growing file read again and the screen rebuilt with the cursor on its scan.
void RefreshGrowingFile(Browser& b);
void GoToTimeMarker(Browser& b);
void CenterCursor(Browser& b);

// The plot columns [First, End) that Peak and Valley search.
struct ColumnSpan {
  int First = 0;
  int End = 0;
};
// Split limits, else the held file's columns around the centre, else every painted column.
ColumnSpan SearchSpan(const Browser& b);
// The cursor to the visually highest (Peak) or lowest (Valley) point of the selected channel in the span.
void PeakOrValley(Browser& b, bool valley, ColumnSpan span);
// A search dialog's result: the cursor on the word, the view rebuilt around it unless the whole file is held.
void GoToFoundPoint(Browser& b, std::int64_t word);

// The time marker at the cursor (an old one removed first); false with message 24 or 23 when it cannot be set.
bool PlaceTimeMarker(Browser& b);
// The TM's flag taken out of its column again and the marker off.
void RemoveTimeMarker(Browser& b);
// The sample words of every channel at the TM scan, read once per marker position.
const std::uint16_t* TimeMarkerValues(Browser& b);

// Commands 313, 314, 315, 403-406 and 907; false for any other id.
bool CursorCommand(Browser& b, int id);

}  // namespace kestraex
