/*
 * Creates, finds, changes and destroys windows through the Win32 calls and checks the results, the
 * last error and the order of messages. Windows of the fixture's class run CALLBACK_traced, which
 * adds "title:message" to trace() before a handler runs, so joined() can compare a whole message
 * sequence as text. Where only later messages matter, a test clears the trace once its windows
 * exist. Callbacks passed as plain function pointers cannot capture, so they leave their results
 * in static locals that the test resets first.
 */
#include "WinTestSupport.h"

#include <cstring>

using namespace wintest;

namespace {

class WindowTest : public WinTest {};

TEST_F(WindowTest, AWindowPostingToItselfFromCreateGetsItAtTheNextPump) {
  // Runs inside the creation call, before make() returns: the handle is already valid, but a
  // message posted here has to wait for the pump.
  handlers()[WM_CREATE] = [](HWND h, WPARAM, LPARAM l) -> LRESULT {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
    EXPECT_STREQ(cs->lpszName, "deferred");
    EXPECT_TRUE(IsWindow(h));
    PostMessage(h, WM_USER + 1, 0, 0);
    return 0;
  };
  HWND h = make("deferred");
  ASSERT_NE(h, nullptr);
  // Marks the moment creation returned, so the expected text shows the create message before it
  // and the posted one after it.
  trace().push_back("returned");
  pump();
  EXPECT_EQ(joined(), "deferred:create, returned, deferred:user1");
  EXPECT_LE(reinterpret_cast<std::uintptr_t>(h), 0xFFFFFFFFu);  // handles fit a 32-bit lParam
}

TEST_F(WindowTest, FailedCreationIsReported) {
  struct Case { const char* why; std::function<LRESULT(HWND, WPARAM, LPARAM)> on_create; int fail_next; };
  // Each row must give a null handle. The second one returns 0, which normally lets creation go
  // on, so the failure has to come from the window being gone.
  const Case cases[] = {
      {"WM_CREATE returns -1", [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; }, 0},
      {"destroys itself in WM_CREATE", [](HWND h, WPARAM, LPARAM) -> LRESULT { return DestroyWindow(h), 0; }, 0},
      {"injected failure", nullptr, 1},
  };
  for (const auto& c : cases) {
    trace().clear();
    // An empty std::function tests false. The last row then removes the handler the row before it
    // installed, leaving the injected failure as the only cause.
    if (c.on_create) handlers()[WM_CREATE] = c.on_create;
    else handlers().erase(WM_CREATE);
    fm::win::fail_window_creation(c.fail_next);
    EXPECT_EQ(make("w"), nullptr) << c.why;
    // A failed creation must not leave a half-made window in the top-level list.
    EXPECT_TRUE(fm::win::top_level_windows().empty()) << c.why;
  }
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  handlers().erase(WM_CREATE);
  EXPECT_NE(make("w"), nullptr);  // the seam let go after one failure
}

TEST_F(WindowTest, ClassesRegisterOnceAndUnregisterWithoutWindows) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.style = CS_GLOBALCLASS;
  wc.lpszClassName = "JustAHarmlessRainCloud";
  EXPECT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // Neither the other spelling nor dropping CS_GLOBALCLASS makes this a new class: the global one
  // already holds the name.
  wc.lpszClassName = "JUSTAHARMLESSRAINCLOUD";
  wc.style = 0;
  EXPECT_EQ(RegisterClass(&wc), 0);  // names compare without case
  WNDCLASS info{};
  EXPECT_TRUE(GetClassInfo(nullptr, "justaharmlessraincloud", &info));  // already registered: usable
  HWND h = CreateWindow("JustAHarmlessRainCloud", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  // A class stays registered while a window of it exists. After the window is destroyed the same
  // call succeeds once, and then fails because the class is gone.
  EXPECT_FALSE(UnregisterClass("JustAHarmlessRainCloud", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClass("JustAHarmlessRainCloud", nullptr));
  EXPECT_FALSE(UnregisterClass("JustAHarmlessRainCloud", nullptr));
  // Local classes of different modules may share a name.
  wc.lpszClassName = "Local";
  wc.hInstance = reinterpret_cast<HINSTANCE>(0x100);
  EXPECT_NE(RegisterClass(&wc), 0);
  wc.hInstance = reinterpret_cast<HINSTANCE>(0x200);
  EXPECT_NE(RegisterClass(&wc), 0);
  // Module and name together identify a local class: 0x100 and 0x200 may both have "Local", but
  // this repeats 0x200.
  EXPECT_EQ(RegisterClass(&wc), 0);
}

TEST_F(WindowTest, HiddenWindowsAreFoundByClassAndByThread) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "DeferDiagramInitializationWindow";
  ASSERT_NE(RegisterClass(&wc), 0);
  // Created without WS_VISIBLE. The searches below must still return it, as they do not depend on
  // visibility.
  HWND hidden = CreateWindow("DeferDiagramInitializationWindow", nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  HWND other = make("KestraVD");
  // For a child window the menu argument carries the control id, which is how GetDlgItem finds it
  // by 7 further down.
  HWND child = make("child", WS_CHILD | WS_VISIBLE, other, 7);
  ASSERT_TRUE(hidden && other && child);
  EXPECT_FALSE(IsWindowVisible(hidden));

  static std::vector<std::string> seen;
  seen.clear();
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM) -> BOOL {
    char name[256];
    GetClassName(h, name, 256);
    seen.push_back(name);
    return TRUE;
  }, 0));
  ASSERT_EQ(seen.size(), 2u);  // top-level only, creation order
  EXPECT_EQ(seen[0], "DeferDiagramInitializationWindow");
  EXPECT_EQ(seen[1], kClass);

  // Class names and titles are both matched without regard to case.
  EXPECT_EQ(FindWindow("deferdiagraminitializationwindow", nullptr), hidden);
  EXPECT_EQ(FindWindow(nullptr, "kestravd"), other);
  EXPECT_EQ(FindWindow(kClass, "child"), nullptr);  // children are not top-level
  EXPECT_EQ(FindWindowEx(other, nullptr, nullptr, "child"), child);
  EXPECT_EQ(GetDlgItem(other, 7), child);
  EXPECT_EQ(GetParent(child), other);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), other);
  // The callback never stops the enumeration, so FALSE here means that the thread id has no
  // windows.
  EXPECT_FALSE(EnumThreadWindows(GetCurrentThreadId() + 100, [](HWND, LPARAM) -> BOOL { return TRUE; }, 0));

  // Five bytes hold four characters and the terminator; the returned length leaves the terminator
  // out.
  char small[5];
  EXPECT_EQ(GetClassName(hidden, small, sizeof small), 4);  // cut, terminated
  EXPECT_STREQ(small, "Defe");
}

