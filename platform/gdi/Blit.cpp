// Block transfers with ternary raster operations, bitmaps and DIBs.
// The operation index byte is a truth table: bit (P << 2 | S << 1 | D) gives the result, applied to every bit of
// the pixel values, so on palette surfaces it works on the index values themselves.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/gdi/Display.h"
#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Objects.h"
#include "platform/win/LastError.h"

namespace fm::gdi {

// Builds the result from the truth table: for every set bit i of rop it ORs in the positions where
// p, s and d hold exactly the combination i stands for. With 0x88, bits 3 and 7 are set, giving
// (~p & s & d) | (p & s & d), which is s & d. The inversions also set bits above the pixel's
// width, so callers mask the result with the surface's value mask.
std::uint32_t apply_rop3(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i)
    if ((rop >> i) & 1u) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

namespace {

// Shifting by 2 lines up each S = 1 entry of the table with its S = 0 partner, and 0x33 keeps one
// comparison per pair; any difference means the source matters. For 0xCC the result is 0x33, so a
// source is needed; for 0xF0 it is 0.
bool uses_source(std::uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
// The same test for P, whose two halves of the table are the two nibbles. 0x5A compares 5 with A
// and needs a pattern; 0xCC compares C with C and does not.
bool uses_pattern(std::uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }

using RopFn = std::uint32_t (*)(std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t);

// The common operations without the general loop; anything else takes apply_rop3.
RopFn rop_function(std::uint8_t rop) {
  // Each shortcut has to equal apply_rop3 for its code. For example 0x0A has bits 1 and 3 set,
  // both with P = 0 and D = 1, hence d & ~p. Results are unmasked 32-bit values here too.
  switch (rop) {
    case 0x00: return [](std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0u; };
    case 0xFF: return [](std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t) { return ~0u; };
    case 0xCC: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t) { return s; };
    case 0x33: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t) { return ~s; };
    case 0x66: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t d) { return s ^ d; };
    case 0x88: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t d) { return s & d; };
    case 0xEE: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t d) { return s | d; };
    case 0x99: return [](std::uint8_t, std::uint32_t, std::uint32_t s, std::uint32_t d) { return ~(s ^ d); };
    case 0xF0: return [](std::uint8_t, std::uint32_t p, std::uint32_t, std::uint32_t) { return p; };
    case 0x5A: return [](std::uint8_t, std::uint32_t p, std::uint32_t, std::uint32_t d) { return p ^ d; };
    case 0x55: return [](std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t d) { return ~d; };
    case 0xAF: return [](std::uint8_t, std::uint32_t p, std::uint32_t, std::uint32_t d) { return d | ~p; };
    case 0x0A: return [](std::uint8_t, std::uint32_t p, std::uint32_t, std::uint32_t d) { return d & ~p; };
    default: return apply_rop3;
  }
}

// A value of T repeated across 64 bits.
template <class T>
std::uint64_t spread(T v) {
  // A byte 0x5A becomes eight copies and a 32-bit value two, so a single 64-bit operation treats
  // all pixels in the word alike.
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < 8 / sizeof(T); ++i) w |= std::uint64_t(v) << (8 * sizeof(T) * i);
  return w;
}

// One row of a common operation on raw values of one width (index bytes or 0x00RRGGBB words), eight bytes at a
// time (the operations are bitwise, so lanes never mix); false for the other codes, which go pixel by pixel. s is
// null when the code takes no source; it never overlaps d.
template <class T>
bool rop_row(std::uint8_t rop, T* d, const T* s, int n, T p, T mask) {
  // Runs op over the row in blocks of 32 bytes, then 8, then single pixels: a row of 45 index
  // bytes takes one block, one word and five single steps. All loads and stores go through memcpy,
  // so neither d nor s needs any alignment beyond that of T.
  auto each = [&](auto op) {
    auto* db = reinterpret_cast<std::uint8_t*>(d);
    const auto* sb = reinterpret_cast<const std::uint8_t*>(s);
    const std::size_t bytes = std::size_t(n) * sizeof(T);
    const std::uint64_t pw = spread(p), mw = spread(mask);
    std::size_t i = 0;
    // Sixteen bytes a lane (the compiler's vector type; plain 64-bit halves where the target has no vectors).
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    const Lanes pv = {pw, pw}, mv = {mw, mw};
    for (; i + 32 <= bytes; i += 32) {
      // The source lanes stay zero when there is no source; the operations used in that case
      // ignore their s argument.
      Lanes d0, d1, s0 = {}, s1 = {};
      std::memcpy(&d0, db + i, 16);
      std::memcpy(&d1, db + i + 16, 16);
      if (sb) {
        std::memcpy(&s0, sb + i, 16);
        std::memcpy(&s1, sb + i + 16, 16);
      }
      // The mask is needed because inversion sets bits outside the pixel value: ~d on a 0x00RRGGBB
      // word would leave 0xFF in the top byte.
      d0 = op(d0, s0, pv) & mv;
      d1 = op(d1, s1, pv) & mv;
      std::memcpy(db + i, &d0, 16);
      std::memcpy(db + i + 16, &d1, 16);
    }
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t dw = 0, sw = 0;
      std::memcpy(&dw, db + i, 8);
      if (sb) std::memcpy(&sw, sb + i, 8);
      dw = op(dw, sw, pw) & mw;
      std::memcpy(db + i, &dw, 8);
    }
    for (; i < bytes; i += sizeof(T)) {
      T dv = 0, sv = 0;
      std::memcpy(&dv, db + i, sizeof(T));
      if (sb) std::memcpy(&sv, sb + i, sizeof(T));
      // Bytes are promoted to int inside op, so the result is masked and cast back to T before it
      // is stored.
      dv = T(op(dv, sv, p) & mask);
      std::memcpy(db + i, &dv, sizeof(T));
    }
  };
  switch (rop) {
    case 0x66: each([](auto d, auto s, auto) { return d ^ s; }); return true;   // SRCINVERT
    case 0x88: each([](auto d, auto s, auto) { return d & s; }); return true;   // SRCAND
    case 0xEE: each([](auto d, auto s, auto) { return d | s; }); return true;   // SRCPAINT
    case 0xCC: each([](auto, auto s, auto) { return s; }); return true;         // SRCCOPY
    case 0x55: each([](auto d, auto, auto) { return ~d; }); return true;        // DSTINVERT
    case 0xF0: each([](auto, auto, auto p) { return p; }); return true;         // PATCOPY
    case 0x5A: each([](auto d, auto, auto p) { return d ^ p; }); return true;   // PATINVERT
    // Nothing has been written at this point, so the caller can run its own loop over the
    // untouched row. Codes such as 0x33 and 0x99 end up here although rop_function has shortcuts
    // for them.
    default: return false;
  }
}

