// The debugger's window: its placement, the toolbar's rows and presses, the layout of status bar, pin window and
// display, the system menu's Always On Top, the pixels of the status bar and pin window, the pin window's
// growth, docking and width grip, the Pause key through the 100 ms timer, and what its destruction leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/wire/debugger/DebuggerFrame.h"
#include "core/wire/debugger/tests/DebuggerTestSupport.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Cursor.h"
#include "platform/win/Hooks.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/Messages.h"
#include "platform/win/Toolbar.h"
#include "platform/win/Window.h"

namespace {

using namespace dbgtest;
using fm::wire::place_debugger_window;

std::string text(RECT r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

TEST(DebuggerPlacement, StoredRectanglesAreKeptOnTheScreen) {
  struct Case {
    LONG left, top, width, height;
    const char* expected;
  };
  const Case cases[] = {
      {42, 42, 540, 420, "42,42 540x420"},      // the default
      {-5, -300, 540, 420, "32,32 540x420"},    // a negative corner becomes 32
      {42, 42, 2000, 420, "42,42 918x420"},     // too wide: ends 64 pixels before the right edge
      {100, 10, 600, 1000, "100,10 600x694"},   // too high: the same at the bottom
      {1000, 42, 540, 420, "420,42 540x420"},   // off the right edge: moved back, the default size kept
      {5000, 5000, 300, 200, "660,504 300x200"},  // a smaller stored size that fits is kept
      {600, 42, 500, 420, "460,42 500x420"},
      {42, 42, 0, -3, "42,42 540x420"},         // no size: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(text(place_debugger_window(c.left, c.top, c.width, c.height, 1024, 768)), c.expected);
  }
}

// A toolbar of seven buttons on a plain window: rows for several widths, the press and the check kind.
TEST(Toolbar, RowsPressesAndChecks) {
  WNDCLASS wc{};
  static std::vector<std::string> commands;
  commands.clear();
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COMMAND) commands.push_back(std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
    return DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = "ToolbarTestParent";
  RegisterClass(&wc);
  HWND parent = CreateWindowEx(0, "ToolbarTestParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 300, nullptr, nullptr,
                               nullptr, nullptr);
  HWND tb = fm::win::create_toolbar(parent, 1, nullptr);
  ASSERT_NE(tb, nullptr);
  for (UINT id = 1; id <= 7; ++id)
    fm::win::toolbar_add_button(tb, {id, "B" + std::to_string(id), nullptr,
                                     id == 5 ? fm::win::ToolbarKind::Check : fm::win::ToolbarKind::Push, false});
  const int bw = fm::win::toolbar_button_size(tb).cx;
  ASSERT_GT(bw, 16);
  struct Case {
    int width, rows;
  };
  for (const Case c : {Case{7 * bw, 1}, Case{7 * bw - 1, 2}, Case{3 * bw, 3}, Case{bw, 7}, Case{bw - 1, 0}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(fm::win::toolbar_rows(tb, c.width), c.rows);
  }
  MoveWindow(tb, 0, 0, 3 * bw, 3 * 22, TRUE);
  EXPECT_EQ(text(fm::win::toolbar_button_rect(tb, 4)), "0,22 " + std::to_string(bw) + "x22");
  ASSERT_TRUE(fm::input::press_toolbar_button(tb, 5));
  ASSERT_TRUE(fm::input::press_toolbar_button(tb, 2));
  fm::pump_pending();
  EXPECT_EQ(commands, (std::vector<std::string>{"5/0", "2/0"}));
  EXPECT_TRUE(fm::win::toolbar_checked(tb, 5));
  // A press let go outside its button does nothing.
  const RECT r = fm::win::toolbar_button_rect(tb, 1);
  fm::input::mouse_down(tb, fm::input::Button::Left, r.left + 3, r.top + 3);
  fm::input::mouse_up(tb, fm::input::Button::Left, r.right + 3, r.top + 3);
  fm::pump_pending();
  EXPECT_EQ(commands.size(), 2u);
  DestroyWindow(parent);
}

struct DebuggerWindowTest : DebuggerProgram {
  HWND window = nullptr;
  void start(bool power_user = false) {
    if (power_user) set_setting("DebuggerPowerUser", 583);
    declare_forms();
    script.push_back([this] { run(); });
    load();
    pump();
    window = debugger_window();
    ASSERT_NE(window, nullptr);
  }
  RECT child_rect(HWND child) const {
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(window, &a);
    ScreenToClient(window, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  HWND toolbar() const { return fm::wire::debugger_toolbar(window); }
  HWND pin() const { return fm::wire::debugger_pin_window(window); }
  HWND display() const { return GetDlgItem(window, fm::wire::kDisplayControlId); }
  void press(UINT id) {
    ASSERT_TRUE(fm::input::press_toolbar_button(toolbar(), id));
    pump();
  }
  void resize(int client_width, int client_height) {
    RECT w{}, c{};
    GetWindowRect(window, &w);
    GetClientRect(window, &c);
    MoveWindow(window, w.left, w.top, (w.right - w.left) - c.right + client_width,
               (w.bottom - w.top) - c.bottom + client_height, TRUE);
    pump();
  }
  // Whether any pixel of the row band [x0, x1) x [y0, y1) of a surface has the colour.
  static bool any(HWND hwnd, int x0, int y0, int x1, int y1, COLORREF colour) {
    fm::gdi::Surface* s = fm::gdi::window_surface(hwnd);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (s->contains(x, y) && s->rgb_at(x, y) == colour) return true;
    return false;
  }
};

TEST_F(DebuggerWindowTest, ToolbarButtonsInOrderAndTheirPresses) {
  start();
  EXPECT_EQ(fm::win::toolbar_button_count(toolbar()), 7);
  std::string tips;
  for (UINT id : {1u, 2u, 3u, 6u, 9u, 10u, 7u, 8u, 11u}) tips += fm::win::toolbar_tooltip(toolbar(), id) + "|";
  EXPECT_EQ(tips, "Stop|Break|Step|Run|Pin Values|Pin Window|||Help|");
  EXPECT_TRUE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdPinValues));
  EXPECT_FALSE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdPinWindow));

  // Each press reaches the command once: a toggle pressed once is toggled once.
  press(fm::wire::kCmdPinValues);
  EXPECT_EQ(read_setting("DebuggerShowPinValues"), 0u);
  EXPECT_FALSE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdPinValues));
  press(fm::wire::kCmdBreak);
  EXPECT_TRUE(debugger()->single_step);
  press(fm::wire::kCmdRun);
  EXPECT_FALSE(debugger()->single_step);

  // Pin Window: the layout gains the pin window's band (docked at the top here) and the window shows.
  RECT before = child_rect(display());
  debugger()->show_pin_window = false;
  set_setting("DebuggerPinWindowDock", 1);
  press(fm::wire::kCmdPinWindow);
  EXPECT_EQ(read_setting("DebuggerShowPinWindow"), 1u);
  EXPECT_TRUE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdPinWindow));
  EXPECT_TRUE(IsWindowVisible(pin()));
  EXPECT_EQ(child_rect(display()).top, before.top);  // floating (the dock is read at creation)
  press(fm::wire::kCmdPinWindow);
  EXPECT_FALSE(IsWindowVisible(pin()));
}

