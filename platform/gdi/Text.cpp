// Fonts and text: LOGFONT faces mapped to the DejaVu font files, glyphs rendered by cairo into a coverage mask
// and put onto our buffers (hard-edged on palette and mono surfaces, blended on true colour). Glyph advances are
// whole pixels taken from the hinted font, so text measures the same every time. "Courier" is a raster face:
// 8 x 16 cells rendered once from DejaVu Sans Mono.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <filesystem>

#include "platform/gdi/FaultSeams.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Printer.h"
#include "platform/gdi/Text.h"

namespace fm::gdi {
namespace {

// The three DejaVu designs a font request can end in: family_of chooses one from the LOGFONT and
// font_file turns it into a file name.
enum class Family { Sans, Serif, Mono };

// Changes ASCII letters and leaves other bytes alone, so UTF-8 names survive and the result does
// not depend on the locale. Face names are compared in this form.
std::string lower(std::string s) {
  for (char& c : s) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The variable is read again at each call. Its value becomes part of the file path that keys the
// caches, so another directory leads to new entries instead of stale ones.
std::string font_dir() {
  if (const char* env = std::getenv("FLOWMESH_FONT_DIR")) return env;
  return "/usr/share/fonts/truetype/dejavu";
}

// The serif files call their slanted style Italic and the other two families call it Oblique. Bold
// italic Sans gives DejaVuSans-BoldOblique.ttf, while bold italic Serif gives
// DejaVuSerif-BoldItalic.ttf.
std::string font_file(Family f, bool bold, bool italic) {
  const char* base = f == Family::Serif ? "DejaVuSerif" : f == Family::Mono ? "DejaVuSansMono" : "DejaVuSans";
  std::string style;
  if (bold && italic) style = f == Family::Serif ? "-BoldItalic" : "-BoldOblique";
  else if (bold) style = "-Bold";
  else if (italic) style = f == Family::Serif ? "-Italic" : "-Oblique";
  return font_dir() + "/" + base + style + ".ttf";
}

// One opened font file. A null ft marks a file that could not be opened. The cairo face refers to
// the FreeType face, so ft has to stay open for as long as cairo may be used.
struct Face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
};

// The character first, so that most comparisons end before the file name.
struct AdvanceKey {
  char32_t cp;
  double em, xscale;
  std::string file;
  // The defaulted comparison goes through the members in the order they are declared, so moving a
  // member changes the cost of a lookup but not its result.
  auto operator<=>(const AdvanceKey&) const = default;
};

// State shared by the text functions here. load_face and courier_cell hand out pointers and
// references into these maps; a std::map keeps its elements in place on insertion, but erasing an
// entry would leave those pointers dangling.
struct FontCache {
  FT_Library lib = nullptr;
  std::map<std::string, Face> faces;
  std::map<AdvanceKey, int> advances;  // whole-pixel advances
  std::map<std::pair<char32_t, bool>, std::array<std::uint8_t, 128>> courier;  // raster cells
  std::vector<TextRecord> records;
  bool recording = false;
};

// Built at the first call, so text can be measured whatever the order in which static objects are
// initialised.
FontCache& cache() {
  static FontCache c;
  return c;
}

// Opens a font file once and returns the cached entry, or null when it cannot be used. Callers
// handle null themselves: resolve falls back to fixed design numbers, and the drawing functions
// leave the glyphs out.
Face* load_face(const std::string& file) {
  FontCache& c = cache();
  auto it = c.faces.find(file);
  if (it != c.faces.end()) return it->second.ft ? &it->second : nullptr;
  if (!c.lib && FT_Init_FreeType(&c.lib) != 0) return nullptr;
  Face f;
  if (FT_New_Face(c.lib, file.c_str(), 0, &f.ft) != 0) {
    f.ft = nullptr;
    // The failure is stored as well, so a missing font file costs one attempt to open it and not
    // one per character.
    c.faces[file] = f;
    return nullptr;
  }
  f.cairo = cairo_ft_font_face_create_for_ft_face(f.ft, 0);
  c.faces[file] = f;
  return &c.faces[file];
}

// A font resolved for one DC: which file, at what size, with which metrics, all in device pixels.
struct Resolved {
  bool raster = false;  // the 8 x 16 "Courier" cells
  std::string file;
  // em is the size of the em square in pixels. xscale stretches the glyphs sideways only, and 1
  // keeps their natural width.
  double em = 16, xscale = 1;
  // resolve keeps height equal to ascent + descent in all three of its branches; the baseline and
  // underline positions are worked out on that basis.
  int height = 16, ascent = 12, descent = 4, internal = 0, external = 0, ave = 8, max = 8;
  int weight = FW_NORMAL;
  bool italic = false, underline = false, strike = false, fixed = false, device = false;
  // Tenths of a degree counterclockwise, brought into 0 to 3599 by resolve. Drawing turns the text
  // for 900, 1800 and 2700; other values are drawn like 0.
  int escapement = 0;
  bool antialias = true;
  std::string face;
};

// The face name decides first. The pitch and family bits count only when the name is empty or
// "System", so an unknown name with FIXED_PITCH still ends as Sans. *fixed is written on each
// path.
Family family_of(const LOGFONTA& lf, bool* fixed) {
  std::string f = lower(lf.lfFaceName);
  *fixed = false;
  if (f.find("courier") != std::string::npos || f.find("mono") != std::string::npos || f == "fixedsys" ||
      f == "terminal" || f == "lucida console" || f == "consolas") {
    *fixed = true;
    return Family::Mono;
  }
  // "serif" alone is not enough, because "MS Sans Serif" contains it too: the test for "sans"
  // sends that name on to the Sans family.
  if (f.find("times") != std::string::npos || (f.find("serif") != std::string::npos && f.find("sans") == std::string::npos) ||
      f == "roman" || f == "georgia" || f == "garamond")
    return Family::Serif;
  if (f.empty() || f == "system") {
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) {
      *fixed = true;
      return Family::Mono;
    }
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
  }
  return Family::Sans;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int round_i(double v) { return int(std::lround(v)); }

// Declared ahead because resolve measures the letter x to find the average width, while advance_of
// itself needs the Resolved that is being filled.
int advance_of(const Resolved& r, char32_t cp);

// Turns the font selected in the DC into a file, a size and metrics. The order of the cases
// matters: printer device fonts come first, so one of them named "Courier" wins over the raster
// face, and whatever is left becomes a scaled DejaVu font.
Resolved resolve(DeviceContext& d) {
  LOGFONTA lf{};
  // With no font object selected lf stays zero, which leads to the face name "System", normal
  // weight and a height of 16 pixels.
  if (auto* f = object_as<FontObject>(d.s.font)) lf = f->lf;
  Resolved r;
  r.weight = lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL;
  r.italic = lf.lfItalic != 0;
  r.underline = lf.lfUnderline != 0;
  r.strike = lf.lfStrikeOut != 0;
  // In C++ the remainder keeps the sign of the dividend, so 3600 is added before the second
  // remainder: -900 becomes 2700.
  r.escapement = int(((lf.lfEscapement % 3600) + 3600) % 3600);
  r.face = lf.lfFaceName[0] ? lf.lfFaceName : "System";
  // A DC may have no surface when it only measures. Smooth edges need 32-bit pixels, since a
  // blended colour may have no entry in a palette.
  r.antialias = d.surface && d.surface->bits() == 32 && lf.lfQuality != NONANTIALIASED_QUALITY;
  bool bold = r.weight >= FW_SEMIBOLD;
  std::string lname = lower(lf.lfFaceName);
  // Printer device fonts: fixed-pitch cells of the widths the printer offers.
  if (d.kind == DeviceContext::Kind::Printer || d.kind == DeviceContext::Kind::Info) {
    for (const DeviceFont& df : printer_settings().device_fonts) {
      if (lower(df.face) != lname) continue;
      r.device = r.fixed = true;
      r.file = font_file(Family::Mono, bold, r.italic);
      r.height = df.height;
      // The ascent is rounded and the descent takes what is left, so the two add up to the cell
      // height: a height of 20 gives 16 and 4.
      r.ascent = round_i(df.height * 0.78);
      r.descent = df.height - r.ascent;
      r.ave = r.max = df.width;
      Face* f = load_face(r.file);
      // Design sizes to use when the font file cannot be opened, so that the printer font still
      // gets metrics and a finite xscale.
      double upm = f ? f->ft->units_per_EM : 2048;
      double adv = f ? f->ft->max_advance_width : 1233;
      r.em = df.height / 1.17;
      // Squeezes or stretches the glyphs so that the widest advance fills the printer's cell. For
      // a 10 x 20 cell and the fallback numbers, em is 17.09, the natural advance 10.29 and xscale
      // about 0.97.
      r.xscale = df.width / (adv * r.em / upm);
      return r;
    }
  }
  // The exact name is needed here: "Courier New" goes on to the scaled fonts. The height and width
  // asked for are ignored, because the cells have one size.
  if (lname == "courier" || (lname.empty() && (lf.lfPitchAndFamily & 3) == FIXED_PITCH)) {
    r.raster = r.fixed = true;
    r.face = "Courier";
    r.file = font_file(Family::Mono, bold, false);
    r.height = 16; r.ascent = 12; r.descent = 4; r.ave = 8; r.max = 8; r.em = 13;
    r.internal = 3;
    return r;
  }
  Family fam = family_of(lf, &r.fixed);
  r.file = font_file(fam, bold, r.italic);
  Face* f = load_face(r.file);
  double upm = f ? f->ft->units_per_EM : 2048;
  // FreeType gives the descender as a negative number below the baseline; the sign is turned so
  // that asc + desc is the full cell in design units.
  double asc = f ? f->ft->ascender : 1901, desc = f ? -f->ft->descender : 483;
  // FreeType's height is the distance from one baseline to the next, so what exceeds ascent plus
  // descent is the gap between lines. Fonts with less than that get 0.
  double gap = f ? std::max(0.0, double(f->ft->height) - asc - desc) : 0;
  // The limit is applied before the sign is turned, because negating the smallest LONG would
  // overflow. A height of 0 means 16 device pixels and is not scaled by the mapping mode.
  int h = lf.lfHeight ? scale_y(d, int(lf.lfHeight < 0 ? -std::max(lf.lfHeight, -1000000) : std::min(lf.lfHeight, 1000000))) : 16;
  h = std::clamp(h, 1, 2048);  // beyond that a glyph is larger than any surface we draw on
  // A positive height is the whole cell and a negative one the em square. With 1901 + 483 design
  // units of 2048, h = 16 gives em 13.74 and height 16 as a cell height, but em 16 and height 19
  // as a character height.
  if (lf.lfHeight >= 0) {  // cell height
    r.em = h * upm / (asc + desc);
    r.height = h;
  } else {  // character height
    r.em = h;
    r.height = round_i((asc + desc) * r.em / upm);
  }
  r.ascent = round_i(asc * r.em / upm);
  // Taken as the remainder instead of being rounded by itself; two separate roundings could add up
  // to one pixel more or less than the height.
  r.descent = r.height - r.ascent;
  r.internal = std::max(0, r.height - round_i(r.em));
  r.external = round_i(gap * r.em / upm);
  r.max = f ? round_i(f->ft->max_advance_width * r.em / upm) : round_i(r.em);
  // Needs file, em and xscale as set above, since advance_of uses them to measure and as its cache
  // key. xscale is still 1 here, so this is the natural width.
  r.ave = advance_of(r, U'x');
  // lfWidth asks for an average width, so the stretch is that width over the natural one: 10
  // wanted with an x of 8 pixels gives 1.25. The average is then measured again, because hinting
  // and rounding may not land exactly on the width asked for.
  if (lf.lfWidth > 0 && r.ave > 0) {
    r.xscale = double(scale_x(d, int(lf.lfWidth))) / r.ave;
    r.ave = advance_of(r, U'x');
    r.max = round_i(r.max * r.xscale);
  }
  return r;
}

// Builds a cairo font for one size, or returns null on failure. The caller owns the result and
// must release it with cairo_scaled_font_destroy.
cairo_scaled_font_t* scaled_font(const Resolved& r, bool antialias) {
  Face* f = load_face(r.file);
  if (!f) return nullptr;
  cairo_matrix_t fm, ctm;
  cairo_matrix_init(&fm, r.em * r.xscale, 0, 0, r.em, 0, 0);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* o = cairo_font_options_create();
  // Hinted metrics round the advances to whole pixels. The layout adds up integer advances, so
  // without this the drawn glyphs and the measured widths would drift apart.
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(o, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(f->cairo, &fm, &ctm, o);
  cairo_font_options_destroy(o);
  // cairo reports a failure through the status of the object it returns and not through a null
  // pointer, so the status has to be checked before the font is used.
  if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(sf);
    return nullptr;
  }
  return sf;
}

// Glyph 0 is the font's own "missing character" glyph; it is also the answer when the file cannot
// be opened.
unsigned long glyph_index(const Resolved& r, char32_t cp) {
  Face* f = load_face(r.file);
  return f ? FT_Get_Char_Index(f->ft, FT_ULong(cp)) : 0;
}

// Width of one character in whole pixels, looked up by character, size, stretch and file. If the
// font cannot be built the width is 0, and that is remembered too.
int advance_of(const Resolved& r, char32_t cp) {
  // Cell fonts give the same width to whatever character is asked for, so five characters of the
  // raster face measure 40 pixels.
  if (r.raster || r.device) return r.ave;
  FontCache& c = cache();
  AdvanceKey key{cp, r.em, r.xscale, r.file};
  auto it = c.advances.find(key);
  if (it != c.advances.end()) return it->second;
  int adv = 0;
  if (cairo_scaled_font_t* sf = scaled_font(r, false)) {
    cairo_glyph_t g{glyph_index(r, cp), 0, 0};
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(sf, &g, 1, &e);
    adv = round_i(e.x_advance);
    cairo_scaled_font_destroy(sf);
  }
  c.advances.emplace(std::move(key), adv);
  return adv;
}

// Turns UTF-8 into one code point per character. A broken sequence costs a single byte and gives
// "?", so decoding picks up again at the next byte: C3 followed by "A" becomes "?A", while C3 A9
// becomes U+00E9.
std::u32string decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte tell the length: 0 for one byte, 110 for two, 1110 for
    // three, 11110 for four. A continuation byte in this place gives 0 and is treated as broken.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + std::size_t(n) > s.size()) { out.push_back(U'?'); ++i; continue; }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    bool bad = false;
    for (int k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
      if ((cc & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (bad) { out.push_back(U'?'); ++i; continue; }
    out.push_back(cp);
    i += std::size_t(n);
  }
  return out;
}

// One raster "Courier" cell: 8 x 16 coverage (0 or 255), baseline at row 12.
const std::array<std::uint8_t, 128>& courier_cell(const Resolved& r, char32_t cp) {
  FontCache& c = cache();
  bool bold = r.weight >= FW_SEMIBOLD;
  // Character and weight are enough as a key, because the raster face has one size and resolve
  // picks its file without regard to italic.
  auto key = std::make_pair(cp, bold);
  auto it = c.courier.find(key);
  if (it != c.courier.end()) return it->second;
  // Stays blank if the font cannot be loaded; the blank cell is cached like a rendered one.
  std::array<std::uint8_t, 128> cell{};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 16);
  cairo_t* cr = cairo_create(s);
  if (cairo_scaled_font_t* sf = scaled_font(r, false)) {
    cairo_set_scaled_font(cr, sf);
    cairo_glyph_t g{glyph_index(r, cp), 0, 12};
    cairo_show_glyphs(cr, &g, 1);
    cairo_scaled_font_destroy(sf);
  }
  // cairo may hold back drawing, so the surface must be flushed before its bytes are read
  // directly.
  cairo_surface_flush(s);
  const unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) cell[std::size_t(y * 8 + x)] = px[y * stride + x] >= 128 ? 255 : 0;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return c.courier[key] = cell;
}

// Coverage mask of part of a line of text in text space: mask column mx (x0 <= mx < x0 + width) is text point
// mx - pad from the left end of the text box, row my is my from its top. Only the columns that can be seen are
// rendered, so a very long line costs no more than the surface it lands on.
struct Mask {
  // pad is the number of extra columns on both sides of the text box, for slanted or wide glyphs
  // that reach beyond their advance.
  int x0 = 0, width = 0, height = 0, pad = 0;
  std::vector<std::uint8_t> a;
  // There is no range check: mx is counted from the padded left edge and not from x0, and must lie
  // in x0 up to x0 + width.
  unsigned at(int mx, int my) const { return a[std::size_t(my) * std::size_t(width) + std::size_t(mx - x0)]; }
};

// text and pos run in parallel, total is the width of the line, and lo and hi are the wanted mask
// columns, hi excluded. They are cut to the padded text box before the buffer is allocated.
Mask render(const Resolved& r, const std::u32string& text, const std::vector<int>& pos, int total, int lo, int hi) {
  Mask m;
  // An em of 16 gives 2 + 4 = 6 columns. draw_text_line works out the same number to turn visible
  // columns into lo and hi, so the two formulas have to change together.
  m.pad = r.raster || r.device ? 0 : 2 + round_i(r.em * 0.25);
  lo = std::max(lo, 0);
  hi = std::min(hi, total + 2 * m.pad);
  m.x0 = lo;
  m.width = hi - lo;
  m.height = r.height;
  // Setting the width to 0 makes the caller's loops end at once, so the empty buffer is not read.
  if (m.width <= 0 || m.height <= 0) { m.width = 0; return m; }
  m.a.assign(std::size_t(m.width) * std::size_t(m.height), 0);
  if (r.raster) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Skips cells that lie wholly outside lo to hi; a cell that is partly inside is cut column
      // by column below.
      if (pos[i] + 8 <= lo || pos[i] >= hi) continue;
      const auto& cell = courier_cell(r, text[i]);
      for (int y = 0; y < 16 && y < m.height; ++y)
        for (int x = 0; x < 8; ++x) {
          int mx = pos[i] + x;
          if (mx >= lo && mx < hi) m.a[std::size_t(y) * std::size_t(m.width) + std::size_t(mx - lo)] = cell[std::size_t(y * 8 + x)];
        }
    }
  } else if (cairo_scaled_font_t* sf = scaled_font(r, r.antialias)) {
    // In tiles that cairo's image surfaces can hold, each with the glyphs that can reach it.
    const int tile = 4096;
    // A glyph may put ink outside its own advance, so those starting a little outside the tile are
    // drawn too. Near a border the same glyph goes into both tiles, and each keeps its part. For
    // an em of 16 and no stretch the reach is 36 pixels.
    const double reach = 2 * r.em * r.xscale + 4;
    for (int t0 = lo; t0 < hi; t0 += tile) {
      int tw = std::min(tile, hi - t0);
      cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, tw, m.height);
      // A tile that cannot be created stays blank and the rest of the line is still rendered.
      if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) { cairo_surface_destroy(cs); continue; }
      cairo_t* cr = cairo_create(cs);
      cairo_set_scaled_font(cr, sf);
      std::vector<cairo_glyph_t> glyphs;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // From text position to tile column: a glyph at 4100 with a pad of 6 lands in column 10 of
        // the tile that starts at 4096.
        double gx = pos[i] + m.pad - t0;
        if (gx < -reach || gx > tw + reach) continue;
        glyphs.push_back(cairo_glyph_t{glyph_index(r, text[i]), gx, double(r.ascent)});
      }
      if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
      cairo_surface_flush(cs);
      const unsigned char* px = cairo_image_surface_get_data(cs);
      int stride = cairo_image_surface_get_stride(cs);
      // Copied row by row, because cairo may pad its rows while the mask has none; a copy in one
      // piece would shear the text.
      if (px)
        for (int y = 0; y < m.height; ++y)
          std::memcpy(&m.a[std::size_t(y) * std::size_t(m.width) + std::size_t(t0 - lo)], px + std::size_t(y) * std::size_t(stride),
                      std::size_t(tw));
      cairo_destroy(cr);
      cairo_surface_destroy(cs);
    }
    cairo_scaled_font_destroy(sf);
  }
  // Fills whole rows across the text box, without the pad on either side, so an underline is
  // exactly as long as the measured text.
  auto bar = [&](int y, int thick) {
    for (int t = 0; t < thick; ++t) {
      int yy = y + t;
      if (yy < 0 || yy >= m.height) continue;
      for (int x = std::max(m.pad, lo); x < std::min(m.pad + total, hi); ++x)
        m.a[std::size_t(yy) * std::size_t(m.width) + std::size_t(x - lo)] = 255;
    }
  };
  int thick = std::max(1, round_i(r.em / 14.0));
  // The underline sits half the descent below the baseline, at least one pixel, and is held inside
  // the cell: with ascent 13, descent 3 and height 16 it starts at row 14. The strikeout starts at
  // 13 - 4 = 9. draw_text_line repeats these formulas for printed text.
  if (r.underline) bar(std::min(r.height - 1, r.ascent + std::max(1, r.descent / 2)), thick);
  if (r.strike) bar(r.ascent - std::max(1, r.ascent / 3), thick);
  return m;
}

