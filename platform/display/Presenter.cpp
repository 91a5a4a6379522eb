// X windows for the visible top-level windows, their pixels from the window surfaces, and X input turned into
// the platform's input through fm::input, so the message order is the one the window manager gives.
#include "platform/display/Presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/gdi/Surfaces.h"
#include "platform/win/Clipboard.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"

namespace fm::display {
namespace {

// Mirrors the platform's visible top-level windows into X windows and feeds X input back. start
// opens the display, registers on_window_event, which keeps the window map in step with the window
// manager, and begins a timer that calls pump. Each pump drains the X events, then handles
// clipboard and cursor, and last presents every window: gather collects the damage, compose draws
// it into the frame, and the changed rectangle is sent. All of this shares the single state behind
// ps(), and a null display there means stopped. composed_pixels uses compose alone and needs no
// display.
struct Shown {
  ::Window xwin = 0;
  // The client size in pixels, at least 1 each way when set from the platform's side; the frame is
  // brought to this size by the next present.
  int width = 0, height = 0;
  bool full = true;              // the next round sends the whole window (new, exposed, resized, rearranged)
  std::uint64_t layout = 0;      // of the visible children's places and sizes when last sent
  fm::win::CaretState caret{};   // the caret as last sent
  // Row by row, width x height entries; empty until the first present.
  std::vector<std::uint32_t> frame;  // what the X window shows, 0x00RRGGBB
};

// The atoms, the GC, the cursors and the X windows belong to the open display and mean nothing
// after stop has closed it.
struct PresenterState {
  ::Display* dpy = nullptr;
  Atom wm_delete = 0;
  GC gc = nullptr;
  std::map<HWND, Shown> windows;
  // The observer's id, or -1 when none is registered.
  int observer = -1;
  // Set once the reset listener is registered. It stays set through stop, so a later start does
  // not register a second one.
  bool listening = false;
  std::string cursor;  // the shape the X windows show ("hidden" while the display count is negative)
  std::map<std::string, Cursor> cursors;
  // The clipboard offered as the CLIPBOARD selection, from an unmapped window of our own.
  ::Window clip_window = 0;
  // The clipboard state last looked at; a differing number means new content to offer.
  std::uint64_t clip_sequence = 0;
  Atom clipboard = 0, targets = 0, png = 0, utf8 = 0, text_plain = 0;
};

PresenterState& ps() {
  static PresenterState s;
  return s;
}

constexpr int kTickMs = 15;

Cursor x_cursor(const std::string& name);

void title(HWND h, ::Window xw) {
  char text[512] = {};
  // A title longer than 511 bytes is cut to fit.
  GetWindowText(h, text, sizeof text);
  XStoreName(ps().dpy, xw, text);
}

// Owned windows (message boxes, drop-down lists) are top-level too: GetParent answers their owner.
bool is_shown_top_level(HWND h) {
  // A minimised window counts as not shown, so it has no X window.
  return IsWindow(h) && !(DWORD(GetWindowLong(h, GWL_STYLE)) & WS_CHILD) && IsWindowVisible(h) && !IsIconic(h);
}

void open_x_window(HWND h) {
  PresenterState& s = ps();
  // Several events can report the same window, so a second call for it must do nothing.
  if (!s.dpy || s.windows.count(h)) return;
  RECT rc{};
  GetClientRect(h, &rc);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  // X refuses a window with a zero side, and a client area can be empty.
  int w = std::max<int>(1, int(rc.right)), hh = std::max<int>(1, int(rc.bottom));
  int screen = DefaultScreen(s.dpy);
  // A popup without a caption (a drop-down list) is placed by us, not the window manager, from where its owner's
  // X window really is.
  const DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
  // WS_CAPTION is made of two bits, so the whole mask is compared: a popup with just a border has
  // one of them and still counts as captionless.
  const bool popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION;
  if (popup) {
    HWND owner = GetWindow(h, GW_OWNER);
    // Without an owner that has an X window, the platform's own screen position is used as it is.
    auto it = owner ? s.windows.find(owner) : s.windows.end();
    if (it != s.windows.end()) {
      POINT base{0, 0};
      ClientToScreen(owner, &base);
      int rx = 0, ry = 0;
      ::Window child = 0;
      // The offset from the owner's client origin is carried over to the owner's real place. With
      // the owner at (100, 100) here and (300, 250) on the X screen, a list at (110, 140) opens at
      // (310, 290).
      XTranslateCoordinates(s.dpy, it->second.xwin, RootWindow(s.dpy, screen), int(origin.x - base.x),
                            int(origin.y - base.y), &rx, &ry, &child);
      origin = POINT{rx, ry};
    }
  }
  XSetWindowAttributes attrs{};
  // This keeps the window manager from moving or decorating the popup.
  attrs.override_redirect = popup ? True : False;
  attrs.background_pixel = WhitePixel(s.dpy, screen);
  attrs.border_pixel = BlackPixel(s.dpy, screen);
  ::Window xw = XCreateWindow(s.dpy, RootWindow(s.dpy, screen), origin.x, origin.y, unsigned(w), unsigned(hh), 0,
                              CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attrs);
  XSelectInput(s.dpy, xw,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   StructureNotifyMask | FocusChangeMask);
  // With this protocol the close button sends a message, which handle turns into WM_CLOSE;
  // otherwise the window manager could cut the whole connection.
  XSetWMProtocols(s.dpy, xw, &s.wm_delete, 1);
  title(h, xw);
  // The shape is empty until the first update_cursor, which then sets it on all windows.
  if (!s.cursor.empty()) XDefineCursor(s.dpy, xw, x_cursor(s.cursor));
  XMapWindow(s.dpy, xw);
  Shown shown;
  shown.xwin = xw;
  shown.width = w;
  shown.height = hh;
  s.windows[h] = std::move(shown);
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
      // The event alone does not decide: a window may be created hidden, or a style change may
      // concern a child, so the window's present state is asked.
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
      // A size event can also mean that a window was minimised or restored, so the X window is
      // closed or opened here too.
      if (it == s.windows.end()) { if (is_shown_top_level(h)) open_x_window(h); break; }
      if (!is_shown_top_level(h)) { close_x_window(h); break; }
      RECT rc{};
      GetClientRect(h, &rc);
      // After a resize by the user, handle has already stored the new size, so the two agree here
      // and no resize is sent back to X.
      if (rc.right != it->second.width || rc.bottom != it->second.height) {
        it->second.width = std::max<int>(1, int(rc.right));
        it->second.height = std::max<int>(1, int(rc.bottom));
        it->second.full = true;
        XResizeWindow(s.dpy, it->second.xwin, unsigned(it->second.width), unsigned(it->second.height));
      }
      break;
    }
    default: break;
  }
}