TEST_F(DebuggerWindowTest, PowerUserButtonsFollowTheirFlags) {
  start(true);
  EXPECT_EQ(fm::win::toolbar_button_count(toolbar()), 9);
  EXPECT_EQ(fm::win::toolbar_tooltip(toolbar(), fm::wire::kCmdDetails), "Details");
  // In power-user mode VBTypes was read as 0: "Data Types" is checked while VBTypes is FALSE.
  EXPECT_TRUE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdDataTypes));
  press(fm::wire::kCmdDataTypes);
  EXPECT_TRUE(debugger()->vb_types);
  EXPECT_FALSE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdDataTypes));
  press(fm::wire::kCmdDetails);
  EXPECT_TRUE(fm::win::toolbar_checked(toolbar(), fm::wire::kCmdDetails));
}

TEST_F(DebuggerWindowTest, LayoutOfToolbarDisplayPinWindowAndStatusBar) {
  set_setting("DebuggerShowPinWindow", 1);
  set_setting("DebuggerPinWindowDock", 2);
  start();
  const int bw = fm::win::toolbar_button_size(toolbar()).cx, bh = fm::win::toolbar_button_size(toolbar()).cy;
  struct Case {
    int width, rows;
  };
  for (const Case c : {Case{7 * bw + 5, 1}, Case{4 * bw, 2}, Case{bw - 1, 0}}) {
    SCOPED_TRACE(c.width);
    resize(c.width, 300);
    const int bar = c.rows * bh;
    EXPECT_EQ(text(child_rect(toolbar())), "0,0 " + std::to_string(c.width) + "x" + std::to_string(bar));
    const RECT p = child_rect(pin());
    EXPECT_EQ(p.bottom, 300 - fm::wire::kStatusBarHeight);  // docked at the bottom, above the status bar
    EXPECT_EQ(p.right - p.left, c.width);
    EXPECT_EQ(text(child_rect(display())),
              "0," + std::to_string(bar) + " " + std::to_string(c.width) + "x" + std::to_string(p.top - bar));
  }
  // Docked at the top instead: the band lies under the toolbar.
  resize(7 * bw + 5, 300);
  RECT p = child_rect(pin());
  fm::input::mouse_down(pin(), fm::input::Button::Left, 20, 5);
  fm::input::mouse_move(pin(), 20, 5 - p.top);
  fm::input::mouse_up(pin(), fm::input::Button::Left, 20, 5 - p.top);
  pump();
  EXPECT_EQ(fm::wire::debugger_pin_dock(window), 1);
  p = child_rect(pin());
  EXPECT_EQ(p.top, bh);
  EXPECT_EQ(child_rect(display()).top, p.bottom);
  EXPECT_EQ(child_rect(display()).bottom, 300 - fm::wire::kStatusBarHeight);
}