struct Layout {
  std::u32string text;
  std::vector<int> pos;  // x of each glyph from the start
  int width = 0;
};

// Places the characters one after another. dx, if given, needs an entry for each decoded
// character, in logical units, and replaces the font's advances; each entry is scaled by itself,
// so rounding happens per character.
Layout layout(DeviceContext& d, const Resolved& r, const std::string& s, const INT* dx) {
  Layout l;
  l.text = decode(s);
  int x = 0;
  for (std::size_t i = 0; i < l.text.size(); ++i) {
    l.pos.push_back(x);
    x += dx ? scale_x(d, dx[i]) : advance_of(r, l.text[i]);
  }
  l.width = x;
  return l;
}

}  // namespace

// A line of printed text kept as glyphs beside its pixels. draw_print_text draws it again at the
// output's own resolution, and ink holds the old page pixels so that remove_text_ink can take the
// pixel version out.
struct PrintText {
  std::string file;
  double em = 0, xscale = 1;
  int escapement = 0;
  POINT ref{};
  // u0 and v0 are the top-left corner of the text box relative to ref, before the escapement turns
  // it.
  int u0 = 0, v0 = 0, ascent = 0, width = 0, height = 0;
  bool underline = false, strike = false;
  double bar_thick = 1;
  int underline_v = 0, strike_v = 0;
  std::vector<cairo_glyph_t> glyphs;  // text space, relative to the reference point
  std::vector<RECT> clip;             // device
  struct Ink { int x, y; std::uint32_t old; };
  std::vector<Ink> ink;
};

