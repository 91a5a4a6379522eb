// Packed DIBs to and from bitmaps, and .BMP files.
#include "platform/gdi/Dib.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/Surfaces.h"

namespace fm::gdi {
namespace {

// Turns packed DIB bytes into a DIB section, and a bitmap back into such bytes. A .BMP file is
// read whole, loses its file header and goes through the same decoder as other packed DIBs.
// Decoding checks the header, then the sizes of colour table and pixels, and only then creates the
// section. Both directions count pixel data in rows of whole 32-bit units: 5 pixels of 24 bits are
// 120 bits, which round up to 16 bytes.
std::size_t row_bytes(long width, int bits) { return std::size_t(((std::int64_t(width) * bits + 31) / 32) * 4); }

}  // namespace

HBITMAP bitmap_from_packed_dib(const void* data, std::size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  // The bytes may start at any address, so the header is copied out instead of being read through
  // a cast pointer.
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight == 0 || h.biWidth > 65536 || std::abs(h.biHeight) > 65536)
    return nullptr;
  int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  // Colour entries are bounded by 2^bitcount (at most 256).
  std::size_t colours = bits <= 8 ? (h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, std::size_t(1) << bits)
                                                 : std::size_t(1) << bits)
                                  : 0;
  std::size_t table = h.biSize + colours * sizeof(RGBQUAD);
  std::size_t image = row_bytes(h.biWidth, bits) * std::size_t(std::abs(h.biHeight));
  // Testing the table first keeps size - table from wrapping below zero.
  if (table > size || image > size - table) return nullptr;
  // A copy of the header and table in the layout the DIB calls read (header of 40 bytes).
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  BITMAPINFOHEADER hh = h;
  hh.biSize = sizeof(BITMAPINFOHEADER);
  hh.biClrUsed = DWORD(colours);
  std::memcpy(info.data(), &hh, sizeof hh);
  // The table is read from h.biSize onwards, not from a fixed 40 bytes, so the extra fields of a
  // longer header are skipped.
  std::memcpy(info.data() + sizeof hh, static_cast<const std::uint8_t*>(data) + h.biSize, colours * sizeof(RGBQUAD));
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const void* pixels = static_cast<const std::uint8_t*>(data) + table;
  // The section: 1- and 8-bit keep their depth, 4-bit becomes 8-bit, 24-bit becomes 32-bit.
  std::vector<std::uint8_t> sinfo(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  BITMAPINFOHEADER sh = hh;
  sh.biBitCount = WORD(bits == 4 ? 8 : bits == 24 ? 32 : bits);
  std::memcpy(sinfo.data(), &sh, sizeof sh);
  std::memcpy(sinfo.data() + sizeof sh, info.data() + sizeof hh, colours * sizeof(RGBQUAD));
  void* section_bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(sinfo.data()), DIB_RGB_COLORS,
                                &section_bits, nullptr, 0);
  if (!bm) return nullptr;
  // With equal depths the rows have the same layout and direction, since the section's header
  // keeps the sign of biHeight, so one block copy does. Otherwise GDI converts the pixels while
  // drawing them into the section.
  if (bits == sh.biBitCount) {
    std::memcpy(section_bits, pixels, image);
  } else {
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bm);
    StretchDIBits(mem, 0, 0, h.biWidth, std::abs(h.biHeight), 0, 0, h.biWidth, std::abs(h.biHeight), pixels, bi,
                  DIB_RGB_COLORS, SRCCOPY);
    // The bitmap must leave the DC before the DC is deleted, because the caller receives it and
    // has to delete it.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  return bm;
}

HBITMAP load_bitmap_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return nullptr;
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (data.size() < sizeof(BITMAPFILEHEADER)) return nullptr;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, data.data(), sizeof fh);
  if (fh.bfType != 0x4D42) return nullptr;  // "BM"
  return bitmap_from_packed_dib(data.data() + sizeof fh, data.size() - sizeof fh);
}

std::vector<std::uint8_t> packed_dib_from_bitmap(HBITMAP bm) {
  Surface* s = bitmap_surface(bm);
  if (!s) return {};
  int bits = s->bits();
  // With a value mask of 15 the table has 16 entries, although each pixel still takes 8 bits.
  std::size_t colours = bits <= 8 ? (bits == 1 ? 2 : std::min<std::size_t>(256, std::size_t(s->value_mask()) + 1)) : 0;
  // GetDIBits fills a whole table of 2^bits entries; only the used ones go into the packed DIB.
  std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), s->width(), s->height(), 1, WORD(bits), BI_RGB,
                                   0, 0, 0, 0, 0};
  std::size_t image = row_bytes(s->width(), bits) * std::size_t(s->height());
  std::vector<std::uint8_t> out(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + image);
  HDC mem = CreateCompatibleDC(nullptr);
  // The pixels go to the end of the buffer, behind the space kept for header and table. The
  // positive height in the header asks for bottom-up rows.
  int got = GetDIBits(mem, bm, 0, UINT(s->height()), out.data() + out.size() - image, bi, DIB_RGB_COLORS);
  DeleteDC(mem);
  if (got != s->height()) return {};
  // A reader finds the pixels by this count. Left at zero, it would mean 256 entries for an 8-bit
  // picture.
  bi->bmiHeader.biClrUsed = DWORD(colours);
  std::memcpy(out.data(), info.data(), sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
  return out;
}

}  // namespace fm::gdi
