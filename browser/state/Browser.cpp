/*
 * Sets up one browser with its built-in palettes, port access and channel table, and at the end
 * releases the file handle and drawing objects stored in it.
 */
#include "browser/state/Browser.h"

#include "platform/services/FileHandles.h"

namespace kestraex {

std::array<PaletteRow, 16> BuiltInPalettes() {
  return {{{15, 9, 9, 9, 7, 12},    {0, 8, 8, 8, 1, 2},     {15, 10, 10, 10, 7, 13}, {0, 5, 5, 5, 8, 2},
           {15, 10, 10, 10, 13, 7}, {0, 5, 5, 5, 2, 8},     {15, 14, 11, 10, 9, 7},  {0, 1, 4, 5, 6, 8},
           {15, 14, 11, 10, 7, 9},  {0, 1, 4, 5, 8, 6},     {15, 7, 11, 3, 10, 13},  {0, 8, 4, 12, 5, 2},
           {15, 11, 11, 11, 13, 6}, {0, 4, 4, 4, 2, 9},     {15, 13, 11, 9, 10, 7},  {0, 2, 4, 6, 5, 8}}};
}

Browser::Browser() : PaletteTable(BuiltInPalettes()), Ports(std::make_unique<PortIo>()) {
  // One slot more than the largest header needs, for the result channel.
  Header.Channels.resize(kMaxEntries + 1);
}

// Null handles are skipped, so a browser whose start-up stopped halfway can be destroyed too.
Browser::~Browser() {
  if (File.DataHandle) CloseHandle(File.DataHandle);
  // The memory context goes first: it still holds the screen font.
  if (Start.MemoryDc) DeleteDC(Start.MemoryDc);
  if (Start.ScreenFont) DeleteObject(Start.ScreenFont);
  if (Start.RotatedFont) DeleteObject(Start.RotatedFont);
  if (Start.GlyphBitmap) DeleteObject(Start.GlyphBitmap);
}

}  // namespace kestraex
