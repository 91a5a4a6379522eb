// The element lines over the plot (data cursor, left and right limit), drawn by inverting pixels so that a
// second drawing removes them, and the separator lines and margins around the plot.
#pragma once

namespace kestraex {

class Browser;

// Bits 0-2: data cursor, left limit, right limit. A line already shown (or hidden) is left alone.
void ShowCursors(Browser& b, int mask);
void HideCursors(Browser& b, int mask);
// After the plot was painted again from the grid, no line is on it any more.
void ForgetCursorLines(Browser& b);

// Strip edges across the label margins, in the grid colour.
void DrawStripSeparators(Browser& b);
// The label margin, the area right of the plot and the margin of the scroll-bar row in the background colour.
void ClearMargins(Browser& b);
// The 5-pixel band below the text line, left of the plot.
void DrawPaneSeparator(Browser& b);

}  // namespace kestraex