namespace {

// Weighted mean of two channel values, where 127 rounds to the nearest. a = 0 returns under and a
// = 255 returns over; 255 under 0 with a = 128 gives 32512 / 255 = 127.
std::uint8_t blend(std::uint8_t under, std::uint8_t over, unsigned a) {
  return std::uint8_t((over * a + under * (255 - a) + 127) / 255);
}

}  // namespace

// Goes from the last write to the first, so that a pixel listed twice would end with its earliest
// value. The bounds are tested because put does not test them.
void remove_text_ink(Surface& page, const PrintText& t) {
  for (auto it = t.ink.rbegin(); it != t.ink.rend(); ++it)
    if (page.contains(it->x, it->y)) page.put(it->x, it->y, it->old);
}

// context must be a cairo_t. The state is saved and restored around the drawing, so the clip,
// rotation and font set here do not reach the next item on the page.
void draw_print_text(void* context, const PrintText& t) {
  auto* cr = static_cast<cairo_t*>(context);
  Face* f = load_face(t.file);
  if (!f) return;
  cairo_save(cr);
  cairo_new_path(cr);
  // The rectangles form one path, so the clip is their union. An empty list clips everything away.
  for (const RECT& r : t.clip) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  cairo_translate(cr, t.ref.x, t.ref.y);
  switch (t.escapement) {
    // cairo's y axis points down, so a positive angle turns clockwise and the counterclockwise
    // escapement of 90 degrees needs a negative one. The result matches map in draw_text_line: (u,
    // v) goes to (v, -u).
    case 900: cairo_rotate(cr, -M_PI / 2); break;
    case 1800: cairo_rotate(cr, M_PI); break;
    case 2700: cairo_rotate(cr, M_PI / 2); break;
    default: break;
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_face(cr, f->cairo);
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.em * t.xscale, 0, 0, t.em, 0, 0);
  cairo_set_font_matrix(cr, &m);
  cairo_show_glyphs(cr, t.glyphs.data(), int(t.glyphs.size()));
  if (t.underline) cairo_rectangle(cr, t.u0, t.v0 + t.underline_v, t.width, t.bar_thick);
  if (t.strike) cairo_rectangle(cr, t.u0, t.v0 + t.strike_v, t.width, t.bar_thick);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Starting discards the earlier records. Stopping keeps them, so they can be read until the next
// start.
void start_text_recording() { cache().records.clear(); cache().recording = true; }
void stop_text_recording() { cache().recording = false; }
const std::vector<TextRecord>& recorded_text() { return cache().records; }

// The size is in device pixels; the GetTextExtentPoint32 functions convert it to logical units. An
// empty string has width 0 but still the height of the font.
SIZE text_extent(DeviceContext& d, const std::string& s) {
  Resolved r = resolve(d);
  Layout l = layout(d, r, s, nullptr);
  return SIZE{l.width, r.height};
}

void text_metrics(DeviceContext& d, TEXTMETRICA* tm) {
  Resolved r = resolve(d);
  std::memset(tm, 0, sizeof *tm);
  tm->tmHeight = r.height;
  tm->tmAscent = r.ascent;
  tm->tmDescent = r.descent;
  tm->tmInternalLeading = r.internal;
  tm->tmExternalLeading = r.external;
  tm->tmAveCharWidth = r.ave;
  tm->tmMaxCharWidth = r.max;
  tm->tmWeight = r.weight;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = r.italic ? 255 : 0;
  tm->tmUnderlined = r.underline ? 255 : 0;
  tm->tmStruckOut = r.strike ? 255 : 0;
  BYTE pf = r.fixed ? FF_MODERN : FF_SWISS;
  if (!r.fixed) pf |= TMPF_FIXED_PITCH;  // set means variable pitch
  // The raster face sets none of these bits. The | binds tighter than the ?:, so a font that is
  // not a device font gets both TRUETYPE and VECTOR.
  if (!r.raster) pf |= r.device ? TMPF_DEVICE : TMPF_TRUETYPE | TMPF_VECTOR;
  tm->tmPitchAndFamily = pf;
  tm->tmCharSet = ANSI_CHARSET;
}

// Draws one line: first the opaque rectangle, then the background of the text box, then the
// glyphs, since later steps paint over earlier ones. x and y are logical and are ignored under
// TA_UPDATECP; opaque and clip_rect are already in device pixels.
void draw_text_line(DeviceContext& d, int x, int y, const std::string& s, const INT* dx, const RECT* opaque,
                    const RECT* clip_rect) {
  if (!d.surface) return;
  Surface& surf = *d.surface;
  Resolved r = resolve(d);
  Layout l = layout(d, r, s, dx);
  bool update_cp = (d.s.align & TA_UPDATECP) != 0;
  POINT p = to_device(d, update_cp ? d.s.pos : POINT{x, y});
  int u0 = 0, v0 = 0;  // the text box's top-left, relative to the reference point, in text space
  // TA_CENTER contains the bit of TA_RIGHT, so the alignment is masked with TA_CENTER and compared
  // as a whole value. Testing single bits would take centred text for right-aligned text.
  // TA_BASELINE and TA_BOTTOM below work the same way.
  switch (d.s.align & TA_CENTER) {
    case TA_RIGHT: u0 = -l.width; break;
    case TA_CENTER: u0 = -l.width / 2; break;
    default: break;
  }
  switch (d.s.align & TA_BASELINE) {
    case TA_BOTTOM: v0 = -r.height; break;
    case TA_BASELINE: v0 = -r.ascent; break;
    default: break;
  }
  // Text space to device: escapements of 0, 90, 180 and 270 degrees.
  auto map = [&](int u, int v) {
    switch (r.escapement) {
      case 900: return POINT{p.x + v, p.y - u};
      case 1800: return POINT{p.x - u, p.y - v};
      case 2700: return POINT{p.x - v, p.y + u};
      default: return POINT{p.x + u, p.y + v};
    }
  };
  auto vis = visible_rects(d);
  if (clip_rect) {
    std::vector<RECT> c;
    for (const RECT& v : vis) {
      RECT i;
      if (IntersectRect(&i, &v, clip_rect)) c.push_back(i);
    }
    vis = c;
  }
  std::uint32_t bkv = device_value(d, d.s.bk);
  // Filled whatever the background mode is, and not turned by the escapement. Going through vis
  // keeps put inside the visible area.
  if (opaque) {
    for (LONG yy = opaque->top; yy < opaque->bottom; ++yy)
      for_span(vis, int(yy), int(opaque->left), int(opaque->right), [&](int xx) { surf.put(xx, int(yy), bkv); });
  }
  // The part of the line (text-space u from the reference point) that can reach a visible pixel.
  long ulo = 0, uhi = 0;
  if (!vis.empty()) {
    RECT vb = vis[0];
    for (const RECT& v : vis) UnionRect(&vb, &vb, &v);
    switch (r.escapement) {
      // Solves map for u over the visible rows. With p.y = 100 and rows 20 to 79 (bottom 80), u
      // runs from 21 to 80; the + 1 in uhi makes it the excluded end, 81.
      case 900: ulo = p.y - vb.bottom + 1; uhi = p.y - vb.top + 1; break;
      case 1800: ulo = p.x - vb.right + 1; uhi = p.x - vb.left + 1; break;
      case 2700: ulo = vb.top - p.y; uhi = vb.bottom - p.y; break;
      default: ulo = vb.left - p.x; uhi = vb.right - p.x; break;
    }
  }
  if (d.s.bk_mode == OPAQUE) {
    // u counts from the left of the text box here, so u0 is taken off the visible range and added
    // again inside map.
    int ua = int(std::max<long>(0, ulo - u0)), ub = int(std::min<long>(l.width, uhi - u0));
    for (int v = 0; v < r.height; ++v)
      for (int u = ua; u < ub; ++u) {
        POINT q = map(u0 + u, v0 + v);
        if (visible(vis, int(q.x), int(q.y))) surf.put(int(q.x), int(q.y), bkv);
      }
  }
  const int pad = r.raster || r.device ? 0 : 2 + round_i(r.em * 0.25);
  // Visible columns become mask columns by taking off u0 and adding pad. They are limited while
  // still long, before the conversion to int.
  Mask m = render(r, l.text, l.pos, l.width, int(std::max<long>(INT32_MIN / 2, ulo - u0 + pad)),
                  int(std::min<long>(INT32_MAX / 2, uhi - u0 + pad)));
  std::uint32_t fgv = device_value(d, d.s.text);
  std::shared_ptr<PrintText> pt;
  // Printed lines are also kept as glyphs, except on a mono page when the text's pixel value is 1:
  // such text stays in the pixels alone, as draw_print_text paints in black.
  if (printing_page(d) && !(surf.is_mono() && fgv == 1)) {
    pt = std::make_shared<PrintText>();
    pt->file = r.file;
    pt->em = r.raster ? 13 : r.em;
    pt->xscale = r.xscale;
    pt->escapement = r.escapement;
    pt->ref = p;
    pt->u0 = u0;
    pt->v0 = v0;
    pt->ascent = r.ascent;
    pt->width = l.width;
    pt->height = r.height;
    pt->underline = r.underline;
    pt->strike = r.strike;
    pt->bar_thick = std::max(1, round_i(r.em / 14.0));
    pt->underline_v = std::min(r.height - 1, r.ascent + std::max(1, r.descent / 2));
    pt->strike_v = r.ascent - std::max(1, r.ascent / 3);
    for (std::size_t i = 0; i < l.text.size(); ++i)
      pt->glyphs.push_back(cairo_glyph_t{glyph_index(r, l.text[i]), double(u0 + l.pos[i]), double(v0 + r.ascent)});
    // Taken after clip_rect has been applied, so the glyph version is cut exactly like the pixels.
    pt->clip = vis;
  }
  // fgv is a raw pixel value for put; blending needs the colour channels, so the colour is
  // resolved a second time as a COLORREF.
  COLORREF fg = resolve_palette_colour(d, d.s.text);
  for (int my = 0; my < m.height; ++my)
    for (int mx = m.x0; mx < m.x0 + m.width; ++mx) {
      unsigned a = m.at(mx, my);
      if (!a) continue;
      POINT q = map(u0 + mx - m.pad, v0 + my);
      if (!visible(vis, int(q.x), int(q.y))) continue;
      // Hard-edged case: a pixel is set in full from a coverage of 128 upwards and left alone
      // below that.
      if (surf.bits() != 32 || !r.antialias) {
        if (a < 128) continue;
        // Must come before put, as it saves the pixel that is about to be overwritten.
        if (pt) pt->ink.push_back(PrintText::Ink{int(q.x), int(q.y), surf.get(int(q.x), int(q.y))});
        surf.put(int(q.x), int(q.y), fgv);
        continue;
      }
      // The surface holds red in the high byte while a COLORREF holds it in the low byte, so the
      // channels are taken apart and blended one at a time.
      std::uint32_t under = surf.get(int(q.x), int(q.y));
      std::uint32_t out = (std::uint32_t(blend(BYTE(under >> 16), GetRValue(fg), a)) << 16) |
                          (std::uint32_t(blend(BYTE(under >> 8), GetGValue(fg), a)) << 8) |
                          blend(BYTE(under), GetBValue(fg), a);
      surf.put(int(q.x), int(q.y), out);
    }
  if (pt) add_print_text(d, std::move(pt));
  FontCache& c = cache();
  if (c.recording) {
    // The recorded position is the mapped top-left of the text box in device pixels, with
    // alignment already applied, and not the x and y that were passed in.
    POINT o = map(u0, v0);
    c.records.push_back(TextRecord{d.hwnd, int(o.x), int(o.y), s, r.face, r.height, d.s.text});
  }
  if (update_cp) {
    if (r.escapement == 2700) d.s.pos.y += l.width;
    else d.s.pos.x += l.width;
  }
}

}  // namespace fm::gdi

