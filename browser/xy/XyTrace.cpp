#include "browser/xy/XyTrace.h"

#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "browser/xy/AreaMaps.h"

#include <cmath>
#include <cstdlib>

namespace kestraex {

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
  return static_cast<int>(axis == 0 ? xy.Width / 2 + d : xy.Height / 2 - d);
}

int XYPointOfColumn(const Browser& b, int ringColumn, int axis) {
  const int channel = XYChannel(b, axis);
  return XYPointOfValue(b, axis, channel >= 0 ? DoubledColumnValue(b, channel, ringColumn) : 0);
}

void DrawXYLine(Browser& b, int x0, int y0, int x1, int y1, int sign) {
  XyState& xy = b.Xy;
  if (!xy.HasTraceMap() || (x0 == x1 && y0 == y1)) return;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  for (;;) {
    if (x >= 0 && x < xy.Width && y >= 0 && y < xy.Height) {
      std::uint8_t& cell = xy.TraceCountMap[static_cast<std::size_t>(y) * xy.Width + x];
      cell = static_cast<std::uint8_t>(cell + 2 * sign);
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
  MarkAreasStale(b);
}

}  // namespace kestraex
