/*
 * Keeps a trace of straight segments between ring columns in the pane's pixel counts and changes
 * it piece by piece as the wanted range moves. Column values become pixels through the channel's
 * offset and scale, and each segment adds 2 to the pixels it crosses or takes 2 away.
 * UpdateXYTrace works out the wanted range and repeats single steps until the drawn range matches.
 * Erasing relies on walking exactly the pixels that drawing walked, so end points and their order
 * must be the same both times. Changes to the counts mark the measured areas stale.
 */
#include "browser/xy/XyTrace.h"

#include "browser/state/Browser.h"
#include "browser/cursor/Cursor.h"
#include "browser/view/ColumnRings.h"
#include "browser/xy/AreaMaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

#include <cmath>
#include <cstdlib>

namespace kestraex {

// A strip entry beyond the file's channels gives -1; callers take any negative result as no
// channel.
int XYChannel(const Browser& b, int axis) {
  const int channel = b.Header.StripChannels[static_cast<std::size_t>(axis)];
  return channel < b.File.ChannelCount ? channel : -1;
}

int DoubledColumnValue(const Browser& b, int channel, int ringColumn) {
  const ScreenState& s = b.Screen;
  if (channel < 0 || static_cast<std::size_t>(channel) >= s.Rings.size() || ringColumn < 0 ||
      ringColumn >= s.RingLength)
    return 0;
  auto& ring = const_cast<ColumnRing&>(s.Rings[static_cast<std::size_t>(channel)]);
  // The cast restores the sign of the stored word before its two lowest bits are dropped.
  const int min = static_cast<std::int16_t>(ring.min()[ringColumn]) >> 2;
  const int max = static_cast<std::int16_t>(ring.max()[ringColumn]) >> 2;
  return CombineColumnPair(b, min, max);
}

int XYPointOfValue(const Browser& b, int axis, int doubled) {
  const XyState& xy = b.Xy;
  const int channel = XYChannel(b, axis);
  std::int64_t d = 0;
  if (channel >= 0) {
    const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];
    const int extent = axis == 0 ? xy.Width : xy.Height;
    const std::int64_t scale = std::llround(static_cast<double>(extent) * e.DisplayScale);
    const std::int64_t offset = b.Screen.OffsetWord[static_cast<std::size_t>(channel)];
    // 64 bits: a large pane times a large gain overflows 32.
    d = ((offset + doubled) * scale) >> 15;
  }
  // Values count from the pane's centre, and Y is subtracted because rows grow downwards. With a
  // width of 512, scale 512 and offset 0, a doubled value of 8192 gives 128 and so X = 384. An
  // axis without a channel stays at the centre, and the result is not clipped to the pane.
  return static_cast<int>(axis == 0 ? xy.Width / 2 + d : xy.Height / 2 - d);
}

int XYPointOfColumn(const Browser& b, int ringColumn, int axis) {
  const int channel = XYChannel(b, axis);
  return XYPointOfValue(b, axis, channel >= 0 ? DoubledColumnValue(b, channel, ringColumn) : 0);
}

void DrawXYLine(Browser& b, int x0, int y0, int x1, int y1, int sign) {
  XyState& xy = b.Xy;
  // A line with equal ends is skipped for drawing and erasing alike, so the counts stay in
  // balance.
  if (!xy.HasTraceMap() || (x0 == x1 && y0 == y1)) return;
  // A transform in the pane: what is drawn can still be taken out, nothing new goes in.
  if (b.View.TransformMode && sign > 0) return;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  const bool shown = b.MainWindow && b.Screen.BottomPaneHeight > 0 && !b.View.TransformMode;
  HDC dc = shown ? GetDC(b.MainWindow) : nullptr;
  const DrawingColours& c = b.Colours;
  for (;;) {
    // Clipped pixel by pixel: the walk continues off the pane, so the visible part does not depend
    // on where the line leaves it.
    if (x >= 0 && x < xy.Width && y >= 0 && y < xy.Height) {
      std::uint8_t& cell = xy.TraceCountMap[static_cast<std::size_t>(y) * xy.Width + x];
      // Steps of 2 leave bit 0, the area mark, untouched.
      cell = static_cast<std::uint8_t>(cell + 2 * sign);
      if (dc) {
        const int colour = cell >= 2 ? c.First : (cell & 1) ? c.Second : c.Background;
        SetPixel(dc, b.Start.PaneLeft + x, b.Screen.BottomPaneTop + y, PALETTEINDEX(static_cast<WORD>(colour)));
      }
    }
    if (x == x1 && y == y1) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  if (dc) ReleaseDC(b.MainWindow, dc);
  MarkAreasStale(b);
}

namespace {

// The second modulo brings negative positions back into the ring: -1 in a ring of 100 becomes 99.
int Wrap(int i, int length) { return ((i % length) + length) % length; }

// The pixel of a ring position's point.
void PointOf(const Browser& b, int ring, int& x, int& y) {
  x = XYPointOfColumn(b, ring, 0);
  y = XYPointOfColumn(b, ring, 1);
}

// A lone point stands as one segment's worth at its pixel, so that the counts stay those of a fresh drawing.
void MarkPoint(Browser& b, int ring, int sign) {
  XyState& xy = b.Xy;
  int x = 0, y = 0;
  PointOf(b, ring, x, y);
  if (x < 0 || x >= xy.Width || y < 0 || y >= xy.Height) return;
  std::uint8_t& cell = xy.TraceCountMap[static_cast<std::size_t>(y) * static_cast<std::size_t>(xy.Width) + static_cast<std::size_t>(x)];
  cell = static_cast<std::uint8_t>(cell + 2 * sign);
  MarkAreasStale(b);
}

void Segment(Browser& b, int fromRing, int toRing, int sign) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PointOf(b, fromRing, x0, y0);
  PointOf(b, toRing, x1, y1);
  DrawXYLine(b, x0, y0, x1, y1, sign);
}

// Whether ring position p lies in the range of `count` positions from `first`.
bool InRange(int p, int first, int count, int length) { return Wrap(p - first, length) < count; }

}  // namespace

