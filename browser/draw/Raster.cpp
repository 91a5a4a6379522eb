// The raster pass is the inner loop of scrolling: each column's two end rows are toggled and one running
// exclusive-or down the rows fills the runs of all sixteen columns.
#include "browser/draw/Raster.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

// One waveform to paint: the strip gives its rows, the slot its place in StripChannels and in the
// remembered block rows.
struct Entry {
  int channel;  // -1: an empty strip
  int strip;
  int slot;
};

// With neither grid nor annotations nothing under the waveforms has to survive, so pixels may be
// overwritten instead of combined.
bool CopyMode(const Browser& b) { return !b.View.GridsOn && !b.View.UserAnnotationOn; }

int ShownChannelOf(const Browser& b, int slot) {
  const int ch = b.Header.StripChannels[static_cast<std::size_t>(slot)];
  const int n = b.File.ChannelCount;
  if (ch < n) return ch;
  // The result uses the ring just past the file's channels: with 4 channels it is channel 4, and
  // slot 1 alone can show it.
  if (slot == 1 && b.View.ResultShown) return n;
  return -1;
}

// The waveforms of one pass: all slots with one waveform per strip; the first or second ones with two.
std::vector<Entry> EntriesOf(const Browser& b, int waveform) {
  std::vector<Entry> out;
  const int strips = std::min<int>(b.Header.StripCount, kMaxStrips);
  for (int k = 0; k < strips; ++k) {
    // With two waveforms per strip, the second one of strip 1 is slot 3.
    const int slot = b.Header.WaveformsPerStrip == 2 ? 2 * k + waveform : k;
    out.push_back({ShownChannelOf(b, slot), k, slot});
  }
  return out;
}

// The low two bits of a ring word are drawing flags; the value is the signed rest.
std::int16_t Plain(std::uint16_t word) { return static_cast<std::int16_t>(word & ~3); }

// Halves the word, adds the offset and scales by ScaleWord / 32768. With offset 0, scale 1638 and
// middle row 100, word 2000 gives 49 rows and so row 51, while -2000 floors to -50 and gives row
// 150. The result is held within the strip, both edges included. RasterizeStrip handles words with
// flag bit 1 itself and does not pass them here.
int MapRow(const Browser& b, int channel, int strip, std::uint16_t word) {
  const ScreenState& s = b.Screen;
  const auto i = static_cast<std::size_t>(channel);
  const auto k = static_cast<std::size_t>(strip);
  const std::int64_t sum = (static_cast<std::int16_t>(word) >> 1) + static_cast<std::int64_t>(s.OffsetWord[i]);
  const std::int64_t rows = (sum * s.ScaleWord[i]) >> 15;  // floored
  const std::int64_t y = s.StripMid[k] - rows;
  return static_cast<int>(std::clamp<std::int64_t>(y, s.StripTop[k], s.StripBottom[k]));
}

// Two toggles of one column in the same row cancel, which leaves no run. Rows outside the raster
// are ignored and do not widen the span.
void Toggle(std::vector<std::uint16_t>& rows, int y, std::uint16_t mask, StripSpan& span) {
  if (y < 0 || y >= static_cast<int>(rows.size())) return;
  rows[static_cast<std::size_t>(y)] ^= mask;
  span.top = std::min(span.top, y);
  span.bottom = std::max(span.bottom, y);
}

// From all ones: row r is NOT of the exclusive-or of the toggles in rows 0..r, so runs are 0 bits.
void FillRows(std::vector<std::uint16_t>& rows) {
  // Toggles at rows 3 and 6 give a run over rows 3 to 5, so the lower toggle belongs one row below
  // the run. Each column needs its toggles in pairs, or its run would go on to the last row.
  std::uint16_t acc = 0;
  for (std::uint16_t& r : rows) {
    acc ^= r;
    r = static_cast<std::uint16_t>(~acc);
  }
}

