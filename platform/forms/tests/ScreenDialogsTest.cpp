// Message boxes as windows, headless with screen dialogs on: a scripted answer kept up shows the box meanwhile,
// the user answers at the window with the keys or the mouse, and an unanswered box still counts as unscripted.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/forms/CommonDialogs.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/ScreenDialogs.h"
#include "platform/forms/tests/Golden.h"
#include "platform/services/MachineRoot.h"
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

// The colour dialog: a swatch's colour, then a typed green; Esc cancels; the initial colour fills the fields.
TEST_F(ScreenDialogsTest, TheColourDialogTakesASwatchAndTypedFields) {
  COLORREF custom[16] = {};
  const auto choose = [&](COLORREF initial, COLORREF* out) {
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = monitor->hwnd();
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    const BOOL ok = ChooseColorA(&cc);
    *out = cc.rgbResult;
    return ok;
  };
  std::string seen;
  fm::input::at_ms(10, [&] {
    const std::vector<HWND> all = fm::forms::colour_dialog_windows();
    if (all.size() != 1) return;
    const HWND d = all[0];
    const fm::forms::ColourDialogLayout l = fm::forms::colour_dialog_layout(d);
    seen = IsWindowEnabled(monitor->hwnd()) ? "monitor enabled" : "monitor disabled";
    const RECT s = l.swatches.at(13);
    fm::input::click(d, s.left + 5, s.top + 5);
    fm::input::click(d, l.fields[1].left + 5, l.fields[1].top + 5);
    fm::input::type_text("128");
    fm::input::key_press(VK_RETURN);
  });
  COLORREF chosen = 0;
  EXPECT_TRUE(choose(RGB(1, 2, 3), &chosen));
  const COLORREF swatch = fm::forms::colour_swatch(13);
  EXPECT_EQ(chosen, RGB(GetRValue(swatch), 128, GetBValue(swatch)));
  EXPECT_EQ(seen, "monitor disabled");
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
  EXPECT_TRUE(fm::forms::colour_dialog_windows().empty());
  // Digits past 255 are not taken; Esc cancels and leaves the colour.
  fm::input::at_ms(10, [] {
    fm::input::type_text("999");
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_FALSE(choose(RGB(10, 20, 30), &chosen));
  EXPECT_EQ(chosen, RGB(10, 20, 30));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  fm::input::at_ms(10, [] {
    fm::input::type_text("2");
    fm::input::type_text("99");  // 299: the 9 that would pass 255 is dropped
    const HWND d = fm::forms::colour_dialog_windows().at(0);
    const RECT ok = fm::forms::colour_dialog_layout(d).ok;
    fm::input::mouse_down(d, fm::input::Button::Left, ok.left + 5, ok.top + 5);
    fm::input::mouse_up(d, fm::input::Button::Left, ok.left + 5, ok.top + 5);
  });
  EXPECT_TRUE(choose(RGB(10, 20, 30), &chosen));
  EXPECT_EQ(chosen, RGB(29, 20, 30));
}

// The caller's custom colours: shown, taken by a click, filled by "Add to Custom Colors" and handed back on OK
// only; the picture.
TEST_F(ScreenDialogsTest, TheColourDialogsCustomColours) {
  COLORREF custom[16] = {};
  custom[3] = RGB(10, 20, 30);
  const auto choose = [&](CHOOSECOLORA& cc) {
    cc = CHOOSECOLORA{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = monitor->hwnd();
    cc.rgbResult = RGB(200, 100, 50);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    return ChooseColorA(&cc);
  };
  const auto click = [](HWND d, const RECT& r) { fm::input::click(d, r.left + 5, r.top + 5); };
  fm::input::at_ms(10, [&] {
    const std::vector<HWND> all = fm::forms::colour_dialog_windows();
    if (all.size() != 1) return;
    const HWND d = all[0];
    fm::pump_pending();
    EXPECT_TRUE(matches_golden(shot_of(d), "colour-dialog"));
    const fm::forms::ColourDialogLayout l = fm::forms::colour_dialog_layout(d);
    EXPECT_EQ(fm::gdi::window_surface(d)->rgb_at(l.custom.at(3).left + 8, l.custom.at(3).top + 8), RGB(10, 20, 30));
    click(d, l.swatches.at(5));
    click(d, l.add);  // into the first box
    click(d, l.custom.at(3));
    fm::input::key_press(VK_RETURN);
  });
  CHOOSECOLORA cc{};
  EXPECT_TRUE(choose(cc));
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_EQ(custom[0], fm::forms::colour_swatch(5));
  EXPECT_EQ(custom[3], RGB(10, 20, 30));
  // Added, then cancelled: the caller's colours stay.
  fm::input::at_ms(10, [&] {
    const HWND d = fm::forms::colour_dialog_windows().at(0);
    const fm::forms::ColourDialogLayout l = fm::forms::colour_dialog_layout(d);
    click(d, l.add);
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_FALSE(choose(cc));
  EXPECT_EQ(custom[0], fm::forms::colour_swatch(5));
  // A scripted answer of one line leaves them too.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "#102030", 0});
  EXPECT_TRUE(choose(cc));
  EXPECT_EQ(cc.rgbResult, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(custom[3], RGB(10, 20, 30));
}

// C:\Kestra with two folders, text files and a table; the open dialog of the review window over it.
class FileDialogTest : public ScreenDialogsTest {
 protected:
  void SetUp() override {
    ScreenDialogsTest::SetUp();
    for (const char* folder : {"C:\\Kestra\\Runs", "C:\\Kestra\\old"})
      std::filesystem::create_directories(fm::map_path(folder));
    for (const char* file : {"C:\\Kestra\\b.txt", "C:\\Kestra\\A.TXT", "C:\\Kestra\\c.csv", "C:\\Kestra\\Runs\\r1.txt"})
      std::ofstream(fm::map_path(file)) << "x\n";
  }
  // GetOpenFileName over the folder into the caller's buffer.
  BOOL open_into(char (&name)[260], DWORD flags) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = monitor->hwnd();
    ofn.lpstrFilter = "Text (*.txt)\0*.txt\0All files (*.*)\0*.*\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = "C:\\Kestra";
    ofn.Flags = flags;
    return GetOpenFileNameA(&ofn);
  }
  // What it chose ("" when cancelled).
  std::string open(DWORD flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) {
    char name[260] = {};
    return open_into(name, flags) ? std::string(name) : std::string();
  }
  static HWND dialog() {
    const std::vector<HWND> all = fm::forms::file_dialog_windows();
    return all.size() == 1 ? all[0] : nullptr;
  }
  static std::string rows(HWND d) {
    std::string out;
    for (const std::string& r : fm::forms::file_dialog_rows(d)) out += (out.empty() ? "" : " ") + r;
    return out;
  }
  static POINT row_point(HWND d, int row) {
    const RECT l = fm::forms::file_dialog_layout(d).list;
    return POINT{l.left + 20, l.top + 2 + row * 13 + 6};
  }
  static POINT middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

// Folders first, then the files of the chosen type; the type list, a folder opened and left, a file chosen by
// a click and taken with Enter: the path goes through the dialog's checks.
TEST_F(FileDialogTest, TheUserChoosesAFileAtTheWindow) {
  std::vector<std::string> seen;
  fm::input::at_ms(10, [&] {
    const HWND d = dialog();
    if (!d) return;
    char caption[32] = {};
    GetWindowText(d, caption, sizeof caption);
    seen.push_back(std::string(caption) + ": " + rows(d) +
                   (IsWindowEnabled(monitor->hwnd()) || IsWindowEnabled(other->hwnd()) ? " (forms enabled)" : ""));
    // The type list drops (above the field, at the window's foot) and its second row takes "All files".
    const RECT type = fm::forms::file_dialog_layout(d).type;
    fm::input::click(d, type.left + 10, type.top + 5);
    fm::input::click(d, type.left + 10, type.top - 30 + 2 + 13 + 6);
  });
  fm::input::at_ms(20, [&] {
    const HWND d = dialog();
    seen.push_back(rows(d));
    const POINT runs = row_point(d, 2);
    fm::input::click(d, runs.x, runs.y);
    fm::input::click(d, runs.x, runs.y);  // a double click opens it
  });
  fm::input::at_ms(30, [&] {
    const HWND d = dialog();
    seen.push_back(rows(d));
    const POINT up = row_point(d, 0);
    fm::input::click(d, up.x, up.y);
    fm::input::click(d, up.x, up.y);
  });
  fm::input::at_ms(40, [&] {
    const HWND d = dialog();
    const POINT b = row_point(d, 4);
    fm::input::click(d, b.x, b.y);
    fm::input::mouse_move(d, 0, 0);
    fm::pump_pending();
    seen.push_back("name " + fm::forms::file_dialog_name(d));
    fm::input::key_press(VK_RETURN);
  });
  EXPECT_EQ(open(), "C:\\Kestra\\b.txt");
  EXPECT_EQ(seen, (std::vector<std::string>{"Open: .. [old] [Runs] A.TXT b.txt", ".. [old] [Runs] A.TXT b.txt c.csv",
                                            ".. r1.txt", "name b.txt"}));
  EXPECT_TRUE(fm::forms::file_dialog_windows().empty());
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
}

// A typed name that does not exist is refused by the checks (their box, answered here) and the dialog comes
// again; Esc cancels, which is no failure; a scripted answer kept up shows the window meanwhile.
TEST_F(FileDialogTest, TypedNamesGoThroughTheChecksAndEscCancels) {
  fm::input::at_ms(10, [] {
    fm::input::type_text("nofile.txt");
    fm::input::key_press(VK_RETURN);
  });
  fm::dialog_answer_next(IDOK, "File not found");
  fm::input::at_ms(30, [] { fm::input::key_press(VK_ESCAPE); });
  EXPECT_EQ(open(), "");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);

  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\Kestra\\A.TXT", 500});
  std::string up;
  fm::input::at_ms(250, [&] { up = dialog() ? rows(dialog()) : "none"; });
  EXPECT_EQ(open(), "C:\\Kestra\\A.TXT");
  EXPECT_EQ(up, ".. [old] [Runs] A.TXT b.txt");
  EXPECT_TRUE(fm::forms::file_dialog_windows().empty());
}

// With OFN_ALLOWMULTISELECT, Ctrl+click and Shift+click pick several files: the name field quotes them and OK
// hands over the folder and each name; a plain click picks one again.
TEST_F(FileDialogTest, CtrlAndShiftPickSeveralFiles) {
  std::vector<std::string> seen;
  fm::input::at_ms(10, [&] {
    const HWND d = dialog();
    if (!d) return;
    // ".. [old] [Runs] A.TXT b.txt c.csv" with all files shown.
    const RECT type = fm::forms::file_dialog_layout(d).type;
    fm::input::click(d, type.left + 10, type.top + 5);
    fm::input::key_press(VK_DOWN);
    fm::input::key_press(VK_RETURN);
    const POINT a = row_point(d, 3), c = row_point(d, 5), b = row_point(d, 4);
    fm::input::click(d, a.x, a.y);
    fm::input::key_down(VK_CONTROL);
    fm::input::click(d, c.x, c.y);
    fm::input::key_up(VK_CONTROL);
    fm::pump_pending();
    seen.push_back(fm::forms::file_dialog_name(d));
    fm::input::key_down(VK_SHIFT);
    fm::input::click(d, a.x + 30, a.y);  // from c.csv back to A.TXT, past b.txt
    fm::input::key_up(VK_SHIFT);
    fm::pump_pending();
    seen.push_back(fm::forms::file_dialog_name(d));
    fm::input::click(d, b.x + 60, b.y);
    fm::pump_pending();
    seen.push_back(fm::forms::file_dialog_name(d));
    fm::input::key_down(VK_CONTROL);
    fm::input::click(d, c.x + 60, c.y);
    fm::input::key_up(VK_CONTROL);
    fm::input::key_press(VK_RETURN);
  });
  char name[260] = {};
  ASSERT_TRUE(open_into(name, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST));
  EXPECT_EQ(seen, (std::vector<std::string>{"\"A.TXT\" \"c.csv\"", "\"A.TXT\" \"b.txt\" \"c.csv\"", "b.txt"}));
  EXPECT_EQ(std::string(name, 23), std::string("C:\\Kestra\0b.txt\0c.csv\0\0", 23));
}

TEST_F(FileDialogTest, ThePicture) {
  fm::input::at_ms(10, [] {
    const HWND d = dialog();
    if (!d) return;
    fm::input::type_text("b.txt");
    fm::pump_pending();
    EXPECT_TRUE(matches_golden(shot_of(d), "file-dialog"));
    fm::input::key_press(VK_ESCAPE);
  });
  EXPECT_EQ(open(), "");
}

// A dialog form on the screen is worked at its own window: typed into, Enter presses its Default button, a click
// its Cancel. Nobody working it is unscripted, as headless.
TEST_F(ScreenDialogsTest, TheUserWorksADialogFormAtItsWindow) {
  TestForm* dlg = declare("Dlg1",
                          "Form Dlg1\n  Caption = \"Options\"\n  Dialog = True\n  Width = 4000\n  Height = 2000\n"
                          "  Begin Forms.TextBox Text1\n    Left = 120\n    Top = 120\n    Width = 2000\n    Height = 315\n  End\n"
                          "  Begin Forms.CommandButton OKButton\n    Left = 120\n    Top = 600\n    Width = 1000\n"
                          "    Height = 375\n    Caption = \"OK\"\n    Default = True\n  End\n"
                          "  Begin Forms.CommandButton CancelButton\n    Left = 1300\n    Top = 600\n    Width = 1000\n"
                          "    Height = 375\n    Caption = \"Cancel\"\n    Cancel = True\n  End\nEnd\n");
  dlg->on("OKButton_Click", [dlg](fm::forms::EventArgs&) {
    trace().push_back("OK " + fm::forms::get(dlg->control("Text1"), "Text").to_text().value_or("?"));
    dlg->Hide();
  });
  dlg->on("CancelButton_Click", [dlg](fm::forms::EventArgs&) {
    trace().push_back("Cancel");
    dlg->Hide();
  });
  int unscripted = 0;
  fm::dialog_set_unscripted_hook([&](const fm::DialogRequest&) { ++unscripted; });
  fm::input::at_ms(10, [&] {
    fm::input::type_text("12.5");
    fm::input::key_press(VK_RETURN);
  });
  EXPECT_EQ(dlg->Show(fm::forms::kModal), S_OK);
  fm::input::at_ms(10, [&] {
    HWND cancel = dynamic_cast<fm::ctl::ControlBase*>(
                      static_cast<fm::ole::Extender*>(dlg->control("CancelButton").get())->control())
                      ->GetHwnd();
    fm::input::click(cancel, 5, 5);
  });
  EXPECT_EQ(dlg->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(unscripted, 0);
  EXPECT_EQ(joined(), "OK 12.5, Cancel");
  EXPECT_TRUE(IsWindowEnabled(monitor->hwnd()));
  // Nobody at it: unscripted, and the default answer presses OK.
  EXPECT_EQ(dlg->Show(fm::forms::kModal), S_OK);
  EXPECT_EQ(unscripted, 1);
  EXPECT_EQ(joined(), "OK 12.5, Cancel, OK 12.5");
}

// A box asked for on a worker thread: the screen's thread shows it while the worker waits, and the user's
// answer goes back to the worker.
TEST_F(ScreenDialogsTest, ABoxAskedOnAnotherThreadIsShownByTheScreensThread) {
  std::string seen;
  fm::input::at_ms(10, [&] {
    const std::vector<HWND> boxes = fm::forms::box_windows();
    if (boxes.size() != 1) return;
    seen = GetWindowThreadProcessId(boxes[0], nullptr) == GetCurrentThreadId() ? "on the screen's thread" : "elsewhere";
    fm::input::key_press(VK_ESCAPE);
  });
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = MessageBox(nullptr, "Acquisition stopped", "Kemra", MB_OKCANCEL); });
  for (int i = 0; i < 5000 && answer < 0; ++i) {
    fm::pump_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(seen, "on the screen's thread");
  EXPECT_TRUE(fm::forms::box_windows().empty());
}

}  // namespace
}  // namespace formstest
