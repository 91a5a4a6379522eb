// The XY plot: the pixel of a column's point on either axis, and segments drawn into and erased from the
// per-pixel trace counts, so that erasing one of two crossing segments leaves their common pixel lit.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// The doubled value of a ring column of a channel, by the compressed-display mode.
int DoubledColumnValue(const Browser& b, int channel, int ringColumn);
// The pixel of a doubled value on an axis (0: X from strip 1's channel, 1: Y from strip 2's channel); the
// centre when the axis has no channel of the file.
int XYPointOfValue(const Browser& b, int axis, int doubled);
int XYPointOfColumn(const Browser& b, int ringColumn, int axis);
// The channel of an axis, or -1.
int XYChannel(const Browser& b, int axis);

// A segment, both ends included: sign +1 adds it to the trace counts, -1 takes it out. Pixels outside the pane
// are skipped; a zero-length segment changes nothing.
void DrawXYLine(Browser& b, int x0, int y0, int x1, int y1, int sign);

// The trace upkeep. The wanted range runs over the ring positions first .. last; each step moves the drawn
// trace one point towards it (a point leaving takes its segment out, a point entering draws its segment) and
// returns 1 while more steps are needed.
int UpdateXYTraceStep(Browser& b, int wantFirst, int wantLast);
// Steps until the drawn trace is the wanted one: the ring positions of the left and right limit columns.
void UpdateXYTrace(Browser& b);
void UpdateXYTraceTo(Browser& b, int wantFirst, int wantLast);
// Only the area bits stay; no point drawn, the empty range at the start of the wanted one (by the direction).
void ResetXYTrace(Browser& b, int wantFirst, int wantLast);
// The ring positions of the limit columns.
int WantedFirst(const Browser& b);
int WantedLast(const Browser& b);

// The segment from the last drawn point back to the first, drawn or erased.
void DrawClosingSegment(Browser& b, bool draw);
void EraseSlopeLine(Browser& b);

}  // namespace kestraex
