/*
 * Checks menus in three respects: reading and editing item states, the messages a window gets
 * while a menu is open, and layout of the bar. The message tests attach a menu to a window, drive
 * it with simulated input, and compare the short strings that the handlers push into trace(). The
 * command itself arrives through the queue, so those tests call pump() after choosing an item.
 * Tests that end with live_menus() at zero also check who owns each menu and what is destroyed
 * along with it.
 */
#include "WinTestSupport.h"

using namespace wintest;
using fm::win::MenuTemplate;

namespace {

// A bar of two popups, the second with a nested popup, as a resource.
MenuTemplate sample() {
  // Each entry reads text, command id, MF_ flags, children. Popups carry id 0, so the tests reach
  // them by position: File is 0 and View is 1. The separator takes up a position too, which puts
  // id 110 at position 2.
  return {{"&File", 0, 0, {{"&Open", 101, 0, {}}, {"", 0, MF_SEPARATOR, {}}, {"E&xit", 110, 0, {}}}},
          {"&View",
           0,
           0,
           {{"&Zoom", 301, MF_GRAYED, {}}, {"Format", 0, 0, {{"One", 321, MF_CHECKED, {}}, {"Two", 322, 0, {}}}}}}};
}

class MenuTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    fm::win::register_menu_resource(nullptr, "SampleMenu", sample());
    // A handler is not given the message number, so each lambda captures its own copy for
    // describe().
    for (UINT m : {WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_ENTERIDLE, WM_COMMAND, WM_SYSCOMMAND})
      handlers()[m] = [m](HWND, WPARAM w, LPARAM l) -> LRESULT {
        trace().push_back(describe(m, w, l));
        return 0;
      };
  }
  static std::string describe(UINT m, WPARAM w, LPARAM l) {
    // Most of these messages pack two values into wParam. For WM_MENUSELECT the low word is a
    // command id or a popup position and the high word holds the flags, so "1/144" is position 1
    // with flags 0x90.
    const std::string words = std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w));
    switch (m) {
      case WM_INITMENU: return "initmenu";
      case WM_INITMENUPOPUP: return "initpopup " + std::to_string(LOWORD(static_cast<std::uintptr_t>(l)));
      // The select message sent on closing has a null menu handle in lParam and 0xFFFF as flags,
      // and so reads "select 0/65535 none".
      case WM_MENUSELECT: return "select " + words + (l ? "" : " none");
      case WM_ENTERIDLE: return "idle " + std::to_string(w);
      case WM_COMMAND: return "command " + words;
      case WM_SYSCOMMAND: return "syscommand " + std::to_string(w);
    }
    return "?";
  }
};

TEST_F(MenuTest, StatesReadBackPerItemAndPopup) {
  // The name differs in case from the registered "SampleMenu", so this load also shows that the
  // lookup ignores case.
  HMENU m = LoadMenu(nullptr, "samplemenu");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  HMENU view = GetSubMenu(m, 1);
  // For a popup the low byte holds the flags and the next byte the item count: 0x10 with 2 << 8
  // gives 0x210.
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), MF_POPUP | (2u << 8));
  EXPECT_EQ(GetMenuState(m, 301, MF_BYCOMMAND), MF_GRAYED);
  // A lookup by command searches nested popups as well: 321 lies two levels below the bar.
  EXPECT_EQ(GetMenuState(m, 321, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(m, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuItemID(view, 1), static_cast<UINT>(-1));  // a popup
  EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 0), 2), 110u);

  // Grey and disabled stay distinct; each call returns the previous state.
  EXPECT_EQ(EnableMenuItem(m, 101, MF_BYCOMMAND | MF_DISABLED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(m, 101, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_DISABLED));
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND), MF_GRAYED);
  // An unknown id gives -1, which cannot be mistaken for a previous state, as MF_ENABLED is 0.
  EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), -1);
  EXPECT_EQ(CheckMenuItem(m, 321, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(m, 322, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(m, 322, MF_BYCOMMAND), MF_CHECKED);

  // By position a popup itself is greyed, its items keep their own states.
  EnableMenuItem(m, 1, MF_BYPOSITION | MF_GRAYED);
  // The mask drops the item count from the upper byte and leaves only the flags.
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION) & 0xFF, MF_POPUP | MF_GRAYED);
  EXPECT_EQ(GetMenuState(view, 0, MF_BYPOSITION), MF_GRAYED);
  EXPECT_EQ(GetMenuState(m, 322, MF_BYCOMMAND), MF_CHECKED);

  // Each load is a fresh copy.
  HMENU again = LoadMenu(nullptr, "SampleMenu");
  EXPECT_EQ(GetMenuState(again, 101, MF_BYCOMMAND), MF_ENABLED);
  EXPECT_EQ(LoadMenu(nullptr, "NoSuchMenu"), nullptr);
  // Destroying a bar takes its popups with it, so one call for each load brings the count to zero.
  DestroyMenu(m);
  DestroyMenu(again);
  EXPECT_EQ(fm::win::live_menus(), 0u);
}

