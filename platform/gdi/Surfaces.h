// The pixel buffers behind handles, for tests, PNG output and the display presenter.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"

namespace fm::gdi {

Surface* bitmap_surface(HBITMAP bitmap);
Surface* dc_surface(HDC hdc);  // what the DC draws on now (its bitmap, window surface or printer page)
bool write_bitmap_png(HBITMAP bitmap, const std::string& path);
bool write_dc_png(HDC hdc, const std::string& path);

}  // namespace fm::gdi
