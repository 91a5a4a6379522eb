// X windows for the visible top-level windows, their pixels from the window surfaces, and X input turned into
// the platform's input through fm::input, so the message order is the one the window manager gives.
#include "platform/display/Presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/User.h"

namespace fm::display {
namespace {

struct Shown {
  ::Window xwin = 0;
  int width = 0, height = 0;
  std::uint64_t signature = 0;  // of what was last put on screen; 0 forces the next round to draw
};

struct PresenterState {
  ::Display* dpy = nullptr;
  Atom wm_delete = 0;
  GC gc = nullptr;
  std::map<HWND, Shown> windows;
  int observer = -1;
  bool listening = false;
  std::string cursor;  // the shape the X windows show ("hidden" while the display count is negative)
  std::map<std::string, Cursor> cursors;
  std::vector<std::uint32_t> pixels;
};

PresenterState& ps() {
  static PresenterState s;
  return s;
}

constexpr int kTickMs = 15;

Cursor x_cursor(const std::string& name);

void title(HWND h, ::Window xw) {
  char text[512] = {};
  GetWindowText(h, text, sizeof text);
  XStoreName(ps().dpy, xw, text);
}

bool is_shown_top_level(HWND h) {
  return IsWindow(h) && !GetParent(h) && IsWindowVisible(h) && !IsIconic(h);
}

void open_x_window(HWND h) {
  PresenterState& s = ps();
  if (!s.dpy || s.windows.count(h)) return;
  RECT rc{};
  GetClientRect(h, &rc);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  int w = std::max<int>(1, int(rc.right)), hh = std::max<int>(1, int(rc.bottom));
  int screen = DefaultScreen(s.dpy);
  ::Window xw = XCreateSimpleWindow(s.dpy, RootWindow(s.dpy, screen), origin.x, origin.y, unsigned(w), unsigned(hh),
                                    0, BlackPixel(s.dpy, screen), WhitePixel(s.dpy, screen));
  XSelectInput(s.dpy, xw,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   StructureNotifyMask | FocusChangeMask);
  XSetWMProtocols(s.dpy, xw, &s.wm_delete, 1);
  title(h, xw);
  if (!s.cursor.empty()) XDefineCursor(s.dpy, xw, x_cursor(s.cursor));
  XMapWindow(s.dpy, xw);
  s.windows[h] = Shown{xw, w, hh};
}

void close_x_window(HWND h) {
  PresenterState& s = ps();
  auto it = s.windows.find(h);
  if (it == s.windows.end()) return;
  if (s.dpy) XDestroyWindow(s.dpy, it->second.xwin);
  s.windows.erase(it);
}

void on_window_event(HWND h, fm::win::WindowEvent e) {
  PresenterState& s = ps();
  if (!s.dpy) return;
  using E = fm::win::WindowEvent;
  switch (e) {
    case E::Shown: case E::Created: case E::StyleChanged:
      if (is_shown_top_level(h)) open_x_window(h);
      break;
    case E::Hidden:
      if (!is_shown_top_level(h)) close_x_window(h);
      break;
    case E::Destroyed: close_x_window(h); break;
    case E::TextChanged: {
      auto it = s.windows.find(h);
      if (it != s.windows.end()) title(h, it->second.xwin);
      break;
    }
    case E::Resized: {
      auto it = s.windows.find(h);
      if (it == s.windows.end()) { if (is_shown_top_level(h)) open_x_window(h); break; }
      if (!is_shown_top_level(h)) { close_x_window(h); break; }
      RECT rc{};
      GetClientRect(h, &rc);
      if (rc.right != it->second.width || rc.bottom != it->second.height) {
        it->second.width = std::max<int>(1, int(rc.right));
        it->second.height = std::max<int>(1, int(rc.bottom));
        XResizeWindow(s.dpy, it->second.xwin, unsigned(it->second.width), unsigned(it->second.height));
      }
      break;
    }
    default: break;
  }
}

HWND window_of(::Window xw) {
  for (auto& [h, shown] : ps().windows)
    if (shown.xwin == xw) return h;
  return nullptr;
}

// The deepest visible, enabled child under a client point of a top-level window; the point becomes its client's.
HWND target_at(HWND top, int* x, int* y) {
  HWND cur = top;
  for (;;) {
    HWND found = nullptr;
    for (HWND c : fm::win::child_windows(cur)) {
      if (!IsWindowVisible(c)) continue;
      POINT p{*x, *y};
      ClientToScreen(cur, &p);
      RECT wr{};
      GetWindowRect(c, &wr);
      if (p.x >= wr.left && p.x < wr.right && p.y >= wr.top && p.y < wr.bottom) found = c;  // later ones on top
    }
    if (!found) return cur;
    POINT p{*x, *y};
    ClientToScreen(cur, &p);
    ScreenToClient(found, &p);
    *x = p.x;
    *y = p.y;
    cur = found;
  }
}

UINT virtual_key(KeySym k) {
  if (k >= XK_a && k <= XK_z) return UINT('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return UINT('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return UINT('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F12) return UINT(VK_F1 + (k - XK_F1));
  switch (k) {
    case XK_Pause: case XK_Break: return VK_PAUSE;
    case XK_Left: return VK_LEFT;
    case XK_Right: return VK_RIGHT;
    case XK_Up: return VK_UP;
    case XK_Down: return VK_DOWN;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_BackSpace: return VK_BACK;
    case XK_Delete: return VK_DELETE;
    case XK_Insert: return VK_INSERT;
    case XK_Home: return VK_HOME;
    case XK_End: return VK_END;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_space: return VK_SPACE;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: return VK_MENU;
    case XK_Scroll_Lock: return VK_SCROLL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_minus: return VK_OEM_MINUS;
    case XK_plus: case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_period: return VK_OEM_PERIOD;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    default: return 0;
  }
}

fm::input::Button button_of(unsigned b) {
  return b == Button3 ? fm::input::Button::Right : b == Button2 ? fm::input::Button::Middle : fm::input::Button::Left;
}

void handle(XEvent& ev) {
  PresenterState& s = ps();
  HWND h = window_of(ev.xany.window);
  if (!h) return;
  switch (ev.type) {
    case Expose: {
      s.windows[h].signature = 0;
      RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
      InvalidateRect(h, &r, FALSE);
      break;
    }
    case ButtonPress: case ButtonRelease: {
      if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) break;  // wheel
      int x = ev.xbutton.x, y = ev.xbutton.y;
      HWND t = GetCapture() ? GetCapture() : target_at(h, &x, &y);
      if (t == GetCapture() && t != h) {
        POINT p{ev.xbutton.x, ev.xbutton.y};
        ClientToScreen(h, &p);
        ScreenToClient(t, &p);
        x = p.x;
        y = p.y;
      }
      if (ev.type == ButtonPress) fm::input::mouse_down(t, button_of(ev.xbutton.button), x, y);
      else fm::input::mouse_up(t, button_of(ev.xbutton.button), x, y);
      break;
    }
    case MotionNotify: {
      int x = ev.xmotion.x, y = ev.xmotion.y;
      HWND t = target_at(h, &x, &y);
      if (GetCapture()) {
        POINT p{ev.xmotion.x, ev.xmotion.y};
        ClientToScreen(h, &p);
        t = GetCapture();
        ScreenToClient(t, &p);
        x = p.x;
        y = p.y;
      }
      fm::input::mouse_move(t, x, y);
      break;
    }
    case KeyPress: case KeyRelease: {
      UINT vk = virtual_key(XLookupKeysym(&ev.xkey, 0));
      if (!vk) break;
      if (ev.type == KeyPress) fm::input::key_down(vk);
      else fm::input::key_up(vk);
      break;
    }
    case FocusIn:
      if (GetActiveWindow() != h) SetActiveWindow(h);
      if (!GetFocus() || (GetFocus() != h && !IsChild(h, GetFocus()))) SetFocus(h);
      break;
    case ConfigureNotify: {
      auto it = s.windows.find(h);
      if (it == s.windows.end()) break;
      int w = ev.xconfigure.width, hh = ev.xconfigure.height;
      if (w == it->second.width && hh == it->second.height) break;
      it->second.width = w;
      it->second.height = hh;
      RECT rc{0, 0, w, hh};
      AdjustWindowRectEx(&rc, DWORD(GetWindowLong(h, GWL_STYLE)), FALSE, DWORD(GetWindowLong(h, GWL_EXSTYLE)));
      SetWindowPos(h, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case ClientMessage:
      if (Atom(ev.xclient.data.l[0]) == s.wm_delete) PostMessage(h, WM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

// Copies a window's surface and, over it, its visible children's, into the frame at (ox, oy).
void compose(HWND h, int ox, int oy, int fw, int fh) {
  PresenterState& s = ps();
  if (fm::gdi::Surface* surf = fm::gdi::window_surface(h)) {
    for (int y = 0; y < surf->height(); ++y) {
      int fy = oy + y;
      if (fy < 0 || fy >= fh) continue;
      for (int x = 0; x < surf->width(); ++x) {
        int fx = ox + x;
        if (fx < 0 || fx >= fw) continue;
        COLORREF c = surf->rgb_at(x, y);
        s.pixels[std::size_t(fy) * std::size_t(fw) + std::size_t(fx)] =
            (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    }
  }
  // The caret: its rectangle inverted over the owner's pixels.
  fm::win::CaretState caret = fm::win::caret_state();
  if (caret.visible && caret.owner == h) {
    for (int y = caret.pos.y; y < caret.pos.y + caret.height; ++y)
      for (int x = caret.pos.x; x < caret.pos.x + caret.width; ++x) {
        int fx = ox + x, fy = oy + y;
        if (fx >= 0 && fy >= 0 && fx < fw && fy < fh) s.pixels[std::size_t(fy) * std::size_t(fw) + std::size_t(fx)] ^= 0xFFFFFF;
      }
  }
  for (HWND c : fm::win::child_windows(h)) {
    if (!IsWindowVisible(c)) continue;
    POINT p{0, 0}, base{0, 0};
    ClientToScreen(c, &p);
    ClientToScreen(h, &base);
    compose(c, ox + (p.x - base.x), oy + (p.y - base.y), fw, fh);
  }
}

// A cheap fingerprint of everything a window's picture is made of: its and its visible children's pixels and
// places, and the caret. An unchanged picture is not sent again.
void mix(std::uint64_t& sig, std::uint64_t v) { sig = (sig ^ v) * 0x100000001B3ull; }

void fingerprint(HWND h, std::uint64_t& sig) {
  if (fm::gdi::Surface* surf = fm::gdi::window_surface(h)) {
    mix(sig, std::uint64_t(surf->width()) << 32 | std::uint32_t(surf->height()));
    const std::uint8_t* p = surf->data();
    std::size_t n = surf->size_bytes(), i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      mix(sig, word);
    }
    for (; i < n; ++i) mix(sig, p[i]);
  }
  for (HWND c : fm::win::child_windows(h)) {
    if (!IsWindowVisible(c)) continue;
    POINT o{0, 0};
    ClientToScreen(c, &o);
    mix(sig, std::uint64_t(std::uint32_t(o.x)) << 32 | std::uint32_t(o.y));
    fingerprint(c, sig);
  }
}

void present(HWND h, Shown& shown) {
  PresenterState& s = ps();
  std::uint64_t sig = 0xCBF29CE484222325ull;
  fingerprint(h, sig);
  fm::win::CaretState caret = fm::win::caret_state();
  if (caret.visible) {
    mix(sig, reinterpret_cast<std::uintptr_t>(caret.owner));
    mix(sig, std::uint64_t(std::uint32_t(caret.pos.x)) << 32 | std::uint32_t(caret.pos.y));
    mix(sig, std::uint64_t(std::uint32_t(caret.width)) << 32 | std::uint32_t(caret.height));
  }
  mix(sig, std::uint64_t(std::uint32_t(shown.width)) << 32 | std::uint32_t(shown.height));
  if (sig == 0) sig = 1;
  if (sig == shown.signature) return;
  shown.signature = sig;
  int w = shown.width, hh = shown.height;
  s.pixels.assign(std::size_t(w) * std::size_t(hh), 0xFFFFFF);
  compose(h, 0, 0, w, hh);
  int screen = DefaultScreen(s.dpy);
  XImage* img = XCreateImage(s.dpy, DefaultVisual(s.dpy, screen), unsigned(DefaultDepth(s.dpy, screen)), ZPixmap, 0,
                             reinterpret_cast<char*>(s.pixels.data()), unsigned(w), unsigned(hh), 32, w * 4);
  if (!img) return;
  XPutImage(s.dpy, shown.xwin, s.gc, img, 0, 0, 0, 0, unsigned(w), unsigned(hh));
  img->data = nullptr;  // the pixels stay ours
  XDestroyImage(img);
}

// The X cursor for a cursor name; an empty one while the display count is negative.
Cursor x_cursor(const std::string& name) {
  PresenterState& s = ps();
  auto it = s.cursors.find(name);
  if (it != s.cursors.end()) return it->second;
  Cursor c;
  if (name == "hidden") {
    char none[1] = {0};
    Pixmap blank = XCreateBitmapFromData(s.dpy, RootWindow(s.dpy, DefaultScreen(s.dpy)), none, 1, 1);
    XColor black{};
    c = XCreatePixmapCursor(s.dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(s.dpy, blank);
  } else {
    unsigned shape = XC_left_ptr;
    if (name == "ibeam") shape = XC_xterm;
    else if (name == "wait") shape = XC_watch;
    else if (name == "cross") shape = XC_crosshair;
    else if (name == "sizewe" || name == "splitver") shape = XC_sb_h_double_arrow;
    else if (name == "sizens") shape = XC_sb_v_double_arrow;
    else if (name == "sizeall") shape = XC_fleur;
    else if (name == "hand") shape = XC_hand2;
    c = XCreateFontCursor(s.dpy, shape);
  }
  return s.cursors[name] = c;
}

void update_cursor() {
  PresenterState& s = ps();
  int count = ShowCursor(TRUE);
  ShowCursor(FALSE);
  std::string name = count - 1 < 0 ? "hidden" : fm::win::cursor_name(GetCursor());
  if (name.empty()) name = "arrow";
  if (name == s.cursor) return;
  s.cursor = name;
  for (auto& [h, shown] : s.windows) XDefineCursor(s.dpy, shown.xwin, x_cursor(name));
}

void schedule() {
  fm::input::at_ms(kTickMs, [] {
    if (!running()) return;
    pump();
    schedule();
  });
}

void listen() {
  PresenterState& s = ps();
  if (s.observer >= 0) fm::win::remove_window_observer(s.observer);
  s.observer = fm::win::add_window_observer(on_window_event);
}

}  // namespace

bool start() {
  PresenterState& s = ps();
  if (s.dpy) return true;
  const char* headless = std::getenv("FM_HEADLESS");
  if (headless && std::string(headless) == "1") return false;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  s.dpy = XOpenDisplay(name);
  if (!s.dpy) return false;
  s.wm_delete = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
  s.gc = XCreateGC(s.dpy, RootWindow(s.dpy, DefaultScreen(s.dpy)), 0, nullptr);
  listen();
  if (!s.listening) {
    // After the window manager's reset the windows are gone, and so is our observer.
    fm::win::add_reset_listener([] {
      PresenterState& st = ps();
      if (!st.dpy) return;
      for (auto& [h, shown] : st.windows) XDestroyWindow(st.dpy, shown.xwin);
      st.windows.clear();
      st.observer = -1;
      listen();
    });
    s.listening = true;
  }
  for (HWND h : fm::win::top_level_windows())
    if (is_shown_top_level(h)) open_x_window(h);
  schedule();
  pump();
  return true;
}

void stop() {
  PresenterState& s = ps();
  if (!s.dpy) return;
  for (auto& [h, shown] : s.windows) XDestroyWindow(s.dpy, shown.xwin);
  s.windows.clear();
  if (s.observer >= 0) fm::win::remove_window_observer(s.observer);
  s.observer = -1;
  for (auto& [name, c] : s.cursors) XFreeCursor(s.dpy, c);
  s.cursors.clear();
  s.cursor.clear();
  XFreeGC(s.dpy, s.gc);
  XCloseDisplay(s.dpy);
  s.dpy = nullptr;
}

bool running() { return ps().dpy != nullptr; }

void pump() {
  PresenterState& s = ps();
  if (!s.dpy) return;
  while (XPending(s.dpy)) {
    XEvent ev;
    XNextEvent(s.dpy, &ev);
    handle(ev);
  }
  update_cursor();
  for (auto& [h, shown] : s.windows) present(h, shown);
  XFlush(s.dpy);
}

unsigned long x_window(HWND hwnd) {
  auto it = ps().windows.find(hwnd);
  return it == ps().windows.end() ? 0 : it->second.xwin;
}

}  // namespace fm::display
