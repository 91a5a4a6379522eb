/*
 * Turns a packed DIB into a bitmap and, when it has a usable colour table, a matching logical
 * palette, then draws the two centred in a rectangle. The constructor works in stages, and each
 * early return leaves a usable object: no bitmap draws nothing, and a bitmap without a palette
 * draws in the device's current colours. The object owns both GDI handles and deletes them at the
 * end.
 */
#include "core/client/PaletteBitmap.h"

#include <cstring>

#include "platform/gdi/Dib.h"

namespace fm {

namespace {
constexpr std::size_t kHeaderSize = 40;  // BITMAPINFOHEADER
}

PaletteBitmap::PaletteBitmap(std::span<const std::uint8_t> resource) {
  m_bitmap = gdi::bitmap_from_packed_dib(resource.data(), resource.size());
  if (!m_bitmap || resource.size() < kHeaderSize) return;
  BITMAPINFOHEADER h{};
  std::memcpy(&h, resource.data(), kHeaderSize);
  m_width = h.biWidth;
  // A negative height marks a top-down DIB; only its size matters here.
  m_height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < kHeaderSize || h.biBitCount == 0 || h.biBitCount > 8) return;
  // A used-colour count beyond what the bits can index is not trusted.
  const std::size_t most = std::size_t{1} << h.biBitCount;
  // Zero means a full table. At 4 bits, a count of 0 or 200 gives 16 entries, hence 40 + 64 = 104
  // bytes.
  const std::size_t entries = h.biClrUsed == 0 || h.biClrUsed > most ? most : h.biClrUsed;
  const std::size_t bytes = kHeaderSize + 4 * entries;
  if (h.biSize != kHeaderSize || bytes > resource.size()) return;
  m_header.assign(resource.begin(), resource.begin() + static_cast<std::ptrdiff_t>(bytes));
  std::vector<std::uint8_t> block(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(entries);
  const std::uint8_t* table = m_header.data() + kHeaderSize;
  // The DIB's table stores blue, green, red and a spare byte, while a palette entry wants red
  // first.
  for (std::size_t i = 0; i < entries; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
  m_palette = CreatePalette(lp);
}

PaletteBitmap::~PaletteBitmap() {
  if (m_palette) DeleteObject(m_palette);
  if (m_bitmap) DeleteObject(m_bitmap);
}

void PaletteBitmap::draw_centred(HDC dc, const RECT& rect) const {
  if (!m_bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HPALETTE old_palette = m_palette ? SelectPalette(dc, m_palette, FALSE) : nullptr;
  if (m_palette) RealizePalette(dc);
  HGDIOBJ old = SelectObject(memory, m_bitmap);
  // A picture 40 wide in a rectangle 100 wide starts 30 in; a wider picture gets a negative offset
  // and overhangs both sides.
  const LONG x = rect.left + (rect.right - rect.left - m_width) / 2;
  const LONG y = rect.top + (rect.bottom - rect.top - m_height) / 2;
  BitBlt(dc, x, y, m_width, m_height, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC, since a bitmap still selected into a DC cannot be deleted
  // later.
  SelectObject(memory, old);
  if (old_palette) SelectPalette(dc, old_palette, FALSE);
  DeleteDC(memory);
}

}  // namespace fm
