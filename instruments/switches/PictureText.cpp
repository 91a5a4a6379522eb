// Text helpers of the pictures.
#include "instruments/switches/PictureText.h"

namespace fmvi {

// Measures and draws single lines of text in the DC's current font, with 13 as the line height
// when the font's metrics cannot be read.
int line_height(HDC dc) {
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm) || tm.tmHeight <= 0) return 13;
  return tm.tmHeight;
}

void draw_line(HDC dc, std::string_view text, RECT rect, UINT format, COLORREF colour) {
  if (text.empty() || rect.right <= rect.left || rect.bottom <= rect.top) return;
  // Mode and colour are put back afterwards, so callers find the DC unchanged.
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, colour);
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &rect, format | DT_SINGLELINE | DT_NOPREFIX);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
}

}  // namespace fmvi