int WantedFirst(const Browser& b) { return RingOfPlotColumn(b, b.Screen.HalfWidth + b.View.LeftLimit); }
int WantedLast(const Browser& b) { return RingOfPlotColumn(b, b.Screen.HalfWidth + b.View.RightLimit); }

void ResetXYTrace(Browser& b, int wantFirst, int wantLast) {
  XyState& xy = b.Xy;
  // Removes all segment counts but keeps the area bits.
  for (std::uint8_t& cell : xy.TraceCountMap) cell &= 1;
  xy.ClosingShown = false;
  xy.SlopeLineShown = false;
  xy.DrawnCount = 0;
  xy.DrawnFirst = b.View.Direction >= 0 ? wantFirst : wantLast;
}

void DrawClosingSegment(Browser& b, bool draw) {
  XyState& xy = b.Xy;
  // Asking for the state already shown does nothing, so the segment is never counted twice.
  if (draw == xy.ClosingShown || xy.DrawnCount < 2 || b.Screen.RingLength <= 0) return;
  Segment(b, Wrap(xy.DrawnFirst + xy.DrawnCount - 1, b.Screen.RingLength), xy.DrawnFirst, draw ? 1 : -1);
  xy.ClosingShown = draw;
}

void EraseSlopeLine(Browser& b) {
  XyState& xy = b.Xy;
  if (!xy.SlopeLineShown) return;
  DrawXYLine(b, xy.SlopeLine[0], xy.SlopeLine[1], xy.SlopeLine[2], xy.SlopeLine[3], -1);
  xy.SlopeLineShown = false;
}

// Makes at most one change and returns 1, or 0 when the drawn range is the wanted one. Points
// outside the range go first, then missing ones are added at the front and last at the back. With
// 10 to 20 drawn and 15 to 25 wanted, five drops and five additions are made.
int UpdateXYTraceStep(Browser& b, int wantFirst, int wantLast) {
  XyState& xy = b.Xy;
  const int length = b.Screen.RingLength;
  if (!xy.HasTraceMap() || length <= 0) return 0;
  if (xy.RebuildTrace) {
    xy.RebuildTrace = false;
    ResetXYTrace(b, wantFirst, wantLast);
  }
  const int wantCount = Wrap(wantLast - wantFirst, length) + 1;
  int& first = xy.DrawnFirst;
  int& count = xy.DrawnCount;
  const int last = Wrap(first + count - 1, length);
  enum { None, DropFirst, DropLast, AddBefore, AddAfter } change = None;
  if (count > 0 && !InRange(first, wantFirst, wantCount, length)) change = DropFirst;
  else if (count > 0 && !InRange(last, wantFirst, wantCount, length)) change = DropLast;
  else if (count == 0) change = AddAfter;
  else if (first != wantFirst) change = AddBefore;
  else if (count < wantCount) change = AddAfter;
  if (change == None) return 0;

  // The closing segment's ends follow from the drawn range, so it has to go before that range
  // changes.
  DrawClosingSegment(b, false);
  EraseSlopeLine(b);
  switch (change) {
    case DropFirst:
    case DropLast: {
      if (count == 1) {
        MarkPoint(b, first, -1);
      } else {
        const int leaving = change == DropFirst ? first : last;
        const int neighbour = Wrap(leaving + (change == DropFirst ? 1 : -1), length);
        // Segments always run in ring order, so that erasing walks the pixels drawing walked.
        if (change == DropFirst) Segment(b, leaving, neighbour, -1);
        else Segment(b, neighbour, leaving, -1);
        // Dropping one of two points takes away the only segment, so the point left over gets its
        // own mark.
        if (count == 2) MarkPoint(b, neighbour, +1);
      }
      if (change == DropFirst) first = Wrap(first + 1, length);
      --count;
      if (count == 0) first = b.View.Direction >= 0 ? wantFirst : wantLast;
      break;
    }
    case AddBefore:
    case AddAfter: {
      if (count == 0) {
        // Scrolling forwards starts at the first wanted column and grows at the back; scrolling
        // backwards starts at the last and grows at the front.
        first = b.View.Direction >= 0 ? wantFirst : wantLast;
        MarkPoint(b, first, +1);
      } else {
        const int entering = change == AddBefore ? Wrap(first - 1, length) : Wrap(last + 1, length);
        // The new segment covers this pixel from now on, so the lone mark is taken off.
        if (count == 1) MarkPoint(b, first, -1);
        if (change == AddBefore) Segment(b, entering, first, +1);
        else Segment(b, last, entering, +1);
        if (change == AddBefore) first = entering;
      }
      ++count;
      break;
    }
    case None:
      break;
  }
  return 1;
}

void UpdateXYTraceTo(Browser& b, int wantFirst, int wantLast) {
  // The rings stay locked over all steps, since each step reads column values from them.
  LockColumnRings(b);
  while (UpdateXYTraceStep(b, wantFirst, wantLast)) {
  }
  UnlockColumnRings(b);
}

void UpdateXYTrace(Browser& b) {
  if (!b.Xy.HasTraceMap() || b.View.TransformMode || b.Screen.RingLength <= 0) return;
  UpdateXYTraceTo(b, WantedFirst(b), WantedLast(b));
}

}  // namespace kestraex
