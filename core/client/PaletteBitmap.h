// A bitmap resource (a packed DIB) loaded with its palette, for a block's design-time picture. The colour table
// is bounded by the bit count (at most 256 entries) and checked against the resource's size before it is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace fm {

class PaletteBitmap {
 public:
  explicit PaletteBitmap(std::span<const std::uint8_t> resource);
  ~PaletteBitmap();
  PaletteBitmap(const PaletteBitmap&) = delete;
  PaletteBitmap& operator=(const PaletteBitmap&) = delete;

  HBITMAP bitmap() const { return m_bitmap; }
  HPALETTE palette() const { return m_palette; }
  LONG width() const { return m_width; }
  LONG height() const { return m_height; }
  // The header and colour table as kept: exactly 40 + 4 x entries bytes (empty without a palette).
  const std::vector<std::uint8_t>& header() const { return m_header; }

  // Draws the picture centred in rect with its palette selected and realised.
  void draw_centred(HDC dc, const RECT& rect) const;

 private:
  HBITMAP m_bitmap = nullptr;
  HPALETTE m_palette = nullptr;
  LONG m_width = 0;
  LONG m_height = 0;
  std::vector<std::uint8_t> m_header;
};

}  // namespace fm
