// Text helpers the switch, LED and bar meter pictures share: a font selected for a scope, the line height, and a
// single line of text drawn transparently in a colour.
#pragma once

#include <string_view>

#include "platform/gdi/Gdi.h"

namespace fmvi {

class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : m_dc(dc), m_old(font ? SelectObject(dc, font) : nullptr) {}
  ~SelectedFont() {
    if (m_old) SelectObject(m_dc, m_old);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_old;
};

// The height of one line in the DC's font.
int line_height(HDC dc);
// One line, clipped to the rectangle; format adds DT_CENTER, DT_RIGHT, DT_VCENTER ... to DT_SINGLELINE.
void draw_line(HDC dc, std::string_view text, RECT rect, UINT format, COLORREF colour);

}  // namespace fmvi