TEST_F(WindowTest, DestroyWindowReachesChildrenAndOwnedWindows) {
  HWND top = make("top");
  HWND child = make("child", WS_CHILD, top, 1);
  HWND grand = make("grand", WS_CHILD, child, 2);
  // With WS_POPUP the same argument names an owner and not a parent, so this window is top-level
  // but still goes when top does.
  HWND owned = make("owned", WS_POPUP, top);
  ASSERT_TRUE(top && child && grand && owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  // Left in the queue on purpose: the peek after the destruction must not find it.
  PostMessage(child, WM_USER + 1, 0, 0);
  trace().clear();
  EXPECT_TRUE(DestroyWindow(top));
  // Owned windows go first, then the window itself, then its descendants, each parent before its
  // child.
  EXPECT_EQ(joined(), "owned:destroy, top:destroy, child:destroy, grand:destroy");
  for (HWND h : {top, child, grand, owned}) EXPECT_FALSE(IsWindow(h));
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));  // its posted messages went with it
  EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WindowTest, SubclassingReplacesTheProcedureAndCallsTheOldOne) {
  HWND h = make("edit");
  static WNDPROC old;
  // The procedure needs the old one to pass messages on, and without captures it can reach it only
  // through a static. The leading plus turns the lambda into a function pointer, which the cast to
  // LONG_PTR requires.
  old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 1) trace().push_back("subclass:user1");
        return CallWindowProc(old, w, m, wp, lp);
      })));
  EXPECT_EQ(old, CALLBACK_traced);
  trace().clear();
  SendMessage(h, WM_USER + 1, 0, 0);
  // One message gives two entries: the new procedure writes its own, then CallWindowProc hands the
  // message to the traced one.
  EXPECT_EQ(joined(), "subclass:user1, edit:user1");
}

