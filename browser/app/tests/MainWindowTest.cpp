/*
 * Runs a whole browser inside the test process and checks its main window from start-up to
 * destruction. A test starts a RunningBrowser, drives it with sent or posted messages, timed input
 * and replaced work functions, and then compares window state, dialog records or the one text that
 * Traced() gives. Where the messages themselves matter, a recording procedure is put in front of
 * the browser's own and writes to the same trace as the work functions, so the text shows their
 * true order. That procedure finds its browser through file-wide pointers, so one browser is
 * recorded at a time, and hooking must wait until the window exists.
 */
#include "browser/app/Help.h"
#include "browser/app/PlaybackWindow.h"
#include "browser/commands/PlaybackCommand.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/resources/PlaybackMenu.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/com/Memory.h"
#include "platform/services/Help.h"
#include "platform/services/Libraries.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/SystemInfo.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "recorder/kestra/testing/KestraFixture.h"
#include "testing/Drivers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace kestraex {
namespace {

using testing::DialogLines;
using testing::RunningBrowser;
using testing::WriteWindowsText;

// Null means that nothing is recorded; otherwise it points into the trace of a RunningBrowser and
// must be cleared before that object goes.
std::vector<std::string>* g_messages = nullptr;
const Browser* g_browser = nullptr;
// The procedure that RecordingProc replaced; each message is passed on to it.
WNDPROC g_next = nullptr;

// Records what reaches the main window before the browser's own procedure sees it.
LRESULT RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The file's state is read before the browser handles WM_DESTROY, so a plain "destroy" proves
  // that the file was closed before the window began to go.
  if (g_messages && msg == WM_DESTROY) g_messages->push_back(g_browser->File.FileOpen ? "destroy, file open" : "destroy");
  if (g_messages && msg == WM_TIMER) g_messages->push_back("timer " + std::to_string(w));
  if (g_messages && (msg == WM_USER || msg == WM_COMMAND)) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(%llu,%lld)", msg == WM_USER ? "user" : "command",
                  static_cast<unsigned long long>(w), static_cast<long long>(l));
    g_messages->push_back(text);
  }
  // Recorded or not, the message goes on with its arguments unchanged, so hooking does not alter
  // what the window does.
  return CallWindowProc(g_next, h, msg, w, l);
}

class MainWindowTest : public ::testing::Test {
 protected:
  // This body runs before the member run is destroyed, so messages that arrive while run goes down
  // are passed on but no longer written to its trace.
  ~MainWindowTest() override { g_messages = nullptr; }
  void Record() { Hook(run); }

