/*
 * Works out pixel by pixel what the plot's and the bottom pane's grids look like, stores them as
 * one-bit patterns and copies slices of the plot pattern to the window. BuildGridBitmaps evaluates
 * the pixel rules once per pattern, so that painting the plot grid needs no more than a BitBlt.
 * The bitmaps and their contexts live in Browser::Colours and are replaced as a set, so a change
 * of plot height, strip layout, pane or grid switch calls for a rebuild. CopyGridSlice also relies
 * on the palette indices and GridOperation chosen with the colours.
 */
#include "browser/draw/Grid.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <vector>

namespace kestraex {

int GridSpacing(const Browser& b) {
  const int gs = b.Header.FormatFactor >> 2;
  return gs == 0 ? 20 : gs;
}

bool GridPixel(const Browser& b, int row, int x) {
  const ScreenState& s = b.Screen;
  if (row == b.View.PlotHeight - 1) return true;
  const int gs = GridSpacing(b);
  // The edges of all strips are tested before any interior, so an edge row that falls inside
  // another strip stays solid.
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (row == s.StripTop[i] - 1 || row == s.StripBottom[i]) return true;
  }
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (row < s.StripTop[i] || row >= s.StripBottom[i]) continue;
    const int d = row - s.StripMid[i];
    if (d == 0) return x % 2 == 0;
    if (d % gs == 0) return x % 4 == 0;
    // Columns on a multiple of 100 are dotted where d is even, the other multiples of 20 where d
    // divides by 3. So d = 2 sets x = 100 but not 20, d = 3 sets 20 but not 100, and d = 6 sets
    // both.
    if (d % 2 == 0) return d % 3 == 0 ? x % 20 == 0 : x % 100 == 0;
    return d % 3 == 0 && x % 20 == 0 && x % 100 != 0;
  }
  return false;
}

bool PaneGridPixel(const Browser& b, int row, int x) {
  const bool transform = b.View.TransformMode;
  const int height = b.Screen.BottomPaneHeight;
  // The transform pane measures from its last row, the XY pane from its middle: height 101 gives
  // row 50.
  const int d = row - (transform ? height - 1 : (height + 1) / 2 - 1);
  const int line = transform ? 100 : 80;
  if (d == 0) return x % 2 == 0;
  if (d % 40 == 0) return x % 3 == 0;
  if (d % 20 == 0) return x % 4 == 0;
  if (d % 3 == 0) return x % 20 == 0 && (d % 2 == 0 || x % line != 0);
  return d % 2 == 0 && x % line == 0;
}

// Contexts go before bitmaps because GDI does not delete a bitmap that is still selected. The null
// handles make a second call harmless.
void FreeGridBitmaps(Browser& b) {
  DrawingColours& c = b.Colours;
  if (c.GridDc) DeleteDC(c.GridDc);
  if (c.BlockDc) DeleteDC(c.BlockDc);
  if (c.GridBitmap) DeleteObject(c.GridBitmap);
  if (c.BlockBitmap) DeleteObject(c.BlockBitmap);
  if (c.PaneGridDc) DeleteDC(c.PaneGridDc);
  if (c.PaneGridBitmap) DeleteObject(c.PaneGridBitmap);
  c.GridDc = c.BlockDc = c.PaneGridDc = nullptr;
  c.GridBitmap = c.BlockBitmap = c.PaneGridBitmap = nullptr;
}

namespace {

// A pattern's rows stored inverted: a pattern pixel is 0 and takes the grid colour when copied.
template <class Pixel>
void StorePattern(HBITMAP bitmap, int width, int height, Pixel pixel) {
  // The width must be a multiple of 16, since SetBitmapBits expects rows padded to whole words;
  // 416 gives 52 bytes.
  const int stride = width / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0xFF);
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      if (!pixel(row, x % kGridPeriod)) continue;
      bits[static_cast<std::size_t>(row * stride + x / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    }
  }
  SetBitmapBits(bitmap, static_cast<DWORD>(bits.size()), bits.data());
}

// The pane's grid is drawn whether or not Grids is on.
void BuildPaneGridBitmap(Browser& b) {
  DrawingColours& c = b.Colours;
  const int height = b.Screen.BottomPaneHeight;
  if (height <= 0) return;
  const int width = b.View.TransformMode ? kTransformPaneGridWidth : kXYPaneGridWidth;
  c.PaneGridBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  if (!c.PaneGridBitmap) FatalMessageId(b, 70);
  StorePattern(c.PaneGridBitmap, width, height, [&](int row, int x) { return PaneGridPixel(b, row, x); });
  c.PaneGridDc = CreateCompatibleDC(nullptr);
  SelectObject(c.PaneGridDc, c.PaneGridBitmap);
}

}  // namespace

void BuildGridBitmaps(Browser& b) {
  FreeGridBitmaps(b);
  DrawingColours& c = b.Colours;
  const int h = std::max(b.View.PlotHeight, 1);
  c.GridBitmap = CreateBitmap(kGridWidth, h, 1, 1, nullptr);
  // One row more than the plot, for the toggle just below a run that ends in the last row.
  c.BlockBitmap = c.GridBitmap ? CreateBitmap(16, h + 1, 1, 1, nullptr) : nullptr;
  if (!c.GridBitmap || !c.BlockBitmap) {
    FreeGridBitmaps(b);
    FatalMessageId(b, 69);
  }
  const bool grids = b.View.GridsOn;
  StorePattern(c.GridBitmap, kGridWidth, h, [&](int row, int x) { return grids && GridPixel(b, row, x); });
  c.GridDc = CreateCompatibleDC(nullptr);
  SelectObject(c.GridDc, c.GridBitmap);
  c.BlockDc = CreateCompatibleDC(nullptr);
  SelectObject(c.BlockDc, c.BlockBitmap);
  DrawAnnotationsIntoGrid(b);
  BuildPaneGridBitmap(b);
}

void CopyGridSlice(Browser& b, HDC dc, int x, std::int64_t phase, int width) {
  DrawingColours& c = b.Colours;
  if (!c.GridDc) return;
  SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(c.Grid)));
  SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(c.Background)));
  int done = 0;
  std::int64_t at = PositiveMod(phase, kGridPeriod);
  while (done < width) {
    // The pattern column is at most 399 here, so up to 16 columns take a single copy; a longer
    // slice that reaches 416 resumes at column 16.
    const int piece = std::min<int>(width - done, kGridWidth - static_cast<int>(at));
    BitBlt(dc, b.Start.LabelMargin + x + done, 0, piece, b.View.PlotHeight, c.GridDc, static_cast<int>(at), 0,
           c.GridOperation);
    done += piece;
    at = PositiveMod(at + piece, kGridPeriod);
  }
}

}  // namespace kestraex
