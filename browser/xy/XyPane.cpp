/*
 * Sizes the bottom pane, owns the life of its per-pixel memory and paints it. SetBottomPane sets
 * the geometry, frees the old maps and allocates a blank trace map, lowering the step while that
 * fails. The maps are indexed by the pane's width, so a change of size has to go through it.
 * Painting reads the counts and area bits that the trace and area code left there, and also
 * delivers the message about a lowered step.
 */
#include "browser/xy/XyPane.h"

#include "browser/draw/Grid.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/Layout.h"
#include "browser/xy/AreaMaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

void Enable(Browser& b, int id, bool on) {
  if (b.Win.Menu) EnableMenuItem(b.Win.Menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

// The pane's size from the layout: below the plot, from the pane's left edge to the client's right.
void ApplyPaneGeometry(Browser& b) {
  b.View.SplitState = b.Xy.BottomPaneStep;
  ApplyHeights(b);
  RECT client{};
  if (b.MainWindow) GetClientRect(b.MainWindow, &client);
  // A client area narrower than the pane's left edge gives width 0, not a negative one.
  b.Xy.Width = std::max(0, static_cast<int>(client.right) - b.Start.PaneLeft);
  b.Xy.Height = b.Screen.BottomPaneHeight;
}

bool AllocateTraceMap(Browser& b) {
  XyState& xy = b.Xy;
  // Each forced failure is used up by one call, so the retries in SetBottomPane can come to an
  // end.
  if (xy.FailTraceMapAllocations > 0) {
    --xy.FailTraceMapAllocations;
    return false;
  }
  xy.TraceCountMap.assign(static_cast<std::size_t>(xy.Width) * static_cast<std::size_t>(xy.Height), 0);
  return true;
}

}  // namespace

void FreeXYMemory(Browser& b) {
  b.Xy.TraceCountMap.clear();
  b.Xy.TraceCountMap.shrink_to_fit();
  FreeAreaMaps(b);
  b.Xy.AreaEnabled = b.Xy.AdjustEnabled = false;
  for (int id = kXyMenuFirst; id <= kXyMenuLast; ++id) Enable(b, id, false);
}

void ApplyXyMenu(Browser& b) {
  const bool map = b.Xy.HasTraceMap();
  for (const int id : {802, 803, 806}) Enable(b, id, map);
  Enable(b, 804, map && b.Xy.AreaEnabled);
  Enable(b, 805, map && b.Xy.AdjustEnabled);
}

int SetBottomPane(Browser& b, int step) {
  XyState& xy = b.Xy;
  xy.BottomPaneStep = std::clamp(step, 0, 16);
  ApplyPaneGeometry(b);
  FreeXYMemory(b);
  int lowered = 0;
  if (!b.View.TransformMode) {
    // Each failure costs one step and computes the size again; two failures from step 8 end at 6
    // with a return of 1. A pane without rows ends the loop with no map.
    while (xy.Width > 0 && xy.Height > 0 && !AllocateTraceMap(b)) {
      lowered = 1;
      if (xy.BottomPaneStep == 0) break;
      --xy.BottomPaneStep;
      ApplyPaneGeometry(b);
    }
    if (xy.HasTraceMap()) {
      xy.AreaEnabled = true;
      xy.AdjustEnabled = false;
      // The new map holds no segments, so the drawn range has to be empty too; otherwise the next
      // trace update would erase lines that are not there.
      xy.DrawnCount = 0;
      ApplyXyMenu(b);
    }
  }
  xy.PaneMessagePending = lowered != 0;
  return lowered;
}

void PaintXyPane(Browser& b) {
  XyState& xy = b.Xy;
  if (!b.MainWindow || b.View.TransformMode || xy.Height <= 0 || b.Screen.BottomPaneHeight <= 0) return;
  if (xy.PaneMessagePending) {
    // Cleared before the message is shown, so that a repaint arriving meanwhile does not show it
    // again.
    xy.PaneMessagePending = false;
    ShowMessageId(b, b.MainWindow, 72);
  }
  if (!xy.HasTraceMap()) return;
  DrawingColours& c = b.Colours;
  HDC dc = GetDC(b.MainWindow);
  const int left = b.Start.PaneLeft, top = b.Screen.BottomPaneTop;
  if (c.BackgroundBrush) {
    RECT pane{left, top, left + xy.Width, top + xy.Height};
    FillRect(dc, &pane, c.BackgroundBrush);
  }
  if (c.PaneGridDc) {
    SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(c.Grid)));
    SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(c.Background)));
    for (int x = 0; x < xy.Width; x += kXYPaneGridWidth)
      BitBlt(dc, left + x, top, std::min(kXYPaneGridWidth, xy.Width - x), xy.Height, c.PaneGridDc, 0, 0, c.GridOperation);
  }
  const COLORREF trace = PALETTEINDEX(static_cast<WORD>(c.First));
  const COLORREF area = PALETTEINDEX(static_cast<WORD>(c.Second));
  const bool adjusted = xy.AdjustPixels != 0 && xy.HasAreaMaps();
  for (int y = 0; y < xy.Height; ++y)
    for (int x = 0; x < xy.Width; ++x) {
      const std::uint8_t cell = xy.TraceCountMap[static_cast<std::size_t>(y) * xy.Width + x];
      // A count of 2 or more means at least one segment. After an adjustment the counts still hold
      // the whole trace, so the maps decide instead: only pixels in neither are drawn as trace,
      // and those that joined the area show in its colour through bit 0.
      const bool onTrace = adjusted ? !AreaBit(b, x, y) && !FreeBit(b, x, y) : cell >= 2;
      if (onTrace) SetPixel(dc, left + x, top + y, trace);
      else if (cell & 1) SetPixel(dc, left + x, top + y, area);
    }
  ReleaseDC(b.MainWindow, dc);
}

}  // namespace kestraex
