// Window surfaces and window DCs, through platform/win's DC provider and window observer.
#include "platform/gdi/WindowSurfaces.h"

#include <map>

#include "platform/gdi/Display.h"
#include "platform/gdi/Objects.h"
#include "platform/win/Window.h"

namespace fm::gdi {
namespace {

// Gives a window handle a pixel surface the first time one is asked for and hands out DCs that
// draw on it. The shared state is one WindowState: surfaces and persistent DCs by handle, the
// desktop surface and the observer's id. A request enters through a provider callback and goes to
// own_dc or new_window_dc, which registers a DeviceContext holding a raw pointer from
// window_surface. Window events return through on_window_event, which resizes the surface or, on
// destruction, clears those raw pointers before the surface is freed.
struct WindowState {
  std::map<HWND, std::unique_ptr<Surface>> surfaces;
  std::map<HWND, HDC> own_dcs;
  std::unique_ptr<Surface> desktop;
  int observer = -1;
};

// Built on the first call, so install_window_support can use it from a static initialiser whatever
// order the files are initialised in.
WindowState& wstate() {
  static WindowState s;
  return s;
}

HDC new_window_dc(HWND h) {
  Surface* s = window_surface(h);
  if (h && !s) return nullptr;
  auto d = std::make_unique<DeviceContext>();
  d->kind = DeviceContext::Kind::Window;
  d->hwnd = h;
  d->surface = s;
  return add_dc(std::move(d));
}

HDC own_dc(HWND h) {
  WindowState& w = wstate();
  auto it = w.own_dcs.find(h);
  // An entry may name a DC that no longer resolves; a new DC then takes its place in the map.
  if (it != w.own_dcs.end() && dc(it->second)) return it->second;
  HDC d = new_window_dc(h);
  if (d) {
    dc(d)->own_dc = true;
    w.own_dcs[h] = d;
  }
  return d;
}

void forget_window(HWND h) {
  WindowState& w = wstate();
  for_each_dc([&](HDC hdc, DeviceContext& d) {
    if (d.hwnd == h) d.surface = nullptr;  // drawing through a stale DC reaches nothing
    (void)hdc;
  });
  auto it = w.own_dcs.find(h);
  if (it != w.own_dcs.end()) {
    // Removed after the walk over the DCs has ended, so the walk does not lose an entry under its
    // feet.
    remove_dc(it->second);
    w.own_dcs.erase(it);
  }
  w.surfaces.erase(h);
}

void on_window_event(HWND h, fm::win::WindowEvent e) {
  WindowState& w = wstate();
  switch (e) {
    case fm::win::WindowEvent::Destroyed: forget_window(h); break;
    case fm::win::WindowEvent::Resized: {
      auto it = w.surfaces.find(h);
      RECT rc{};
      // The Surface object stays the same, so DCs already pointing at it remain valid. A window
      // without a surface is skipped: window_surface reads the client size when it makes one.
      if (it != w.surfaces.end() && GetClientRect(h, &rc)) it->second->resize(int(rc.right), int(rc.bottom));
      break;
    }
    default: break;
  }
}

fm::win::DcProvider provider() {
  fm::win::DcProvider p;
  p.get_dc = [](HWND h, bool) -> HDC {
    if (h && fm::win::is_own_dc_window(h)) return own_dc(h);
    return new_window_dc(h);
  };
  p.release_dc = [](HWND h, HDC hdc) -> int {
    DeviceContext* d = dc(hdc);
    if (!d || d->kind != DeviceContext::Kind::Window) return 0;
    // A persistent DC outlives its release and still reports 1; a per-call DC ends here.
    if (!d->own_dc) remove_dc(hdc);
    return 1;
  };
  p.begin_paint = [](HWND h, const RECT& update) -> HDC {
    HDC hdc = fm::win::is_own_dc_window(h) ? own_dc(h) : new_window_dc(h);
    if (DeviceContext* d = dc(hdc)) d->paint_clip = update;
    return hdc;
  };
  p.end_paint = [](HWND, HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d || d->kind != DeviceContext::Kind::Window) return;
    // The persistent DC only loses this paint's clip, or later drawing through GetDC would stay
    // cut to the old update rectangle.
    if (d->own_dc) d->paint_clip.reset();
    else remove_dc(hdc);
  };
  p.erase_background = [](HWND, HDC hdc, HBRUSH brush, const RECT& rc) { FillRect(hdc, &rc, brush); };
  p.scroll = [](HWND h, int dx, int dy, const RECT& area) {
    HDC hdc = new_window_dc(h);
    if (!hdc) return;
    ScrollDC(hdc, dx, dy, &area, &area, nullptr, nullptr);
    remove_dc(hdc);
  };
  return p;
}

// Installed when the library loads, so programs need no call.
const bool g_installed = (install_window_support(), fm::win::add_reset_listener(install_window_support), true);

}  // namespace

Surface* window_surface(HWND h) {
  WindowState& w = wstate();
  if (!h) {
    if (!w.desktop) w.desktop = create_display_surface(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return w.desktop.get();
  }
  auto it = w.surfaces.find(h);
  if (it != w.surfaces.end()) return it->second.get();
  RECT rc{};
  if (!IsWindow(h) || !GetClientRect(h, &rc)) return nullptr;
  // A window without a client area yet still gets a surface; it grows when the window is sized.
  auto s = create_display_surface(std::max<int>(1, int(rc.right)), std::max<int>(1, int(rc.bottom)));
  if (!s) return nullptr;
  s->fill(s->nearest(RGB(255, 255, 255)));
  Surface* raw = s.get();
  w.surfaces[h] = std::move(s);
  return raw;
}

void install_window_support() {
  WindowState& w = wstate();
  // Whatever the window manager knew of us is gone after its reset; so are the windows.
  for (auto& [h, d] : w.own_dcs) remove_dc(d);
  w.own_dcs.clear();
  w.surfaces.clear();
  // Without this a repeated call would leave two observers registered, each handling the same
  // event.
  if (w.observer >= 0) fm::win::remove_window_observer(w.observer);
  fm::win::set_dc_provider(provider());
  w.observer = fm::win::add_window_observer(on_window_event);
}

}  // namespace fm::gdi

HWND WindowFromDC(HDC hdc) {
  fm::gdi::DeviceContext* d = fm::gdi::dc(hdc);
  return d ? d->hwnd : nullptr;
}