// An intersection that is empty in either direction becomes all zeros. Callers rely on this:
// several test only left against right, which would miss a rectangle that is empty only
// vertically.
RECT clip_to(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}

// How source values become destination values.
struct Translate {
  // Chosen once per transfer by make_translate; the call operator then applies it to each source
  // value.
  enum class Kind { Same, MonoToColour, ColourToMono, Table, Nearest } kind = Kind::Same;
  std::uint32_t fg = 0, bg = 0, src_bk = 0;  // mono rules
  std::vector<std::uint32_t> table;         // 8-bit source to destination
  // Borrowed from the two device contexts and read only by the Nearest kind, so both surfaces must
  // outlive the Translate.
  const Surface* src = nullptr;
  const Surface* dst = nullptr;
  std::uint32_t operator()(std::uint32_t v) const {
    switch (kind) {
      case Kind::Same: return v;
      case Kind::MonoToColour: return v ? bg : fg;
      case Kind::ColourToMono: return v == src_bk ? 1u : 0u;
      // An index beyond the table yields 0 instead of reading past its end.
      case Kind::Table: return v < table.size() ? table[v] : 0u;
      default: return dst->nearest(src->colour_of(v));
    }
  }
};

// Picks the cheapest rule that fits the two formats. by_colour switches off both the mono
// text/background rules and the raw copy, so values are then matched through their actual colours
// even when the formats are equal.
Translate make_translate(DeviceContext& dd, DeviceContext& sd, bool by_colour) {
  Translate t;
  t.src = sd.surface;
  t.dst = dd.surface;
  const Surface& s = *sd.surface;
  const Surface& d = *dd.surface;
  if (!by_colour && s.is_mono() && !d.is_mono()) {
    // Mono to colour: a 0 bit takes the text colour, a 1 bit the background colour.
    t.kind = Translate::Kind::MonoToColour;
    t.fg = device_value(dd, dd.s.text);
    t.bg = device_value(dd, dd.s.bk);
  } else if (!by_colour && !s.is_mono() && d.is_mono()) {
    // Colour to mono: pixels of the source's background colour become 1 (white), all others 0.
    t.kind = Translate::Kind::ColourToMono;
    // The background colour comes from the source context and is expressed as a source pixel
    // value, because the comparison is made on raw source values before any conversion.
    t.src_bk = device_value(sd, sd.s.bk);
  } else if (s.same_format(d) && !by_colour) {
    t.kind = Translate::Kind::Same;
  } else if (s.bits() <= 8) {
    // Does the nearest-colour search once per possible index rather than once per pixel: a value
    // mask of 0xFF gives 256 lookups however large the transfer is.
    t.kind = Translate::Kind::Table;
    std::size_t n = std::size_t(s.value_mask()) + 1;
    t.table.resize(n);
    for (std::size_t i = 0; i < n; ++i) t.table[i] = d.nearest(s.colour_of(std::uint32_t(i)));
  } else {
    // Sources deeper than 8 bits have too many values for a table, so every pixel is searched for
    // separately.
    t.kind = Translate::Kind::Nearest;
  }
  return t;
}

// n source values from (x, y) as destination values, in buf.
template <class T>
const T* translate_row(const Translate& tr, const Surface& src, int x, int y, int n, std::vector<T>& buf) {
  // The returned pointer is into buf and is valid only until the next call with the same buffer.
  // The caller must already have clipped x to x + n and y to the source, as the mono branch reads
  // the row bytes directly.
  buf.resize(std::size_t(n));
  if (tr.kind == Translate::Kind::MonoToColour) {
    const std::uint8_t* r = src.row(y);
    const T fg = T(tr.fg), bg = T(tr.bg);
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 and shifts by 5.
    for (int i = 0; i < n; ++i, ++x) buf[std::size_t(i)] = ((r[x >> 3] >> (7 - (x & 7))) & 1u) ? bg : fg;
  } else {
    for (int i = 0; i < n; ++i) buf[std::size_t(i)] = T(tr(src.get(x + i, y)));
  }
  return buf.data();
}

// The answer is passed to transfer as by_colour. A DIB selected into a memory context is therefore
// converted by its own colours and not by the text and background colours that apply to other
// bitmaps.
bool is_dib_source(DeviceContext& sd) {
  auto* b = object_as<BitmapObject>(sd.s.bitmap);
  return sd.kind == DeviceContext::Kind::Memory && b && b->dib && b->surface.get() == sd.surface;
}

