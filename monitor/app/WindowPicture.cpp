// A window's picture with its children.
#include "monitor/app/WindowPicture.h"

#include <cstdint>
#include <vector>

#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Window.h"

namespace pulsara {

namespace {

// Builds a picture by walking the window tree: a window's own surface is copied first, then each
// visible child is drawn over it at its screen offset from the parent, recursively. A child
// therefore covers its parent, and a later child covers an earlier one. Callers enter through the
// picture function, which starts from a white frame of client size, so places without a surface
// stay white.
void draw_into(fm::gdi::Surface& frame, HWND h, int ox, int oy) {
  if (const fm::gdi::Surface* s = fm::gdi::window_surface(h)) {
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x)
        if (frame.contains(ox + x, oy + y)) {
          const COLORREF c = s->rgb_at(x, y);
          // COLORREF holds red in the low byte, the frame takes it in the high one: 0x0000FF goes
          // in as 0xFF0000.
          frame.put(ox + x, oy + y, std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c));
        }
  }
  POINT base{0, 0};
  ClientToScreen(h, &base);
  for (HWND c : fm::win::child_windows(h)) {
    if (!IsWindowVisible(c)) continue;
    POINT p{0, 0};
    ClientToScreen(c, &p);
    draw_into(frame, c, ox + (p.x - base.x), oy + (p.y - base.y));
  }
}

}  // namespace

std::unique_ptr<fm::gdi::Surface> window_picture(HWND hwnd) {
  RECT rc{};
  if (!IsWindow(hwnd) || !GetClientRect(hwnd, &rc) || rc.right <= 0 || rc.bottom <= 0) return nullptr;
  auto frame = fm::gdi::Surface::create(rc.right, rc.bottom, 32, {});
  frame->fill(0xFFFFFF);
  draw_into(*frame, hwnd, 0, 0);
  return frame;
}

bool write_window_png(HWND hwnd, const std::string& host_path, std::string& error) {
  const std::unique_ptr<fm::gdi::Surface> picture = window_picture(hwnd);
  if (!picture) {
    error = "the window has no picture";
    return false;
  }
  if (!picture->write_png(host_path)) {
    error = "the file cannot be written";
    return false;
  }
  return true;
}

}  // namespace pulsara