TEST_F(MenuTest, EditingItems) {
  HMENU m = LoadMenu(nullptr, "SampleMenu");
  ASSERT_TRUE(DeleteMenu(m, 101, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(m, 0)), 2);
  // Inserting by command puts the new item before 110, inside the popup that holds it. With 101
  // gone that popup becomes separator, 105, 110, hence position 1 below.
  ASSERT_TRUE(InsertMenu(m, 110, MF_BYCOMMAND | MF_STRING, 105, "&Merge"));
  EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 0), 1), 105u);
  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_STRING, 701, "&Add");
  // With MF_POPUP the id argument carries the popup's handle. The bar owns the popup from here on,
  // so destroying the bar is enough to free it.
  ASSERT_TRUE(AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(pop), "&Transform"));
  // Room for seven characters and the terminator. The ampersand counts as a character, and the
  // returned length leaves the terminator out.
  char text[8];
  EXPECT_EQ(GetMenuString(m, 2, text, sizeof text, MF_BYPOSITION), 7);
  EXPECT_STREQ(text, "&Transf");  // cut to the capacity, terminated
  // Deleting a popup item destroys the popup with it.
  ASSERT_TRUE(DeleteMenu(m, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuState(m, 322, MF_BYCOMMAND), static_cast<UINT>(-1));
  DestroyMenu(m);
  EXPECT_FALSE(IsMenu(pop));
  EXPECT_EQ(fm::win::live_menus(), 0u);
}

