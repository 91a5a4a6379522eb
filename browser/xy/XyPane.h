// The bottom pane as the XY pane: its step in sixteenths of the plot, its memory, and the XY menu's states.
#pragma once

namespace kestraex {

class Browser;

inline constexpr int kXyMenuFirst = 802, kXyMenuLast = 806;  // Deltas, Slopes, Area, Adjust Area, Clear Areas

// A new step (0..16): the geometry again, the XY memory freed and, for an XY pane with rows, the trace map
// allocated, the step lowered until one fits. 1 when it had to be lowered (message 72 at the next repaint).
int SetBottomPane(Browser& b, int step);
// The trace map and the area maps freed; all five XY items greyed.
void FreeXYMemory(Browser& b);
// The five XY items from the state: with the map, all but Adjust Area, which needs a measured area.
void ApplyXyMenu(Browser& b);
// The pane painted from the trace counts (or, while an adjustment stands, from the area maps) over its grid;
// message 72 first when the last SetBottomPane had to lower the step.
void PaintXyPane(Browser& b);

}  // namespace kestraex
