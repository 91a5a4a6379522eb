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

}  // namespace kestraex
