/*
 * Turns the device's colour abilities and a palette number into colour indices, raster operations
 * and GDI objects, all kept in Browser::Colours. CreateDeviceColours comes first, because the
 * two-colour and swapped-grey flags it sets steer the choice of colours. SelectPalette then picks
 * the indices and lets ChooseDrawingModes decide how waveforms combine with the grid.
 * CreateColourObjects comes last, since it builds brushes, pens and operations from those results.
 */
#include "browser/draw/Palettes.h"

#include "browser/state/Browser.h"
#include "platform/gdi/Gdi.h"

#include <vector>

namespace kestraex {

namespace {

// Bit 0 of an index stands for red, bit 1 for green, bit 2 for blue and bit 3 for the brighter
// form; 7 is the light grey and 8 the dark one.
constexpr COLORREF kDefaultTable[16] = {
    RGB(0x00, 0x00, 0x00), RGB(0xAA, 0x00, 0x00), RGB(0x00, 0xAA, 0x00), RGB(0xAA, 0xAA, 0x00),
    RGB(0x00, 0x00, 0xAA), RGB(0xAA, 0x00, 0xAA), RGB(0x00, 0xAA, 0xAA), RGB(0xAA, 0xAA, 0xAA),
    RGB(0x55, 0x55, 0x55), RGB(0xFF, 0x55, 0x55), RGB(0x55, 0xFF, 0x55), RGB(0xFF, 0xFF, 0x55),
    RGB(0x55, 0x55, 0xFF), RGB(0xFF, 0x55, 0xFF), RGB(0x55, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF),
};

void Entry(PALETTEENTRY& e, COLORREF c) {
  e.peRed = GetRValue(c);
  e.peGreen = GetGValue(c);
  e.peBlue = GetBValue(c);
  e.peFlags = 0;
}

}  // namespace

int SwapGreys(const Browser& b, int index) {
  if (!b.Colours.GreysSwapped) return index;
  if (index == 7) return 8;
  if (index == 8) return 7;
  return index;
}

// The masks keep any palette number and table entry within 0..15. The drawing modes are not
// updated here; SelectPalette does that.
void LoadPaletteRow(Browser& b, int palette) {
  const PaletteRow& row = b.PaletteTable[static_cast<std::size_t>(palette & 15)];
  DrawingColours& c = b.Colours;
  c.Background = SwapGreys(b, row[0] & 15);
  c.Grid = SwapGreys(b, row[1] & 15);
  c.Second = SwapGreys(b, row[4] & 15);
  c.First = SwapGreys(b, row[5] & 15);
}

void SelectPalette(Browser& b) {
  DrawingColours& c = b.Colours;
  if (c.TwoColours) {
    const bool odd = (b.View.PaletteNumber & 1) != 0;
    c.Background = odd ? 0 : 1;
    c.Grid = c.Second = c.First = odd ? 1 : 0;
  } else {
    LoadPaletteRow(b, b.View.PaletteNumber);
  }
  // The complement also works with two colours: background 1 is white and 15 - 1 = 14 is a black
  // entry of the two-colour palette.
  c.StatusText = 15 - c.Background;
  ChooseDrawingModes(b);
}

void ChooseDrawingModes(Browser& b) {
  DrawingColours& c = b.Colours;
  const int background = c.Background & 15;
  int both1 = background & c.Grid & 15;
  int both0 = ~background & ~c.Grid & 15;
  bool plane = !c.TwoColours;
  // The second waveform chooses first, so the first must use other bits.
  for (int k : {1, 0}) {
    if (!plane) break;
    const int colour = (k == 1 ? c.Second : c.First) & 15;
    const int clear = background & ~colour & 15;
    const int set = ~background & colour & 15;
    WaveformDrawing& w = c.Waveform[static_cast<std::size_t>(k)];
    // One AND or OR can only clear or only set bits, and it may touch only bits on which
    // background and grid agree, or erasing could not restore both. With background 15, grid 9 and
    // second 7, bit 8 is cleared and passes; first 12 then needs bits 1 and 2 cleared, but the
    // grid lacks bit 2, so exclusive-or is used.
    if ((clear && set) || colour == background || (clear & ~both1) || (set & ~both0)) {
      plane = false;
      break;
    }
    w.And = clear != 0;
    w.DrawColour = w.And ? (~clear & 15) : set;
    both1 &= ~clear;
    both0 &= ~set;
  }
  c.Mode = plane ? DrawingMode::Plane : DrawingMode::ExclusiveOr;
  if (!plane) {
    // The loop may have set And for the second waveform before the first one failed.
    c.Waveform[0].And = c.Waveform[1].And = false;
    c.Waveform[1].DrawColour = (c.Second ^ background) & 15;
    // Exclusive-or with the background's difference yields the colour: 15 ^ 12 = 3, and 15 ^ 3 =
    // 12.
    c.Waveform[0].DrawColour = (c.First ^ background) & 15;
  }
}

void CreateDeviceColours(Browser& b) {
  DrawingColours& c = b.Colours;
  HDC dc = GetDC(b.MainWindow);
  // The grey order: cyan masked by red lands on index 8; a light grey there, or a 40 40 40 grey, means swapped.
  SetPixel(dc, 0, 0, RGB(0, 0xFF, 0xFF));
  // In the order of kDefaultTable bright cyan is 14 and bright red 9, and 14 & 9 = 8. The pen
  // draws one pixel, as LineTo leaves out its end point.
  HPEN red = CreatePen(PS_SOLID, 1, RGB(0xFF, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, red);
  const int oldMix = SetROP2(dc, R2_MASKPEN);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 1, 0);
  SetROP2(dc, oldMix);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  const COLORREF probe = GetPixel(dc, 0, 0) & 0xFFFFFF;
  c.GreysSwapped = probe == RGB(0x40, 0x40, 0x40) || probe == RGB(0xC0, 0xC0, 0xC0);

  const bool palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
  // On a palette device NUMCOLORS counts just the reserved colours. Above 8 bits per pixel it is
  // -1, which leads to kDefaultTable below.
  c.DeviceColours = palette ? GetDeviceCaps(dc, SIZEPALETTE) : GetDeviceCaps(dc, NUMCOLORS);
  c.TwoColours = c.DeviceColours == 2;

  std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + 16 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 16;
  PALETTEENTRY* e = lp->palPalEntry;
  for (int i = 0; i < 16; ++i) {
    if (c.TwoColours) {
      Entry(e[i], (i == 0 || (i >= 8 && i <= 14)) ? RGB(0, 0, 0) : RGB(0xFF, 0xFF, 0xFF));
    } else if (c.DeviceColours >= 16 && c.DeviceColours <= 256) {
      // The first eight and last eight system entries are used: with 256 colours, index 8 becomes
      // 248 and 15 becomes 255. PC_EXPLICIT makes the low word of the entry a hardware index.
      const int system = i < 8 ? i : i + c.DeviceColours - 16;
      e[i].peRed = static_cast<BYTE>(system & 0xFF);
      e[i].peGreen = static_cast<BYTE>(system >> 8);
      e[i].peBlue = 0;
      e[i].peFlags = PC_EXPLICIT;
      // Entry also clears PC_EXPLICIT, so index 7 becomes this literal grey.
      if (i == 7 && probe == RGB(0x40, 0x40, 0x40)) Entry(e[i], probe);
    } else {
      Entry(e[i], kDefaultTable[i]);
    }
  }
  // The old palette is taken out of the context before it is deleted.
  if (c.Palette) {
    ::SelectPalette(dc, c.OldPalette ? c.OldPalette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(c.Palette);
  }
  c.Palette = CreatePalette(lp);
  HPALETTE old = ::SelectPalette(dc, c.Palette, FALSE);
  // Only the first call sees the palette that was there originally.
  if (!c.OldPalette) c.OldPalette = old;
  RealizePalette(dc);
  // A device whose index 8 really is the dark grey keeps its order.
  if (c.GreysSwapped && (GetNearestColor(dc, RGB(0x55, 0x55, 0x55)) & 0xFFFFFF) == probe) c.GreysSwapped = false;
  ReleaseDC(b.MainWindow, dc);
}

void DeleteColourObjects(Browser& b) {
  DrawingColours& c = b.Colours;
  if (c.BackgroundBrush) DeleteObject(c.BackgroundBrush);
  c.BackgroundBrush = nullptr;
  for (WaveformDrawing& w : c.Waveform) {
    if (w.EraseBrush) DeleteObject(w.EraseBrush);
    w.EraseBrush = nullptr;
  }
  for (HPEN& p : c.Pens) {
    if (p) DeleteObject(p);
    p = nullptr;
  }
}

void CreateColourObjects(Browser& b) {
  DeleteColourObjects(b);
  DrawingColours& c = b.Colours;
  const bool grid = b.View.GridsOn || b.View.UserAnnotationOn;
  const bool blackBackground = c.TwoColours && c.Background == 0;
  for (int k = 0; k < 2; ++k) {
    WaveformDrawing& w = c.Waveform[static_cast<std::size_t>(k)];
    const int colour = k == 0 ? c.First : c.Second;
    if (c.Mode == DrawingMode::ExclusiveOr) {
      w.DrawOperation = c.TwoColours ? kDSxn : SRCINVERT;
      // Drawing the same pixels a second time restores them.
      w.EraseOperation = w.DrawOperation;
    } else if (w.And) {
      w.DrawOperation = SRCAND;
      // The brush holds 0 in the cleared bits: with pattern 7, a grid pixel 9 was drawn as 1, and
      // 1 | ~7 gives 9 again.
      w.EraseOperation = kDPno;
    } else {
      w.DrawOperation = SRCPAINT;
      w.EraseOperation = kDPna;
    }
    const int pattern = w.And ? ((~c.Background | colour) & 15) : (~c.Background & colour & 15);
    w.EraseBrush = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(pattern)));
    // PaintRasterBlock tests the grid and annotation switches anew at each call, so this must be
    // rebuilt when either changes.
    w.BlockOperation = grid ? w.DrawOperation : (blackBackground ? NOTSRCCOPY : SRCCOPY);
  }
  c.GridOperation = blackBackground ? NOTSRCCOPY : SRCCOPY;
  c.BackgroundBrush = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(c.Background)));
  c.Pens[0] = CreatePen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>((c.Background ^ c.First) & 15)));
  c.Pens[1] = CreatePen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>((c.Background ^ c.Second) & 15)));
  c.Pens[2] = CreatePen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>(c.First)));
}

int NextPaletteNumber(const Browser& b, int step) {
  if (b.Colours.TwoColours) return (b.View.PaletteNumber + 1) & 1;
  // Adding 16 keeps the sum positive: 0 with step -1 gives 15.
  return (b.View.PaletteNumber + step + 16) & 15;
}

}  // namespace kestraex