TEST_F(DebuggerWindowTest, AlwaysOnTopFromTheSystemMenu) {
  start();
  HMENU menu = GetSystemMenu(window, FALSE);
  EXPECT_EQ(GetMenuItemCount(menu), 9);
  char item[64] = {};
  GetMenuString(menu, fm::wire::kAlwaysOnTopCommand, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "Always On &Top");
  EXPECT_TRUE(GetMenuState(menu, 7, MF_BYPOSITION) & MF_SEPARATOR);  // before Close
  EXPECT_EQ(GetMenuItemID(menu, 8), static_cast<UINT>(SC_CLOSE));
  EXPECT_FALSE(GetMenuState(menu, fm::wire::kAlwaysOnTopCommand, MF_BYCOMMAND) & MF_CHECKED);
  ASSERT_TRUE(fm::input::choose_menu(window, fm::wire::kAlwaysOnTopCommand));
  pump();
  EXPECT_TRUE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetMenuState(menu, fm::wire::kAlwaysOnTopCommand, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(read_setting("DebuggerAlwaysOnTop"), 1u);
  ASSERT_TRUE(fm::input::choose_menu(window, fm::wire::kAlwaysOnTopCommand));
  pump();
  EXPECT_FALSE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(read_setting("DebuggerAlwaysOnTop"), 0u);
}

TEST_F(DebuggerWindowTest, StatusBarAndPinWindowPixels) {
  set_setting("DebuggerShowPinWindow", 1);
  set_setting("DebuggerPinWindowLeft", 30);
  set_setting("DebuggerPinWindowTop", 80);
  start();
  const COLORREF face = GetSysColor(COLOR_BTNFACE), ink = GetSysColor(COLOR_BTNTEXT);
  // At a stop the status bar reads "Paused" at x 7 and the message at x 104.
  std::vector<std::string> seen;
  script.push_back([&] {
    UpdateWindow(window);
    RECT c{};
    GetClientRect(window, &c);
    const int top = c.bottom - fm::wire::kStatusBarHeight;
    seen.push_back(std::string(any(window, 7, top + 2, 40, top + 14, ink) ? "state" : "-") +
                   (any(window, 104, top + 2, 160, top + 14, ink) ? " message" : " -") +
                   (any(window, 50, top + 2, 100, top + 14, ink) ? " gap inked" : "") +
                   (any(window, 2, top + 2, 6, top + 14, face) ? " face" : ""));
    run();
  });
  fm::forms::call(f1->control("Wire1"), "Run");  // no stop without single step: Break first
  debugger()->single_step = true;
  fm::forms::call(f1->control("Wire1"), "Run");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "state message face");

  // The pin window: its label at 7, 2 on the face, grown to the text.
  debugger()->pin_name = "nothing";
  debugger()->pin_label = "A long label for the pin window to grow";
  debugger()->single_step = false;
  SendMessage(window, WM_TIMER, fm::wire::kDebuggerTimer, 0);
  UpdateWindow(pin());
  RECT pr{};
  GetClientRect(pin(), &pr);
  // Arial at 8 points is 11 pixels.
  HDC dc = GetDC(pin());
  HFONT arial = CreateFont(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, "Arial");
  HGDIOBJ old = SelectObject(dc, arial);
  SIZE t{};
  GetTextExtentPoint32(dc, debugger()->pin_label.c_str(), static_cast<int>(debugger()->pin_label.size()), &t);
  SelectObject(dc, old);
  DeleteObject(arial);
  ReleaseDC(pin(), dc);
  ASSERT_GT(t.cx + 14, 120);
  EXPECT_EQ(pr.right, t.cx + 14);
  EXPECT_EQ(pr.bottom, std::max<LONG>(18, t.cy + 4));
  EXPECT_EQ(text(child_rect(pin())).substr(0, 6), "30,80 ");
  EXPECT_TRUE(any(pin(), 7, 2, 7 + t.cx, 2 + t.cy, ink));
  EXPECT_FALSE(any(pin(), 2, 2, 6, pr.bottom - 2, ink));
  EXPECT_TRUE(any(pin(), 2, 2, 6, pr.bottom - 2, face));
}