using namespace fm::gdi;

namespace {

// A negative length means the string ends at its zero byte. A null pointer gives an empty string
// whatever the length.
std::string text_of(const char* s, int n) {
  if (!s) return {};
  return n < 0 ? std::string(s) : std::string(s, std::size_t(n));
}

// No list means stops every 8 average widths, one entry means multiples of it, and several are
// tried in order, with the default steps after the last. The result lies beyond x: with an average
// of 8 and origin 0, x = 64 gives 128.
int resolve_tab(const INT* tabs, int count, int origin, int x, int ave) {
  // The next tab stop after x (relative to origin).
  int rel = x - origin;
  if (count <= 0 || !tabs) {
    int step = 8 * std::max(ave, 1);
    return origin + (rel / step + 1) * step;
  }
  if (count == 1) {
    int step = std::max(tabs[0], 1);
    return origin + (rel / step + 1) * step;
  }
  for (int i = 0; i < count; ++i)
    if (tabs[i] > rel) return origin + tabs[i];
  int step = 8 * std::max(ave, 1);
  return origin + (rel / step + 1) * step;
}

// Tabbed text: draws or measures the pieces between tabs; returns the width.
int tabbed(DeviceContext& d, int x, int y, const std::string& s, int count, const INT* tabs, int origin, bool draw) {
  TEXTMETRICA tm;
  text_metrics(d, &tm);
  int cx = x;
  std::size_t start = 0;
  UINT saved = d.s.align;
  // The pieces are placed by cx. With TA_UPDATECP on, draw_text_line would ignore that and use the
  // current position.
  d.s.align &= ~TA_UPDATECP;
  while (true) {
    std::size_t tab = s.find('\t', start);
    std::string piece = s.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    if (draw && !piece.empty()) draw_text_line(d, cx, y, piece, nullptr, nullptr, nullptr);
    cx += text_extent(d, piece).cx;
    if (tab == std::string::npos) break;
    cx = resolve_tab(tabs, count, origin, cx, tm.tmAveCharWidth);
    start = tab + 1;
  }
  d.s.align = saved;
  return cx - x;
}

}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  FontObject f;
  f.lf = *lf;
  // Ends the name even if the caller filled the whole array, because resolve and GetTextFaceA read
  // it as a zero-terminated string.
  f.lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(add_object(OBJ_FONT, f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, const char* face) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic != 0);
  lf.lfUnderline = BYTE(underline != 0);
  lf.lfStrikeOut = BYTE(strikeout != 0);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(out_precision);
  lf.lfClipPrecision = BYTE(clip_precision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch_and_family);
  // lf starts out zeroed and the last byte is not written, so a face name that is cut off still
  // ends in zero.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* tm) {
  DeviceContext* d = dc(h);
  if (!d || !tm) return FALSE;
  text_metrics(*d, tm);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC h, const char* s, int n, SIZE* out) {
  DeviceContext* d = dc(h);
  if (!d || !out || n < 0) return FALSE;
  SIZE e = text_extent(*d, text_of(s, n));
  // From device pixels back to logical units, the inverse ratio of the mapping. With a window
  // extent of 200 and a viewport extent of 100, 50 pixels are 100 units. The absolute values keep
  // the size positive when an axis is flipped.
  out->cx = d->s.map_mode == MM_TEXT ? e.cx : LONG(std::lround(double(e.cx) * std::abs(d->s.win_ext.cx) / std::abs(d->s.vp_ext.cx)));
  out->cy = d->s.map_mode == MM_TEXT ? e.cy : LONG(std::lround(double(e.cy) * std::abs(d->s.win_ext.cy) / std::abs(d->s.vp_ext.cy)));
  return TRUE;
}

