// The XY pane's memory and measurements: the per-pixel trace counts, the two 1-bit area maps and the sums the
// XY readouts show.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kestraex {

struct XyState {
  int BottomPaneStep = 0;  // sixteenths of the plot height
  int LastStep = 0;        // the step before the pane was closed, for reopening it
  int Width = 0, Height = 0;  // the XY pane in pixels
  // One byte per pixel: bit 0 in a measured area, bits 1-7 the number of segments through it (2 each).
  std::vector<std::uint8_t> TraceCountMap;
  // Rows of RowBytes (whole 16-bit words), most significant bit leftmost; empty until the first area command.
  int RowBytes = 0;
  std::vector<std::uint8_t> AreaMap, FreeMap;

  // The drawn trace: DrawnCount points from ring position DrawnFirst on; the closing segment from the last
  // point back to the first; the slope line of the last Slopes.
  int DrawnFirst = 0, DrawnCount = 0;
  bool ClosingShown = false;
  bool SlopeLineShown = false;
  int SlopeLine[4] = {0, 0, 0, 0};

  int CrossX = 0, CrossY = 0;  // CrossPoint
  double DeltaX = 0, DeltaY = 0;
  double TwoPointSlope = std::numeric_limits<double>::infinity();
  double RegressionSlope = std::numeric_limits<double>::infinity();
  std::int32_t NewAreaPixels = 0, TotalAreaPixels = 0, AdjustPixels = 0;
  std::uint32_t AdjustJoined = 0;
  double AreaPerPixel = 0;
  bool AreasStale = false;
  bool RebuildTrace = false;
  bool AreaEnabled = false, AdjustEnabled = false;
  // What the readouts show of the last measurement: a label id and the value's text, left and right.
  int LeftLabel = 0, RightLabel = 0;
  std::string LeftValue, RightValue;

  // Test seams: the next allocation of the trace map (count of failures) or of the area maps fails.
  int FailTraceMapAllocations = 0;
  bool FailAreaMapAllocation = false;
  bool PaneMessagePending = false;  // message 72 at the next repaint

  bool HasTraceMap() const { return !TraceCountMap.empty(); }
  bool HasAreaMaps() const { return !AreaMap.empty(); }
};

}  // namespace kestraex