TEST_F(DebuggerWindowTest, ThePinWindowDocksFloatsAndChangesWidth) {
  set_setting("DebuggerShowPinWindow", 1);
  set_setting("DebuggerPinWindowLeft", 40);
  set_setting("DebuggerPinWindowTop", 100);
  start();
  resize(500, 320);
  const int bar = child_rect(toolbar()).bottom;
  auto drag = [&](int x0, int y0, int x1, int y1) {
    fm::input::mouse_down(pin(), fm::input::Button::Left, x0, y0);
    fm::input::mouse_move(pin(), x1, y1);
    fm::input::mouse_up(pin(), fm::input::Button::Left, x1, y1);
    pump();
  };
  // Down to the status bar: docked at the bottom across the width.
  drag(10, 5, 10, 320);
  EXPECT_EQ(fm::wire::debugger_pin_dock(window), 2);
  EXPECT_EQ(child_rect(pin()).right - child_rect(pin()).left, 500);
  // Away from the edges it floats again, where it was let go.
  RECT p = child_rect(pin());
  drag(10, 5, 10 + 60 - p.left, 5 + 150 - p.top);
  EXPECT_EQ(fm::wire::debugger_pin_dock(window), 0);
  EXPECT_EQ(text(child_rect(pin())).substr(0, 7), "60,150 ");
  // Up to the toolbar: docked at the top.
  p = child_rect(pin());
  drag(10, 5, 10, 5 - (p.top - bar) - 3);
  EXPECT_EQ(fm::wire::debugger_pin_dock(window), 1);
  EXPECT_EQ(child_rect(pin()).top, bar);
  // Floating again, then the grip at its right edge: the sizing cursor, and a width never below 48.
  p = child_rect(pin());
  drag(10, 5, 10, 5 + 100);
  ASSERT_EQ(fm::wire::debugger_pin_dock(window), 0);
  RECT c{};
  GetClientRect(pin(), &c);
  fm::input::mouse_move(pin(), c.right - 3, 5);
  pump();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
  drag(c.right - 3, 5, c.right + 57, 5);
  EXPECT_EQ(child_rect(pin()).right - child_rect(pin()).left, c.right + 57);
  GetClientRect(pin(), &c);
  drag(c.right - 3, 5, 10, 5);
  EXPECT_EQ(child_rect(pin()).right - child_rect(pin()).left, fm::wire::kPinMinWidth);
  // The destruction stores what was dragged.
  const RECT last = child_rect(pin());
  fm::forms::unload("Form2");
  EXPECT_EQ(read_setting("DebuggerPinWindowDock"), 0u);
  EXPECT_EQ(read_setting("DebuggerPinWindowLeft"), static_cast<DWORD>(last.left));
  EXPECT_EQ(read_setting("DebuggerPinWindowWidth"), 48u);
}

TEST_F(DebuggerWindowTest, PauseOnAHostFormBreaksAtTheNextTick) {
  start();
  ASSERT_EQ(fm::win::installed_hooks(), 1u);
  ShowWindow(window, SW_MINIMIZE);
  SetFocus(f1->hwnd());
  fm::input::key_press(VK_PAUSE);
  pump();
  EXPECT_TRUE(fm::wire::debugger_pause_requested());
  EXPECT_FALSE(debugger()->single_step);
  // The tick: Break, the window restored and shown.
  fm::run_loop_for_ms(150);
  EXPECT_FALSE(fm::wire::debugger_pause_requested());
  EXPECT_TRUE(debugger()->single_step);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(IsWindowVisible(window));
  // The flow stops at its next notification.
  trace.clear();
  script.push_back([this] { run(); });
  fm::forms::call(f1->control("Wire1"), "Run");
  EXPECT_EQ(joined().substr(0, 52), "mark Form1.Wire1 4370, pause Wire triggered, run, ma");
  // Another key does nothing.
  fm::input::key_press(VK_F2);
  pump();
  EXPECT_FALSE(fm::wire::debugger_pause_requested());
}

TEST_F(DebuggerWindowTest, DestructionStoresThePlacementThenStopsTheTimerAndTheFilter) {
  start();
  MoveWindow(window, 100, 120, 600, 400, TRUE);
  const HWND pin_window = pin(), bar = toolbar();
  fm::forms::unload("Form2");
  EXPECT_EQ(read_setting("DebuggerLeft"), 100u);
  EXPECT_EQ(read_setting("DebuggerTop"), 120u);
  EXPECT_EQ(read_setting("DebuggerWidth"), 600u);
  EXPECT_EQ(read_setting("DebuggerHeight"), 400u);
  EXPECT_EQ(read_setting("DebuggerPinWindowWidth"), 120u);
  EXPECT_EQ(read_setting("DebuggerPinWindowDock"), 0u);
  EXPECT_EQ(fm::win::installed_hooks(), 0u);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(pin_window));
  EXPECT_FALSE(IsWindow(bar));
}

}  // namespace