// The general transfer: destination rectangle in device units (w, h may be negative to mirror) from a
// source rectangle in the source's device units; pixels whose source lies outside the source surface are left.
// skip_colour: source pixels of that colour leave the destination alone (TransparentBlt).
BOOL transfer(DeviceContext& dd, POINT dp, int dw, int dh, DeviceContext* sd, POINT sp, int sw, int sh,
              std::uint8_t rop, bool by_colour, std::optional<COLORREF> skip_colour = std::nullopt) {
  // A missing surface fails the call, while empty extents and fully clipped rectangles count as
  // success. An absent source matters only if the operation code reads one.
  if (!dd.surface) return FALSE;
  bool src_used = uses_source(rop);
  if (src_used && (!sd || !sd->surface)) return FALSE;
  // Mirroring: a negative extent on one side only flips the picture.
  bool flip_x = false, flip_y = false;
  // The origin moves to the low edge and the extent turns positive: dp.x = 100 with dw = -20
  // becomes 80 with 20, covering 80 to 99. The flip flag is toggled, not set, so negative extents
  // on both sides cancel out.
  if (dw < 0) { dp.x += dw; dw = -dw; flip_x = !flip_x; }
  if (dh < 0) { dp.y += dh; dh = -dh; flip_y = !flip_y; }
  if (src_used) {
    if (sw < 0) { sp.x += sw; sw = -sw; flip_x = !flip_x; }
    if (sh < 0) { sp.y += sh; sh = -sh; flip_y = !flip_y; }
    if (sw == 0 || sh == 0) return TRUE;
  }
  // Besides skipping empty work, this and the source check above keep the divisions by dw and dh
  // below from dividing by zero.
  if (dw == 0 || dh == 0) return TRUE;
  Surface& dst = *dd.surface;
  std::unique_ptr<Surface> snapshot;
  const Surface* src = nullptr;
  Translate tr;
  if (src_used) {
    src = sd->surface;
    // Compares surfaces, not contexts, since two contexts can share one surface. Working from a
    // copy makes every read see the pixels as they were before the transfer, and it upholds
    // rop_row's rule that source and destination never overlap.
    if (src == &dst) { snapshot = src->clone(); src = snapshot.get(); }
    tr = make_translate(dd, *sd, by_colour);
  }
  Pattern pat;
  if (uses_pattern(rop)) pat = make_pattern(dd, dd.s.brush);
  // A brush that gives no pattern counts as a solid 0 here and the operation still runs, unlike in
  // PatBlt, which then draws nothing.
  if (pat.none) { pat.none = false; pat.solid = true; pat.value = 0; }
  const std::uint32_t mask = dst.value_mask();
  RopFn fn = rop_function(rop);
  // Compared after the signs are removed, so a pure mirror image is not treated as a stretch.
  const bool stretch = src_used && (sw != dw || sh != dh);
  std::vector<std::uint8_t> row_buffer8;
  std::vector<std::uint32_t> row_buffer32;
  RECT dest{dp.x, dp.y, dp.x + dw, dp.y + dh};
  for (const RECT& v : visible_rects(dd)) {
    // The row paths below index destination rows directly with these coordinates, so they depend
    // on visible_rects staying within the surface.
    RECT r = clip_to(v, dest);
    if (r.left >= r.right) continue;
    // Fast path: a straight copy between surfaces of one format.
    if (!skip_colour && rop == 0xCC && !stretch && !flip_x && !flip_y && tr.kind == Translate::Kind::Same && dst.bits() != 1) {
      // Bytes per pixel, not bits: 1 for an 8-bit surface, 4 for a 32-bit one.
      int bpp = dst.bits() / 8;
      for (LONG y = r.top; y < r.bottom; ++y) {
        int sy = int(sp.y + (y - dp.y));
        if (sy < 0 || sy >= src->height()) continue;
        int x0 = int(r.left), x1 = int(r.right);
        int sx0 = int(sp.x + (x0 - dp.x));
        // Cuts off columns left of the source: with sx0 = -5 the destination start moves right by
        // 5 and reading begins at source column 0. The next line does the same at the right edge.
        if (sx0 < 0) { x0 -= sx0; sx0 = 0; }
        if (sx0 + (x1 - x0) > src->width()) x1 = x0 + (src->width() - sx0);
        if (x1 <= x0) continue;
        std::memmove(dst.row(int(y)) + std::size_t(x0) * bpp, src->row(sy) + std::size_t(sx0) * bpp,
                     std::size_t(x1 - x0) * bpp);
      }
      continue;
    }
    // Rows of one format with a solid or no pattern: the operation on the raw values directly; on palette rows
    // for every code, on true-colour rows for the common ones (an empty row answers whether the code is one).
    // Sources of another format are translated a row at a time into a buffer first (a mono block onto a palette
    // window is the browser's scroll step), so the operation still runs on whole rows.
    if (!skip_colour && !stretch && !flip_x && !flip_y && pat.solid && (dst.bits() == 8 || dst.bits() == 32)) {
      const bool translated = src_used && tr.kind != Translate::Kind::Same;
      for (LONG y = r.top; y < r.bottom; ++y) {
        int sy = int(sp.y + (y - dp.y));
        if (src_used && (sy < 0 || sy >= src->height())) continue;
        int x0 = int(r.left), x1 = int(r.right);
        if (src_used) {
          // dp.x - sp.x is the destination column where source column 0 lands. With dp.x = 50 and
          // sp.x = -10 that is 60, so columns 50 to 59 keep their pixels.
          x0 = std::max<int>(x0, int(dp.x - sp.x));
          x1 = std::min<int>(x1, int(dp.x - sp.x) + src->width());
        }
        if (x1 <= x0) continue;
        const int n = x1 - x0, sx0 = int(x0 + sp.x - dp.x);
        if (dst.bits() == 32) {
          auto* drow = reinterpret_cast<std::uint32_t*>(dst.row(int(y))) + x0;
          const std::uint32_t* srow =
              src_used ? reinterpret_cast<const std::uint32_t*>(src->row(sy)) + sx0 : nullptr;
          // Replaces the raw source pointer with the translated row, which starts at index 0 of
          // the buffer, so sx0 must not be added again.
          if (translated) srow = translate_row(tr, *src, sx0, sy, n, row_buffer32);
          if (rop_row<std::uint32_t>(rop, drow, srow, n, pat.value, mask)) continue;
          // Reached only for codes rop_row declined. The unused top byte is stripped from both
          // inputs, and the result is masked again because fn may invert.
          for (int x = 0; x < n; ++x) drow[x] = fn(rop, pat.value, srow ? srow[x] & 0xFFFFFFu : 0u, drow[x] & 0xFFFFFFu) & mask;
          continue;
        }
        std::uint8_t* drow = dst.row(int(y)) + x0;
        const std::uint8_t* srow = src_used ? src->row(sy) + sx0 : nullptr;
        if (translated) srow = translate_row(tr, *src, sx0, sy, n, row_buffer8);
        if (rop_row<std::uint8_t>(rop, drow, srow, n, std::uint8_t(pat.value), std::uint8_t(mask))) continue;
        for (int x = 0; x < n; ++x) drow[x] = std::uint8_t(fn(rop, pat.value, srow ? srow[x] : 0u, drow[x]) & mask);
      }
      continue;
    }
    // What remains goes pixel by pixel: stretched or mirrored pictures, a skipped colour, patterns
    // that are not solid, and 1-bit destinations.
    for (LONG y = r.top; y < r.bottom; ++y) {
      int sy = 0;
      if (src_used) {
        long oy = flip_y ? (dp.y + dh - 1 - y) : (y - dp.y);
        // Integer division picks one source row per destination row, without averaging. Shrinking
        // 10 rows to 4 takes rows 0, 2, 5 and 7.
        sy = int(sp.y + (stretch ? (oy * sh) / dh : oy));
        if (sy < 0 || sy >= src->height()) continue;
      }
      for (LONG x = r.left; x < r.right; ++x) {
        std::uint32_t s = 0;
        if (src_used) {
          long ox = flip_x ? (dp.x + dw - 1 - x) : (x - dp.x);
          // Enlarging repeats columns by the same rule: 2 source columns over 5 destination
          // columns give 0, 0, 0, 1, 1.
          int sx = int(sp.x + (stretch ? (ox * sw) / dw : ox));
          if (sx < 0 || sx >= src->width()) continue;
          std::uint32_t raw = src->get(sx, sy);
          // The comparison uses the source's colour before translation. Otherwise two source
          // colours that map to one destination colour could both be skipped.
          if (skip_colour && src->colour_of(raw) == *skip_colour) continue;
          s = tr(raw);
        }
        // The pattern is looked up by absolute destination position, not by the offset inside the
        // rectangle, so clipping into several pieces does not shift it.
        std::uint32_t p = pat.at(int(x), int(y));
        std::uint32_t d = dst.get(int(x), int(y));
        dst.put(int(x), int(y), fn(rop, p, s, d) & mask);
      }
    }
  }
  return TRUE;
}