 public:
  // Static and public because ExpectFatalEnd, which is no fixture, hooks a browser of its own.
  // Main() must already be a window. Hook a window once only: a second call would get
  // RecordingProc back as the previous procedure, and it would then call itself without end.
  static void Hook(RunningBrowser& r) {
    g_messages = &r.trace;
    g_browser = &r.b;
    g_next = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(r.Main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
  }
 protected:
  // Gives the UINT value of -1 when the menu bar has no such item, which is how the tests see that
  // an item was taken off.
  UINT State(UINT id, UINT by = MF_BYCOMMAND) { return GetMenuState(GetMenu(run.Main()), id, by); }
  RunningBrowser run;
};

TEST_F(MainWindowTest, TheWindowItsBarsAndItsMenus) {
  ASSERT_TRUE(run.Start());
  HWND main = run.Main();
  char name[64];
  GetClassName(main, name, sizeof name);
  EXPECT_STREQ(name, "PlaybackWClass");
  EXPECT_EQ(GetClassLongPtr(main, GCL_STYLE), static_cast<LONG_PTR>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC));
  EXPECT_EQ(GetWindowLongPtr(main, GWL_STYLE) & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN),
            static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
  for (int id : {0, 1}) {
    HWND bar = GetDlgItem(main, id);
    ASSERT_NE(bar, nullptr) << id;
    GetClassName(bar, name, sizeof name);
    EXPECT_STREQ(name, "ScrollBar");
    // Created hidden; once the file is shown the top pane's bar is, the bottom pane has none.
    EXPECT_EQ(IsWindowVisible(bar) != FALSE, id == 0) << id;
  }
  char title[128];
  GetWindowText(main, title, sizeof title);
  EXPECT_STREQ(title, "KESTRA - x.ktq");
  HMENU system = GetSystemMenu(main, FALSE);
  const int count = GetMenuItemCount(system);
  // The separator is expected last but one, directly before the item that start-up adds at the
  // end: with 9 items that is position 7.
  EXPECT_EQ(GetMenuState(system, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  GetMenuString(system, kAlwaysOnTop, title, sizeof title, MF_BYCOMMAND);
  EXPECT_STREQ(title, "Always on &Top");
  EXPECT_EQ(State(918), static_cast<UINT>(-1));
  EXPECT_EQ(State(919), static_cast<UINT>(-1));
  for (UINT id = 802; id <= 806; ++id) EXPECT_EQ(State(id) & MF_GRAYED, MF_GRAYED) << id;
  EXPECT_NE(run.b.Win.Accelerators, nullptr);
}

TEST_F(MainWindowTest, BeforeVersion310TheSystemMenuKeepsItsItems) {
  // The version has to be set before Start, since the system menu is extended during start-up.
  fm::set_os_version(3, 0);
  ASSERT_TRUE(run.Start());
  EXPECT_EQ(GetMenuState(GetSystemMenu(run.Main(), FALSE), kAlwaysOnTop, MF_BYCOMMAND), static_cast<UINT>(-1));
  fm::os_version_reset_for_test();
}

TEST(MainWindow, StartUpResultsGiveTheTitleOrEndTheProgram) {
  struct Case {
    const char* commandLine;
    bool withParameters;
    const char* title;  // nullptr: no window
  };
  // The failing start goes last: its WM_DESTROY leaves a quit message in the thread's queue.
  const Case cases[] = {
      {"C:\\data\\x.ktq", true, "KESTRA - x.ktq"},
      {"-A *", true, "KESTRA"},  // AUTORCRD.INI cannot be read: the window stays without a file
      {"C:\\data\\x.ktq", false, nullptr},
  };
  // The handler claims only message boxes whose text begins with "Cannot open"; rfind with
  // position 0 tests just the beginning.
  fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    a.button = IDOK;
    return r.kind == "MessageBox" && r.text.rfind("Cannot open", 0) == 0;
  });
  for (const Case& c : cases) {
    RunningBrowser one;
    // The file must be gone before WinMain runs. This start then yields no window, yet its exit
    // code is 0 like that of the two others.
    if (!c.withParameters) std::filesystem::remove(fm::map_path("C:\\KESTRA\\TAVISPAR.BIN"));
    EXPECT_EQ(WinMain(one.b, nullptr, nullptr, c.commandLine, SW_SHOWNORMAL), 0) << c.commandLine;
    if (!c.title) {
      EXPECT_EQ(one.Main(), nullptr);
      continue;
    }
    char title[128] = {};
    // The title is read after WinMain has returned, so in these cases the window outlives the
    // message loop.
    GetWindowText(one.Main(), title, sizeof title);
    EXPECT_STREQ(title, c.title);
  }
}

TEST_F(MainWindowTest, TheIdleBatchRunsWhileTheQueueIsEmpty) {
  ASSERT_TRUE(run.Start());
  Record();
  int steps = 0;
  run.b.Win.FillStep = [this, &steps](Browser& b) {
    // Four steps make 160000 and end the batch, while three, 120000, do not; the batch's limit
    // lies between them. Steps 5 and 6 then share one batch, so the cost spent before does not
    // count against the next one.
    b.Win.IdleWork += 40000;
    run.trace.push_back("step");
    if (++steps == 2) PostMessage(b.MainWindow, WM_COMMAND, 4242, 77);
    // A result other than 0 reports the fill as complete. That clears Idle, and the loop waits for
    // messages again.
    return steps == 6 ? 1 : 0;
  };
  run.b.Win.Idle = true;
  fm::input::at_ms(500, [] { PostQuitMessage(5); });
  EXPECT_EQ(run.Loop(), 5);
  // A batch is four columns: the command posted in the second waits for the fourth; the next batch carries the
  // command's arguments; the completed fill lets the loop wait for the quit.
  EXPECT_EQ(run.Traced(), "user(0,0), step, step, step, step, command(4242,77), work 4242, user(4242,77), step, step");
  EXPECT_FALSE(run.b.Win.Idle);
}

