// Packed DIBs (a BITMAPINFOHEADER, its colour table, then the bits): what bitmap resources, the clipboard's
// CF_DIB and .BMP files hold. Sizes are checked against the data before anything is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace fm::gdi {

// A DIB section holding the packed DIB's picture (1, 4, 8, 24 or 32 bits; 4- and 24-bit become 8- and 32-bit
// sections with the same colours). Null for a truncated or malformed DIB.
HBITMAP bitmap_from_packed_dib(const void* data, std::size_t size);
// A .BMP file (BITMAPFILEHEADER then a packed DIB); null when missing or malformed.
HBITMAP load_bitmap_file(const std::string& path);
// The bitmap as a packed DIB of its own depth (1, 8 or 32 bits; 8-bit with its colour table), bottom-up.
std::vector<std::uint8_t> packed_dib_from_bitmap(HBITMAP bitmap);

}  // namespace fm::gdi