// The high byte goes first because the leftmost pixel of a one-bit bitmap is the top bit of its
// first byte. The rows must match the bitmap's height, which is PlotHeight + 1.
void LoadBlockBitmap(Browser& b, const std::vector<std::uint16_t>& rows) {
  std::vector<std::uint8_t> bytes(rows.size() * 2);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bytes[2 * r] = static_cast<std::uint8_t>(rows[r] >> 8);
    bytes[2 * r + 1] = static_cast<std::uint8_t>(rows[r] & 0xFF);
  }
  SetBitmapBits(b.Colours.BlockBitmap, static_cast<DWORD>(bytes.size()), bytes.data());
}

// The plot column at which LeftShown appears. Backward scrolling fills the plot from the right, so
// 100 painted columns of 640 visible ones start at 540.
int PlotX0(const Browser& b) {
  const ScreenState& s = b.Screen;
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  return b.View.Direction < 0 && painted < VisibleWidth(b) ? VisibleWidth(b) - painted : 0;
}

// The raster holds the runs of all strips, so transferring a shared row twice would undo it under
// exclusive-or. Touching spans are joined too: 10..20 and 21..30 become 10..30. Sorting by top
// lets each span be compared with just the last one kept.
std::vector<StripSpan> Merged(std::vector<StripSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const StripSpan& a, const StripSpan& c) { return a.top < c.top; });
  std::vector<StripSpan> out;
  for (const StripSpan& s : spans) {
    if (!out.empty() && s.top <= out.back().bottom + 1)
      out.back().bottom = std::max(out.back().bottom, s.bottom);
    else
      out.push_back(s);
  }
  return out;
}

}  // namespace

// Produces the upper and lower value of each column and widens them towards the neighbours so that
// the trace has no gaps. The columns just before and after the block must already be in the ring.
// In the result, bit 1 of either word means that the run goes to the strip's edge, and bit 0 alone
// in First marks a digital column.
RasterColumns BuildRasterBlock(Browser& b, int channel, int ringIndex) {
  RasterColumns out;
  ScreenState& s = b.Screen;
  ColumnRing& r = s.Rings[static_cast<std::size_t>(channel)];
  const bool marks = b.View.EventMarksOn;
  for (int j = 0; j < 16; ++j) {
    const int at = RingIndex(b, ringIndex + j);
    const int before = RingIndex(b, at - 1);
    const int after = RingIndex(b, at + 1);
    const std::uint16_t min = r.min()[at];
    const std::uint16_t max = r.max()[at];
    std::uint16_t first;
    std::uint16_t second = static_cast<std::uint16_t>(min & ~3);
    if ((max & 3) == 1) {
      first = max;  // a digital column: no gap filling
    } else {
      int low = Plain(min), high = Plain(max);
      const int neighbourMax = std::min(Plain(r.max()[before]), Plain(r.max()[after]));
      // A neighbour that lies wholly below is met halfway. For low 100 and a neighbour's maximum
      // 40, d is 30, rounded up to 32, and low becomes 68. Multiples of 4 keep the flag bits
      // clear.
      if (neighbourMax < low) {
        int d = low / 2 - neighbourMax / 2;
        if (d & 2) d += 2;
        low -= d;
      }
      const int neighbourMin = std::max(Plain(r.min()[before]), Plain(r.min()[after]));
      // Seen from that neighbour the same gap rounds down: 30 becomes 28 and its high 40 rises to
      // 68, so the two columns meet.
      if (neighbourMin > high) {
        int d = neighbourMin / 2 - high / 2;
        if (d & 2) d -= 2;
        high += d;
      }
      first = static_cast<std::uint16_t>(high);
      second = static_cast<std::uint16_t>(low);
      // Without event marks the flagged column is drawn as an ordinary extreme.
      if ((max & 3) == 3 && marks) first |= 3;
    }
    // Flag 1 in the minimum extends the run in either case, flag 2 only while event marks are on.
    if ((min & 3) == 1 || ((min & 3) == 2 && marks)) second |= 2;
    out.First[static_cast<std::size_t>(j)] = first;
    out.Second[static_cast<std::size_t>(j)] = second;
  }
  return out;
}

