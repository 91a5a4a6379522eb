// The XY menu's measurements: Deltas over the columns between the limits, and the areas the crosshair picks.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

// 0 when both axes have a channel of the file; else message 142 (X) or 143 (Y) was shown.
bool XyChannelsAssigned(Browser& b);
// DeltaX and DeltaY over the ring columns first .. last (wrapping at the ring's length).
void MeasureDeltas(Browser& b, int firstRing, int lastRing);
// Area (804), Adjust Area (805) and Clear Areas (806): NewAreaPixels, TotalAreaPixels, AdjustPixels and
// AreaPerPixel as the readouts show them. False when the command was refused.
bool AreaCommand(Browser& b);
// Slopes: the two-point (or tangent) slope, and with the time marker inside the limits the regression slope
// and its line. TwoPointSlope and RegressionSlope stay +infinity where they cannot be had.
void MeasureSlopes(Browser& b);
// CrossPoint from the data cursor's column.
void UpdateCrosshair(Browser& b);
bool AdjustAreaCommand(Browser& b);
bool ClearAreasCommand(Browser& b);

// Commands 309-311 and 801-806; false for any other id.
bool XyCommand(Browser& b, int id);

}  // namespace kestraex
