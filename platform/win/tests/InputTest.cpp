/*
 * Queues simulated keys, clicks and timed steps, then compares the messages a window receives with
 * an expected trace. SetUp installs handlers that turn eight input messages into short text in the
 * shared trace. loop takes messages from the queue, translates and dispatches them. Nothing
 * reaches a window before that, so tests queue input first, and many clear the trace after setup
 * to drop the messages from creating and activating windows. Cursor and caret state is checked
 * directly, without the loop.
 */
#include "WinTestSupport.h"

using namespace wintest;

namespace {

class InputTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Paint entries would otherwise mix with the input in the trace.
    traced().erase(WM_PAINT);
    for (UINT m : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE,
                   WM_RBUTTONDOWN})
      handlers()[m] = [m](HWND h, WPARAM w, LPARAM l) -> LRESULT {
        trace().push_back(describe(m, w, l));
        return 0;
      };
  }
  // Needs a case for each message in the SetUp list; one without a case would be recorded as "?".
  static std::string describe(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
      case WM_KEYDOWN: return "down " + std::to_string(w);
      case WM_KEYUP: return "up " + std::to_string(w);
      case WM_CHAR: return std::string("char ") + static_cast<char>(w);
      case WM_LBUTTONDOWN: return "ldown " + xy(l) + " keys " + std::to_string(w);
      case WM_LBUTTONUP: return "lup " + xy(l);
      case WM_LBUTTONDBLCLK: return "ldbl " + xy(l);
      case WM_RBUTTONDOWN: return "rdown " + xy(l);
      case WM_MOUSEMOVE: return "move " + xy(l);
    }
    return "?";
  }
  // These macros give signed values, which matters under capture, where a point may lie left of or
  // above the window.
  static std::string xy(LPARAM l) { return std::to_string(GET_X_LPARAM(l)) + "," + std::to_string(GET_Y_LPARAM(l)); }

  static void loop() {
    MSG m{};
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // Posts the character for a key press, which is why "char a" stands between "down 65" and
      // "up 65".
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
};

TEST_F(InputTest, TypedTextArrivesAsKeysAndTranslatedCharacters) {
  HWND h = make("edit", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(h);
  trace().clear();
  fm::input::type_text("a=:");
  loop();
  EXPECT_EQ(joined(),
            "down 65, char a, up 65, down 187, char =, up 187, down 16, down 186, char :, up 186, up 16");
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(InputTest, KeyStateTogglesFollowRetrievedKeys) {
  HWND h = make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(h);
  // Bit 0 is the toggle state, and the top bit says that the key is down.
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);
  keybd_event(VK_SCROLL, 0, 0, 0);
  keybd_event(VK_SCROLL, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 0);  // not before the messages are read
  loop();
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, 1);
  fm::input::key_down(VK_F1);
  // The asynchronous state changes at once, while GetKeyState waits until the message has been
  // retrieved.
  EXPECT_NE(GetAsyncKeyState(VK_F1) & 0x8000, 0);
  loop();
  EXPECT_LT(GetKeyState(VK_F1), 0);
}