BOOL GetTextExtentPointA(HDC h, const char* s, int n, SIZE* out) { return GetTextExtentPoint32A(h, s, n, out); }

int GetTextFaceA(HDC h, int count, char* out) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  auto* f = object_as<FontObject>(d->s.font);
  std::string face = f && f->lf.lfFaceName[0] ? f->lf.lfFaceName : "System";
  // Without a buffer the answer is the size needed, with the final zero; with one it is the number
  // of characters copied, without it. "System" with a count of 4 gives "Sys" and 3.
  if (!out) return int(face.size()) + 1;
  if (count <= 0) return 0;
  std::size_t n = std::min(face.size(), std::size_t(count - 1));
  std::memcpy(out, face.data(), n);
  out[n] = 0;
  return int(n);
}

BOOL TextOutA(HDC h, int x, int y, const char* s, int n) {
  DeviceContext* d = dc(h);
  if (!d || n < 0 || (!s && n > 0)) return FALSE;
  draw_text_line(*d, x, y, text_of(s, n), nullptr, nullptr, nullptr);
  return TRUE;
}

BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rect, const char* s, UINT n, const INT* dx) {
  DeviceContext* d = dc(h);
  if (!d) return FALSE;
  RECT dev{};
  if (rect) {
    POINT a = to_device(*d, POINT{rect->left, rect->top}), b = to_device(*d, POINT{rect->right, rect->bottom});
    // A mapping mode can flip an axis, so the mapped corners are sorted again; otherwise the
    // rectangle could come out empty. A null s is fine here, which lets a caller fill a rectangle
    // without text.
    dev = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  bool opaque = rect && (options & ETO_OPAQUE);
  bool clipped = rect && (options & ETO_CLIPPED);
  int saved = d->s.bk_mode;
  if (opaque) d->s.bk_mode = TRANSPARENT;  // the rectangle is the background
  draw_text_line(*d, x, y, text_of(s, int(n)), dx, opaque ? &dev : nullptr, clipped ? &dev : nullptr);
  d->s.bk_mode = saved;
  return TRUE;
}

LONG TabbedTextOutA(HDC h, int x, int y, const char* s, int n, int count, const INT* tabs, int origin) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  int w = tabbed(*d, x, y, text_of(s, n), count, tabs, origin, true);
  TEXTMETRICA tm;
  text_metrics(*d, &tm);
  // Height in the high word and the low 16 bits of the width in the low word: 16 high and 200 wide
  // gives 0x001000C8.
  return LONG((DWORD(tm.tmHeight) << 16) | DWORD(w & 0xFFFF));
}

