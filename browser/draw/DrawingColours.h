// The colours the browser draws with: the device's colour count and grey order, the logical palette, the four
// colours of the palette row in use, and per waveform the operation and colour that draw and erase it.
#pragma once

#include "platform/com/WinTypes.h"

#include <array>
#include <cstdint>

namespace kestraex {

enum class DrawingMode { Plane, ExclusiveOr };

struct WaveformDrawing {
  int DrawColour = 0;
  DWORD DrawOperation = 0;
  DWORD EraseOperation = 0;
  DWORD BlockOperation = 0;
  bool And = false;  // plane mode: drawn by AND (else by OR)
  HBRUSH EraseBrush = nullptr;
};

struct DrawingColours {
  // The device (CreateDeviceColours).
  int DeviceColours = 16;
  bool TwoColours = false;
  bool GreysSwapped = false;
  HPALETTE Palette = nullptr;
  HPALETTE OldPalette = nullptr;

  // The palette row (SelectPalette) and the drawing modes.
  int Background = 15, Grid = 9, Second = 7, First = 12;
  int StatusText = 0;
  DrawingMode Mode = DrawingMode::ExclusiveOr;
  std::array<WaveformDrawing, 2> Waveform{};  // 0 first, 1 second

  // The colour objects (CreateColourObjects).
  HBRUSH BackgroundBrush = nullptr;
  std::array<HPEN, 3> Pens{};  // B xor F, B xor S, F
  DWORD GridOperation = 0;

  // The grid and the block bitmaps (BuildGridBitmaps).
  HBITMAP GridBitmap = nullptr;
  HBITMAP BlockBitmap = nullptr;
  HDC GridDc = nullptr;
  HDC BlockDc = nullptr;

  // The bottom pane's grid (BuildGridBitmaps), while a pane is shown.
  HBITMAP PaneGridBitmap = nullptr;
  HDC PaneGridDc = nullptr;
};

}  // namespace kestraex