// Adds the runs of one strip to a raster that other strips may share, so rows must hold toggles
// and not yet be filled. An empty result is {top, top}, which callers recognise by bottom not
// exceeding top.
StripSpan RasterizeStrip(Browser& b, std::vector<std::uint16_t>& rows, int channel, int strip,
                         const RasterColumns& columns) {
  const ScreenState& s = b.Screen;
  const auto k = static_cast<std::size_t>(strip);
  const int top = s.StripTop[k];
  const int bottom = s.StripBottom[k];
  // Starts inside out so that the first toggle sets both ends.
  StripSpan span{bottom, top};
  if (channel < 0) return {top, top};
  // A negative scale puts the larger value lower on the screen, so the two words exchange the
  // roles of upper and lower end.
  const bool inverted = s.ScaleWord[static_cast<std::size_t>(channel)] < 0;
  const int h = b.View.StripHeight;
  const int invertMask = b.File.DigitalInvert[static_cast<std::size_t>(std::min(channel, kMaxEntries))] >> 8;
  for (int j = 0; j < 16; ++j) {
    const auto mask = static_cast<std::uint16_t>(0x8000u >> j);
    const std::uint16_t first = columns.First[static_cast<std::size_t>(j)];
    const std::uint16_t second = columns.Second[static_cast<std::size_t>(j)];
    if (!(first & 2) && (first & 1)) {
      // An inverted input is active when its bit in second is 0. With mask 01, first byte 03 and
      // second byte 01, only input 1 is active.
      const int active = ((first >> 8) & ~invertMask & 0xFF) | (~(second >> 8) & invertMask & 0xFF);
      for (int input = 0; input < 8; ++input) {
        if (!(active & (1 << input))) continue;
        // Each input has an eighth of the strip, input 0 at the top; at height 100 input 1 covers
        // rows 12 to 24. Active neighbours toggle their common row twice and so form one run.
        Toggle(rows, top + input * h / 8, mask, span);
        Toggle(rows, top + (input + 1) * h / 8, mask, span);
      }
      continue;
    }
    int y = (first & 2) ? (inverted ? bottom : top) : MapRow(b, channel, strip, first);
    // The toggle below the run is one row past its end, so equal values still leave one pixel. At
    // the strip's bottom this can be row PlotHeight, which the raster's extra row takes.
    Toggle(rows, inverted ? y + 1 : y, mask, span);
    y = (second & 2) ? (inverted ? top : bottom) : MapRow(b, channel, strip, second);
    Toggle(rows, inverted ? y : y + 1, mask, span);
  }
  if (span.top > span.bottom) return {top, top};
  return span;
}

