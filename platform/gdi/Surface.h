// A pixel buffer: 1-bit (most significant bit leftmost), 8-bit palette indices or 32-bit 0x00RRGGBB.
// Bitmaps, window surfaces and printer pages all draw into one of these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace fm::gdi {

class Surface {
public:
  enum class Rows { Padded16, Padded32 };  // bitmap rows (the platform's bitmaps) or DIB rows

  // bits: 1, 8 or 32. index_bits: for 8-bit storage, how many low bits the device uses (4 on a 16-colour
  // device), so that raster operations stay inside the palette. palette: entries for 1- and 8-bit surfaces.
  static std::unique_ptr<Surface> create(int width, int height, int bits, std::vector<RGBQUAD> palette,
                                         int index_bits = 8, Rows rows = Rows::Padded16, bool bottom_up = false);

  int width() const { return m_width; }
  int height() const { return m_height; }
  int bits() const { return m_bits; }
  int stride() const { return m_stride; }
  bool bottom_up() const { return m_bottom_up; }
  std::uint32_t value_mask() const { return m_mask; }  // the bits a pixel value holds
  bool is_mono() const { return m_bits == 1; }
  // The palette may be changed through this reference until the next drawing call (it forgets the colour matches).
  std::vector<RGBQUAD>& palette() {
    forget_matches();
    return m_palette;
  }
  const std::vector<RGBQUAD>& palette() const { return m_palette; }

  std::uint8_t* data() { return m_data.data(); }
  const std::uint8_t* data() const { return m_data.data(); }
  std::size_t size_bytes() const { return m_data.size(); }
  std::uint8_t* row(int y) { return m_data.data() + std::size_t(m_bottom_up ? m_height - 1 - y : y) * m_stride; }
  const std::uint8_t* row(int y) const {
    return m_data.data() + std::size_t(m_bottom_up ? m_height - 1 - y : y) * m_stride;
  }

  // Raw pixel values (index or 0x00RRGGBB); callers keep x, y inside the surface.
  std::uint32_t get(int x, int y) const {
    const std::uint8_t* r = row(y);
    switch (m_bits) {
      case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1u;
      case 8: return r[x];
      default: return reinterpret_cast<const std::uint32_t*>(r)[x] & 0xFFFFFFu;
    }
  }
  void put(int x, int y, std::uint32_t v) {
    std::uint8_t* r = row(y);
    switch (m_bits) {
      case 1: {
        std::uint8_t bit = std::uint8_t(0x80u >> (x & 7));
        if (v & 1) r[x >> 3] |= bit; else r[x >> 3] &= std::uint8_t(~bit);
        break;
      }
      case 8: r[x] = std::uint8_t(v); break;
      default: reinterpret_cast<std::uint32_t*>(r)[x] = v & 0xFFFFFFu; break;
    }
  }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  // Colour of a pixel value, and the value that shows the colour best.
  COLORREF colour_of(std::uint32_t value) const;
  COLORREF rgb_at(int x, int y) const { return colour_of(get(x, y)); }
  std::uint32_t nearest(COLORREF rgb) const;

  void fill(std::uint32_t value);
  // New size in place (DCs keep pointing at this surface); the top-left part that fits is kept, the rest is 0.
  void resize(int width, int height);
  std::unique_ptr<Surface> clone() const;
  // Same pixel format and palette: values can be copied without translation.
  bool same_format(const Surface& other) const;

  // What was drawn since the presenter last took it: the bounds of every drawing call through a window's DC
  // (clipped), and the whole surface after a resize. Empty when nothing was drawn.
  void add_damage(const RECT& r);
  RECT take_damage() {
    const RECT r = m_damage;
    m_damage = RECT{};
    return r;
  }
  bool damaged() const { return m_damage.right > m_damage.left && m_damage.bottom > m_damage.top; }

  // Writes the surface as an RGB PNG (palette values turned into colours); whole file through a temporary name.
  bool write_png(const std::string& path) const;

private:
  Surface() = default;
  void forget_matches() const { m_matches.fill(Match{}); }
  // Recent nearest() answers of a palette surface: a line or a text asks for the same colour at every call.
  struct Match {
    COLORREF rgb = 0xFFFFFFFFu;  // no colour
    std::uint32_t value = 0;
  };
  mutable std::array<Match, 16> m_matches;
  int m_width = 0, m_height = 0, m_bits = 8, m_stride = 0;
  bool m_bottom_up = false;
  std::uint32_t m_mask = 0xFF;
  std::vector<RGBQUAD> m_palette;
  std::vector<std::uint8_t> m_data;
  RECT m_damage{};
};

// Reads a PNG into a 32-bit surface (tests compare what was written).
std::unique_ptr<Surface> read_png(const std::string& path);

}  // namespace fm::gdi