// The truth table sits in bits 16 to 23 of a raster operation: SRCCOPY, 0x00CC0020, gives 0xCC.
// The other bits are ignored.
std::uint8_t rop_index(DWORD rop) { return std::uint8_t((rop >> 16) & 0xFF); }

// A temporary memory DC around a surface (DIB conversions use it as a transfer source).
struct TempDc {
  // Only borrows the surface. Callers declare the owning pointer first, so the surface is
  // destroyed after this context.
  DeviceContext d;
  explicit TempDc(Surface* s) { d.surface = s; }
};

// Number of colour table entries that follow the header. A biClrUsed of 0 means the full table,
// and larger counts are capped: 8 bits with 300 gives 256, 4 bits with 5 gives 5. Depths above 8
// have none.
int dib_colours(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 1u << h.biBitCount)) : 1 << h.biBitCount;
}

// DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes.
// The 64-bit product keeps wide rows from overflowing.
std::size_t dib_stride(int width, int bits) { return std::size_t(((std::int64_t(width) * bits + 31) / 32) * 4); }

// Reads the table directly after the header, using biSize to find it. The result may be shorter
// than the depth allows, which is why callers resize it.
std::vector<RGBQUAD> dib_palette(DeviceContext* d, const BITMAPINFO* info, UINT usage) {
  std::vector<RGBQUAD> pal;
  int n = dib_colours(info->bmiHeader);
  const auto* base = reinterpret_cast<const std::uint8_t*>(info) + info->bmiHeader.biSize;
  for (int i = 0; i < n; ++i) {
    if (usage == DIB_PAL_COLORS && d) {
      WORD idx;
      // Copied with memcpy because the table's address need not be aligned for the entry type.
      std::memcpy(&idx, base + 2 * i, 2);
      COLORREF c = resolve_palette_colour(*d, PALETTEINDEX(idx));
      pal.push_back(RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0});
    } else {
      RGBQUAD q;
      std::memcpy(&q, base + 4 * i, 4);
      pal.push_back(q);
    }
  }
  return pal;
}

// A DIB's pixels as a surface: 1-, 4- and 8-bit DIBs become 8-bit index surfaces with the DIB's colours,
// 24- and 32-bit ones 32-bit surfaces. Returns null for formats we do not read.
std::unique_ptr<Surface> surface_from_dib(DeviceContext* d, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!bits || !info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return nullptr;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  int w = h.biWidth, hh = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  bool bottom_up = h.biHeight > 0;
  std::unique_ptr<Surface> s;
  if (bpp <= 8) {
    auto pal = dib_palette(d, info, usage);
    // Entries the DIB did not supply become black, so every index a pixel can hold has a colour: a
    // 4-bit DIB with 5 colours gets 11 black ones.
    pal.resize(std::size_t(1) << bpp);
    s = Surface::create(w, hh, 8, pal, bpp, Surface::Rows::Padded32);
  } else {
    s = Surface::create(w, hh, 32, {}, 8, Surface::Rows::Padded32);
  }
  if (!s) return nullptr;
  std::size_t stride = dib_stride(w, bpp);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  for (int y = 0; y < hh; ++y) {
    // The surface always has its top row first. For a bottom-up DIB of 10 rows, surface row 0 is
    // read from stored row 9.
    const std::uint8_t* row = src + std::size_t(bottom_up ? hh - 1 - y : y) * stride;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v;
      switch (bpp) {
        case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
        // Two pixels share a byte, the left one in the high nibble.
        case 4: v = (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4); break;
        case 8: v = row[x]; break;
        // The bytes are stored blue, green, red and are assembled into 0x00RRGGBB.
        case 24: v = std::uint32_t(row[3 * x]) | (std::uint32_t(row[3 * x + 1]) << 8) | (std::uint32_t(row[3 * x + 2]) << 16); break;
        default: std::memcpy(&v, row + 4 * x, 4); v &= 0xFFFFFF; break;
      }
      s->put(x, y, v);
    }
  }
  return s;
}