// Builds the columns, rasterises each strip into shared rows, fills them and transfers the result.
// The count must not exceed 16, the width of the block bitmap. The rows each slot covers are
// remembered under x / 16 for a later redraw, so a redraw has to use the same block positions.
void PaintRasterBlock(Browser& b, int ringIndex, int x, int count, std::uint32_t slotMask, int onlyChannel) {
  ScreenState& s = b.Screen;
  DrawingColours& colours = b.Colours;
  const int h = b.View.PlotHeight;
  if (h < 2 || count <= 0 || !colours.BlockBitmap || s.Rings.empty()) return;
  const bool redraw = onlyChannel >= 0;
  const bool copy = CopyMode(b);
  const bool overlapped = b.Header.WaveformsPerStrip == 2;
  const int block = std::clamp(x / 16, 0, std::max(s.BlockCount - 1, 0));
  const int plotX = b.Start.LabelMargin + x;
  HDC dc = GetDC(b.MainWindow);
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(h) + 1);
  // A channel shown in several strips is built once. A returned reference holds only until the
  // next channel is added, so it is used up within one call.
  std::vector<std::pair<int, RasterColumns>> built;
  auto columnsOf = [&](int ch) -> const RasterColumns& {
    for (const auto& [c, cols] : built)
      if (c == ch) return cols;
    built.emplace_back(ch, BuildRasterBlock(b, ch, ringIndex));
    return built.back().second;
  };

  // One copy of the full height replaces the background too, so no clearing is needed first.
  if (copy && !overlapped && !redraw) {
    // The whole block is copied: run pixels take the waveform colour, the rest the background.
    for (const Entry& e : EntriesOf(b, 0)) {
      const StripSpan span = e.channel >= 0 ? RasterizeStrip(b, rows, e.channel, e.strip, columnsOf(e.channel))
                                            : StripSpan{s.StripTop[static_cast<std::size_t>(e.strip)],
                                                        s.StripTop[static_cast<std::size_t>(e.strip)]};
      BlockTop(b, block, e.slot) = static_cast<std::int16_t>(span.top);
      BlockBottom(b, block, e.slot) = static_cast<std::int16_t>(span.bottom);
    }
    FillRows(rows);
    LoadBlockBitmap(b, rows);
    SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(colours.First)));
    SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(colours.Background)));
    BitBlt(dc, plotX, 0, count, h, colours.BlockDc, 0, 0, colours.Waveform[0].BlockOperation);
    ReleaseDC(b.MainWindow, dc);
    return;
  }

  // Two waveforms share each strip here, so the area is cleared once and both are then combined
  // with it.
  if (copy && !redraw) {
    RECT area{plotX, 0, plotX + count, h};
    FillRect(dc, &area, colours.BackgroundBrush);
  }
  for (int waveform = 0; waveform < (overlapped ? 2 : 1); ++waveform) {
    const WaveformDrawing& w = colours.Waveform[static_cast<std::size_t>(waveform)];
    // FillRows has left the first waveform's finished bits in the rows.
    std::fill(rows.begin(), rows.end(), std::uint16_t{0});
    std::vector<StripSpan> spans;
    bool any = false;
    for (const Entry& e : EntriesOf(b, waveform)) {
      if (!(slotMask & (1u << (e.slot & 31)))) continue;
      if (redraw && e.channel != onlyChannel) continue;
      any = true;
      if (redraw && colours.Mode != DrawingMode::ExclusiveOr) {
        // What the slot showed is removed first: its bits (plane) or its rows (copy).
        const int top = BlockTop(b, block, e.slot);
        const int bottom = BlockBottom(b, block, e.slot);
        if (bottom > top) {
          // In plane mode the brush changes only this waveform's bits, so the grid and the other
          // waveform stay.
          HGDIOBJ old = SelectObject(dc, copy ? colours.BackgroundBrush : w.EraseBrush);
          PatBlt(dc, plotX, top, count, bottom - top + 1, copy ? PATCOPY : w.EraseOperation);
          SelectObject(dc, old);
        }
      }
      StripSpan span{s.StripTop[static_cast<std::size_t>(e.strip)], s.StripTop[static_cast<std::size_t>(e.strip)]};
      if (e.channel >= 0) span = RasterizeStrip(b, rows, e.channel, e.strip, columnsOf(e.channel));
      BlockTop(b, block, e.slot) = static_cast<std::int16_t>(span.top);
      BlockBottom(b, block, e.slot) = static_cast<std::int16_t>(span.bottom);
      if (span.bottom > span.top) spans.push_back(span);
    }
    // With no matching slot the window is left as it is.
    if (!any) continue;
    FillRows(rows);
    LoadBlockBitmap(b, rows);
    const int colour = waveform == 0 ? colours.First : colours.Second;
    const bool copySpans = copy && !overlapped;
    SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(copySpans ? colour : w.DrawColour)));
    // Pixels outside the runs take a neutral colour: 15 changes nothing under SRCAND, and 0
    // changes nothing under SRCPAINT or SRCINVERT.
    SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(copySpans ? colours.Background : (w.And ? 15 : 0))));
    const DWORD rop = copySpans ? w.BlockOperation : w.DrawOperation;
    for (const StripSpan& span : Merged(spans))
      BitBlt(dc, plotX, span.top, count, span.bottom - span.top + 1, colours.BlockDc, 0, span.top, rop);
  }
  ReleaseDC(b.MainWindow, dc);
}