DWORD GetTabbedTextExtentA(HDC h, const char* s, int n, int count, const INT* tabs) {
  DeviceContext* d = dc(h);
  if (!d) return 0;
  int w = tabbed(*d, 0, 0, text_of(s, n), count, tabs, 0, false);
  TEXTMETRICA tm;
  text_metrics(*d, &tm);
  return (DWORD(tm.tmHeight) << 16) | DWORD(w & 0xFFFF);
}

// Works in stages: take out the prefixes, split and wrap into lines, measure them, then either
// return the size or draw line by line through draw_text_line. The result is the total height.
int DrawTextA(HDC h, const char* s, int n, RECT* rect, UINT format) {
  DeviceContext* d = dc(h);
  if (!d || !rect) return 0;
  std::string text = text_of(s, n);
  // Mnemonic prefixes: "&x" shows x, "&&" shows "&".
  if (!(format & DT_NOPREFIX)) {
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The character after "&" is copied without being looked at, which is how "&&" leaves one
      // "&". "&Save && Exit" becomes "Save & Exit", and a single "&" at the very end is dropped.
      if (text[i] == '&' && i + 1 < text.size()) { t.push_back(text[++i]); continue; }
      if (text[i] != '&') t.push_back(text[i]);
    }
    text = t;
  }
  TEXTMETRICA tm;
  text_metrics(*d, &tm);
  int line_h = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  // Wrapping, DT_CALCRECT and alignment share this measure, so a rectangle calculated first and
  // drawn into later agrees with the lines.
  auto width_of = [&](const std::string& line) {
    if (format & DT_EXPANDTABS) return tabbed(*d, 0, 0, line, 0, nullptr, 0, false);
    return int(text_extent(*d, line).cx);
  };
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    for (char& c : text) if (c == '\n' || c == '\r') c = ' ';
    lines.push_back(text);
  } else {
    std::size_t start = 0;
    // The <= lets an empty rest count as a line: "a\n" gives "a" and an empty line, and an empty
    // text gives one empty line.
    while (start <= text.size()) {
      std::size_t nl = text.find('\n', start);
      std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (format & DT_WORDBREAK) {
        int avail = rect->right - rect->left;
        // Cuts at the last blank whose left part fits and drops that blank: with room for seven
        // fixed-width characters, "aaa bbb ccc" gives "aaa bbb" and "ccc". Without such a blank
        // the loop has to stop, as the line would not get shorter; the rest then stays in one
        // piece.
        while (width_of(line) > avail) {
          std::size_t cut = std::string::npos;
          for (std::size_t i = line.size(); i-- > 0;)
            if (line[i] == ' ' && width_of(line.substr(0, i)) <= avail) { cut = i; break; }
          if (cut == std::string::npos || cut == 0) break;
          lines.push_back(line.substr(0, cut));
          line = line.substr(cut + 1);
        }
      }
      lines.push_back(line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  int total_h = int(lines.size()) * line_h;
  int max_w = 0;
  for (const auto& line : lines) max_w = std::max(max_w, width_of(line));
  // Only the right and bottom edges change, and nothing is drawn. The new width is that of the
  // longest line, even if it is narrower than the old one.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + max_w;
    rect->bottom = rect->top + total_h;
    return total_h;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    // A rectangle from 0 to 40 and a line height of 16 start the text at 12.
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - line_h) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - line_h;
  }
  RECT clip{};
  if (!(format & DT_NOCLIP)) {
    POINT a = to_device(*d, POINT{rect->left, rect->top}), b = to_device(*d, POINT{rect->right, rect->bottom});
    clip = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  UINT saved = d->s.align;
  // The loop works out the top-left corner of each line itself, so the DC's own alignment must not
  // shift it a second time, and the current position must not be used or moved.
  d->s.align = TA_LEFT | TA_TOP;
  for (const auto& line : lines) {
    int w = width_of(line);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    if (format & DT_EXPANDTABS) {
      // Pieces between tabs, each clipped like the line.
      std::size_t start = 0;
      int cx = x;
      while (true) {
        std::size_t tab = line.find('\t', start);
        std::string piece = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        draw_text_line(*d, cx, y, piece, nullptr, nullptr, (format & DT_NOCLIP) ? nullptr : &clip);
        cx += text_extent(*d, piece).cx;
        if (tab == std::string::npos) break;
        // Tab stops count from the start of the line. width_of measures from 0 with origin 0, so
        // both get the same distances wherever the line begins.
        cx = resolve_tab(nullptr, 0, x, cx, tm.tmAveCharWidth);
        start = tab + 1;
      }
    } else {
      draw_text_line(*d, x, y, line, nullptr, nullptr, (format & DT_NOCLIP) ? nullptr : &clip);
    }
    y += line_h;
  }
  d->s.align = saved;
  return total_h;
}

namespace {

struct KnownFace { const char* name; int type; };
const KnownFace kFaces[] = {
    {"Courier", RASTER_FONTTYPE}, {"Arial", TRUETYPE_FONTTYPE}, {"Times New Roman", TRUETYPE_FONTTYPE},
    {"Courier New", TRUETYPE_FONTTYPE}, {"System", RASTER_FONTTYPE},
};

std::string g_hidden_face;  // lower case; empty: none

}  // namespace

// Affects enumeration, not drawing: resolve does not look at this name, so text in the hidden face
// is still drawn. Null shows the face again.
void fm::gdi::hide_font_face_for_test(const char* face) { g_hidden_face = face ? lower(face) : std::string(); }

int EnumFontsA(HDC h, const char* face, FONTENUMPROCA proc, LPARAM data) {
  DeviceContext* d = dc(h);
  if (!d || !proc) return 0;
  int result = 0;
  // Measures a face by selecting it for a moment, then calls the callback. The old font is back
  // before the callback runs and before the new one is deleted, as a selected object must not be
  // deleted.
  auto offer = [&](const LOGFONTA& lf, DWORD type) {
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(h, f);
    TEXTMETRICA tm;
    text_metrics(*d, &tm);
    SelectObject(h, old);
    DeleteObject(f);
    result = proc(&lf, &tm, type, data);
    // A callback result of 0 ends the enumeration; the last result is what EnumFontsA returns, or
    // 0 if no face matched.
    return result != 0;
  };
  std::string want = face ? lower(face) : std::string();
  if (d->kind == DeviceContext::Kind::Printer || d->kind == DeviceContext::Kind::Info) {
    for (const DeviceFont& df : printer_settings().device_fonts) {
      if (!want.empty() && lower(df.face) != want) continue;
      LOGFONTA lf{};
      lf.lfHeight = df.height;
      lf.lfWidth = df.width;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      std::strncpy(lf.lfFaceName, df.face.c_str(), LF_FACESIZE - 1);
      if (!offer(lf, RASTER_FONTTYPE | DEVICE_FONTTYPE)) return result;
    }
  }
  for (const KnownFace& k : kFaces) {
    if (!want.empty() && lower(k.name) != want) continue;
    if (!g_hidden_face.empty() && lower(k.name) == g_hidden_face) continue;
    LOGFONTA lf{};
    lf.lfHeight = 16;
    lf.lfWeight = std::string(k.name) == "System" ? FW_BOLD : FW_NORMAL;
    // rfind with position 0 tests for a prefix, so both "Courier" and "Courier New" are reported
    // as fixed pitch.
    lf.lfPitchAndFamily = std::string(k.name).rfind("Courier", 0) == 0 ? FIXED_PITCH | FF_MODERN
                                                                     : VARIABLE_PITCH | FF_SWISS;
    std::strncpy(lf.lfFaceName, k.name, LF_FACESIZE - 1);
    if (!offer(lf, DWORD(k.type))) return result;
  }
  return result;
}

int EnumFontFamiliesA(HDC h, const char* family, FONTENUMPROCA proc, LPARAM data) {
  return EnumFontsA(h, family, proc, data);
}

namespace {

// UTF-16 to the UTF-8 the drawing code takes; a lone surrogate becomes "?".
std::string narrow(const WCHAR* s, int n) {
  std::string out;
  if (!s) return out;
  std::size_t len = 0;
  if (n < 0) { while (s[len]) ++len; } else { len = std::size_t(n); }
  for (std::size_t i = 0; i < len; ++i) {
    char32_t c = s[i];
    // Two surrogates make one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
    // extra ++i skips the second half, and i + 1 < len is tested first so that the pair is not
    // read past the end.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < len && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = U'?';
    }
    // One to four bytes depending on the size of the code point, in the form decode reads: U+00E9
    // becomes C3 A9.
    if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) { out.push_back(char(0xC0 | (c >> 6))); out.push_back(char(0x80 | (c & 0x3F))); }
    else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12))); out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18))); out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F))); out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