// Device-dependent bitmap rows are padded to 2 bytes, not 4: 5 pixels at 1 bit take 2 bytes, at 8
// bits 6 bytes.
std::size_t ddb_stride(const Surface& s) { return std::size_t(((std::int64_t(s.width()) * s.bits() + 15) / 16) * 2); }

BitmapObject* bitmap(HBITMAP h) { return object_as<BitmapObject>(h); }

}  // namespace

// Pattern and destination operations only; the source operand is passed as 0, so codes that read a
// source must be rejected earlier, as PatBlt does. Reversed edges are swapped, and the right and
// bottom edges are exclusive.
void rop3_rect(DeviceContext& d, RECT r, std::uint8_t rop, const Pattern& pat) {
  if (!d.surface || pat.none) return;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  Surface& s = *d.surface;
  const std::uint32_t mask = s.value_mask();
  RopFn fn = rop_function(rop);
  for (const RECT& v : visible_rects(d)) {
    RECT c = clip_to(v, r);
    if (c.left >= c.right) continue;
    if (rop == 0xF0 && pat.solid && s.bits() == 8) {
      for (LONG y = c.top; y < c.bottom; ++y)
        std::memset(s.row(int(y)) + c.left, int(pat.value & mask), std::size_t(c.right - c.left));
      continue;
    }
    if (rop == 0xF0 && pat.solid && s.bits() == 32) {
      for (LONG y = c.top; y < c.bottom; ++y)
        std::fill_n(reinterpret_cast<std::uint32_t*>(s.row(int(y))) + c.left, c.right - c.left, pat.value & mask);
      continue;
    }
    for (LONG y = c.top; y < c.bottom; ++y)
      for (LONG x = c.left; x < c.right; ++x)
        s.put(int(x), int(y), fn(rop, pat.at(int(x), int(y)), 0, s.get(int(x), int(y))) & mask);
  }
}

}  // namespace fm::gdi

using namespace fm::gdi;