// Returns null for an X window not in the map, such as the clipboard's or one closed while its
// events were still queued; handle then drops the event.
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
      // Right and bottom edges are exclusive, so neighbours that touch never both match.
      if (p.x >= wr.left && p.x < wr.right && p.y >= wr.top && p.y < wr.bottom) found = c;  // later ones on top
    }
    if (!found) return cur;
    POINT p{*x, *y};
    ClientToScreen(cur, &p);
    // The point is converted on each step down, so the next round compares it with the children of
    // the window just found.
    ScreenToClient(found, &p);
    *x = p.x;
    *y = p.y;
    cur = found;
  }
}

// Both cases of a letter give the same key, as virtual keys have no case: XK_c is two past XK_a
// and gives 'C'. Zero means there is no such key, and the caller then relies on the typed
// character.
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

// Whatever is not the right or middle button counts as left, which is why handle filters the
// wheel's buttons 4 and 5 out first.
fm::input::Button button_of(unsigned b) {
  return b == Button3 ? fm::input::Button::Right : b == Button2 ? fm::input::Button::Middle : fm::input::Button::Left;
}

void handle(XEvent& ev) {
  PresenterState& s = ps();
  HWND h = window_of(ev.xany.window);
  if (!h) return;
  switch (ev.type) {
    case Expose: {
      // X does not keep the covered pixels, so the frame must be sent again even if nothing in it
      // has changed.
      s.windows[h].full = true;
      RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
      InvalidateRect(h, &r, FALSE);
      break;
    }
    case ButtonPress: case ButtonRelease: {
      if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) break;  // wheel
      int x = ev.xbutton.x, y = ev.xbutton.y;
      // A window with the capture gets the event wherever the pointer is. target_at is then not
      // called, so x and y are still relative to h.
      HWND t = GetCapture() ? GetCapture() : target_at(h, &x, &y);
      // If h itself holds the capture the point is already right; otherwise it goes through screen
      // coordinates to the capturing window.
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
      // target_at has already changed x and y, so the captured case starts again from the event's
      // own point.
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
      // Index 0 is the key without modifiers, so Shift+1 is still the key '1'.
      UINT vk = virtual_key(XLookupKeysym(&ev.xkey, 0));
      if (ev.type == KeyRelease) {
        if (vk) fm::input::key_up(vk);
        break;
      }
      // The text X makes of the key (Latin-1): a character no virtual key gives the same way ("/" elsewhere on
      // the keyboard, "µ") comes as its own WM_CHAR, instead of the key, so it arrives once.
      char text[8] = {};
      KeySym sym = 0;
      const int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
      // The cast to unsigned keeps Latin-1 letters above 127 positive: "µ" is 0xB5 and must not
      // turn negative on the way to char32_t.
      const char32_t typed = n == 1 ? char32_t(static_cast<unsigned char>(text[0])) : 0;
      // Control characters stay on the key path: Ctrl+C yields the character 3, which is below 32,
      // and goes on as the key 'C'.
      if (typed >= 32 && typed != 127 && (!vk || fm::input::character_of_key(vk) != typed)) {
        fm::input::type_character(typed);
        break;
      }
      if (vk) fm::input::key_down(vk);
      break;
    }
    case FocusIn:
      if (GetActiveWindow() != h) SetActiveWindow(h);
      // A focus already on one of the window's children is left there, so returning to the window
      // does not lose the user's place.
      if (!GetFocus() || (GetFocus() != h && !IsChild(h, GetFocus()))) SetFocus(h);
      break;
    case ConfigureNotify: {
      auto it = s.windows.find(h);
      if (it == s.windows.end()) break;
      int w = ev.xconfigure.width, hh = ev.xconfigure.height;
      // Moves arrive as this event as well, and so do the echoes of our own resizes; neither
      // changes the size, so both end here.
      if (w == it->second.width && hh == it->second.height) break;
      // The size must be stored before SetWindowPos, since on_window_event compares against it and
      // would otherwise resize the X window again.
      it->second.width = w;
      it->second.height = hh;
      it->second.full = true;
      RECT rc{0, 0, w, hh};
      // X reports the client size, while SetWindowPos takes the outer one, so borders and caption
      // are added first.
      AdjustWindowRectEx(&rc, DWORD(GetWindowLong(h, GWL_STYLE)), FALSE, DWORD(GetWindowLong(h, GWL_EXSTYLE)));
      SetWindowPos(h, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case ClientMessage:
      // This only asks: the program may refuse to close, and the X window stays until the platform
      // reports its window hidden or destroyed.
      if (Atom(ev.xclient.data.l[0]) == s.wm_delete) PostMessage(h, WM_CLOSE, 0, 0);
      break;
    default: break;
  }
}

// Copies a window's surface and, over it, its visible children's, into the frame at (ox, oy), only inside clip
// (frame coordinates).
void compose(HWND h, int ox, int oy, Shown& shown, const RECT& clip) {
  const int fw = shown.width;
  std::uint32_t* frame = shown.frame.data();
  if (fm::gdi::Surface* surf = fm::gdi::window_surface(h)) {
    // The area is cut to both the clip and the surface, so no read leaves the surface. The clip
    // itself has to lie within the frame, which both callers ensure.
    const int y0 = std::max<int>(int(clip.top), oy), y1 = std::min<int>(int(clip.bottom), oy + surf->height());
    const int x0 = std::max<int>(int(clip.left), ox), x1 = std::min<int>(int(clip.right), ox + surf->width());
    for (int fy = y0; fy < y1; ++fy) {
      std::uint32_t* out = frame + std::size_t(fy) * std::size_t(fw);
      if (surf->bits() == 32) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(surf->row(fy - oy));
        // The top byte is not part of the colour and is cleared.
        for (int fx = x0; fx < x1; ++fx) out[fx] = in[fx - ox] & 0xFFFFFFu;
        continue;
      }
      for (int fx = x0; fx < x1; ++fx) {
        COLORREF c = surf->rgb_at(fx - ox, fy - oy);
        // A COLORREF has red in its lowest byte, the frame has blue there: red 0x0000FF becomes
        // 0xFF0000.
        out[fx] = (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
      }
    }
  }
  // The caret: its rectangle inverted over the owner's pixels.
  fm::win::CaretState caret = fm::win::caret_state();
  // Inverting twice would erase the caret, so the pixels below must have been drawn afresh in this
  // same pass. Children are drawn afterwards and cover it.
  if (caret.visible && caret.owner == h) {
    for (int y = caret.pos.y; y < caret.pos.y + caret.height; ++y)
      for (int x = caret.pos.x; x < caret.pos.x + caret.width; ++x) {
        int fx = ox + x, fy = oy + y;
        if (fx >= clip.left && fy >= clip.top && fx < clip.right && fy < clip.bottom)
          frame[std::size_t(fy) * std::size_t(fw) + std::size_t(fx)] ^= 0xFFFFFF;
      }
  }
  POINT base{0, 0};
  ClientToScreen(h, &base);
  // Later children are drawn over earlier ones, the same order in which target_at picks the one
  // under the pointer.
  for (HWND c : fm::win::child_windows(h)) {
    if (!IsWindowVisible(c)) continue;
    POINT p{0, 0};
    ClientToScreen(c, &p);
    compose(c, ox + (p.x - base.x), oy + (p.y - base.y), shown, clip);
  }
}

// Multiplying after each step makes the result depend on order, so two children that swap places
// give another fingerprint.
void mix(std::uint64_t& sig, std::uint64_t v) { sig = (sig ^ v) * 0x100000001B3ull; }

void add(RECT& into, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // An empty target is replaced rather than joined, or its zero corner would stretch the result to
  // the origin. Otherwise the bounding box is taken: (10,10,20,20) and (30,5,40,15) give
  // (10,5,40,20).
  if (into.right <= into.left || into.bottom <= into.top) {
    into = r;
    return;
  }
  into = RECT{std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
              std::max(into.bottom, r.bottom)};
}

// The damage of a window and its visible children since the last round, in the top-level window's frame, and
// a fingerprint of where the children are (a child moved, shown or hidden redraws the whole window). No pixel
// is read: an idle round costs a walk over the windows.
void gather(HWND h, int ox, int oy, RECT& damage, std::uint64_t& layout) {
  if (fm::gdi::Surface* surf = fm::gdi::window_surface(h)) {
    // The surface's size is part of the fingerprint, so a change of it also redraws the whole
    // window.
    mix(layout, std::uint64_t(std::uint32_t(surf->width())) << 32 | std::uint32_t(surf->height()));
    RECT d = surf->take_damage();
    OffsetRect(&d, ox, oy);
    add(damage, d);
  }
  POINT base{0, 0};
  ClientToScreen(h, &base);
  for (HWND c : fm::win::child_windows(h)) {
    if (!IsWindowVisible(c)) continue;
    POINT p{0, 0};
    ClientToScreen(c, &p);
    const int cx = ox + (p.x - base.x), cy = oy + (p.y - base.y);
    // The handle is mixed in as well, so one child replaced by another of equal size and place is
    // noticed.
    mix(layout, reinterpret_cast<std::uintptr_t>(c));
    mix(layout, std::uint64_t(std::uint32_t(cx)) << 32 | std::uint32_t(cy));
    gather(c, cx, cy, damage, layout);
  }
}

// The caret's rectangle in a top-level window's frame; empty when it is not shown there.
RECT caret_rect(HWND top, const fm::win::CaretState& caret) {
  if (!caret.visible || !caret.owner || (caret.owner != top && !IsChild(top, caret.owner))) return RECT{};
  POINT p{caret.pos.x, caret.pos.y};
  // The owner may be a child, so its client point goes through the screen to the top-level
  // window's frame.
  ClientToScreen(caret.owner, &p);
  ScreenToClient(top, &p);
  return RECT{p.x, p.y, p.x + caret.width, p.y + caret.height};
}

void present(HWND h, Shown& shown) {
  PresenterState& s = ps();
  RECT damage{};
  std::uint64_t layout = 0xCBF29CE484222325ull;
  gather(h, 0, 0, damage, layout);
  const fm::win::CaretState caret = fm::win::caret_state();
  const RECT now = caret_rect(h, caret), before = caret_rect(h, shown.caret);
  // Both places need drawing: the old one to remove the caret, the new one to show it. When it
  // blinks off, the new one is empty and add ignores it.
  if (now.left != before.left || now.top != before.top || now.right != before.right || now.bottom != before.bottom) {
    add(damage, now);
    add(damage, before);
  }
  shown.caret = caret;
  const int w = shown.width, hh = shown.height;
  if (layout != shown.layout) shown.full = true;
  shown.layout = layout;
  if (shown.frame.size() != std::size_t(w) * std::size_t(hh)) {
    shown.frame.assign(std::size_t(w) * std::size_t(hh), 0xFFFFFF);
    shown.full = true;
  }
  if (shown.full) damage = RECT{0, 0, w, hh};
  shown.full = false;
  // A surface can be larger than the X window, and compose relies on a clip inside the frame.
  damage = RECT{std::max<LONG>(damage.left, 0), std::max<LONG>(damage.top, 0), std::min<LONG>(damage.right, w),
                std::min<LONG>(damage.bottom, hh)};
  // An idle round ends here, before anything is drawn or sent.
  if (damage.right <= damage.left || damage.bottom <= damage.top) return;
  // White stands where no surface covers the window, and the fill also clears away the caret drawn
  // last time.
  for (int y = damage.top; y < damage.bottom; ++y)
    std::fill_n(shown.frame.begin() + std::ptrdiff_t(y) * w + damage.left, damage.right - damage.left, 0xFFFFFFu);
  compose(h, 0, 0, shown, damage);
  int screen = DefaultScreen(s.dpy);
  // The image refers to the frame's memory directly, four bytes per pixel, without a copy.
  XImage* img = XCreateImage(s.dpy, DefaultVisual(s.dpy, screen), unsigned(DefaultDepth(s.dpy, screen)), ZPixmap, 0,
                             reinterpret_cast<char*>(shown.frame.data()), unsigned(w), unsigned(hh), 32, w * 4);
  if (!img) return;
  XPutImage(s.dpy, shown.xwin, s.gc, img, int(damage.left), int(damage.top), int(damage.left), int(damage.top),
            unsigned(damage.right - damage.left), unsigned(damage.bottom - damage.top));
  // XDestroyImage frees the data it points to, and that memory belongs to the vector.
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
    // One clear pixel serves as both shape and mask, so nothing is drawn.
    Pixmap blank = XCreateBitmapFromData(s.dpy, RootWindow(s.dpy, DefaultScreen(s.dpy)), none, 1, 1);
    XColor black{};
    c = XCreatePixmapCursor(s.dpy, blank, blank, &black, &black, 0, 0);
    XFreePixmap(s.dpy, blank);
  } else {
    // A name without a match below gets the plain arrow.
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
  // ShowCursor answers with the new count, so raising and lowering it reads the count without
  // changing it: at -1 the first call returns 0, and 0 - 1 is below zero, hence hidden.
  int count = ShowCursor(TRUE);
  ShowCursor(FALSE);
  std::string name = count - 1 < 0 ? "hidden" : fm::win::cursor_name(GetCursor());
  if (name.empty()) name = "arrow";
  if (name == s.cursor) return;
  s.cursor = name;
  for (auto& [h, shown] : s.windows) XDefineCursor(s.dpy, shown.xwin, x_cursor(name));
}

// ---- the clipboard as the CLIPBOARD selection: pictures as image/png, text as UTF-8

std::vector<unsigned char> clipboard_png() {
  std::vector<unsigned char> bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  static int serial = 0;
  // The picture goes through a temporary file; the process id and a serial number keep its name
  // apart from those of other processes and calls.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("fm_clipboard_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + ".png");
  const bool written = bitmap && fm::gdi::write_bitmap_png(bitmap, path.string());
  CloseClipboard();
  if (!written) return bytes;
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return bytes;
}

std::string clipboard_text() {
  for (UINT format : {UINT(CF_OEMTEXT), UINT(CF_TEXT)}) {
    std::vector<unsigned char> bytes = fm::win::clipboard_bytes(format);
    if (bytes.empty()) continue;
    // Clipboard text ends at its first zero byte, and the block may be longer than the text.
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return fm::cp437_to_utf8(std::string(bytes.begin(), end));
  }
  return {};
}

bool has_picture() { return IsClipboardFormatAvailable(CF_BITMAP); }
bool has_text() { return IsClipboardFormatAvailable(CF_OEMTEXT) || IsClipboardFormatAvailable(CF_TEXT); }

// A change of the clipboard's content takes the CLIPBOARD selection when there is something X clients can paste.
void offer_clipboard() {
  PresenterState& s = ps();
  const std::uint64_t sequence = fm::win::clipboard_sequence();
  if (sequence == s.clip_sequence) return;
  s.clip_sequence = sequence;
  // Only ownership is taken here; the data is fetched when another client asks, in
  // answer_selection.
  if (s.clip_window && (has_picture() || has_text())) XSetSelectionOwner(s.dpy, s.clipboard, s.clip_window, CurrentTime);
}

void answer_selection(const XSelectionRequestEvent& req) {
  PresenterState& s = ps();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = s.dpy;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  // None tells the requestor that the request is refused. A branch below replaces it once the data
  // has been stored.
  reply.property = None;
  // Older clients may name no property; the target's name is then used for it.
  const Atom property = req.property != None ? req.property : req.target;
  // The limit is counted in units of four bytes, and 256 bytes are left for the request's own
  // fields: 65535 units leave 261884 bytes.
  const long room = XMaxRequestSize(s.dpy) * 4 - 256;  // one request; no incremental transfers
  if (req.selection == s.clipboard && req.target == s.targets) {
    std::vector<Atom> offered{s.targets};
    if (has_picture()) offered.push_back(s.png);
    if (has_text()) offered.insert(offered.end(), {s.utf8, s.text_plain});
    // For 32-bit items Xlib expects an array of longs, which is what Atom is.
    XChangeProperty(s.dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
    reply.property = property;
  } else if (req.selection == s.clipboard && req.target == s.png) {
    const std::vector<unsigned char> bytes = clipboard_png();
    if (!bytes.empty() && long(bytes.size()) < room) {
      XChangeProperty(s.dpy, req.requestor, property, s.png, 8, PropModeReplace, bytes.data(), int(bytes.size()));
      reply.property = property;
    }
  } else if (req.selection == s.clipboard && (req.target == s.utf8 || req.target == s.text_plain)) {
    const std::string text = clipboard_text();
    // The test is on the format, not on the text, so an empty text on the clipboard is still
    // delivered as empty.
    if (has_text() && long(text.size()) < room) {
      XChangeProperty(s.dpy, req.requestor, property, req.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
      reply.property = property;
    }
  }
  XSendEvent(s.dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
}

void schedule() {
  fm::input::at_ms(kTickMs, [] {
    // A tick still pending when stop is called ends the chain here, as nothing schedules the next
    // one.
    if (!running()) return;
    pump();
    schedule();
  });
}

void listen() {
  PresenterState& s = ps();
  // The previous observer is removed first, so that an event is never handled twice.
  if (s.observer >= 0) fm::win::remove_window_observer(s.observer);
  s.observer = fm::win::add_window_observer(on_window_event);
}

}  // namespace

HWND window_at(HWND top, int* x, int* y) { return target_at(top, x, y); }

bool start() {
  PresenterState& s = ps();
  if (s.dpy) return true;
  const char* headless = std::getenv("FM_HEADLESS");
  // No other value of the variable turns the display off.
  if (headless && std::string(headless) == "1") return false;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  s.dpy = XOpenDisplay(name);
  if (!s.dpy) return false;
  s.wm_delete = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
  s.gc = XCreateGC(s.dpy, RootWindow(s.dpy, DefaultScreen(s.dpy)), 0, nullptr);
  s.clipboard = XInternAtom(s.dpy, "CLIPBOARD", False);
  s.targets = XInternAtom(s.dpy, "TARGETS", False);
  s.png = XInternAtom(s.dpy, "image/png", False);
  s.utf8 = XInternAtom(s.dpy, "UTF8_STRING", False);
  s.text_plain = XInternAtom(s.dpy, "text/plain;charset=utf-8", False);
  s.clip_window = XCreateSimpleWindow(s.dpy, RootWindow(s.dpy, DefaultScreen(s.dpy)), 0, 0, 1, 1, 0, 0, 0);
  // What is on the clipboard already is not offered; the next change is.
  s.clip_sequence = fm::win::clipboard_sequence();
  listen();
  if (!s.listening) {
    // After the window manager's reset the windows are gone, and so is our observer.
    fm::win::add_reset_listener([] {
      PresenterState& st = ps();
      if (!st.dpy) return;
      for (auto& [h, shown] : st.windows) XDestroyWindow(st.dpy, shown.xwin);
      st.windows.clear();
      // The observer's id is void after a reset, so it is cleared before listen, which would
      // otherwise try to remove it.
      st.observer = -1;
      listen();
    });
    s.listening = true;
  }
  // These windows were created before the observer was registered, so no event will announce them.
  for (HWND h : fm::win::top_level_windows())
    if (is_shown_top_level(h)) open_x_window(h);
  // Message boxes show as windows of their own, answered by the user unless a script answers first; on the
  // virtual clock nobody can keep pace, so an unanswered box keeps its default answer.
  fm::forms::set_screen_dialogs(true, fm::clock_rate() != 0);
  schedule();
  pump();
  return true;
}

void stop() {
  PresenterState& s = ps();
  if (!s.dpy) return;
  fm::forms::set_screen_dialogs(false);
  for (auto& [h, shown] : s.windows) XDestroyWindow(s.dpy, shown.xwin);
  s.windows.clear();
  if (s.observer >= 0) fm::win::remove_window_observer(s.observer);
  s.observer = -1;
  for (auto& [name, c] : s.cursors) XFreeCursor(s.dpy, c);
  s.cursors.clear();
  if (s.clip_window) XDestroyWindow(s.dpy, s.clip_window);
  s.clip_window = 0;
  // A later start opens new windows, and update_cursor must then see its shape as a change.
  s.cursor.clear();
  XFreeGC(s.dpy, s.gc);
  // All X resources are released before this, because they need the connection.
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
    // Clipboard requests arrive for our unmapped window, which handle would not find in the map.
    if (ev.type == SelectionRequest) answer_selection(ev.xselectionrequest);
    else if (ev.type != SelectionClear) handle(ev);
  }
  offer_clipboard();
  update_cursor();
  // Drawing comes after the events, so what they changed is shown in the same round.
  for (auto& [h, shown] : s.windows) present(h, shown);
  XFlush(s.dpy);
}

std::vector<std::uint32_t> composed_pixels(HWND hwnd, int* width, int* height) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // A temporary record is used and gather is not called, so the damage waiting for the next
  // present stays in place.
  Shown shown;
  shown.width = std::max<int>(1, int(rc.right));
  shown.height = std::max<int>(1, int(rc.bottom));
  shown.frame.assign(std::size_t(shown.width) * std::size_t(shown.height), 0xFFFFFF);
  compose(hwnd, 0, 0, shown, RECT{0, 0, shown.width, shown.height});
  if (width) *width = shown.width;
  if (height) *height = shown.height;
  // Returning a member of a local would copy it; the move hands over the pixels.
  return std::move(shown.frame);
}

unsigned long x_window(HWND hwnd) {
  auto it = ps().windows.find(hwnd);
  // Zero means that the window has no X window at present.
  return it == ps().windows.end() ? 0 : it->second.xwin;
}

}  // namespace fm::display
