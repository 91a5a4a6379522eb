// Windows' pixels: every window's client area is a surface in the display's format, sized with the window.
// GetDC/ReleaseDC, BeginPaint/EndPaint (a DC clipped to the update rectangle), CS_OWNDC's persistent DC,
// WM_ERASEBKGND's fill and ScrollWindow's move reach it through the hooks platform/win offers.
#pragma once

#include "platform/gdi/Surface.h"

namespace fm::gdi {

// The window's client surface, created at the client size on first use; null for a handle that is no window.
// GetDC(NULL) draws on a screen-sized desktop surface.
Surface* window_surface(HWND hwnd);
// Plugs the DC provider and the window observer into platform/win. Done when the library loads; call it again
// after the window manager was reset (tests).
void install_window_support();

}  // namespace fm::gdi
