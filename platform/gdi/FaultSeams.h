// Fault seams of the drawing layer, for tests of the "not enough memory" paths and of missing fonts.
#pragma once

namespace fm::gdi {

// The next `count` bitmap creations (CreateBitmap, CreateCompatibleBitmap, CreateDIBSection, CreateDIBitmap,
// packed DIBs) fail with NULL and ERROR_NOT_ENOUGH_MEMORY; -1 fails all until reset with 0.
void fail_bitmap_creation(int count);

// EnumFonts leaves the face out, as on a machine without it (an empty face shows every face again).
void hide_font_face_for_test(const char* face);

}  // namespace fm::gdi