BOOL PatBlt(HDC h, int x, int y, int w, int hh, DWORD rop) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  std::uint8_t r = rop_index(rop);
  // There is no source context to read from, so such a code is an error rather than an empty
  // operation.
  if (uses_source(r)) return FALSE;
  // Both corners are converted and the size is taken from their difference. The second may lie
  // left of or above the first; rop3_rect puts them in order.
  POINT p0 = to_device(*d, POINT{x, y}), p1 = to_device(*d, POINT{x + w, y + hh});
  Pattern pat = uses_pattern(r) ? make_pattern(*d, d->s.brush) : Pattern{};
  if (pat.none) return TRUE;
  rop3_rect(*d, RECT{p0.x, p0.y, p1.x, p1.y}, r, pat);
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  DeviceContext* dd = dc(dst);
  DeviceContext* sd = dc(src);
  if (!dd) return FALSE;
  std::uint8_t r = rop_index(rop);
  POINT dp = to_device(*dd, POINT{x, y}), dq = to_device(*dd, POINT{x + w, y + h});
  // A code that ignores the source works with a null source handle, so this test has to come
  // before the check of sd.
  if (!uses_source(r)) return transfer(*dd, dp, dq.x - dp.x, dq.y - dp.y, nullptr, POINT{0, 0}, 0, 0, r, false);
  if (!sd) return FALSE;
  POINT sp = to_device(*sd, POINT{sx, sy});
  // The source extent is the destination's device extent, so this call never stretches, even if
  // the source context has another scale. A negative size flips both sides, which cancels out and
  // copies unmirrored.
  return transfer(*dd, dp, dq.x - dp.x, dq.y - dp.y, sd, sp, dq.x - dp.x, dq.y - dp.y, r, is_dib_source(*sd));
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  DeviceContext* dd = dc(dst);
  DeviceContext* sd = dc(src);
  if (!dd) return FALSE;
  std::uint8_t r = rop_index(rop);
  POINT dp = to_device(*dd, POINT{x, y}), dq = to_device(*dd, POINT{x + w, y + h});
  if (!uses_source(r)) return transfer(*dd, dp, dq.x - dp.x, dq.y - dp.y, nullptr, POINT{0, 0}, 0, 0, r, false);
  if (!sd) return FALSE;
  POINT sp = to_device(*sd, POINT{sx, sy}), sq = to_device(*sd, POINT{sx + sw, sy + sh});
  // Each rectangle is sized by its own context's mapping. Different sizes make transfer stretch,
  // and opposite signs make it mirror.
  return transfer(*dd, dp, dq.x - dp.x, dq.y - dp.y, sd, sp, sq.x - sp.x, sq.y - sp.y, r, is_dib_source(*sd));
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT colour) {
  DeviceContext* dd = dc(dst);
  DeviceContext* sd = dc(src);
  if (!dd || !sd || w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
  POINT dp = to_device(*dd, POINT{x, y}), dq = to_device(*dd, POINT{x + w, y + h});
  POINT sp = to_device(*sd, POINT{sx, sy}), sq = to_device(*sd, POINT{sx + sw, sy + sh});
  // Converting the key to a source pixel value and back yields a colour the source can really
  // hold, so it can compare equal to colour_of of a pixel even on a palette surface.
  COLORREF key = sd->surface ? sd->surface->colour_of(device_value(*sd, colour)) : colour;
  return transfer(*dd, dp, dq.x - dp.x, dq.y - dp.y, sd, sp, sq.x - sp.x, sq.y - sp.y, 0xCC, is_dib_source(*sd), key);
}

// The transfers here write to the surface before they return, so nothing is queued.
BOOL GdiFlush() { return TRUE; }

BOOL ScrollDC(HDC h, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* update_rect) {
  DeviceContext* d = dc(h);
  if (!d || !d->surface) return FALSE;
  Surface& s = *d->surface;
  RECT whole{0, 0, s.width(), s.height()};
  // Turns an optional logical rectangle into an ordered device rectangle clipped to the surface;
  // null means the entire surface. Because sr is clipped this way, every source row and column
  // read below exists.
  auto dev = [&](const RECT* r) {
    if (!r) return whole;
    POINT a = to_device(*d, POINT{r->left, r->top}), b = to_device(*d, POINT{r->right, r->bottom});
    RECT o{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return clip_to(o, whole);
  };
  RECT sr = dev(scroll), cr = dev(clip);
  int ddx = scale_x(*d, dx), ddy = scale_y(*d, dy);
  if (d->s.map_mode != MM_TEXT && d->s.vp_ext.cy < 0) ddy = -ddy;
  auto vis = visible_rects(*d);
  RECT area = clip_to(sr, cr);
  // Destination pixels inside the clip whose source lies inside the scrolled rectangle take the moved bits.
  RECT moved = clip_to(RECT{sr.left + ddx, sr.top + ddy, sr.right + ddx, sr.bottom + ddy}, cr);
  if (s.bits() == 1) {
    // Mono pixels are packed eight to a byte, so they are moved one by one from a copy instead of
    // by whole bytes.
    auto snap = s.clone();
    for (LONG y = moved.top; y < moved.bottom; ++y)
      for_span(vis, int(y), int(moved.left), int(moved.right),
               [&](int x) { s.put(x, int(y), snap->get(x - ddx, int(y) - ddy)); });
  } else if (moved.left < moved.right) {
    // In place, rows in the order that reads every source row before it is written; each source row is taken
    // whole first, so the spans of one row never read what another span wrote.
    const std::size_t bpp = std::size_t(s.bits() / 8);
    std::vector<std::uint8_t> line(std::size_t(moved.right - moved.left) * bpp);
    // Moving down must start at the bottom. With ddy = 3, writing row 3 first would destroy it
    // before row 6 reads it. With ddy = 0 either order works, because each row is buffered in
    // line.
    const int y0 = int(moved.top), y1 = int(moved.bottom), step = ddy > 0 ? -1 : 1;
    for (int y = step > 0 ? y0 : y1 - 1; y >= y0 && y < y1; y += step) {
      std::memcpy(line.data(), s.row(y - ddy) + std::size_t(moved.left - ddx) * bpp, line.size());
      std::uint8_t* out = s.row(y);
      for (const RECT& v : vis) {
        if (y < v.top || y >= v.bottom) continue;
        const LONG a = std::max(moved.left, v.left), b = std::min(moved.right, v.right);
        if (a < b) std::memcpy(out + std::size_t(a) * bpp, line.data() + std::size_t(a - moved.left) * bpp,
                               std::size_t(b - a) * bpp);
      }
    }
  }
  // What the scroll uncovered inside the clipped scroll rectangle needs painting.
  HRGN a = CreateRectRgnIndirect(&area);
  HRGN m = CreateRectRgnIndirect(&moved);
  HRGN u = CreateRectRgn(0, 0, 0, 0);
  // Scrolling a 100-row area up by 10 moves rows 0 to 89 into place and leaves 90 to 99. If
  // nothing moved, the moved region is empty and the whole area is reported.
  CombineRgn(u, a, m, RGN_DIFF);
  RECT box;
  GetRgnBox(u, &box);
  // The caller's region must already exist, as CombineRgn overwrites its contents; it receives
  // device coordinates, whereas update_rect is converted to logical ones.
  if (update) {
    CombineRgn(update, u, nullptr, RGN_COPY);
  }
  if (update_rect) {
    POINT p[2] = {{box.left, box.top}, {box.right, box.bottom}};
    DPtoLP(h, p, 2);
    *update_rect = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
                        std::max(p[0].y, p[1].y)};
  }
  DeleteObject(a);
  DeleteObject(m);
  DeleteObject(u);
  return TRUE;
}

// ---- bitmaps ----------------------------------------------------------------------------------------------
namespace {

// Zero lets creations proceed, a positive number makes that many of the next ones fail, and a
// negative number makes all of them fail until it is changed.
int g_fail_bitmaps = 0;

// Takes ownership of the surface. A null surface and a forced failure leave by the same path, with
// the last error set and no handle added.
HBITMAP add_bitmap(std::unique_ptr<Surface> s, bool dib) {
  if (g_fail_bitmaps != 0) {
    if (g_fail_bitmaps > 0) --g_fail_bitmaps;
    s.reset();
  }
  if (!s) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BitmapObject b;
  b.surface = std::move(s);
  b.dib = dib;
  return reinterpret_cast<HBITMAP>(add_object(OBJ_BITMAP, std::move(b)));
}

std::unique_ptr<Surface> like(const Surface& f, int w, int h) {
  // Finds the fewest bits whose largest value covers the mask, so 0x0F gives 4 and 0xFF gives 8.
  // The new surface thus keeps the index range of the one it copies.
  int index_bits = 1;
  while ((1u << index_bits) - 1 < f.value_mask() && index_bits < 8) ++index_bits;
  return Surface::create(w, h, f.bits(), f.palette(), f.bits() == 8 ? index_bits : 8);
}

}  // namespace

namespace fm::gdi {
void fail_bitmap_creation(int count) { g_fail_bitmaps = count; }
}  // namespace fm::gdi

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w < 0 || h < 0) return nullptr;
  // A zero extent in either direction gives a 1 x 1 mono bitmap, whatever format was asked for.
  if (w == 0 || h == 0) { w = 1; h = 1; bpp = 1; planes = 1; }
  UINT total = planes * bpp;
  std::unique_ptr<Surface> s;
  if (total == 1) s = Surface::create(w, h, 1, {});
  else if (total == 32 || total == 24) s = Surface::create(w, h, 32, {});
  else if (total == 8 || total == 4) {
    auto pal = system_palette().size() >= 16 ? system_palette() : standard_palette16();
    s = Surface::create(w, h, 8, pal, total == 4 ? 4 : 8);
  } else {
    return nullptr;
  }
  if (!s) return nullptr;
  HBITMAP bm = add_bitmap(std::move(s), false);
  if (bits && total != 4 && total != 24) SetBitmapBits(bm, DWORD(ddb_stride(*bitmap(bm)->surface) * DWORD(h)), bits);
  return bm;
}

