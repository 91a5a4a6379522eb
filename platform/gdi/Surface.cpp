// Pixel buffers, colour lookup and PNG files.
#include "platform/gdi/Surface.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace fm::gdi {

// Holds pixels of 1, 8 or 32 bits in padded rows and translates between stored values and colours.
// Buffers are made by create, which answers null for bad sizes, unsupported depths or lack of
// memory; resize and read_png go through it, while clone copies an existing surface. Palette
// depths find a value with nearest and turn it back with colour_of, and 32-bit pixels skip the
// palette. PNG files are written from any depth but read back as 32-bit surfaces.
std::unique_ptr<Surface> Surface::create(int width, int height, int bits, std::vector<RGBQUAD> palette,
                                         int index_bits, Rows rows, bool bottom_up) {
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 32)) return nullptr;
  // Multiplied in 64 bits so the product can't overflow before the test; 16384 x 16384 is exactly
  // the limit and passes.
  if (std::int64_t(width) * height > (std::int64_t(1) << 28)) return nullptr;  // refuse absurd sizes
  std::unique_ptr<Surface> s(new Surface);
  s->m_width = width;
  s->m_height = height;
  s->m_bits = bits;
  s->m_bottom_up = bottom_up;
  int pad = rows == Rows::Padded16 ? 16 : 32;
  // Rounds the row's bits up to whole 16- or 32-bit units. Ten pixels at 8 bits are 80 bits: 5
  // units or 10 bytes with Padded16, 3 units or 12 bytes with Padded32.
  s->m_stride = int(((std::int64_t(width) * bits + pad - 1) / pad) * (pad / 8));
  // Highest value a pixel may hold: 4 index bits in an 8-bit surface give 15. index_bits is
  // clamped to 1..8 and matters only at 8 bits.
  s->m_mask = bits == 1 ? 1u : bits == 8 ? ((1u << std::min(std::max(index_bits, 1), 8)) - 1u) : 0xFFFFFFu;
  if (bits == 1 && palette.size() < 2) palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  if (bits == 32) palette.clear();
  s->m_palette = std::move(palette);
  try {
    s->m_data.assign(std::size_t(s->m_stride) * height, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;  // reported as a failed creation, never thrown across the interface
  }
  return s;
}

// A 32-bit pixel keeps red in the high byte while COLORREF keeps it in the low one, hence the
// shifts. An index past the palette's end reads as black.
COLORREF Surface::colour_of(std::uint32_t v) const {
  if (m_bits == 32) return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  if (v < m_palette.size()) {
    const RGBQUAD& q = m_palette[v];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  return 0;
}

std::uint32_t Surface::nearest(COLORREF c) const {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (m_bits == 32) return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
  const COLORREF rgb = c & 0xFFFFFFu;
  // A small cache in front of the search: the colour's bits pick one slot, and a colour falling in
  // the same slot replaces the old one. Entries hold palette indexes, so they are right only while
  // the palette stays the same.
  Match& m = m_matches[(rgb ^ (rgb >> 7) ^ (rgb >> 15)) & 15u];
  if (m.rgb == rgb) return m.value;
  std::uint32_t best = 0;
  long best_d = -1;
  // Entries beyond the mask can't be stored in a pixel, so a 256-colour palette with 4 index bits
  // is searched through its first 16 only.
  std::size_t n = std::min<std::size_t>(m_palette.size(), std::size_t(m_mask) + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const RGBQUAD& q = m_palette[i];
    long dr = r - q.rgbRed, dg = g - q.rgbGreen, db = b - q.rgbBlue;
    long dist = dr * dr + dg * dg + db * db;
    // The strict comparison lets the lowest index win among equal distances, duplicates included.
    if (best_d < 0 || dist < best_d) { best_d = dist; best = std::uint32_t(i); }
    if (dist == 0) break;
  }
  m = Match{rgb, best};
  return best;
}

void Surface::fill(std::uint32_t v) {
  // The byte fills cover row padding as well, which holds no pixels.
  if (m_bits == 8) { std::memset(m_data.data(), int(v & 0xFF), m_data.size()); return; }
  if (m_bits == 1) { std::memset(m_data.data(), (v & 1) ? 0xFF : 0, m_data.size()); return; }
  for (int y = 0; y < m_height; ++y) {
    auto* r = reinterpret_cast<std::uint32_t*>(row(y));
    for (int x = 0; x < m_width; ++x) r[x] = v;
  }
}

// Keeps one bounding box, not a list: {0,0,10,10} followed by {50,50,60,60} becomes {0,0,60,60}.
// Empty rectangles are dropped after clipping, as they would otherwise stretch the box.
void Surface::add_damage(const RECT& r) {
  const RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, m_width),
               std::min<LONG>(r.bottom, m_height)};
  if (c.right <= c.left || c.bottom <= c.top) return;
  if (!damaged()) {
    m_damage = c;
    return;
  }
  m_damage = RECT{std::min(m_damage.left, c.left), std::min(m_damage.top, c.top), std::max(m_damage.right, c.right),
                  std::max(m_damage.bottom, c.bottom)};
}

