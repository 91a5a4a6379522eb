// Text drawing as a display list: while recording, every line of text drawn is also kept with its place, face
// and colour, so tests of what a window says need no pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace fm::gdi {

struct TextRecord {
  HWND hwnd;         // the window whose surface took the text (null for bitmaps and printers)
  int x, y;          // top-left of the text box in device pixels (before rotation)
  std::string text;
  std::string face;
  int height;
  COLORREF colour;
};

void start_text_recording();  // clears what was recorded
void stop_text_recording();
const std::vector<TextRecord>& recorded_text();

}  // namespace fm::gdi
