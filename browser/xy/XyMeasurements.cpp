#include "browser/xy/XyMeasurements.h"

#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/xy/AreaMaps.h"
#include "browser/xy/XyPane.h"
#include "browser/xy/XyTrace.h"

#include <algorithm>
#include <cmath>

namespace kestraex {

namespace {

double SlopeOf(const Browser& b, int axis) {
  return b.Header.Channels[static_cast<std::size_t>(XYChannel(b, axis))].Slope;
}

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
  xy.NewAreaPixels = -xy.AdjustPixels;
  xy.TotalAreaPixels -= xy.AdjustPixels;
  xy.AdjustPixels = 0;
  return true;
}

void FinishArea(Browser& b) {
  XyState& xy = b.Xy;
  const double sx = ScaleOf(b, 0), sy = ScaleOf(b, 1);
  xy.AreaPerPixel = (sx != 0 && sy != 0) ? (SlopeOf(b, 1) * 16384 / sy) * (SlopeOf(b, 0) * 16384 / sx) : 0;
  ApplyXyMenu(b);
}

}  // namespace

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
  b.Xy.DeltaX = std::fabs((maxX - minX) * SlopeOf(b, 0) * 0.5);
  b.Xy.DeltaY = std::fabs((maxY - minY) * SlopeOf(b, 1) * 0.5);
}

bool AreaCommand(Browser& b) {
  if (!PrepareArea(b)) return false;
  XyState& xy = b.Xy;
  ResetAreas(b);
  const std::int32_t filled = FillArea(b);
  xy.NewAreaPixels = filled;
  xy.TotalAreaPixels += filled;
  FinishArea(b);
  return true;
}

bool AdjustAreaCommand(Browser& b) {
  if (!PrepareArea(b)) return false;
  XyState& xy = b.Xy;
  const std::uint32_t joinedBefore = xy.AdjustJoined;
  xy.AdjustPixels = ShareTracePixels(b);
  xy.NewAreaPixels = static_cast<std::int32_t>(xy.AdjustJoined - joinedBefore) + xy.AdjustPixels;
  xy.TotalAreaPixels += xy.NewAreaPixels;
  FinishArea(b);
  xy.AreaEnabled = false;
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
  MarkAreasStale(b);
  ResetAreas(b);
  xy.NewAreaPixels = 0;
  FinishArea(b);
  return true;
}

}  // namespace kestraex