TEST_F(MainWindowTest, AQuitWhileIdleEndsTheLoopWithItsCode) {
  ASSERT_TRUE(run.Start());
  // The step returns 0 each time, so the fill never completes and only the quit can end this loop.
  run.b.Win.FillStep = [](Browser& b) {
    b.Win.IdleWork += 40000;
    PostQuitMessage(3);
    return 0;
  };
  run.b.Win.Idle = true;
  EXPECT_EQ(run.Loop(), 3);
}

TEST_F(MainWindowTest, AFailingQueueEndsTheLoopWithOne) {
  ASSERT_TRUE(run.Start());
  // GetMessage reports failure with -1, which is not zero; a loop that only tested for zero would
  // go on after it.
  fm::fail_next_get_message_for_test();
  EXPECT_EQ(run.Loop(), 1);
}

TEST_F(MainWindowTest, NoIdleBatchRunsWhileABoxIsUp) {
  ASSERT_TRUE(run.Start());
  // Record is not called here, so the trace holds only what these functions write. A step run by
  // the box's own message handling would stand before "box closed".
  run.b.Win.FillStep = [this](Browser& b) {
    b.Win.IdleWork += 40000;
    run.trace.push_back("step");
    return 0;
  };
  run.b.Win.CommandWork = [this](Browser& b, int) {
    ShowMessageId(b, b.MainWindow, 23);
    run.trace.push_back("box closed");
    PostQuitMessage(0);
    return 0;
  };
  fm::dialog_answer_next(IDOK, "Cursor is outside of data.", 300);
  // The command is in the queue before the loop starts, so it is handled before the queue can be
  // found empty and a batch begun. The quit posted after the box keeps steps from following it.
  PostMessage(run.Main(), WM_COMMAND, 4242, 0);
  run.b.Win.Idle = true;
  run.Loop();
  EXPECT_EQ(run.Traced(), "box closed");
}

