/*
 * Keeps a GDI font in step with a font object whose description can change without the holder
 * being told. Setting a font drops the cached handle and makes a new font object. The handle is
 * built on demand, beside a copy of the description it came from, and a mismatch with the current
 * description rebuilds it.
 */
#include "platform/ctl/FontHolder.h"

#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"

namespace fm::ctl {

void FontHolder::set(IDispatch* font) { set(font ? ole::font_desc_of(font) : ole::FontDesc{}); }

void FontHolder::set(const ole::FontDesc& desc) {
  release_font();
  m_font = ole::Font::create(desc);
}

const ole::FontDesc& FontHolder::desc() const {
  static const ole::FontDesc kDefault;
  return m_font ? m_font->desc() : kDefault;
}

namespace {
bool same_desc(const ole::FontDesc& a, const ole::FontDesc& b) {
  return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strikethrough == b.strikethrough && a.weight == b.weight &&
         a.charset == b.charset;
}
}  // namespace

HFONT FontHolder::hfont() {
  const ole::FontDesc& d = desc();
  // The font object may have been changed through its members since.
  if (m_hfont && same_desc(d, m_made_for)) return m_hfont;
  release_font();
  m_made_for = d;
  LOGFONT lf{};
  // 12 points give lround(16.0), stored as -16.
  lf.lfHeight = -static_cast<LONG>(std::lround(d.size * 96.0 / 72.0));
  lf.lfWeight = d.weight;
  lf.lfItalic = d.italic ? 1 : 0;
  lf.lfUnderline = d.underline ? 1 : 0;
  lf.lfStrikeOut = d.strikethrough ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(d.charset);
  // lf starts zeroed and its last byte is left alone, so a long name is cut but stays terminated.
  std::strncpy(lf.lfFaceName, d.name.c_str(), sizeof lf.lfFaceName - 1);
  m_hfont = CreateFontIndirect(&lf);
  return m_hfont;
}

void FontHolder::release_font() {
  if (m_hfont) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hfont));
  m_hfont = nullptr;
}

}  // namespace fm::ctl
