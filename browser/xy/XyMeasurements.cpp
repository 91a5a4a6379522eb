/*
 * Carries out the XY menu commands: closing and resizing the bottom pane, deltas and slopes of the
 * plotted columns, and areas enclosed by the trace. XyCommand picks the command and sets the
 * crosshair before an area is measured. The area commands clear away the slope line and any
 * earlier adjustment, count pixels through the area maps, and end in FinishArea, which turns
 * pixels into channel units. Results stay in the XY state and go to the status line as pairs of
 * label and value. Drawing or erasing a slope line changes the trace counts, which makes the
 * measured areas stale.
 */
#include "browser/xy/XyMeasurements.h"

#include "browser/cursor/Cursor.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/text/NumberText.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Window.h"
#include "browser/state/Browser.h"
#include "browser/xy/AreaMaps.h"
#include "browser/xy/XyPane.h"
#include "browser/xy/XyTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestraex {

namespace {

// Needs an assigned channel, as the index is not checked here; callers go through
// XyChannelsAssigned first.
double SlopeOf(const Browser& b, int axis) {
  return b.Header.Channels[static_cast<std::size_t>(XYChannel(b, axis))].Slope;
}

// Rounded just as XYPointOfValue rounds its scale, so that areas are measured with the scale the
// trace was drawn with.
double ScaleOf(const Browser& b, int axis) {
  const float gain = b.Header.Channels[static_cast<std::size_t>(XYChannel(b, axis))].DisplayScale;
  return static_cast<double>(std::llround((axis == 0 ? b.Xy.Width : b.Xy.Height) * static_cast<double>(gain)));
}

// What Area and Adjust Area share: an XY pane, the maps, both channels, and a standing adjustment taken out.
bool PrepareArea(Browser& b) {
  XyState& xy = b.Xy;
  if (!xy.HasTraceMap() || b.View.TransformMode) return false;
  if (!AllocAreaMaps(b)) {
    ShowMessageId(b, b.MainWindow, 130);
    return false;
  }
  if (!XyChannelsAssigned(b)) return false;
  EraseSlopeLine(b);
  xy.NewAreaPixels = -xy.AdjustPixels;
  // Only the shared fraction is taken out; pixels that joined the area whole stay in the total. If
  // Adjust Area joined 10 pixels to 100 and shared 5, the total of 115 goes back to 110, and a
  // second Adjust Area brings it to 115 again.
  xy.TotalAreaPixels -= xy.AdjustPixels;
  xy.AdjustPixels = 0;
  return true;
}

// The readouts' two columns: a label id and a value in E notation (+infinity prints as the overflow text).
void ShowReadouts(Browser& b, int left, double leftValue, int right, double rightValue) {
  XyState& xy = b.Xy;
  xy.LeftLabel = left;
  xy.RightLabel = right;
  xy.LeftValue = FormatE(leftValue, 10);
  xy.RightValue = FormatE(rightValue, 10);
  // Labels and texts are kept in the state even when there is nowhere to write them.
  if (!b.MainWindow || b.Screen.Rings.empty()) return;
  WriteStatus(b, 5, xy.LeftValue);
  WriteStatus(b, 16, LoadText(b, left));
  WriteStatus(b, 24, xy.RightValue);
  WriteStatus(b, 35, LoadText(b, right));
}

constexpr int kNewArea = 287, kRegressionSlope = 288, kTangentSlope = 289, kDeltaX = 290;
constexpr int kTotalArea = 298, kAdjustedArea = 299, kTwoPointSlope = 300, kTangentSlopeRight = 301, kDeltaY = 302;

void FinishArea(Browser& b) {
  XyState& xy = b.Xy;
  const double sx = ScaleOf(b, 0), sy = ScaleOf(b, 1);
  // A pixel spans 32768 / scale doubled units, by the shift in XYPointOfValue, and so 16384 /
  // scale plain ones: 32 units at a scale of 512. The product of both axes is the area of one
  // pixel; a zero scale gives 0 instead of a division by zero.
  xy.AreaPerPixel = (sx != 0 && sy != 0) ? (SlopeOf(b, 1) * 16384 / sy) * (SlopeOf(b, 0) * 16384 / sx) : 0;
  ApplyXyMenu(b);
  const bool adjusted = xy.AdjustPixels != 0;
  ShowReadouts(b, kNewArea, xy.NewAreaPixels * xy.AreaPerPixel, adjusted ? kAdjustedArea : kTotalArea,
               xy.TotalAreaPixels * xy.AreaPerPixel);
}

// Cursor and limit columns count from the middle of the plot, hence the half width.
int RingOfColumn(const Browser& b, int column) { return RingOfPlotColumn(b, b.Screen.HalfWidth + column); }

// Steps the bottom pane to `step` and lays the window out again when it changed.
void ChangeBottomPane(Browser& b, int step) {
  const int before = b.View.SplitState;
  SetBottomPane(b, step);
  // Compares with the step really reached, which SetBottomPane may have lowered below the one
  // asked for.
  if (b.Xy.BottomPaneStep == before) return;
  if (!b.Screen.Rings.empty()) ApplyWindowSize(b);
  if (b.MainWindow) InvalidateRect(b.MainWindow, nullptr, TRUE);
  UpdateXYTrace(b);
  UpdateCrosshair(b);
}

}  // namespace