HBITMAP CreateCompatibleBitmap(HDC h, int w, int hh) {
  DeviceContext* d = dc(h);
  if (!d || w < 0 || hh < 0) return nullptr;
  if (w == 0 || hh == 0) return CreateBitmap(0, 0, 1, 1, nullptr);
  // The format of the DC's surface: a new memory DC holds a 1 x 1 mono bitmap, so its compatible bitmaps are mono.
  if (d->surface) return add_bitmap(like(*d->surface, w, hh), false);
  return add_bitmap(create_display_surface(w, hh), false);
}

LONG SetBitmapBits(HBITMAP h, DWORD bytes, const void* bits) {
  BitmapObject* b = bitmap(h);
  if (!b || !bits) return 0;
  Surface& s = *b->surface;
  std::size_t stride = ddb_stride(s);
  // Only complete rows are copied: 7 bytes at a stride of 2 fill 3 rows and return 6.
  std::size_t rows = std::min<std::size_t>(std::size_t(s.height()), bytes / stride);
  const auto* src = static_cast<const std::uint8_t*>(bits);
  for (std::size_t y = 0; y < rows; ++y) std::memcpy(s.row(int(y)), src + y * stride, stride);
  return LONG(rows * stride);
}

LONG GetBitmapBits(HBITMAP h, LONG bytes, void* bits) {
  BitmapObject* b = bitmap(h);
  if (!b) return 0;
  Surface& s = *b->surface;
  std::size_t stride = ddb_stride(s);
  // Without a buffer the call reports how many bytes the full bitmap needs.
  if (!bits) return LONG(stride * std::size_t(s.height()));
  std::size_t rows = std::min<std::size_t>(std::size_t(s.height()), std::size_t(std::max(bytes, LONG(0))) / stride);
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t y = 0; y < rows; ++y) std::memcpy(out + y * stride, s.row(int(y)), stride);
  return LONG(rows * stride);
}

HBITMAP CreateDIBSection(HDC h, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& bh = info->bmiHeader;
  int bpp = bh.biBitCount;
  if (bh.biCompression != BI_RGB || bh.biWidth <= 0 || bh.biHeight == 0) return nullptr;
  // The caller gets a pointer to the actual pixels, so only depths a surface stores as they are
  // can be accepted; 4 and 24 bits would have to be widened.
  if (bpp != 1 && bpp != 8 && bpp != 32) return nullptr;
  int hh = bh.biHeight < 0 ? -bh.biHeight : bh.biHeight;
  std::vector<RGBQUAD> pal;
  if (bpp <= 8) {
    pal = dib_palette(dc(h), info, usage);
    pal.resize(std::size_t(1) << bpp);
  }
  auto s = Surface::create(bh.biWidth, hh, bpp, pal, 8, Surface::Rows::Padded32, bh.biHeight > 0);
  // Taken before the surface is moved into the bitmap object. Moving the owning pointer does not
  // relocate the surface, so the address still holds, but it is handed out only if add_bitmap
  // succeeded.
  void* data = s ? s->data() : nullptr;
  HBITMAP bm = add_bitmap(std::move(s), true);
  if (bm && bits) *bits = data;
  return bm;
}

int SetDIBits(HDC h, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  BitmapObject* b = bitmap(bm);
  if (!b || !info) return 0;
  auto src = surface_from_dib(dc(h), bits, info, usage);
  if (!src) return 0;
  Surface& dst = *b->surface;
  int hh = src->height();
  bool bottom_up = info->bmiHeader.biHeight > 0;
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    // Bottom-up DIBs count scan lines from the bottom.
    int sy = bottom_up ? hh - 1 - int(start + i) : int(start + i);
    int dy = bottom_up ? dst.height() - 1 - int(start + i) : int(start + i);
    // Lines outside either picture are skipped and not counted in the result.
    if (sy < 0 || sy >= hh || dy < 0 || dy >= dst.height()) continue;
    for (int x = 0; x < std::min(dst.width(), src->width()); ++x)
      dst.put(x, dy, dst.nearest(src->rgb_at(x, sy)));
    ++done;
  }
  return done;
}