// Extends the shown range of the rings by one block at the leading side. While the plot still has
// room, the block goes beside the painted columns; once it is full, the block goes to the edge and
// the opposite end of the range moves along. With k = -16 nothing happens.
void ScrollStep(Browser& b, int k) {
  ScreenState& s = b.Screen;
  const int count = k + 16;
  if (count <= 0 || s.Rings.empty()) return;
  b.Win.IdleWork = 0;
  const int visible = VisibleWidth(b);
  const bool grid = !CopyMode(b) && b.View.PlotHeight >= 2;
  HDC dc = GetDC(b.MainWindow);
  if (b.View.Direction >= 0) {
    // One column beyond the block is needed because gap filling looks at the right neighbour. A
    // true result from AdvanceColumn ends the wait, and the block is painted even so.
    while (RingIndex(b, s.RightFilled - s.RightDrawn) < count + 1)
      if (AdvanceColumn(b)) break;
    int offset = RingIndex(b, s.RightDrawn - s.LeftShown);
    // With 640 columns visible and painted, the block goes to 624 and LeftShown moves on by 16.
    if (offset >= visible) {
      offset = visible - count;
      s.LeftShown = RingIndex(b, s.LeftShown + count);
    }
    // The grid goes first, as the waveforms are combined with it; its phase follows the column
    // number of the data, not the window position.
    if (grid) CopyGridSlice(b, dc, offset, ColumnNumberOf(b, s.RightDrawn), count);
    PaintRasterBlock(b, s.RightDrawn, offset, count);
    s.RightDrawn = RingIndex(b, s.RightDrawn + count);
  } else {
    while (RingIndex(b, s.LeftShown - (s.LeftFilled + 1)) < count + 1)
      if (AdvanceColumn(b)) break;
    const int start = RingIndex(b, s.LeftShown - count);
    // Columns are placed from the right: 640 visible, 100 painted and 16 new ones give 524. Down
    // to -15 the block still reaches into the plot; below that the plot is full and RightDrawn
    // steps back.
    int offset = visible - RingIndex(b, s.RightDrawn - s.LeftShown) - count;
    if (offset < -15) {
      offset = 0;
      s.RightDrawn = RingIndex(b, s.RightDrawn - count);
    }
    if (grid) CopyGridSlice(b, dc, offset, ColumnNumberOf(b, start), count);
    PaintRasterBlock(b, start, offset, count);
    s.LeftShown = start;
  }
  ReleaseDC(b.MainWindow, dc);
}

// For 40 columns this paints two whole blocks and then passes 8 - 16 = -8, which paints 8.
void DrawColumns(Browser& b, int count) {
  for (int done = 0; done + 16 <= count; done += 16) ScrollStep(b, 0);
  if (count % 16 != 0) ScrollStep(b, count % 16 - 16);
}

// The start must lie on a block boundary of the plot, since the rows to erase are looked up by x /
// 16.
void RedrawStrips(Browser& b, int ringStart, int width, std::uint32_t slotMask, int onlyChannel) {
  const ScreenState& s = b.Screen;
  const int x0 = PlotX0(b) + RingIndex(b, ringStart - s.LeftShown);
  for (int done = 0; done < width; done += 16)
    PaintRasterBlock(b, RingIndex(b, ringStart + done), x0 + done, std::min(16, width - done), slotMask, onlyChannel);
}

void RepaintPlot(Browser& b) {
  ScreenState& s = b.Screen;
  if (s.Rings.empty()) return;
  const int visible = VisibleWidth(b);
  const int h = b.View.PlotHeight;
  HDC dc = GetDC(b.MainWindow);
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  const int x0 = PlotX0(b);
  if (!CopyMode(b) && b.Colours.GridDc) {
    // The phase is counted from x0, where LeftShown stands, so the grid left of the first painted
    // column continues backwards from it.
    for (int x = 0; x < visible; x += 16)
      CopyGridSlice(b, dc, x, ColumnNumberOf(b, s.LeftShown) + (x - x0), std::min(16, visible - x));
  } else if (b.Colours.BackgroundBrush) {
    RECT plot{b.Start.LabelMargin, 0, b.Start.LabelMargin + visible, h};
    FillRect(dc, &plot, b.Colours.BackgroundBrush);
  }
  ReleaseDC(b.MainWindow, dc);
  // Whatever lines stood on the plot have just been painted over.
  ForgetCursorLines(b);
  // The last block may be narrower: 100 painted columns give six blocks of 16 and one of 4.
  for (int done = 0; done < painted; done += 16)
    PaintRasterBlock(b, RingIndex(b, s.LeftShown + done), x0 + done, std::min(16, painted - done));
}

}  // namespace kestraex
