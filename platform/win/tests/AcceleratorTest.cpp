/*
 * Sends simulated key presses through a message loop and compares the commands that come out as
 * trace text. SetUp registers an accelerator table, builds a focused window with a menu, and
 * installs handlers that append to the shared trace. Each check goes through run, which clears the
 * trace, queues the input, drains the queue and returns what was recorded. "101/1" is command 101
 * with a high word of 1, the mark of an accelerator.
 */
#include "WinTestSupport.h"

using namespace wintest;

namespace {

class AcceleratorTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // Entries with FVIRTKEY match the key and its exact modifiers. The two with flags 0 match a
    // character, so they fire on the WM_CHAR that TranslateMessage makes, one pass of the loop
    // later.
    const std::vector<ACCEL> table = {{FVIRTKEY | FCONTROL, 'O', 101}, {FVIRTKEY | FALT, 'M', 105},
                                      {FVIRTKEY | FALT, VK_BACK, 201}, {0, '=', 301},
                                      {0, '!', 321},                   {FVIRTKEY, VK_UP, 504},
                                      {FVIRTKEY | FALT | FSHIFT, 'X', 918}, {FVIRTKEY | FCONTROL, VK_SUBTRACT, 508}};
    fm::win::register_accelerator_resource(nullptr, "Keys", table);
    handlers()[WM_COMMAND] = [](HWND, WPARAM w, LPARAM) -> LRESULT {
      trace().push_back(std::to_string(LOWORD(w)) + "/" + std::to_string(HIWORD(w)));
      return 0;
    };
    // Shows keys that no entry took: an unmatched press ends up here as a character.
    handlers()[WM_CHAR] = [](HWND, WPARAM w, LPARAM) -> LRESULT {
      trace().push_back(std::string("char ") + static_cast<char>(w));
      return 0;
    };
    h = make("w");
    SetFocus(h);
    // Only 101 and 105 are menu items, so only those two commands can be held back by an item's
    // state.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open");
    AppendMenu(file, MF_STRING, 105, "&Merge");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(h, bar);
    keys = LoadAccelerators(nullptr, "KEYS");
  }
  // The usual loop: accelerators first, then translation and dispatch.
  void loop() {
    MSG m{};
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // A key taken as a command must skip TranslateMessage, or it would give a character as well.
      if (TranslateAccelerator(h, keys, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  std::string run(const std::function<void()>& input) {
    trace().clear();
    input();
    loop();
    return joined();
  }
  HWND h = nullptr;
  HACCEL keys = nullptr;
};

// Holds the modifiers down around the key press and releases them afterwards, so that the next
// case starts with none held.
void chord(std::initializer_list<UINT> mods, UINT vk) {
  for (UINT m : mods) fm::input::key_down(m);
  fm::input::key_press(vk);
  for (UINT m : mods) fm::input::key_up(m);
}

TEST_F(AcceleratorTest, KeysAndTypedCharactersGiveCommands) {
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(LoadAccelerators(nullptr, "Keys"), keys);
  const struct {
    std::function<void()> input;
    const char* trace;
  } cases[] = {
      {[] { chord({VK_CONTROL}, 'O'); }, "101/1"},
      {[] { chord({VK_MENU}, 'M'); }, "105/1"},
      {[] { chord({VK_MENU}, VK_BACK); }, "201/1"},
      {[] { fm::input::type_text("="); }, "301/1"},
      {[] { fm::input::type_text("!"); }, "321/1"},
      {[] { fm::input::key_press(VK_UP); }, "504/1"},
      {[] { chord({VK_MENU, VK_SHIFT}, 'X'); }, "918/1"},
      {[] { chord({VK_CONTROL}, VK_SUBTRACT); }, "508/1"},
      // Modifiers of a virtual key must match exactly.
      {[] { chord({VK_CONTROL, VK_SHIFT}, 'O'); }, "char \x0F"},
      {[] { fm::input::type_text("o"); }, "char o"},
      {[] { chord({VK_MENU}, 'X'); }, "char x"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.input), c.trace);
}

TEST_F(AcceleratorTest, GreyOrDisabledItemsTakeTheKeyWithoutACommand) {
  for (UINT state : {MF_GRAYED, MF_DISABLED}) {
    EnableMenuItem(GetMenu(h), 101, MF_BYCOMMAND | state);
    // An empty trace proves two things: no command was sent, and the key was still used up, since
    // otherwise a character would show.
    EXPECT_EQ(run([] { chord({VK_CONTROL}, 'O'); }), "") << state;
  }
  EnableMenuItem(GetMenu(h), 101, MF_BYCOMMAND | MF_ENABLED);
  EXPECT_EQ(run([] { chord({VK_CONTROL}, 'O'); }), "101/1");
  // 918 is in no menu: it always passes, even after its item was deleted.
  DeleteMenu(GetMenu(h), 105, MF_BYCOMMAND);
  EXPECT_EQ(run([] { chord({VK_MENU}, 'M'); }), "105/1");
}

TEST_F(AcceleratorTest, SystemMenuCommandsGoAsSysCommands) {
  handlers()[WM_SYSCOMMAND] = [](HWND, WPARAM w, LPARAM) -> LRESULT {
    trace().push_back("sys " + std::to_string(w));
    return 0;
  };
  // Command 918 now belongs to the window's system menu, which turns it into WM_SYSCOMMAND instead
  // of WM_COMMAND.
  AppendMenu(GetSystemMenu(h, FALSE), MF_STRING, 918, "X");
  DeleteMenu(GetMenu(h), 101, MF_BYCOMMAND);
  EXPECT_EQ(run([] { chord({VK_MENU, VK_SHIFT}, 'X'); }), "sys 918");
}

TEST_F(AcceleratorTest, TablesInCode) {
  const ACCEL a[] = {{FVIRTKEY, VK_F5, 7}};
  HACCEL t = CreateAcceleratorTable(a, 1);
  ACCEL out[2]{};
  // A null buffer only asks for the number of entries.
  EXPECT_EQ(CopyAcceleratorTable(t, nullptr, 0), 1);
  EXPECT_EQ(CopyAcceleratorTable(t, out, 2), 1);
  EXPECT_EQ(out[0].cmd, 7);
  EXPECT_EQ(CreateAcceleratorTable(a, 0), nullptr);
  EXPECT_TRUE(DestroyAcceleratorTable(t));
  EXPECT_FALSE(DestroyAcceleratorTable(t));
  EXPECT_TRUE(DestroyAcceleratorTable(keys));  // shared: stays usable
  EXPECT_EQ(run([] { chord({VK_CONTROL}, 'O'); }), "101/1");
}

}  // namespace