TEST_F(InputTest, ClicksDoubleClicksAndCapture) {
  HWND h = make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND other = CreateWindow(kClass, "o", WS_POPUP | WS_VISIBLE, 500, 500, 50, 50, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(h);
  trace().clear();
  fm::input::click(h, 10, 20);
  fm::input::mouse_down(h, fm::input::Button::Left, 11, 21);  // soon and near: a double click
  fm::input::mouse_up(h, fm::input::Button::Left, 11, 21);
  loop();
  // Moves the clock on by 600 ms, past the double-click time.
  fm::clock_advance_us(600000);
  fm::input::click(h, 11, 21);  // too late for a double click
  loop();
  EXPECT_EQ(joined(), "ldown 10,20 keys 1, lup 10,20, ldbl 11,21, lup 11,21, ldown 11,21 keys 1, lup 11,21");
  trace().clear();
  SetCapture(h);
  fm::input::mouse_move(other, 5, 5);  // goes to the capture window, in its coordinates
  loop();
  RECT wr{}, orc{};
  GetWindowRect(h, &wr);
  GetWindowRect(other, &orc);
  // The point is relative to the other window's corner, so it is turned into a screen position and
  // then taken from h's client origin, which lies 4 across and 4 + 19 down from its window corner.
  const int x = 5 + orc.left - (wr.left + 4), y = 5 + orc.top - (wr.top + 4 + 19);
  EXPECT_EQ(joined(), "move " + std::to_string(x) + "," + std::to_string(y));
  // While captured, later clicks would go on reaching h whatever lay under them.
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // A press in an inactive window activates it (after asking).
  SetActiveWindow(other);
  traced()[WM_MOUSEACTIVATE] = "mouseactivate";
  traced()[WM_ACTIVATE] = "activate";
  trace().clear();
  fm::input::click(h, 1, 1);
  loop();
  // The window is asked first, then activation and focus move over, and only then does the press
  // arrive.
  EXPECT_EQ(joined(), "w:mouseactivate, o:activate, w:activate, o:killfocus, w:setfocus, ldown 1,1 keys 1, lup 1,1");
  EXPECT_EQ(GetActiveWindow(), h);
  // Disabled windows take no clicks.
  EnableWindow(h, FALSE);
  trace().clear();
  fm::input::click(h, 1, 1);
  loop();
  EXPECT_EQ(joined(), "");
}

TEST_F(InputTest, ScriptedStepsRunAtTheirTimeAndWhenIdle) {
  HWND h = make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetFocus(h);
  fm::input::at_ms(500, [] { trace().push_back("at " + std::to_string(GetTickCount())); });
  // Queued second but run first: the loop is idle before the clock has to move on to 500.
  fm::input::when_idle([] { fm::input::key_press(VK_RETURN); });
  fm::input::at_ms(800, [] { PostQuitMessage(0); });
  trace().clear();
  MSG m{};
  // PostQuitMessage at 800 makes GetMessage return zero, which ends the loop.
  while (GetMessage(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(joined(), "down 13, char \r, up 13, at 500");
  // The virtual clock jumps to each step's time, so it ends at exactly 800.
  EXPECT_EQ(GetTickCount(), 800u);
  EXPECT_EQ(fm::input::pending_script_steps(), 0u);
}

}  // namespace

namespace {

TEST_F(InputTest, CursorShapesAndTheCaret) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  // A made-up module value, enough to tell a named cursor from the system ones.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x1000);
  HCURSOR split = LoadCursor(module, "splitver");
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
  EXPECT_EQ(LoadCursor(module, "splitver"), split);
  EXPECT_EQ(fm::win::cursor_name(wait), "wait");
  EXPECT_EQ(fm::win::cursor_name(split), "splitver");
  SetCursor(arrow);
  HCURSOR previous = SetCursor(wait);  // the wait cursor, then the previous one back
  EXPECT_EQ(fm::win::cursor_name(GetCursor()), "wait");
  SetCursor(previous);
  EXPECT_EQ(GetCursor(), arrow);
  // ShowCursor returns a running count that starts at 0: hiding gives -1 and showing gives 0
  // again.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);

  HWND h = make("w");
  ASSERT_TRUE(CreateCaret(h, nullptr, 2, 14));
  EXPECT_FALSE(fm::win::caret_state().visible);  // a new caret is hidden
  SetCaretPos(5, 7);
  ShowCaret(h);
  auto c = fm::win::caret_state();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.height, 14);
  EXPECT_EQ(c.pos.x, 5);
  HideCaret(h);
  HideCaret(h);
  // Two hides need two shows, so after this one the caret is still hidden.
  ShowCaret(h);
  EXPECT_FALSE(fm::win::caret_state().visible);  // hides count
  DestroyCaret();
  EXPECT_EQ(fm::win::caret_state().owner, nullptr);
}

}  // namespace
