// With an X display (skipped without $DISPLAY): a window appears, shows its surface, and a click on the X window
// arrives as WM_LBUTTONDOWN at the right client coordinates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/display/Presenter.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/User.h"

// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

std::vector<LPARAM>& clicks() {
  static std::vector<LPARAM> c;
  return c;
}

std::vector<WPARAM>& keys() {
  static std::vector<WPARAM> k;
  return k;
}

LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(h, &ps);
      RECT r{0, 0, 40, 30};
      HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(hdc, &r, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: clicks().push_back(l); return 0;
    case WM_KEYDOWN: keys().push_back(w); return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

// Real-time waits are generous: under a loaded machine the X server can lag the presenter's own connection by
// far more than a frame, and each wait ends as soon as what it waits for is there.
template <class Pred>
bool wait_until(Pred done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    fm::display::pump();
    fm::pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

unsigned long pixel_of(::Display* dpy, unsigned long win, int x, int y) {
  XImage* img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

}  // namespace

TEST(Presenter, WindowAppearsAndClicksComeBack) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  // The test's own connection stays open from here on: a server that resets when its last client leaves
  // would refuse the presenter's connection while it resets.
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  ASSERT_TRUE(fm::display::start());
  clicks().clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = "PresenterTestWindow";
  RegisterClass(&wc);
  RECT r{0, 0, 120, 80};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND h = CreateWindow("PresenterTestWindow", "Presenter", WS_OVERLAPPEDWINDOW, 20, 20, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  unsigned long xw = fm::display::x_window(h);
  ASSERT_NE(xw, 0ul);
  // Wait (in real time) until the X window is viewable and shows the surface.
  unsigned long red = ~0ul, white = ~0ul;
  wait_until([&] {
    XSync(test, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(test, xw, &a) && a.map_state == IsViewable) {
      red = pixel_of(test, xw, 10, 10);
      white = pixel_of(test, xw, 100, 60);
    }
    return red == 0xFF0000 && white == 0xFFFFFF;
  });
  EXPECT_EQ(red, 0xFF0000ul);
  EXPECT_EQ(white, 0xFFFFFFul);
  // The caret shows as an inverted bar.
  CreateCaret(h, nullptr, 2, 10);
  SetCaretPos(60, 40);
  ShowCaret(h);
  // The presenter's drawing travels on its own connection: poll until the server has done it.
  unsigned long bar = ~0ul, beside = ~0ul;
  wait_until([&] {
    XSync(test, False);
    bar = pixel_of(test, xw, 61, 45);
    beside = pixel_of(test, xw, 62, 45);
    return bar == 0x000000 && beside == 0xFFFFFF;
  });
  EXPECT_EQ(bar, 0x000000ul);
  EXPECT_EQ(beside, 0xFFFFFFul);
  DestroyCaret();
  // A synthetic click at (12, 7) of the X window.
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.display = test;
  ev.xbutton.window = xw;
  ev.xbutton.x = 12;
  ev.xbutton.y = 7;
  ev.xbutton.button = Button1;
  ev.xbutton.same_screen = True;
  XSendEvent(test, xw, True, ButtonPressMask, &ev);
  ev.xbutton.type = ButtonRelease;
  XSendEvent(test, xw, True, ButtonReleaseMask, &ev);
  XSync(test, False);
  wait_until([] { return !clicks().empty(); });
  ASSERT_EQ(clicks().size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(clicks()[0]), 12);
  EXPECT_EQ(GET_Y_LPARAM(clicks()[0]), 7);
  // Keys: F5 and an arrow arrive as their virtual keys at the focus window.
  keys().clear();
  SetFocus(h);
  for (KeySym sym : {KeySym(XK_F5), KeySym(XK_Left)}) {
    XEvent kev{};
    kev.xkey.type = KeyPress;
    kev.xkey.display = test;
    kev.xkey.window = xw;
    kev.xkey.keycode = XKeysymToKeycode(test, sym);
    kev.xkey.same_screen = True;
    XSendEvent(test, xw, True, KeyPressMask, &kev);
  }
  XSync(test, False);
  wait_until([] { return keys().size() >= 2; });
  EXPECT_EQ(keys(), (std::vector<WPARAM>{VK_F5, VK_LEFT}));
  DestroyWindow(h);
  fm::display::pump();
  EXPECT_EQ(fm::display::x_window(h), 0ul);
  XCloseDisplay(test);
  fm::display::stop();
}
