// A top-level window as the screen would show it: its client surface with its visible children's drawn in at
// their places, written as a PNG file.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/Surface.h"

namespace pulsara {

// The window's client size in 32-bit pixels; null for a handle that is no window.
std::unique_ptr<fm::gdi::Surface> window_picture(HWND hwnd);
// Written whole through a temporary name; false with the reason in `error`.
bool write_window_png(HWND hwnd, const std::string& host_path, std::string& error);

}  // namespace pulsara