TEST_F(MenuTest, ClassMenuGoesWithItsWindow) {
  WNDCLASS wc{};
  wc.lpfnWndProc = CALLBACK_traced;
  wc.lpszClassName = "WithMenu";
  wc.lpszMenuName = "SampleMenu";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND h = CreateWindow("WithMenu", "w", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(GetMenu(h), nullptr);
  RECT client{}, plain{};
  GetClientRect(h, &client);
  HMENU own = CreateMenu();
  // A menu passed at creation takes the place of the class menu.
  HWND other = CreateWindow("WithMenu", "o", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, own, nullptr, nullptr);
  EXPECT_EQ(GetMenu(other), own);
  SetMenu(other, nullptr);  // the bar is the caller's again
  DestroyMenu(own);
  GetClientRect(other, &plain);
  // Both windows have the same outer size, but this one has lost its bar, so its client area is
  // taller by one menu line.
  EXPECT_EQ(plain.bottom - client.bottom, GetSystemMetrics(SM_CYMENU));
  // Asking for the system menu gives the window its own copy, which must also be gone when the
  // count is checked.
  GetSystemMenu(h, FALSE);
  DestroyWindow(h);
  DestroyWindow(other);
  EXPECT_EQ(fm::win::live_menus(), 0u);
}

TEST_F(MenuTest, ChoosingSendsTheOpenMenusMessagesThenPostsTheCommand) {
  HWND h = make("w");
  SetMenu(h, LoadMenu(nullptr, "SampleMenu"));
  trace().clear();
  // The id sits in a nested popup, so two levels open on the way: position 1 of the bar, then
  // position 1 of that popup. This is why the same select and initpopup pair appears twice.
  EXPECT_TRUE(fm::input::choose_menu(h, 322));
  pump();
  // Popup positions in the low word, MF_POPUP|MF_HILITE = 0x90; the item's MF_HILITE = 0x80.
  EXPECT_EQ(joined(),
            "initmenu, select 1/144, initpopup 1, select 1/144, initpopup 1, select 322/128, idle 2, "
            "select 0/65535 none, command 322/0");
}

TEST_F(MenuTest, AReturnPostedWhileTheMenuIsOpenIsTheMenusOwn) {
  HWND h = make("w");
  SetMenu(h, LoadMenu(nullptr, "SampleMenu"));
  // This replaces the recording handler, so no "idle 2" shows up in the expected trace. The key is
  // posted while the menu waits for input, and the menu's own loop takes it before the window can.
  handlers()[WM_ENTERIDLE] = [](HWND hwnd, WPARAM, LPARAM) -> LRESULT {
    PostMessage(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    return 0;
  };
  handlers()[WM_KEYDOWN] = [](HWND, WPARAM w, LPARAM) -> LRESULT {
    trace().push_back("key " + std::to_string(w));
    return 0;
  };
  trace().clear();
  EXPECT_TRUE(fm::input::choose_menu(h, 101));
  pump();
  EXPECT_EQ(joined(), "initmenu, select 0/144, initpopup 0, select 101/128, select 0/65535 none, command 101/0");
  // Closed again, the window takes its keys.
  PostMessage(h, WM_KEYDOWN, VK_RETURN, 0);
  pump();
  EXPECT_EQ(trace().back(), "key 13");
}

TEST_F(MenuTest, GreyItemsAndPopupsCloseWithoutACommand) {
  HWND h = make("w");
  SetMenu(h, LoadMenu(nullptr, "SampleMenu"));
  EnableMenuItem(GetMenu(h), 101, MF_BYCOMMAND | MF_DISABLED);
  for (UINT id : {301u, 101u}) {
    trace().clear();
    EXPECT_FALSE(fm::input::choose_menu(h, id));
    pump();
    EXPECT_EQ(trace().back(), "select 0/65535 none") << id;
    // Counted from the end, the trace holds the closing select, the idle message and the select of
    // the item. Ten characters cover "select " and a three-digit id, leaving out the flags, which
    // differ between grey and disabled.
    EXPECT_EQ(trace()[trace().size() - 3].substr(0, 10), "select " + std::to_string(id)) << id;
  }
  trace().clear();
  // An id that is in no menu opens nothing, so not even WM_INITMENU is sent.
  EXPECT_FALSE(fm::input::choose_menu(h, 999));
  EXPECT_EQ(joined(), "");
  EXPECT_TRUE(fm::input::hover_menu_popup(h, 0));
  EXPECT_EQ(joined(), "initmenu, select 0/144, initpopup 0, idle 2, select 0/65535 none");
}

TEST_F(MenuTest, SystemMenuItemsGiveSysCommands) {
  HWND h = make("w");
  HMENU sys = GetSystemMenu(h, FALSE);
  EXPECT_EQ(GetMenuItemCount(sys), 7);
  EXPECT_EQ(GetSystemMenu(h, FALSE), sys);
  AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sys, MF_STRING, 0x1000, "Always on &Top");
  EXPECT_TRUE(fm::input::choose_menu(h, 0x1000));
  pump();
  EXPECT_EQ(trace().back(), "syscommand 4096");
  // TRUE throws the window's copy away and returns null; the next call with FALSE makes a new one.
  EXPECT_EQ(GetSystemMenu(h, TRUE), nullptr);
  EXPECT_NE(GetSystemMenu(h, FALSE), sys);  // a fresh copy without the added item
  EXPECT_EQ(GetMenuState(GetSystemMenu(h, FALSE), 0x1000, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(MenuTest, BarLinesAtAWidthAndDrawCounts) {
  HMENU m = CreateMenu();
  // Each item: 6 a character without '&', plus 12; "&File" is 36 wide.
  for (const char* t : {"&File", "&Edit", "&View", "&Help"}) AppendMenu(m, MF_STRING, 1, t);
  // Four items of 36 need 144 for one line. At 143 only three fit, at 72 two fit on each line, and
  // at 71 one. A width below a single item still gives each item its own line.
  const struct {
    int width, lines;
  } cases[] = {{144, 1}, {143, 2}, {72, 2}, {71, 4}, {10, 4}};
  for (const auto& c : cases) EXPECT_EQ(fm::win::menu_bar_lines(m, c.width), c.lines) << c.width;
  EXPECT_EQ(fm::win::menu_bar_lines(CreateMenu(), 100), 0);
  HWND h = make("w");
  SetMenu(h, m);
  DrawMenuBar(h);
  DrawMenuBar(h);
  // Exactly two: SetMenu above does not add to the count.
  EXPECT_EQ(fm::win::draw_menu_bar_count(h), 2);
}

}  // namespace
