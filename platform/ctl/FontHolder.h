// Holds a control's font object and the drawing font made from it (the block's BlockFont, Count's DisplayFont):
// the HFONT is made on first use and again after the font changes.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/ole/Font.h"

namespace fm::ctl {

class FontHolder {
 public:
  FontHolder() = default;
  explicit FontHolder(ole::FontDesc desc) { set(desc); }
  ~FontHolder() { release_font(); }
  FontHolder(const FontHolder&) = delete;
  FontHolder& operator=(const FontHolder&) = delete;

  // Takes a copy of the font (a font object of ours or another answering Name and Size).
  void set(IDispatch* font);
  void set(const ole::FontDesc& desc);
  IDispatch* font() const { return m_font.get(); }
  const ole::FontDesc& desc() const;
  // The drawing font (the size in points at 96 dpi, negative height: the character height).
  HFONT hfont();
  void release_font();

 private:
  ComPtr<ole::Font> m_font;
  HFONT m_hfont = nullptr;
  ole::FontDesc m_made_for;  // what m_hfont was made from
};

}  // namespace fm::ctl