int GetDIBits(HDC h, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  BitmapObject* b = bitmap(bm);
  if (!b || !info) return 0;
  const Surface& s = *b->surface;
  BITMAPINFOHEADER& bh = info->bmiHeader;
  if (bh.biBitCount == 0) {  // the caller asks for the format
    bh.biWidth = s.width();
    bh.biHeight = s.height();
    bh.biPlanes = 1;
    bh.biBitCount = WORD(s.bits() == 32 ? 32 : s.bits());
    bh.biCompression = BI_RGB;
    bh.biSizeImage = DWORD(dib_stride(s.width(), bh.biBitCount) * std::size_t(s.height()));
    bh.biClrUsed = 0;
    // With a buffer present the call goes on and delivers the pixels in the format just filled in.
    if (!bits) return 1;
  }
  int bpp = bh.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  bh.biWidth = s.width();
  // The caller's height matters only for its sign, which selects the row order; the size itself is
  // replaced by the bitmap's.
  bool top_down = bh.biHeight < 0;
  bh.biHeight = top_down ? -s.height() : s.height();
  bh.biPlanes = 1;
  bh.biCompression = BI_RGB;
  bh.biSizeImage = DWORD(dib_stride(s.width(), bpp) * std::size_t(s.height()));
  // The colour table: the surface's own colours when they fit, else the system palette.
  std::vector<RGBQUAD> table;
  bool direct = false;
  if (bpp <= 8) {
    std::size_t n = std::size_t(1) << bpp;
    // If every index fits the requested depth, indices are copied unchanged along with the
    // surface's own palette. Otherwise each pixel is matched by colour.
    if (s.bits() <= 8 && std::size_t(s.value_mask()) < n) {
      table = s.palette();
      direct = true;
    } else if (bpp == 1) {
      table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else {
      table = system_palette();
    }
    table.resize(n);
    bh.biClrUsed = 0;
    auto* colours = reinterpret_cast<RGBQUAD*>(reinterpret_cast<std::uint8_t*>(info) + bh.biSize);
    if (usage == DIB_PAL_COLORS) {
      auto* idx = reinterpret_cast<WORD*>(colours);
      for (std::size_t i = 0; i < n; ++i) idx[i] = WORD(i);
    } else {
      std::memcpy(colours, table.data(), n * sizeof(RGBQUAD));
    }
  }
  if (!bits) return int(s.height());
  // A one-pixel surface that serves only for its nearest-colour search over the output table.
  auto out_pal = Surface::create(1, 1, 8, table, 8);
  std::size_t stride = dib_stride(s.width(), bpp);
  auto* out = static_cast<std::uint8_t*>(bits);
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    int row_index = int(start + i);
    if (row_index >= s.height()) break;
    // For bottom-up output, row 0 of the DIB is the last row of the surface.
    int sy = top_down ? row_index : s.height() - 1 - row_index;
    std::uint8_t* row = out + std::size_t(i) * stride;
    // The 1- and 4-bit cases OR their pixels into the row, so it must start at zero; this also
    // clears the padding.
    std::memset(row, 0, stride);
    for (int x = 0; x < s.width(); ++x) {
      std::uint32_t v = s.get(x, sy);
      COLORREF c = s.colour_of(v);
      switch (bpp) {
        case 1: case 4: case 8: {
          // For two colours the channel sum decides, out of a maximum of 765. Grey 128 sums to 384
          // and becomes white, grey 127 sums to 381 and becomes black.
          std::uint32_t idx = direct ? v : (bpp == 1 ? (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384 ? 1u : 0u)
                                                     : out_pal->nearest(c));
          if (bpp == 1) row[x >> 3] |= std::uint8_t((idx & 1) << (7 - (x & 7)));
          else if (bpp == 4) row[x >> 1] |= std::uint8_t((idx & 15) << ((x & 1) ? 0 : 4));
          else row[x] = std::uint8_t(idx);
          break;
        }
        case 24: row[3 * x] = GetBValue(c); row[3 * x + 1] = GetGValue(c); row[3 * x + 2] = GetRValue(c); break;
        default: row[4 * x] = GetBValue(c); row[4 * x + 1] = GetGValue(c); row[4 * x + 2] = GetRValue(c); break;
      }
    }
    ++done;
  }
  return done;
}

HBITMAP CreateDIBitmap(HDC h, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header) return nullptr;
  int w = header->biWidth, hh = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  DeviceContext* d = dc(h);
  // A memory context may hold a mono bitmap, so it is not used as the model; like a null context,
  // it leads to a bitmap in display format.
  HBITMAP bm = d && d->kind != DeviceContext::Kind::Memory ? CreateCompatibleBitmap(h, w, hh)
                                                            : add_bitmap(create_display_surface(w, hh), false);
  if (bm && (init & CBM_INIT) && bits && info) SetDIBits(h, bm, 0, UINT(hh), bits, info, usage);
  return bm;
}

int StretchDIBits(HDC h, int x, int y, int w, int hh, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  DeviceContext* d = dc(h);
  if (!d || printer_call_fails(*d, "StretchDIBits")) return 0;
  auto src = surface_from_dib(d, bits, info, usage);
  if (!src) return 0;
  TempDc t(src.get());
  // Source coordinates of a bottom-up DIB count from its bottom row.
  if (info->bmiHeader.biHeight > 0) sy = src->height() - sy - sh;
  POINT dp = to_device(*d, POINT{x, y}), dq = to_device(*d, POINT{x + w, y + hh});
  // by_colour is set because the temporary context carries no meaningful text or background
  // colours; pixels are converted through the DIB's own colours.
  transfer(*d, dp, dq.x - dp.x, dq.y - dp.y, &t.d, POINT{sx, sy}, sw, sh, rop_index(rop), true);
  // Reports the source lines requested, not the number that survived clipping.
  return sh < 0 ? -sh : sh;
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD w, DWORD hh, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  DeviceContext* d = dc(h);
  if (!d || !info) return 0;
  auto src = surface_from_dib(d, bits, info, usage);
  if (!src) return 0;
  (void)start;
  (void)lines;
  TempDc t(src.get());
  // Converts an offset from the bottom into one from the top: a height of 100 with sy = 10 and hh
  // = 20 starts at row 70.
  if (info->bmiHeader.biHeight > 0) sy = src->height() - sy - int(hh);
  POINT dp = to_device(*d, POINT{x, y});
  // Only the origin goes through the mapping mode. Width and height are used as device pixels on
  // both sides, so the picture is never scaled.
  transfer(*d, dp, int(w), int(hh), &t.d, POINT{sx, sy}, int(w), int(hh), 0xCC, true);
  return int(hh);
}