void Surface::resize(int width, int height) {
  if (width <= 0 || height <= 0 || (width == m_width && height == m_height)) return;
  Rows rows = (m_stride * 8) % 32 == 0 && m_stride != ((m_width * m_bits + 15) / 16) * 2 ? Rows::Padded32 : Rows::Padded16;
  auto fresh = create(width, height, m_bits, m_palette, 8, rows, m_bottom_up);
  if (!fresh) return;
  // create was given 8 index bits, so the real mask is carried over before the pixels are copied.
  fresh->m_mask = m_mask;
  for (int y = 0; y < std::min(height, m_height); ++y)
    for (int x = 0; x < std::min(width, m_width); ++x) fresh->put(x, y, get(x, y));
  // Size and stride change only after the copy, because get reads the old buffer through them.
  // Pixels outside the old area stay 0, and the whole surface is marked damaged.
  m_width = width;
  m_height = height;
  m_stride = fresh->m_stride;
  m_damage = RECT{0, 0, width, height};
  m_data = std::move(fresh->m_data);
}

std::unique_ptr<Surface> Surface::clone() const {
  std::unique_ptr<Surface> s(new Surface(*this));
  return s;
}

// Tells whether stored values can be taken over unconverted. Palettes of different length still
// match if the extra entries are black, and entries above the mask are ignored.
bool Surface::same_format(const Surface& o) const {
  if (m_bits != o.m_bits) return false;
  if (m_bits == 32 || m_bits == 1) return true;
  if (m_mask != o.m_mask) return false;
  std::size_t n = std::min<std::size_t>(std::size_t(m_mask) + 1, std::max(m_palette.size(), o.m_palette.size()));
  for (std::size_t i = 0; i < n; ++i) {
    RGBQUAD a = i < m_palette.size() ? m_palette[i] : RGBQUAD{};
    RGBQUAD b = i < o.m_palette.size() ? o.m_palette[i] : RGBQUAD{};
    if (a.rgbRed != b.rgbRed || a.rgbGreen != b.rgbGreen || a.rgbBlue != b.rgbBlue) return false;
  }
  return true;
}

namespace {

// libpng reports errors by longjmp: nothing with a destructor lives in this frame.
bool encode_png(FILE* f, const Surface& s, png_bytep line) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back here with a nonzero result, so this branch cleans up after a failure
  // at any later step too.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(s.width()), png_uint_32(s.height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      COLORREF c = s.rgb_at(x, y);
      line[3 * x] = GetRValue(c);
      line[3 * x + 1] = GetGValue(c);
      line[3 * x + 2] = GetBValue(c);
    }
    png_write_row(png, line);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool Surface::write_png(const std::string& path) const {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // Owned by this frame because a longjmp out of encode_png would skip the vector's destructor
  // there.
  std::vector<png_byte> line(std::size_t(m_width) * 3);
  bool ok = encode_png(f, *this, line.data());
  // Buffered data may reach the disk only at close, so a full disk can first show up here.
  if (std::fclose(f) != 0) ok = false;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) { std::filesystem::remove(tmp, ec); return false; }
  return true;
}

std::unique_ptr<Surface> read_png(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return nullptr;
  // In memory B, G, R, A reads as 0xAARRGGBB on a little-endian machine, which fits the 32-bit
  // pixel layout apart from the alpha byte.
  image.format = PNG_FORMAT_BGRA;
  auto s = Surface::create(int(image.width), int(image.height), 32, {}, 8, Surface::Rows::Padded32);
  // libpng still holds its read state at this point and must be told to free it;
  // png_image_finish_read does that itself, even when it fails.
  if (!s || s->stride() != int(image.width) * 4) { png_image_free(&image); return nullptr; }
  if (!png_image_finish_read(&image, nullptr, s->data(), s->stride(), nullptr)) return nullptr;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) s->put(x, y, s->get(x, y));  // drop alpha
  return s;
}

}  // namespace fm::gdi