TEST_F(MainWindowTest, StartedMinimizedTheFitWaitsForTheFirstRestore) {
  ASSERT_TRUE(run.Start(testing::kDataFile, SW_SHOWMINNOACTIVE));
  EXPECT_TRUE(run.b.Win.StartedHidden);
  // Being minimized gives no usable size, so this message must leave the mark standing; the first
  // restore clears it.
  SendMessage(run.Main(), WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_TRUE(run.b.Win.StartedHidden);
  SendMessage(run.Main(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 400));
  EXPECT_FALSE(run.b.Win.StartedHidden);
}

TEST_F(MainWindowTest, TheSmallestWindowHoldsTheMarginsThreeLinesAndTheBars) {
  ASSERT_TRUE(run.Start());
  MINMAXINFO info{};
  SendMessage(run.Main(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const int cw = run.b.Start.CharWidth, th = run.b.Start.TextHeight;
  // With a width of 0 the sums below could match without any font having been measured.
  ASSERT_GT(cw, 0);
  // Frame 4, menu 19, caption 19, scroll bar 16 on our screen.
  EXPECT_EQ(info.ptMinTrackSize.x, 2 * (4 + 11 * cw) + 32);
  // The fixed parts add up to 64, the 8 being the frame on both sides, so a text height of 16
  // gives 112. In the same way a character width of 8 gives a smallest width of 2 * (4 + 88) + 32
  // = 216.
  EXPECT_EQ(info.ptMinTrackSize.y, 3 * th + 19 + 8 + 2 + 19 + 16);
}

TEST_F(MainWindowTest, AutoscrollPausesWithoutTheFocusUnlessFollowingARecording) {
  // A file longer than the screen, so that the steps never reach its end.
  testing::WriteWindowsFile(testing::kDataFile, kestra::testing::KestraFixture(29, 4).withScans(100000).build());
  ASSERT_TRUE(run.Start());
  Record();
  HWND h = run.Main();
  PlaybackCommand(run.b, h, 409);
  // Empties the trace, lets the loop run for 120 ms and counts only kAutoscrollTimer's messages.
  // The expected texts hold an exact count, so they depend on the timer's interval as well as on
  // the 120 ms.
  const auto ticks = [this](const char* what) {
    run.trace.clear();
    fm::run_loop_for_ms(120);
    std::string out = what;
    for (const std::string& t : run.trace)
      if (t == "timer 2") out += " tick";
    return out;
  };
  EXPECT_EQ(ticks("running"), "running tick tick");
  SendMessage(h, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(ticks("unfocused"), "unfocused");
  SendMessage(h, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(ticks("focused"), "focused tick tick");
  run.b.Start.AutoMode = true;
  SendMessage(h, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(ticks("following"), "following tick tick");
  run.b.Start.AutoMode = false;
  // No WM_SETFOCUS came in between, but with AutoMode off this second loss of focus does stop the
  // timer. It must be stopped here, so that regaining the focus has to create one and meets the
  // failure set up next.
  SendMessage(h, WM_KILLFOCUS, 0, 0);
  fm::win::fail_timer_creation(1);
  fm::dialog_answer_next(IDOK, "No timers are available.");
  SendMessage(h, WM_SETFOCUS, 0, 0);
  // A failed restart ends autoscrolling altogether instead of leaving it paused.
  EXPECT_FALSE(run.b.Win.Autoscroll);
  EXPECT_EQ(ticks("no timer"), "no timer");
}

// A command meets FatalMessageId(67); with its text missing the family ends with code 2 instead.
void ExpectFatalEnd(bool hideText, const char* message, int code) {
  RunningBrowser one;
  if (hideText) one.b.Strings.hideForTest(67);
  // The result type is written out because the body has no return statement: FatalMessageId does
  // not come back.
  one.b.Win.CommandWork = [](Browser& b, int) -> int { FatalMessageId(b, 67); };
  // The window is created inside WinMain, so hooking and posting wait for a timed call made while
  // its loop is running.
  fm::input::at_ms(10, [&one] {
    MainWindowTest::Hook(one);
    PostMessage(one.Main(), WM_COMMAND, 4242, 0);
  });
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(WinMain(one.b, nullptr, nullptr, testing::kDataFile, SW_SHOWNORMAL), code);
  // The browser is local and no fixture destructor clears the pointer for it, so this is done
  // before it goes out of scope.
  g_messages = nullptr;
  EXPECT_EQ(DialogLines(), message);
  // Exactly one box: when text 67 is missing, the replacement message takes its place and does not
  // come in addition.
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].style & (MB_SYSTEMMODAL | MB_ICONHAND), MB_SYSTEMMODAL | MB_ICONHAND);
  EXPECT_EQ(one.Traced(), "command(4242,0), destroy");
  EXPECT_EQ(one.Main(), nullptr);
}

TEST(MainWindow, OutOfMemoryInACommandEndsWithEight) {
  ExpectFatalEnd(false, "MessageBox:Not enough memory to playback file with so many channels.\n", 8);
}

TEST(MainWindow, AMissingTextEndsWithTwo) { ExpectFatalEnd(true, "MessageBox:Cannot load error message.\n", 2); }

TEST(MainWindow, AFatalConditionDuringStartUpEndsTheSameWay) {
  RunningBrowser one;
  fm::dialog_answer_next(IDOK, "Not enough memory to allocate disk buffer.");
  int code = 0;
  {
    // Confined to the block around WinMain, so the checks below run after it has ended.
    fm::AllocationFailure refused;
    code = WinMain(one.b, nullptr, nullptr, testing::kDataFile, SW_SHOWNORMAL);
  }
  EXPECT_EQ(code, 8);
  EXPECT_EQ(one.Main(), nullptr);
  EXPECT_EQ(DialogLines(), "MessageBox:Not enough memory to allocate disk buffer.\n");
}

// F1 held while a menu is open: the highlighted item's topic instead of its command.
class HelpModeTest : public MainWindowTest {
 protected:
  void SetUp() override { fm::help::reset(); }
  // Four letters stand in for a help file, enough for tests that look only at the calls made.
  // Whether this file and the library exist is settled before Start.
  static void Chm() { WriteWindowsText("C:\\KESTRA\\Kestraex.chm", "ITSF"); }
  static void Library() { ASSERT_TRUE(fm::testing::install_driver(fm::help::kHtmlHelpLibrary, fm::help::kHtmlHelpBuildName)); }
  // The key is down while the item is chosen and up again before the loop runs, so the choice of
  // help over command cannot depend on the key's state at that later time.
  void F1On(UINT id) {
    fm::input::key_down(VK_F1);
    fm::input::choose_menu(run.Main(), id);
    fm::input::key_up(VK_F1);
    run.Loop();
  }
  // The help calls after start-up, without the cookie calls and the window type.
  static std::string Calls() {
    std::string out;
    for (const fm::help::HelpCall& c : fm::help::calls()) {
      if (c.command == HH_INITIALIZE || c.command == HH_SET_WIN_TYPE) continue;
      // The cookie is printed as a word, so the expected text does not depend on its value.
      out += c.api + " " + c.file + " " + std::to_string(c.command) + " " +
             (c.command == HH_UNINITIALIZE ? std::string("cookie") : std::to_string(c.data)) + "\n";
    }
    return out;
  }
};

TEST_F(HelpModeTest, TheItemsTopicIsShownAndTheCommandDoesNotRun) {
  Library();
  Chm();
  ASSERT_TRUE(run.Start());
  const int format = run.b.View.ScreenFormat;
  // Item and topic numbers differ, and items can share a topic: 322 here and 321 in the next test
  // both lead to 302.
  const struct { UINT id; int topic; } cases[] = {{322, 302}, {923, 906}, {932, 908}, {1103, 1101}};
  for (const auto& c : cases) {
    fm::help::reset();
    F1On(c.id);
    EXPECT_EQ(Calls(), "HtmlHelpA C:\\KESTRA\\Kestraex.chm>MyWindow 15 " + std::to_string(c.topic) + "\n") << c.id;
    EXPECT_EQ(fm::help::calls().back().owner, run.Main());
  }
  // An unchanged format and an empty trace show together that none of the chosen commands ran.
  EXPECT_EQ(run.b.View.ScreenFormat, format);
  EXPECT_EQ(run.Traced(), "");
  // F1 over a grey item gives no command: the next command runs as a command.
  F1On(802);
  fm::input::choose_menu(run.Main(), 902);
  run.Loop();
  EXPECT_EQ(run.Traced(), "work 902");
}

TEST_F(HelpModeTest, WithoutTheChmTheFirstRequestFallsBackAndWinHelpServesFromThenOn) {
  Library();
  ASSERT_TRUE(run.Start());
  // Counted after start-up, with the help library already loaded, so the expected loss of one at
  // the end is that library being freed.
  const int loaded = fm::loaded_library_count();
  F1On(1102);
  F1On(321);
  DestroyWindow(run.Main());
  // Topic 1101 is tried with HtmlHelp, the library is closed down, and the same topic goes to
  // WinHelp, so the user's first request is not lost. Topic 302 goes straight to WinHelp. The last
  // call comes from destroying the window.
  EXPECT_EQ(Calls(),
            "HtmlHelpA C:\\KESTRA\\Kestraex.chm>MyWindow 15 1101\n"
            "HtmlHelpA  29 cookie\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 1 1101\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 1 302\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 2 0\n");
  EXPECT_EQ(fm::loaded_library_count(), loaded - 1);
}

TEST_F(HelpModeTest, WithoutTheLibraryWinHelpServesThroughout) {
  Chm();
  ASSERT_TRUE(run.Start());
  F1On(923);
  // The argument is a menu item, not a topic: it gives command 3 with data 0, unlike the topic
  // call made by F1.
  HelpMenuCommand(run.b, 1101);
  DestroyWindow(run.Main());
  EXPECT_EQ(Calls(),
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 1 906\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 3 0\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 2 0\n");
}

TEST_F(HelpModeTest, TheWindowTypeIsSetOnceBeforeTheFirstTopic) {
  Library();
  Chm();
  ASSERT_TRUE(run.Start());
  HelpMenuCommand(run.b, 1101);
  HelpMenuCommand(run.b, 1104);
  std::string commands;
  // Reads the raw list because Calls() would leave out the first two entries, 28 and 4. They
  // appear once for two menu commands, which shows that the set-up is not repeated.
  for (const fm::help::HelpCall& c : fm::help::calls()) commands += std::to_string(c.command) + " ";
  EXPECT_EQ(commands, "28 4 1 2 ");
  // How to Use Help: the system's help on help gives no window here, so WinHelp's serves, for good.
  fm::help::reset();
  HelpMenuCommand(run.b, 1105);
  // The same item was served by HtmlHelp above, and Kestraex.chm is still there; only the failure
  // of item 1105 has changed the route.
  HelpMenuCommand(run.b, 1101);
  EXPECT_EQ(Calls(),
            "HtmlHelpA HTMHLP98.CHM 1 0\n"
            "HtmlHelpA  29 cookie\n"
            "WinHelpA WINHELP.HLP 3 0\n"
            "WinHelpA C:\\KESTRA\\KESTRAEX.HLP 3 0\n");
}

TEST_F(MainWindowTest, AHandledDoubleClickSwallowsTheNextReleaseOfItsButton) {
  ASSERT_TRUE(run.Start());
  HWND h = run.Main();
  // For each button the first release after the double click is swallowed and the second gets
  // through: 203 and 202 for the left, 206 and 205 for the right. The trace writes message numbers
  // in hexadecimal.
  for (UINT msg : {WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONUP})
    SendMessage(h, msg, 0, MAKELPARAM(20, 20));
  // With the double click left unhandled, its release must arrive, which adds the last 203 and
  // 202.
  run.doubleClickHandled = false;
  SendMessage(h, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 20));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  EXPECT_EQ(run.Traced(), "mouse 203, mouse 202, mouse 206, mouse 205, mouse 203, mouse 202");
}

TEST_F(MainWindowTest, ARightPressOutsideTheClientAreaWhileAMenuIsOpenIsIgnored) {
  ASSERT_TRUE(run.Start());
  HWND h = run.Main();
  POINT inside{10, 10};
  ClientToScreen(h, &inside);
  SendMessage(h, WM_MENUSELECT, MAKEWPARAM(101, MF_HILITE), reinterpret_cast<LPARAM>(GetMenu(h)));
  // While the menu is open the test gives positions in screen coordinates. This one lies at client
  // position (-10, -10) and is dropped; the next, at (10, 10), is passed on.
  SendMessage(h, WM_RBUTTONDOWN, 0, MAKELPARAM(inside.x - 20, inside.y - 20));
  SendMessage(h, WM_RBUTTONDOWN, 0, MAKELPARAM(inside.x, inside.y));
  // Flags 0xFFFF with no menu handle report that the menu was closed. After that even a press at
  // (-5, -5) gets through, so the trace holds two entries of 204.
  SendMessage(h, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessage(h, WM_RBUTTONDOWN, 0, MAKELPARAM(-5, -5));
  EXPECT_EQ(run.Traced(), "mouse 204, mouse 204");
}

TEST_F(MainWindowTest, AlwaysOnTopTogglesItsCheckAndTheZOrder) {
  ASSERT_TRUE(run.Start());
  HWND h = run.Main();
  HMENU system = GetSystemMenu(h, FALSE);
  // The same command is sent twice, and the check mark and the topmost style must change together
  // both times.
  for (bool on : {true, false}) {
    SendMessage(h, WM_SYSCOMMAND, kAlwaysOnTop, 0);
    EXPECT_EQ((GetMenuState(system, kAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED) != 0, on);
    EXPECT_EQ((GetWindowLongPtr(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
  }
}

TEST_F(MainWindowTest, CloseAsksTheSaveChangesBoxOnlyWithAFile) {
  ASSERT_TRUE(run.Start());
  HWND main = run.Main();
  fm::dialog_answer_next(IDCANCEL, "EXITSVBOX");
  SendMessage(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(main));
  fm::dialog_answer_next(IDCANCEL, "EXITSVBOX");
  EXPECT_EQ(SendMessage(main, WM_QUERYENDSESSION, 0, 0), FALSE);
  fm::dialog_answer_next(1202, "EXITSVBOX");
  // Agreeing to the end of the session only answers the question; the window stays until it is
  // really closed.
  EXPECT_EQ(SendMessage(main, WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_TRUE(IsWindow(main));
  fm::dialog_answer_next(1202, "EXITSVBOX");
  SendMessage(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(fm::dialog_log().size(), 4u);

  RunningBrowser empty;
  fm::dialog_answer_next(IDOK, "Cannot open");
  ASSERT_TRUE(empty.Start("-A *"));
  HWND bare = empty.Main();
  EXPECT_EQ(SendMessage(bare, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessage(bare, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(bare));
  // The log runs on from the first browser: its four save boxes and the "Cannot open" box make 5,
  // so neither question to the empty browser raised one.
  EXPECT_EQ(fm::dialog_log().size(), 5u);
}

}  // namespace
}  // namespace kestraex
