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
  if (::Display* probe = XOpenDisplay(name)) {
    XCloseDisplay(probe);
  } else {
    GTEST_SKIP() << "X display " << name << " does not answer";
  }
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
  ::Display* test = XOpenDisplay(name);
  ASSERT_NE(test, nullptr);
  // Wait (in real time) until the X window is viewable and shows the surface.
  unsigned long red = ~0ul, white = ~0ul;
  for (int i = 0; i < 100 && (red != 0xFF0000 || white != 0xFFFFFF); ++i) {
    fm::display::pump();
    fm::pump_pending();
    XSync(test, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(test, xw, &a) && a.map_state == IsViewable) {
      red = pixel_of(test, xw, 10, 10);
      white = pixel_of(test, xw, 100, 60);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(red, 0xFF0000ul);
  EXPECT_EQ(white, 0xFFFFFFul);
  // The caret shows as an inverted bar.
  CreateCaret(h, nullptr, 2, 10);
  SetCaretPos(60, 40);
  ShowCaret(h);
  fm::display::pump();
  XSync(test, False);
  EXPECT_EQ(pixel_of(test, xw, 61, 45), 0x000000ul);
  EXPECT_EQ(pixel_of(test, xw, 62, 45), 0xFFFFFFul);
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
  for (int i = 0; i < 100 && clicks().empty(); ++i) {
    fm::display::pump();
    fm::pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  for (int i = 0; i < 100 && keys().size() < 2; ++i) {
    fm::display::pump();
    fm::pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(keys(), (std::vector<WPARAM>{VK_F5, VK_LEFT}));
  DestroyWindow(h);
  fm::display::pump();
  EXPECT_EQ(fm::display::x_window(h), 0ul);
  XCloseDisplay(test);
  fm::display::stop();
}