TEST_F(WindowTest, TextLongValuesAndExtraBytes) {
  HWND h = make("first");
  char buf[8];
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 5);
  EXPECT_TRUE(SetWindowText(h, "VxKestra window"));
  EXPECT_EQ(GetWindowTextLength(h), 15);
  // Eight bytes leave room for seven characters and the terminator, so 15 characters are cut to
  // "VxKestr".
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "VxKestr");
  EXPECT_TRUE(SetWindowText(h, "\xC3\xA9t\xC3\xA9"));  // "été": never cut inside a character
  // Room for two bytes and the terminator, which is exactly the first character, C3 A9. Lengths
  // are counted in bytes here, not in characters.
  char two[3];
  EXPECT_EQ(GetWindowText(h, two, sizeof two), 2);
  EXPECT_EQ(GetWindowText(h, buf, 3), 2);
  EXPECT_EQ(std::strlen(buf), 2u);
  SetWindowLongPtr(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  // With an eight-byte LONG_PTR, offset 8 covers bytes 8 to 15, the last place that fits the 16
  // extra bytes of the fixture's class. Offset 12 would run to byte 19.
  SetWindowLongPtr(h, 8, 99);
  EXPECT_EQ(GetWindowLongPtr(h, 8), 99);
  // Zero could also be a stored value, so only the last error tells a refused offset from an empty
  // one.
  EXPECT_EQ(GetWindowLongPtr(h, 12), 0);  // past the 16 extra bytes
  EXPECT_EQ(GetLastError(), 1413u);
}

