// Window surfaces: painting through BeginPaint, GetDC and CS_OWNDC, ScrollWindow and its invalid band, PNG.
#include <functional>

#include "platform/gdi/Surface.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/gdi/tests/GdiFixture.h"
#include "platform/win/User.h"

namespace {

// The window procedure is a plain function with no link to the running test, so the callback lives
// in a function-local static. Returning a reference lets a test assign it, and an empty function
// means nothing is drawn during WM_PAINT.
std::function<void(HWND, HDC, const RECT&)>& painter() {
  static std::function<void(HWND, HDC, const RECT&)> p;
  return p;
}

std::function<void(HWND, int, int)>& sizer() {
  static std::function<void(HWND, int, int)> s;
  return s;
}

// WM_PAINT is answered here even with no painter, because the BeginPaint and EndPaint pair is what
// validates the update region. WM_SIZE goes on to DefWindowProc after the callback has run.
LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE && sizer()) sizer()(h, LOWORD(l), HIWORD(l));
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    if (painter()) painter()(h, hdc, ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class WindowDcTest : public GdiTest {
protected:
  void SetUp() override {
    GdiTest::SetUp();
    fm::win_reset_for_test();  // also plugs the drawing layer in again
    painter() = nullptr;
  }
  void TearDown() override {
    // The callbacks outlive the test body, and some capture its locals by reference. They are
    // dropped before the base class tears down, so no late message can run a lambda whose locals
    // are gone.
    painter() = nullptr;
    sizer() = nullptr;
    GdiTest::TearDown();
  }
  // Takes the client size a test wants and works back to the outer size that CreateWindow expects.
  // The checks at the end confirm the round trip, so the pixel coordinates in the tests can be
  // trusted to lie inside the client area.
  HWND window(int w, int h, UINT style = 0) {
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = CALLBACK_proc;
    // A class brush may be a system colour index plus one, which keeps index 0 distinct from a
    // null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1));
    // CS_OWNDC belongs to the registered class, not to a single window, so each style needs its
    // own class name. Registering a name again fails and leaves the first registration in force.
    wc.lpszClassName = style & CS_OWNDC ? "GdiOwnDcWindow" : "GdiTestWindow";
    RegisterClass(&wc);
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindow(wc.lpszClassName, "Picture", WS_OVERLAPPEDWINDOW, 10, 10, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    RECT rc;
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, w);
    EXPECT_EQ(rc.bottom, h);
    return hwnd;
  }
  // Reads the palette index straight from the surface, so no DC clip or state can affect the
  // answer. A missing surface or a point outside it gives -1, which matches no index the tests
  // expect.
  int window_index(HWND h, int x, int y) {
    fm::gdi::Surface* s = fm::gdi::window_surface(h);
    return s && s->contains(x, y) ? int(s->get(x, y)) : -1;
  }
};

}  // namespace

TEST_F(WindowDcTest, PaintedWindowAsPng) {
  HWND h = window(200, 120);
  painter() = [](HWND, HDC hdc, const RECT&) {
    HFONT f = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ of = SelectObject(hdc, f);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    TextOutA(hdc, 4, 4, "Strip chart", 11);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(hdc, pen);
    MoveToEx(hdc, 0, 100, nullptr);
    // LineTo leaves out its end point, so the line covers x 0 to 199, the full client width.
    LineTo(hdc, 200, 100);
    HBRUSH br = CreateSolidBrush(RGB(0, 128, 0));
    HGDIOBJ ob = SelectObject(hdc, br);
    // The box puts the centre at (150, 50) and the top of the outline at (150, 20). Those are the
    // two points checked below for brush and pen colour.
    Ellipse(hdc, 120, 20, 180, 80);
    // The old objects go back in before the new ones are deleted, since GDI objects must not be
    // deleted while selected into a DC.
    SelectObject(hdc, of);
    SelectObject(hdc, op);
    SelectObject(hdc, ob);
    DeleteObject(f);
    DeleteObject(pen);
    DeleteObject(br);
  };
  ShowWindow(h, SW_SHOW);
  // UpdateWindow delivers WM_PAINT before it returns, so the drawing is on the surface when the
  // PNG is written.
  UpdateWindow(h);
  auto path = (temp_dir() / "window.png").string();
  ASSERT_TRUE(fm::gdi::window_surface(h)->write_png(path));
  auto png = fm::gdi::read_png(path);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width(), 200);
  EXPECT_EQ(png->height(), 120);
  EXPECT_EQ(png->rgb_at(5, 110), RGB(255, 255, 255));  // erased with the class background
  EXPECT_EQ(png->rgb_at(50, 100), RGB(255, 0, 0));
  EXPECT_EQ(png->rgb_at(150, 50), RGB(0, 128, 0));
  EXPECT_EQ(png->rgb_at(150, 20), RGB(255, 0, 0));  // the outline in the selected pen
  // Counts pure black pixels in the area of the text. A lower bound is enough to show that text
  // was drawn without tying the test to exact glyph shapes.
  int dark = 0;
  for (int y = 4; y < 20; ++y)
    for (int x = 4; x < 90; ++x) dark += png->rgb_at(x, y) == RGB(0, 0, 0);
  EXPECT_GT(dark, 40);
}

