// Message boxes as windows, headless with screen dialogs on: a scripted answer kept up shows the box meanwhile,
// the user answers at the window with the keys or the mouse, and an unanswered box still counts as unscripted.
#include "platform/forms/ScreenDialogs.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/gdi/Display.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "testing/PerTestSetup.h"

namespace formstest {
namespace {

class ScreenDialogsTest : public FormsFixture {
 protected:
  void SetUp() override {
    FormsFixture::SetUp();
    fm::gdi::set_display_colours(0);
    fm::forms::set_screen_dialogs(true);
    monitor = declare("Monitor", "Form Monitor\n  Width = 9000\n  Height = 6000\nEnd\n");
    EXPECT_EQ(monitor->Show(), S_OK);
    other = declare("Other", "Form Other\nEnd\n");
    EXPECT_EQ(other->Show(), S_OK);
    fm::pump_pending();
  }
  void TearDown() override {
    fm::forms::set_screen_dialogs(false);
    FormsFixture::TearDown();
  }
  TestForm* monitor = nullptr;
  TestForm* other = nullptr;
};

// "Must stop recording" kept up 500 ms: at 250 ms its window is up, centred on the monitor window, which is
// disabled with every other form; after OK it is gone and they are enabled again.
TEST_F(ScreenDialogsTest, AScriptedAnswerKeptUpShowsTheBoxMeanwhile) {
  fm::dialog_answer_next(IDOK, "Must stop recording", 500);
  std::string seen;
  fm::input::at_ms(250, [&] {
    const std::vector<HWND> boxes = fm::forms::box_windows();
    if (boxes.size() != 1) return;
    const HWND box = boxes[0];
    char caption[64] = {};
    GetWindowText(box, caption, sizeof caption);
    RECT b{}, m{};
    GetWindowRect(box, &b);
    GetWindowRect(monitor->hwnd(), &m);
    seen = std::string(caption) + (IsWindowVisible(box) ? " visible" : " hidden") +
           ((DWORD(GetWindowLong(box, GWL_STYLE)) & WS_CHILD) ? " child" : " top-level") +
           (std::abs((b.left + b.right) - (m.left + m.right)) <= 1 ? " centred" : " elsewhere") +
           (IsWindowEnabled(monitor->hwnd()) || IsWindowEnabled(other->hwnd()) ? " forms enabled" : " forms disabled");
  });
  const int answer = MessageBox(monitor->hwnd(), "Must stop recording before closing program", "Kemra", MB_OK);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(seen, "Kemra visible top-level centred forms disabled");
  EXPECT_TRUE(fm::forms::box_windows().empty());
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
  EXPECT_TRUE(IsWindowEnabled(other->hwnd()));
  // Kept up 0 ms: no window at all.
  fm::dialog_answer_next(IDOK);
  bool any = false;
  fm::input::when_idle([&] { any = !fm::forms::box_windows().empty(); });
  MessageBox(monitor->hwnd(), "Quick", "Kemra", MB_OK);
  EXPECT_FALSE(any);
}

// The user at the window: Esc gives Cancel on OK/Cancel and OK on an OK box; the close box likewise; Enter the
// MB_DEFBUTTONn button; Tab then Enter the next one; a click on a button answers it.
TEST_F(ScreenDialogsTest, TheUserAnswersAtTheWindow) {
  struct Case {
    const char* what;
    UINT style;
    std::function<void(HWND)> act;
    int expected;
  };
  const auto key = [](UINT vk) { return [vk](HWND) { fm::input::key_press(vk); }; };
  const Case cases[] = {
      {"Esc on OK/Cancel", MB_OKCANCEL, key(VK_ESCAPE), IDCANCEL},
      {"Esc on OK", MB_OK, key(VK_ESCAPE), IDOK},
      {"close box on OK/Cancel", MB_OKCANCEL, [](HWND b) { PostMessage(b, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"Enter on the second default", MB_YESNO | MB_DEFBUTTON2, key(VK_RETURN), IDNO},
      {"Tab, Enter", MB_YESNOCANCEL, [](HWND) { fm::input::key_press(VK_TAB); fm::input::key_press(VK_RETURN); }, IDNO},
      {"a click on Cancel", MB_OKCANCEL | MB_ICONEXCLAMATION,
       [](HWND b) {
         const RECT r = fm::forms::box_layout(b).buttons.at(1);
         fm::input::click(b, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
       },
       IDCANCEL},
  };
  for (const Case& c : cases) {
    fm::input::at_ms(10, [&] {
      const std::vector<HWND> boxes = fm::forms::box_windows();
      if (boxes.size() == 1) c.act(boxes[0]);
    });
    EXPECT_EQ(MessageBox(monitor->hwnd(), "Stop the scan?", "Kemra", c.style), c.expected) << c.what;
    EXPECT_TRUE(fm::forms::box_windows().empty()) << c.what;
  }
  // Esc on Yes/No does nothing: No then answers.
  fm::input::at_ms(10, [] {
    fm::input::key_press(VK_ESCAPE);
    fm::input::key_press(VK_RIGHT);
    fm::input::key_press(VK_SPACE);
  });
  EXPECT_EQ(MessageBox(monitor->hwnd(), "Save?", "Kemra", MB_YESNO), IDNO);
}

TEST_F(ScreenDialogsTest, TheBoxsLayoutAndPicture) {
  const std::string long_text =
      "Line one\r\nA second line that goes on and on well past the width a message box allows before it wraps";
  fm::input::at_ms(10, [&] {
    const HWND b = fm::forms::box_windows().at(0);
    const fm::forms::BoxLayout l = fm::forms::box_layout(b);
    EXPECT_LE(l.text.right - l.text.left, 480);
    EXPECT_GE(l.text.bottom - l.text.top, 3 * 13) << "the CR LF break and a wrap";
    ASSERT_EQ(l.buttons.size(), 2u);
    for (const RECT& r : l.buttons) {
      EXPECT_EQ(r.right - r.left, 75);
      EXPECT_EQ(r.bottom - r.top, 23);
    }
    EXPECT_EQ(fm::forms::box_focus(b), 1) << "MB_DEFBUTTON2";
    RECT client{};
    GetClientRect(b, &client);
    EXPECT_EQ(client.right, l.client.right);
    const fm::gdi::Surface* s = fm::gdi::window_surface(b);
    const POINT icon{(l.icon.left + l.icon.right) / 2, l.icon.bottom - 4};
    EXPECT_EQ(s->rgb_at(icon.x, icon.y), RGB(255, 255, 0)) << "the exclamation's yellow triangle";
    EXPECT_EQ(s->rgb_at(l.buttons[1].left, l.buttons[1].top + 5), RGB(0, 0, 0)) << "the default's black frame";
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(MessageBox(monitor->hwnd(), long_text.c_str(), "Kemra", MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2),
            IDCANCEL);
}

// Nobody answers: the test's unscripted hook hears of it (here replaced to count), and the default is returned.
TEST_F(ScreenDialogsTest, AnUnansweredBoxIsStillUnscripted) {
  int unscripted = 0;
  fm::dialog_set_unscripted_hook([&](const fm::DialogRequest&) { ++unscripted; });
  EXPECT_EQ(MessageBox(monitor->hwnd(), "Nobody", "Kemra", MB_OKCANCEL), IDOK);
  EXPECT_EQ(unscripted, 1);
  EXPECT_TRUE(fm::forms::box_windows().empty());
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
}

}  // namespace
}  // namespace formstest
