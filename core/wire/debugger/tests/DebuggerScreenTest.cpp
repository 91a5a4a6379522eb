// With an X display (skipped without $DISPLAY): the debugger window of a small diagram on the screen shows the
// toolbar, the display control and the status bar text exactly as its own buffers hold them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/wire/debugger/DebuggerFrame.h"
#include "core/wire/debugger/tests/DebuggerTestSupport.h"
#include "platform/display/Presenter.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/User.h"

// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace dbgtest;

// A pixel of the window's buffers as the screen shows it (0xRRGGBB), at a point of `part`'s client area.
unsigned long buffer_pixel(HWND part, POINT p) {
  const COLORREF c = fm::gdi::window_surface(part)->rgb_at(p.x, p.y);
  return (static_cast<unsigned long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The first pixel of the band whose colour is `ink`.
bool find_ink(HWND part, RECT band, COLORREF ink, POINT& at) {
  fm::gdi::Surface* s = fm::gdi::window_surface(part);
  for (int y = band.top; y < band.bottom; ++y)
    for (int x = band.left; x < band.right; ++x)
      if (s->contains(x, y) && s->rgb_at(x, y) == ink) {
        at = POINT{x, y};
        return true;
      }
  return false;
}

unsigned long screen_pixel(::Display* dpy, unsigned long win, POINT p) {
  XImage* img = XGetImage(dpy, win, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  const unsigned long v = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return v;
}

TEST_F(DebuggerProgram, OnTheScreenTheWindowShowsItsOwnBuffers) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no X display";
  ::Display* test = XOpenDisplay(name);
  if (!test) GTEST_SKIP() << "X display " << name << " does not answer";
  ASSERT_TRUE(fm::display::start());
  declare_forms();
  script.push_back([this] { run(); });
  load();
  pump();
  const HWND w = debugger_window();
  ASSERT_NE(w, nullptr);
  const HWND toolbar = fm::wire::debugger_toolbar(w);
  ASSERT_NE(toolbar, nullptr);
  for (HWND h : {w, GetParent(toolbar), toolbar, GetDlgItem(w, fm::wire::kDisplayControlId)}) UpdateWindow(h);
  RECT c{};
  GetClientRect(w, &c);
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  // "Running" in the status bar, a button's text in the toolbar, and the middle of the display control.
  POINT status{}, button{};
  ASSERT_TRUE(find_ink(w, RECT{7, c.bottom - fm::wire::kStatusBarHeight + 2, 60, c.bottom - 2}, ink, status));
  RECT tb{};
  GetClientRect(toolbar, &tb);
  ASSERT_TRUE(find_ink(toolbar, tb, ink, button));
  const HWND display = GetDlgItem(w, fm::wire::kDisplayControlId);
  RECT dr{};
  GetWindowRect(display, &dr);
  POINT middle{(dr.left + dr.right) / 2, (dr.top + dr.bottom) / 2};
  ScreenToClient(w, &middle);
  const POINT in_display{(dr.right - dr.left) / 2, (dr.bottom - dr.top) / 2};

  const unsigned long xw = fm::display::x_window(w);
  ASSERT_NE(xw, 0ul);
  const unsigned long want_status = buffer_pixel(w, status), want_button = buffer_pixel(toolbar, button),
                      want_display = buffer_pixel(display, in_display);
  unsigned long got_status = ~0ul, got_button = ~0ul, got_display = ~0ul;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    fm::display::pump();
    fm::pump_pending();
    XSync(test, False);
    XWindowAttributes a;
    if (XGetWindowAttributes(test, xw, &a) && a.map_state == IsViewable) {
      got_status = screen_pixel(test, xw, status);
      got_button = screen_pixel(test, xw, button);  // the corral and its toolbar sit at the client's corner
      got_display = screen_pixel(test, xw, middle);
      if (got_status == want_status && got_button == want_button && got_display == want_display) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got_status, want_status);
  EXPECT_EQ(got_button, want_button);
  EXPECT_EQ(got_display, want_display);
  fm::display::stop();
  XCloseDisplay(test);
}

}  // namespace