TEST_F(WindowDcTest, PaintingIsClippedToTheUpdateRectangle) {
  HWND h = window(40, 20);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  // The painter is installed after the first update, so the window has so far been erased to its
  // background, index 15, and nothing is left to paint.
  painter() = [](HWND, HDC hdc, const RECT&) {
    RECT all{0, 0, 40, 20};
    HBRUSH b = CreateSolidBrush(PALETTEINDEX(9));
    FillRect(hdc, &all, b);
    DeleteObject(b);
  };
  RECT part{10, 5, 20, 10};
  InvalidateRect(h, &part, FALSE);
  UpdateWindow(h);
  // Right and bottom edges are exclusive: (19, 9) is the last pixel inside the rectangle and x =
  // 20 is already outside. The brush covers all 40 by 20 pixels, so the clip alone protects the
  // rest.
  EXPECT_EQ(window_index(h, 10, 5), 9);
  EXPECT_EQ(window_index(h, 19, 9), 9);
  EXPECT_EQ(window_index(h, 20, 9), 15);
  EXPECT_EQ(window_index(h, 9, 5), 15);
  // Outside WM_PAINT, GetDC reaches the whole client area.
  HDC hdc = GetDC(h);
  EXPECT_EQ(WindowFromDC(hdc), h);
  PatBlt(hdc, 0, 0, 40, 20, BLACKNESS);
  EXPECT_EQ(ReleaseDC(h, hdc), 1);
  EXPECT_EQ(window_index(h, 39, 19), 0);
}

TEST_F(WindowDcTest, OwnDcKeepsItsStateAcrossGetDcAndPaint) {
  HWND h = window(30, 10, CS_OWNDC);
  HDC a = GetDC(h);
  SetTextColor(a, RGB(1, 2, 3));
  SetROP2(a, R2_XORPEN);
  ReleaseDC(h, a);
  HDC b = GetDC(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
  ReleaseDC(h, b);
  HDC painted = nullptr;
  painter() = [&](HWND, HDC hdc, const RECT&) {
    painted = hdc;
    RECT box;
    EXPECT_EQ(GetClipBox(hdc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 5);
  };
  ShowWindow(h, SW_SHOW);
  // Showing the window leaves all of it to be painted. Validating first leaves just the 5 by 5
  // part pending, otherwise the painter would see a clip box 30 wide.
  ValidateRect(h, nullptr);
  RECT part{0, 0, 5, 5};
  InvalidateRect(h, &part, FALSE);
  UpdateWindow(h);
  EXPECT_EQ(painted, a);
  RECT box;
  GetClipBox(a, &box);  // after EndPaint the own DC reaches the whole window again
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(GetROP2(a), R2_XORPEN);
}

TEST_F(WindowDcTest, ScrollWindowShiftsAndInvalidatesTheBand) {
  HWND h = window(64, 8);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  HDC hdc = GetDC(h);
  // Sixteen stripes, each 4 pixels wide, give every palette index one place in the row, so a wrong
  // shift cannot look right by chance.
  for (int x = 0; x < 64; ++x) fill_index(hdc, RECT{x, 0, x + 1, 8}, (x / 4) & 15);
  std::string before = row_text(hdc, 3, 0, 64);
  ReleaseDC(h, hdc);
  // Moving left by 16 puts old column 16 at column 0 and uncovers columns 48 to 63, which become
  // the update rectangle.
  ASSERT_TRUE(ScrollWindow(h, -16, 0, nullptr, nullptr));
  RECT update;
  ASSERT_TRUE(GetUpdateRect(h, &update, FALSE));
  EXPECT_EQ(update.left, 48);
  EXPECT_EQ(update.right, 64);
  EXPECT_EQ(update.top, 0);
  EXPECT_EQ(update.bottom, 8);
  hdc = GetDC(h);
  EXPECT_EQ(row_text(hdc, 3, 0, 48), before.substr(16));
  ReleaseDC(h, hdc);
}

TEST_F(WindowDcTest, SurfaceFollowsTheWindowSize) {
  HWND h = window(20, 10);
  HDC hdc = GetDC(h);
  SetPixel(hdc, 2, 2, PALETTEINDEX(4));
  ReleaseDC(h, hdc);
  RECT r{0, 0, 50, 30};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  // No repaint is requested, so the pixel checked below must have been carried over by the resize
  // and not drawn again.
  MoveWindow(h, 0, 0, r.right - r.left, r.bottom - r.top, FALSE);
  fm::gdi::Surface* s = fm::gdi::window_surface(h);
  EXPECT_EQ(s->width(), 50);
  EXPECT_EQ(s->height(), 30);
  EXPECT_EQ(s->get(2, 2), 4u);
  // Taken before the window is destroyed, so that the test holds a DC whose window is gone.
  hdc = GetDC(h);
  DestroyWindow(h);
  EXPECT_EQ(GetPixel(hdc, 2, 2), CLR_INVALID);  // a stale DC draws nowhere
  // PatBlt may report success or failure here. What matters is that no pixel can be read back
  // afterwards.
  EXPECT_FALSE(PatBlt(hdc, 0, 0, 5, 5, BLACKNESS) && GetPixel(hdc, 0, 0) != CLR_INVALID);
  ReleaseDC(nullptr, hdc);
}

// A window that draws while it is sized (through its own DC) reaches the new columns already.
TEST_F(WindowDcTest, WmSizeSeesTheSurfaceAtItsNewSize) {
  HWND h = window(20, 10, CS_OWNDC);
  HDC first = GetDC(h);
  SetPixel(first, 0, 0, PALETTEINDEX(2));  // the surface exists at the old size
  ReleaseDC(h, first);
  int drawn = 0;
  // Installed once the window exists, so sizing during creation is not counted. The pixel drawn is
  // the last one of the new size, (49, 29), which lies outside the old 20 by 10 surface.
  sizer() = [&drawn](HWND w, int width, int height) {
    HDC hdc = GetDC(w);
    SetPixel(hdc, width - 1, height - 1, PALETTEINDEX(4));
    ReleaseDC(w, hdc);
    ++drawn;
  };
  RECT r{0, 0, 50, 30};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(window_index(h, 49, 29), 4);
  sizer() = nullptr;
  DestroyWindow(h);
}