// True when both axes have a channel. X is tested first, so at most one message appears.
bool XyChannelsAssigned(Browser& b) {
  if (XYChannel(b, 0) < 0) {
    ShowMessageId(b, b.MainWindow, 142);
    return false;
  }
  if (XYChannel(b, 1) < 0) {
    ShowMessageId(b, b.MainWindow, 143);
    return false;
  }
  return true;
}

void MeasureDeltas(Browser& b, int firstRing, int lastRing) {
  if (!XyChannelsAssigned(b) || b.Screen.RingLength <= 0) return;
  int minX = 32767, maxX = -32768, minY = 32767, maxY = -32768;
  const int length = b.Screen.RingLength;
  // Number of columns with both ends, wrapping at the ring's end: in a ring of 100, from 90 to 10
  // is 21 columns.
  const int count = ((lastRing - firstRing) % length + length) % length + 1;
  for (int k = 0; k < count; ++k) {
    const int ring = (firstRing + k) % length;
    const int x = DoubledColumnValue(b, XYChannel(b, 0), ring);
    const int y = DoubledColumnValue(b, XYChannel(b, 1), ring);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // The 0.5 undoes the doubling of the column values; fabs keeps the result positive for a channel
  // with a negative slope.
  b.Xy.DeltaX = std::fabs((maxX - minX) * SlopeOf(b, 0) * 0.5);
  b.Xy.DeltaY = std::fabs((maxY - minY) * SlopeOf(b, 1) * 0.5);
  ShowReadouts(b, kDeltaX, b.Xy.DeltaX, kDeltaY, b.Xy.DeltaY);
}

void MeasureSlopes(Browser& b) {
  XyState& xy = b.Xy;
  const double infinity = std::numeric_limits<double>::infinity();
  xy.TwoPointSlope = xy.RegressionSlope = infinity;
  if (xy.TotalAreaPixels != 0 || xy.AdjustPixels != 0) {
    // ResetAreas returns at once unless the areas are stale, so the flag is set first.
    xy.AreasStale = true;
    ResetAreas(b);
  }
  // Comes before the channel test, so an old line disappears even when no new slope can be
  // measured.
  EraseSlopeLine(b);
  if (!XyChannelsAssigned(b)) return;
  const ViewState& v = b.View;
  const int cursor = v.CursorColumn;
  const int n = std::max(b.File.ChannelCount, 1);
  // Word positions divided by the channel count give scans. With 4 channels, words 400 and 80 lie
  // 80 scans apart, which at 10 samples per column puts the marker 8 columns right of the cursor.
  const std::int64_t scans = v.TimeMarkerWord / n - v.CursorWord / n;
  const std::int64_t tm = cursor + scans * std::max(v.ColumnsPerSample, 1) / std::max(v.SamplesPerColumn, 1);
  const bool regression = v.TimeMarkerOn && tm >= v.LeftLimit && tm <= v.RightLimit && tm != cursor;
  int from = cursor, to = cursor;
  if (regression) {
    to = static_cast<int>(tm);
  } else {
    // Without a usable marker the slope is taken across the cursor, one sample's width to each
    // side. At a limit that side is left out; with both left out the two ends coincide and the
    // slope stays infinite.
    const int e = std::max(v.ColumnsPerSample, 1);
    if (cursor > v.LeftLimit) from = cursor - e;
    if (cursor < v.RightLimit) to = cursor + e;
  }
  // In scroll order.
  if ((v.Direction >= 0) != (from <= to)) std::swap(from, to);
  const int step = from <= to ? 1 : -1;
  const int channelX = XYChannel(b, 0), channelY = XYChannel(b, 1);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, sn = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  // The test at the bottom includes both ends and lets a single column pass once.
  for (int c = from;; c += step) {
    const double x = DoubledColumnValue(b, channelX, RingOfColumn(b, c));
    const double y = DoubledColumnValue(b, channelY, RingOfColumn(b, c));
    if (c == from) {
      x1 = x;
      y1 = y;
    }
    x2 = x;
    y2 = y;
    sn += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    if (c == to) break;
  }
  const double slopeX = SlopeOf(b, 0), slopeY = SlopeOf(b, 1);
  if (x1 != x2) xy.TwoPointSlope = ((y1 - y2) * slopeY * 0.5) / ((x1 - x2) * slopeX * 0.5);
  if (regression) {
    // The ends are stored as pixels so that EraseSlopeLine can walk the very same line later,
    // wherever the cursor has moved.
    xy.SlopeLine[0] = XYPointOfColumn(b, RingOfColumn(b, from), 0);
    xy.SlopeLine[1] = XYPointOfColumn(b, RingOfColumn(b, from), 1);
    xy.SlopeLine[2] = XYPointOfColumn(b, RingOfColumn(b, to), 0);
    xy.SlopeLine[3] = XYPointOfColumn(b, RingOfColumn(b, to), 1);
    DrawXYLine(b, xy.SlopeLine[0], xy.SlopeLine[1], xy.SlopeLine[2], xy.SlopeLine[3], 1);
    xy.SlopeLineShown = true;
    const double denominator = sn * sxx - sx * sx;
    // A zero denominator (all X equal) leaves the slope at +infinity.
    if (denominator != 0) xy.RegressionSlope = (sn * sxy - sx * sy) / denominator * slopeY / slopeX;
    ShowReadouts(b, kRegressionSlope, xy.RegressionSlope, kTwoPointSlope, xy.TwoPointSlope);
  } else {
    ShowReadouts(b, kTangentSlope, xy.TwoPointSlope, kTangentSlopeRight, xy.TwoPointSlope);
  }
}

// The point may lie off the pane; FillArea reports that. In transform mode or without a pane the
// old point stays.
void UpdateCrosshair(Browser& b) {
  XyState& xy = b.Xy;
  if (xy.Height <= 0 || b.View.TransformMode) return;
  const int ring = RingOfColumn(b, b.View.CursorColumn);
  xy.CrossX = XYPointOfColumn(b, ring, 0);
  xy.CrossY = XYPointOfColumn(b, ring, 1);
}

bool AreaCommand(Browser& b) {
  if (!PrepareArea(b)) return false;
  XyState& xy = b.Xy;
  // Has to follow PrepareArea, whose erasing of the slope line can make the areas stale.
  ResetAreas(b);
  const std::int32_t filled = FillArea(b);
  xy.NewAreaPixels = filled;
  // The count is signed: a region of 500 pixels picked twice adds 500 and then takes 500 away,
  // which also greys Adjust Area again. A fill refused with a message counts 0, and the command
  // still returns true.
  xy.TotalAreaPixels += filled;
  xy.AdjustEnabled = xy.TotalAreaPixels != 0;
  FinishArea(b);
  return true;
}

bool AdjustAreaCommand(Browser& b) {
  if (!PrepareArea(b)) return false;
  XyState& xy = b.Xy;
  // AdjustJoined keeps counting over repeated adjustments, so the difference gives the pixels
  // joined by this one.
  const std::uint32_t joinedBefore = xy.AdjustJoined;
  xy.AdjustPixels = ShareTracePixels(b);
  xy.NewAreaPixels = static_cast<std::int32_t>(xy.AdjustJoined - joinedBefore) + xy.AdjustPixels;
  xy.TotalAreaPixels += xy.NewAreaPixels;
  // Area stays greyed until ResetAreas or a new trace map enables it again.
  xy.AreaEnabled = false;
  FinishArea(b);
  return true;
}

bool ClearAreasCommand(Browser& b) {
  XyState& xy = b.Xy;
  if (!xy.HasTraceMap() || b.View.TransformMode) return false;
  if (!XyChannelsAssigned(b)) return false;
  if (!AllocAreaMaps(b)) {
    ShowMessageId(b, b.MainWindow, 130);
    return false;
  }
  EraseSlopeLine(b);
  // With nothing measured, Clear Areas closes the figure so that the next Area finds it closed.
  if (xy.TotalAreaPixels == 0 && xy.AdjustPixels == 0) DrawClosingSegment(b, true);
  // Needed even after a closing segment was drawn or skipped: without the stale mark ResetAreas
  // would do nothing.
  MarkAreasStale(b);
  ResetAreas(b);
  xy.NewAreaPixels = 0;
  FinishArea(b);
  return true;
}

bool XyCommand(Browser& b, int id) {
  XyState& xy = b.Xy;
  const int step = b.View.SplitState;  // as the open file or the last change left it
  switch (id) {
    case 309:
    case 801:
      if (step > 0) {
        // The open step is remembered for the next toggle; with none remembered the pane opens at
        // 8 sixteenths, half the plot.
        xy.LastStep = step;
        ChangeBottomPane(b, 0);
      } else {
        ChangeBottomPane(b, xy.LastStep > 0 ? xy.LastStep : 8);
      }
      return true;
    case 310:
      ChangeBottomPane(b, std::min(step + 1, 16));
      return true;
    case 311:
      ChangeBottomPane(b, std::max(step - 1, 0));
      return true;
    case 802:
      MeasureDeltas(b, RingOfColumn(b, b.View.LeftLimit), RingOfColumn(b, b.View.RightLimit));
      return true;
    case 803:
      MeasureSlopes(b);
      return true;
    case 804:
      // AreaCommand fills from the stored crosshair, so it is brought to the cursor first.
      UpdateCrosshair(b);
      if (AreaCommand(b)) PaintXyPane(b);
      return true;
    case 805:
      UpdateCrosshair(b);
      if (AdjustAreaCommand(b)) PaintXyPane(b);
      return true;
    case 806:
      if (ClearAreasCommand(b)) PaintXyPane(b);
      return true;
    default:
      return false;
  }
}

}  // namespace kestraex