BOOL TextOutW(HDC h, int x, int y, const WCHAR* s, int n) {
  if (n < 0) return FALSE;
  std::string t = narrow(s, n);
  // The length passed on is the number of UTF-8 bytes, which may be more than n.
  return TextOutA(h, x, y, t.c_str(), int(t.size()));
}

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rect, const WCHAR* s, UINT n, const INT* dx) {
  // layout reads dx by decoded character, while the caller supplies it by UTF-16 unit. The two
  // counts agree as long as there are no surrogates; with one, the spacing is dropped and the
  // font's advances are used.
  if (dx) {
    // Per-character spacing needs one entry per character: only plain (non-surrogate) text keeps it.
    for (UINT i = 0; i < n; ++i)
      if (s[i] >= 0xD800 && s[i] < 0xE000) { dx = nullptr; break; }
  }
  std::string t = narrow(s, int(n));
  fm::gdi::DeviceContext* d = fm::gdi::dc(h);
  if (!d) return FALSE;
  if (!dx) return ExtTextOutA(h, x, y, options, rect, t.c_str(), UINT(t.size()), nullptr);
  RECT dev{};
  if (rect) {
    POINT a = fm::gdi::to_device(*d, POINT{rect->left, rect->top});
    POINT b = fm::gdi::to_device(*d, POINT{rect->right, rect->bottom});
    dev = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  bool opaque = rect && (options & ETO_OPAQUE);
  int saved = d->s.bk_mode;
  if (opaque) d->s.bk_mode = TRANSPARENT;
  fm::gdi::draw_text_line(*d, x, y, t, dx, opaque ? &dev : nullptr, rect && (options & ETO_CLIPPED) ? &dev : nullptr);
  d->s.bk_mode = saved;
  return TRUE;
}

int DrawTextW(HDC h, const WCHAR* s, int n, RECT* rect, UINT format) {
  std::string t = narrow(s, n);
  return DrawTextA(h, t.c_str(), int(t.size()), rect, format);
}

BOOL GetTextExtentPoint32W(HDC h, const WCHAR* s, int n, SIZE* out) {
  if (n < 0) return FALSE;
  std::string t = narrow(s, n);
  return GetTextExtentPoint32A(h, t.c_str(), int(t.size()), out);
}

BOOL GetCharWidth32A(HDC h, UINT first, UINT last, INT* widths) {
  fm::gdi::DeviceContext* d = fm::gdi::dc(h);
  if (!d || !widths || last < first || last - first > 0x10FFFF) return FALSE;
  // Each code is written as UTF-8 before it is measured, because a bare byte such as E9 would be
  // decoded as "?". widths needs last - first + 1 entries.
  for (UINT c = first; c <= last; ++c) {
    std::string one;
    char32_t cp = c;
    if (cp < 0x80) one.push_back(char(cp));
    else if (cp < 0x800) { one.push_back(char(0xC0 | (cp >> 6))); one.push_back(char(0x80 | (cp & 0x3F))); }
    else { one.push_back(char(0xE0 | ((cp >> 12) & 0x0F))); one.push_back(char(0x80 | ((cp >> 6) & 0x3F))); one.push_back(char(0x80 | (cp & 0x3F))); }
    widths[c - first] = fm::gdi::text_extent(*d, one).cx;
  }
  return TRUE;
}

BOOL GetCharWidthA(HDC h, UINT first, UINT last, INT* widths) { return GetCharWidth32A(h, first, last, widths); }

BOOL GetTextExtentExPointA(HDC h, const char* s, int n, int max_extent, INT* fit, INT* dx, SIZE* size) {
  fm::gdi::DeviceContext* d = fm::gdi::dc(h);
  if (!d || n < 0 || (!s && n > 0)) return FALSE;
  std::string text(s ? s : "", std::size_t(n));
  // Advances add up (no kerning), so the extent after character k is where character k + 1 starts.
  fm::gdi::Resolved r = fm::gdi::resolve(*d);
  fm::gdi::Layout l = fm::gdi::layout(*d, r, text, nullptr);
  int fitted = 0;
  for (std::size_t k = 0; k < l.text.size(); ++k) {
    // dx receives running totals, not single widths. Three advances of 8 with a limit of 20 give
    // 8, 16, 24 and a fit of 2; a negative limit means no limit.
    int w = k + 1 < l.text.size() ? l.pos[k + 1] : l.width;
    if (dx) dx[k] = w;
    if (max_extent < 0 || w <= max_extent) fitted = int(k + 1);
  }
  if (fit) *fit = fitted;
  if (size) *size = fm::gdi::text_extent(*d, text);
  return TRUE;
}