TEST_F(WindowTest, PlacementShowStateAndSizeMessages) {
  static std::vector<std::string> sizes;
  sizes.clear();
  // The number before the colon is the kind of size change: 0 restored, 1 minimized, 2 maximized.
  // The rest is the client size, not the window size.
  handlers()[WM_SIZE] = [](HWND h, WPARAM w, LPARAM l) -> LRESULT {
    sizes.push_back(std::to_string(w) + ":" + std::to_string(LOWORD(l)) + "x" + std::to_string(HIWORD(l)));
    return 0;
  };
  HWND h = CreateWindow(kClass, "w", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
  RECT wr{}, cr{};
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  EXPECT_EQ(wr.left, 10);
  EXPECT_EQ(wr.right, 310);
  EXPECT_EQ(cr.right, 300 - 8);   // thick frame 4 on each side
  EXPECT_EQ(cr.bottom, 200 - 8 - 19);  // and the caption
  // The reverse calculation: a client area of 292 x 173 must grow back to the window's 300 x 200.
  RECT adj{0, 0, cr.right, cr.bottom};
  AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);

  // The result tells whether the window was visible before the call, hence FALSE here and TRUE for
  // the hide at the end.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), h);
  ShowWindow(h, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(h));
  ShowWindow(h, SW_RESTORE);
  ShowWindow(h, SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(IsIconic(h));
  ShowWindow(h, SW_RESTORE);
  MoveWindow(h, 0, 0, 100, 100, TRUE);
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(IsTopmost(h));
  EXPECT_TRUE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  std::string all;
  for (auto& s : sizes) all += s + " ";
  // In order: shown, maximized, restored, minimized, restored, moved. The move to 100 x 100 leaves
  // 100 - 8 = 92 by 100 - 27 = 73. Making the window topmost keeps its size and so adds no entry.
  EXPECT_EQ(all, "0:292x173 2:1024x749 0:292x173 1:0x0 0:292x173 0:92x73 ");
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(WindowTest, StylesChangedAfterCreationTakeEffectAtTheFrameChange) {
  HWND top = make("top");
  HWND h = CreateWindow(kClass, "c", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, top, nullptr, nullptr, nullptr);
  traced()[WM_STYLECHANGED] = "stylechanged";
  trace().clear();
  // Each of the two style calls sends its own WM_STYLECHANGED, which is why the trace ends with
  // two entries.
  SetWindowLong(h, GWL_STYLE, GetWindowLong(h, GWL_STYLE) | WS_BORDER | WS_VSCROLL);
  SetWindowLong(h, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  RECT rc{};
  GetClientRect(h, &rc);
  EXPECT_EQ(rc.right, 100);  // not before the frame is recalculated
  // The flags keep position, size, order and activation, so the zeros are ignored and only the
  // frame is calculated again.
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  GetClientRect(h, &rc);
  // 100 - 6 - 16 leaves 78 across. A vertical scroll bar takes no height, so only the 6 of the
  // borders come off below.
  EXPECT_EQ(rc.right, 100 - 2 * 3 - 16);  // border 1 + client edge 2 on each side, and the scroll bar
  EXPECT_EQ(rc.bottom, 50 - 2 * 3);
  EXPECT_EQ(joined(), "c:stylechanged, c:stylechanged");
}

TEST_F(WindowTest, FocusMovesWithKillAndSetFocusMessages) {
  HWND top = make("top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND a = make("a", WS_CHILD | WS_VISIBLE, top, 1);
  HWND b = make("b", WS_CHILD | WS_VISIBLE, top, 2);
  trace().clear();
  // Creating the visible top window already gave it the focus, so the first entry is top losing
  // it.
  SetFocus(a);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  // No other window takes over: b gets its kill message and nobody gets a set message.
  EnableWindow(b, FALSE);  // a disabled window loses the focus
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(joined(), "top:killfocus, a:setfocus, a:killfocus, b:setfocus, b:killfocus");
}

TEST_F(WindowTest, RegisteredMessagesAreStableByName) {
  const UINT exit = RegisterWindowMessage("KestraExit");
  // Registered messages start at 0xC000, which keeps them clear of the WM_USER and WM_APP ranges.
  EXPECT_GE(exit, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage("kestraexit"), exit);
  EXPECT_NE(RegisterWindowMessage("KestraUpdate"), exit);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(WindowTest, CloseThroughTheSystemCommandDestroysByDefault) {
  HWND h = make("main");
  trace().clear();
  // The default procedure turns the command into WM_CLOSE, and its default for that is to destroy
  // the window. WM_SYSCOMMAND is not in the traced set, so it leaves no entry.
  SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(joined(), "main:close, main:destroy");
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, TheDrawingLayerPlugsInDeviceContexts) {
  static std::vector<std::string> calls;
  calls.clear();
  // Stands in for a drawing layer with made-up handles. Recording the handle in end_paint shows
  // that it is the one begin_paint returned: 0x42 is the 66 expected below.
  fm::win::DcProvider p;
  p.begin_paint = [](HWND, const RECT& r) {
    calls.push_back("begin " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
    return reinterpret_cast<HDC>(0x42);
  };
  p.end_paint = [](HWND, HDC dc) { calls.push_back("end " + std::to_string(reinterpret_cast<std::uintptr_t>(dc))); };
  p.get_dc = [](HWND, bool) { return reinterpret_cast<HDC>(0x43); };
  fm::win::set_dc_provider(p);
  static std::vector<fm::win::WindowEvent> ev;
  ev.clear();
  // Must be added before the window is created, or the Created event would be missed.
  fm::win::add_window_observer([](HWND, fm::win::WindowEvent e) { ev.push_back(e); });
  HWND h = CreateWindow(kClass, "w", WS_POPUP | WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
  // Delivers the first paint. No handler is set for it, so the default procedure makes the begin
  // and end calls. A popup without a border has a client area as large as the window, 30 x 20.
  pump();
  EXPECT_EQ(GetDC(h), reinterpret_cast<HDC>(0x43));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "begin 30x20");
  EXPECT_EQ(calls[1], "end 66");
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0], fm::win::WindowEvent::Created);
  EXPECT_EQ(ev[1], fm::win::WindowEvent::Shown);
}

}  // namespace

namespace {

TEST_F(WindowTest, ScrollingInvalidatesTheUncoveredBandAndUpdateWindowPaintsAtOnce) {
  HWND h = CreateWindow(kClass, "s", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  // Takes the first paint out of the way, so that each case below sees only the area its own
  // scroll uncovers.
  pump();
  struct Case { int dx, dy; RECT band; };
  // The band lies on the side the content moves away from: 10 to the right uncovers columns 0 to
  // 10, 5 upwards uncovers rows 45 to 50.
  const Case cases[] = {
      {10, 0, {0, 0, 10, 50}}, {-10, 0, {90, 0, 100, 50}}, {0, 5, {0, 0, 100, 5}}, {0, -5, {0, 45, 100, 50}}};
  for (const auto& c : cases) {
    ScrollWindow(h, c.dx, c.dy, nullptr, nullptr);
    RECT r{};
    ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
    EXPECT_EQ(r.left, c.band.left);
    EXPECT_EQ(r.top, c.band.top);
    EXPECT_EQ(r.right, c.band.right);
    EXPECT_EQ(r.bottom, c.band.bottom);
    trace().clear();
    // The paint also validates the window, so the next case starts with nothing invalid.
    UpdateWindow(h);  // sent, not queued
    EXPECT_EQ(joined(), "s:paint");
    EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  }
  UpdateWindow(h);
  EXPECT_EQ(joined(), "s:paint");  // nothing invalid: no paint
}

TEST_F(WindowTest, ValidatingABandShrinksTheInvalidArea) {
  HWND h = CreateWindow(kClass, "v", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  pump();
  InvalidateRect(h, nullptr, FALSE);
  // It spans the full width, so what is left is still one rectangle, rows 20 to 50. The one in the
  // middle would leave a shape that a single rectangle cannot describe.
  const RECT top_band{0, 0, 100, 20};
  ValidateRect(h, &top_band);
  RECT r{};
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.top, 20);
  const RECT middle{10, 30, 20, 40};
  ValidateRect(h, &middle);  // a hole cannot be kept: the box stays
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.bottom, 50);
  ValidateRect(h, nullptr);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
}

TEST_F(WindowTest, NestedLoopWithACondition) {
  HWND h = make("n");
  int count = 0;
  // Posts the next message before counting this one, so the queue never runs dry and only the
  // condition can end the loop.
  handlers()[WM_USER + 1] = [&](HWND w, WPARAM, LPARAM) -> LRESULT { return PostMessage(w, WM_USER + 1, 0, 0), ++count; };
  PostMessage(h, WM_USER + 1, 0, 0);
  EXPECT_TRUE(fm::run_nested_loop([&] { return count == 10; }));
  // The condition has to be checked after each message: a loop that emptied the queue first would
  // never stop. One more message is still queued at this point.
  EXPECT_EQ(count, 10);
}

}  // namespace

namespace {

TEST_F(WindowTest, DestroyingTheFocusWindowKillsTheFocusAndAnOwnedWindowGivesBackActivation) {
  HWND main = make("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND dialog = make("dialog", WS_POPUP | WS_VISIBLE, main);
  HWND field = make("field", WS_CHILD | WS_VISIBLE, dialog, 1);
  SetFocus(field);
  EXPECT_EQ(GetActiveWindow(), dialog);
  // The fixture does not trace activation, so it is added here.
  traced()[WM_ACTIVATE] = "activate";
  trace().clear();
  DestroyWindow(dialog);
  // The focus is taken away while the field still exists. The owner is activated, and then
  // focused, only after the dialog and its child have had their destroy messages.
  EXPECT_EQ(joined(), "field:killfocus, dialog:destroy, field:destroy, main:activate, main:setfocus");
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), main);
}

}  // namespace

namespace {

TEST_F(WindowTest, BadHandlesAndRequestsAreRefused) {
  HWND top = make("top");
  HWND child = make("child", WS_CHILD, top, 1);
  HWND bogus = reinterpret_cast<HWND>(0x123456);
  struct Case { const char* what; std::function<bool()> refused; DWORD error; };
  const Case cases[] = {
      {"SendMessage to no window", [&] { return SendMessage(bogus, WM_USER, 0, 0) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
      {"PostThreadMessage to no thread", [] { return PostThreadMessage(999999, WM_USER, 0, 0) == FALSE; },
       ERROR_INVALID_THREAD_ID},
      {"a child without a parent",
       [] { return CreateWindow(kClass, "x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) == nullptr; },
       1406},
      {"a parent that is no window",
       [&] { return CreateWindow(kClass, "x", WS_CHILD, 0, 0, 1, 1, bogus, nullptr, nullptr, nullptr) == nullptr; },
       ERROR_INVALID_WINDOW_HANDLE},
      {"text of no window", [&] { char b[4]; return GetWindowText(bogus, b, 4) == 0; }, ERROR_INVALID_WINDOW_HANDLE},
      {"destroying no window", [&] { return DestroyWindow(bogus) == FALSE; }, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const auto& c : cases) {
    // Several rows expect the same error, so one left over from an earlier row could hide a call
    // that sets none.
    SetLastError(0);
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(SetParent(top, child), nullptr);  // a parent cycle
  EXPECT_EQ(GetParent(child), top);  // the cycle was not made
  // WM_NCCREATE comes before WM_CREATE, and FALSE from it refuses the window.
  handlers()[WM_NCCREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return FALSE; };
  EXPECT_EQ(make("refuses"), nullptr);
}

}  // namespace
