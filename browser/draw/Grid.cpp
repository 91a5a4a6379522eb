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
    if (d % 2 == 0) return d % 3 == 0 ? x % 20 == 0 : x % 100 == 0;
    return d % 3 == 0 && x % 20 == 0 && x % 100 != 0;
  }
  return false;
}

void FreeGridBitmaps(Browser& b) {
  DrawingColours& c = b.Colours;
  if (c.GridDc) DeleteDC(c.GridDc);
  if (c.BlockDc) DeleteDC(c.BlockDc);
  if (c.GridBitmap) DeleteObject(c.GridBitmap);
  if (c.BlockBitmap) DeleteObject(c.BlockBitmap);
  c.GridDc = c.BlockDc = nullptr;
  c.GridBitmap = c.BlockBitmap = nullptr;
}

void BuildGridBitmaps(Browser& b) {
  FreeGridBitmaps(b);
  DrawingColours& c = b.Colours;
  const int h = std::max(b.View.PlotHeight, 1);
  c.GridBitmap = CreateBitmap(kGridWidth, h, 1, 1, nullptr);
  c.BlockBitmap = c.GridBitmap ? CreateBitmap(16, h + 1, 1, 1, nullptr) : nullptr;
  if (!c.GridBitmap || !c.BlockBitmap) {
    FreeGridBitmaps(b);
    FatalMessageId(b, 69);
  }
  // Rows are stored inverted: a pattern pixel is 0 and takes the grid colour when copied.
  const int stride = kGridWidth / 8;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0xFF);
  if (b.View.GridsOn) {
    for (int row = 0; row < h; ++row) {
      for (int x = 0; x < kGridWidth; ++x) {
        if (!GridPixel(b, row, x % kGridPeriod)) continue;
        bits[static_cast<std::size_t>(row * stride + x / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
      }
    }
  }
  SetBitmapBits(c.GridBitmap, static_cast<DWORD>(bits.size()), bits.data());
  c.GridDc = CreateCompatibleDC(nullptr);
  SelectObject(c.GridDc, c.GridBitmap);
  c.BlockDc = CreateCompatibleDC(nullptr);
  SelectObject(c.BlockDc, c.BlockBitmap);
  DrawAnnotationsIntoGrid(b);
}

void CopyGridSlice(Browser& b, HDC dc, int x, std::int64_t phase, int width) {
  DrawingColours& c = b.Colours;
  if (!c.GridDc) return;
  SetTextColor(dc, PALETTEINDEX(static_cast<WORD>(c.Grid)));
  SetBkColor(dc, PALETTEINDEX(static_cast<WORD>(c.Background)));
  int done = 0;
  std::int64_t at = PositiveMod(phase, kGridPeriod);
  while (done < width) {
    const int piece = std::min<int>(width - done, kGridWidth - static_cast<int>(at));
    BitBlt(dc, b.Start.LabelMargin + x + done, 0, piece, b.View.PlotHeight, c.GridDc, static_cast<int>(at), 0,
           c.GridOperation);
    done += piece;
    at = PositiveMod(at + piece, kGridPeriod);
  }
}

}  // namespace kestraex
