// The display device that window surfaces and compatible bitmaps take their format from: a 16-colour palette
// device by default; 2 colours (1-bit), other palette sizes up to 256, or true colour can be selected.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/Surface.h"

namespace fm::gdi {

// colours: 2 (monochrome), 16..256 (palette device), 0 (true colour, 32-bit). Resets the system palette.
void set_display_colours(int colours);
int display_colours();
// The system palette of a palette device (the default colour table of 16 entries, or 20 static colours with a
// colour cube between them); two entries on a monochrome device; empty for true colour.
const std::vector<RGBQUAD>& system_palette();
// The 16-colour device's table (also the default palette).
const std::vector<RGBQUAD>& standard_palette16();
// A surface in the display's format.
std::unique_ptr<Surface> create_display_surface(int width, int height);
// A palette device that shows its two greys the other way round (entry 7 the dark one); tests of the grey-order
// probe. Undone by set_display_colours and reset_display.
void swap_display_greys_for_test();
// Back to the defaults (16 colours), all fonts and printer settings kept; used before each test.
void reset_display();

}  // namespace fm::gdi
