// The sixteen palettes on the display device: the device's colours and grey order, the palette row in use,
// the drawing modes that let waveforms be drawn over a visible grid and erased again, and the colour objects.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

inline constexpr DWORD kDSxn = 0x00990066;  // source xnor destination
inline constexpr DWORD kDPno = 0x00AF0229;  // destination or not pattern
inline constexpr DWORD kDPna = 0x000A0329;  // destination and not pattern

// Exchanges 7 and 8 on a device that shows the greys the other way round.
int SwapGreys(const Browser& b, int index);
// B, G, S and F from a row of PaletteTable.
void LoadPaletteRow(Browser& b, int palette);
// The colours of PaletteNumber (two fixed ones on a two-colour device), then the drawing modes.
void SelectPalette(Browser& b);
// Plane drawing when each waveform can be drawn on bits that background and grid share, else exclusive-or.
void ChooseDrawingModes(Browser& b);
// Grey order, colour count and the 16-entry logical palette, selected and realised in the window's context.
void CreateDeviceColours(Browser& b);
// Brushes, pens and the operations of both waveforms for the current palette.
void CreateColourObjects(Browser& b);
void DeleteColourObjects(Browser& b);
// Palette numbers 0..15 step by one with wrapping (0 and 1 on a two-colour device).
int NextPaletteNumber(const Browser& b, int step);

}  // namespace kestraex
