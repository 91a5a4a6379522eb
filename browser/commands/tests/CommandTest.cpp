#include "browser/app/PlaybackWindow.h"
#include "browser/commands/MenuRules.h"
#include "browser/commands/PlaybackCommand.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

namespace kestraex {
namespace {

using testing::RunningBrowser;

std::vector<std::string>* g_commands = nullptr;
WNDPROC g_next = nullptr;

// Takes the commands the keys give, before the browser would run them.
LRESULT CommandCatcher(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND && g_commands) {
    g_commands->push_back(std::to_string(LOWORD(w)));
    return 0;
  }
  return CallWindowProc(g_next, h, msg, w, l);
}

// "Ctrl+Shift+E", "Num -", "F6", "typed :" ...
void Press(std::string_view keys) {
  if (keys.rfind("typed ", 0) == 0) {
    fm::input::type_text(keys.substr(6));
    return;
  }
  static const std::map<std::string_view, UINT> modifiers = {{"Ctrl", VK_CONTROL}, {"Alt", VK_MENU}, {"Shift", VK_SHIFT}};
  static const std::map<std::string_view, UINT> names = {
      {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Up", VK_UP},        {"Down", VK_DOWN},
      {"Left", VK_LEFT},      {"Right", VK_RIGHT},   {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT}, {"Num /", VK_DIVIDE},
      {"Num *", VK_MULTIPLY}, {"Num -", VK_SUBTRACT}, {"Num +", VK_ADD}};
  std::vector<UINT> held;
  std::size_t plus;
  while ((plus = keys.find('+')) != std::string_view::npos && modifiers.count(keys.substr(0, plus))) {
    held.push_back(modifiers.at(keys.substr(0, plus)));
    keys.remove_prefix(plus + 1);
  }
  UINT vk = 0;
  if (auto it = names.find(keys); it != names.end()) vk = it->second;
  else if (keys.size() > 1 && keys[0] == 'F') vk = VK_F1 + static_cast<UINT>(std::stoi(std::string(keys.substr(1)))) - 1;
  else vk = static_cast<UINT>(keys[0]);
  for (UINT m : held) fm::input::key_down(m);
  fm::input::key_press(vk);
  for (UINT m : held) fm::input::key_up(m);
}

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    EXPECT_TRUE(run.Start());
    // Warning boxes take their OK unless a test queued another answer.
    fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      a.button = r.default_answer;
      return r.kind == "MessageBox";
    });
  }
  ~CommandTest() override { g_commands = nullptr; }
  Browser& b() { return run.b; }
  UINT State(UINT id, UINT by = MF_BYCOMMAND) {
    return GetMenuState(GetMenu(run.Main()), id, by) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  }
  int Command(int id) { return PlaybackCommand(run.b, run.Main(), id); }
  // The dialogs a command showed, and the rows it handed over.
  std::string Run(int id) {
    const std::size_t shown = fm::dialog_records().size();
    run.trace.clear();
    Command(id);
    std::string out;
    const auto records = fm::dialog_records();
    for (std::size_t i = shown; i < records.size(); ++i) out += records[i].kind + ":" + records[i].text + "\n";
    return out + run.Traced();
  }
  RunningBrowser run;
};

TEST_F(CommandTest, EveryKeyGivesItsCommand) {
  g_commands = &run.trace;
  g_next = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(run.Main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CommandCatcher)));
  SetFocus(run.Main());
  // The keys alone: every item enabled, as with a file, a selected strip and a split screen.
  for (UINT id = 101; id <= 1106; ++id) EnableMenuItem(GetMenu(run.Main()), id, MF_BYCOMMAND | MF_ENABLED);
  // Keys as the menu names them: modifiers, then a key name, a letter or digit; "typed" characters.
  const struct {
    const char* keys;
    const char* commands;
  } cases[] = {
      {"Ctrl+O", "101"},        {"Ctrl+S", "102"},       {"Ctrl+V", "103"},        {"Alt+M", "105"},
      {"Ctrl+N", "106"},        {"Alt+N", "107"},        {"Ctrl+P", "108"},        {"Alt+Z", "120"},
      {"Ctrl+Z", "201"},        {"Alt+Backspace", "201"}, {"F9", "202"},          {"F11", "203"},
      {"F12", "204"},           {"Delete", "205"},       {"Insert", "206"},        {"F7", "207"},
      {"Ctrl+C", "208"},        {"Ctrl+Insert", "208"},  {"Ctrl+Shift+E", "209"},  {"Alt+F11", "210"},
      {"Ctrl+F9", "211"},       {"Ctrl+F10", "212"},     {"typed =", "301"},       {"typed :", "316"},
      {"Ctrl+Down", "317"},     {"Ctrl+Up", "318"},      {"Ctrl+T", "303"},        {"F8", "304"},
      {"Alt+P", "305"},         {"Alt+Shift+P", "306"},  {"Ctrl+U", "307"},        {"Ctrl+Y", "309"},
      {"Y", "310"},             {"Alt+Y", "311"},        {"F6", "312"},            {"Shift+F6", "312"},
      {"Alt+F1", "313"},        {"Ctrl+F1", "314"},      {"Shift+F5", "315"},      {"Ctrl+Shift+D", "319"},
      {"F10", "320"},           {"Alt+1", "321"},        {"Alt+2", "322"},         {"Alt+5", "325"},
      {"Alt+9", "329"},         {"Alt+0", "330"},        {"typed !", "321"},       {"typed @", "322"},
      {"typed #", "323"},       {"typed $", "324"},      {"typed %", "325"},       {"typed ^", "326"},
      {"typed &", "327"},       {"typed *", "328"},      {"typed (", "329"},       {"typed )", "330"},
      {"typed _", "331"},       {"Ctrl+Right", "401"},   {"Ctrl+Left", "402"},     {"Ctrl+K", "403"},
      {"Alt+K", "404"},         {"Num /", "405"},        {"Num *", "406"},         {"Ctrl+R", "407"},
      {"Ctrl+Shift+T", "408"},  {"Alt+Right", "409"},    {"Alt+Left", "410"},      {"Alt+F9", "501"},
      {"Alt+A", "502"},         {"Alt+R", "503"},        {"Up", "504"},            {"Down", "505"},
      {"Ctrl+I", "506"},        {"PageUp", "507"},       {"typed -", "507"},       {"Num -", "507"},
      {"Ctrl+Num -", "508"},    {"PageDown", "509"},     {"typed +", "509"},       {"Num +", "509"},
      {"Ctrl+Num +", "510"},    {"Alt+Shift+N", "511"},  {"Alt+Shift+T", "512"},   {"Ctrl+F", "701"},
      {"Ctrl+W", "702"},        {"Ctrl+M", "703"},       {"Shift+F4", "704"},      {"Ctrl+F3", "705"},
      {"Ctrl+E", "706"},        {"Ctrl+H", "707"},       {"Ctrl+L", "708"},        {"Alt+I", "709"},
      {"Ctrl+A", "710"},        {"Alt+D", "711"},        {"Ctrl+X", "801"},        {"Alt+Shift+D", "802"},
      {"Ctrl+Shift+S", "803"},  {"Alt+F3", "804"},       {"Shift+F3", "805"},      {"Ctrl+Shift+C", "806"},
      {"Alt+F2", "901"},        {"F2", "902"},           {"Alt+L", "903"},         {"Ctrl+Shift+A", "904"},
      {"F3", "905"},            {"F4", "907"},           {"F5", "909"},            {"Ctrl+Shift+R", "916"},
      {"Ctrl+B", "910"},        {"Ctrl+Shift+B", "911"}, {"Ctrl+D", "912"},        {"Alt+F8", "913"},
      {"Alt+G", "914"},         {"Ctrl+G", "917"},       {"Alt+U", "915"},         {"Alt+Shift+X", "918"},
      {"Alt+Shift+Y", "919"},   {"Ctrl+Shift+O", ""},    {"O", ""},
  };
  for (const auto& c : cases) {
    run.trace.clear();
    Press(c.keys);
    run.Loop();
    EXPECT_EQ(run.Traced(), c.commands) << c.keys;
  }
  // 918 and 919 are off the bar; their keys still work (above). A grey item's key does nothing.
  EXPECT_EQ(GetMenuState(GetMenu(run.Main()), 918, MF_BYCOMMAND), static_cast<UINT>(-1));
  EnableMenuItem(GetMenu(run.Main()), 208, MF_BYCOMMAND | MF_GRAYED);
  run.trace.clear();
  Press("Ctrl+C");
  run.Loop();
  run.b.Win.SplitDrag = true;
  Press("Ctrl+O");
  run.Loop();
  EXPECT_EQ(run.Traced(), "");
}

TEST_F(CommandTest, RefusalsShowTheirMessageAndChangeNothing) {
  ViewState& v = b().View;
  v.CompressedDisplay = 3;
  v.SamplesPerColumn = 2;
  EXPECT_EQ(Run(103), "MessageBox:Edit Compression Compressed Data Display must not be MxMn for compressed save.\n");
  v.SamplesPerColumn = 1;
  fm::dialog_answer_next(IDCANCEL);  // the Save As dialog
  EXPECT_EQ(Run(103), "FileSave:\nAll Files (*.*)|*.*\nSave As Files (*.ktq)|*.ktq\n");
  for (int id : {922, 923, 924}) {
    EXPECT_EQ(Run(id), "MessageBox:Edit Compression Compressed Data Display must not be MxMn to show live data.\n");
    EXPECT_EQ(v.LiveKind, 0);
  }
  v.CompressedDisplay = 0;
  EXPECT_EQ(Run(923), "work 923");
  EXPECT_EQ(v.LiveKind, 2);
  EXPECT_EQ(State(923), MF_CHECKED);
  EXPECT_EQ(State(921), 0u);

  b().Header.DataByteCount = 0;
  EXPECT_EQ(Run(210), "MessageBox:Finish acquisition first or do File Save if already done.\n");
  b().Header.DataByteCount = 800;
  fm::dialog_answer_next(IDCANCEL, "USERANNOBOX");
  EXPECT_EQ(Run(210), "Dialog:USERANNOBOX\nwork 210");

  v.CursorWord = 400;  // 100 scans of 4 channels: one past the data
  for (int id : {303, 319}) EXPECT_EQ(Run(id), "MessageBox:Cursor is outside of data.\n") << id;
  v.CursorWord = 399;
  // 303 runs View Statistics: with no strip selected it first asks for a statistics file (cancelled here).
  fm::dialog_answer_next(IDCANCEL);
  EXPECT_EQ(Run(303), "FileSave:\nAll Files (*.*)|*.*\nStatistics Files (*.txt)|*.txt\nwork 303");
  EXPECT_EQ(Run(319), "work 319");

  fm::win::fail_timer_creation(1);
  EXPECT_EQ(Run(409), "MessageBox:No timers are available.\n");
  EXPECT_FALSE(b().Win.Autoscroll);
}

TEST_F(CommandTest, ClearMarksNeedsMarksAndTheCursorThenAsks) {
  ViewState& v = b().View;
  v.SelectedStrip = 1;
  EXPECT_EQ(Run(209), "MessageBox:Options Event Marks must be enabled to edit marks.\n");
  v.EventMarksOn = true;
  v.CursorWord = -1;
  EXPECT_EQ(Run(209), "MessageBox:Cursor is outside of data.\n");
  v.CursorWord = 0;
  fm::dialog_answer_next(IDCANCEL);
  EXPECT_EQ(Run(209), "MessageBox:Clear Event Marks on channel 2 between cursor and TM?\n");
  EXPECT_EQ(fm::dialog_records().back().style, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  EXPECT_EQ(fm::beep_log().back(), "MessageBeep(0x20)");
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(Run(209), "MessageBox:Clear Event Marks on channel 2 between cursor and TM?\nwork 209");
  b().Params.Image[param::OptionBits] |= option::ClearMarksWithoutAsking;
  EXPECT_EQ(Run(209), "work 209");
  EXPECT_EQ(fm::beep_log().back(), "MessageBeep(0x40)");
}

TEST_F(CommandTest, AnyCommandStopsAutoscroll) {
  EXPECT_EQ(Run(410), "work 410");
  EXPECT_TRUE(b().Win.Autoscroll);
  EXPECT_EQ(b().Win.AutoscrollDirection, -1);
  Command(4242);
  EXPECT_FALSE(b().Win.Autoscroll);
  EXPECT_FALSE(KillTimer(run.Main(), kAutoscrollTimer));  // already gone
}

TEST_F(CommandTest, MenuRulesFollowTheState) {
  const UINT G = MF_GRAYED, D = MF_DISABLED, K = MF_CHECKED;
  struct Case {
    const char* what;
    std::function<void(Browser&)> arrange;
    std::vector<std::pair<UINT, UINT>> states;  // item, expected grey/disabled/check bits
  };
  const Case cases[] = {
      {"time marker off", [](Browser& b) { b.View.SelectedStrip = 0; },
       {{103, G}, {319, G}, {303, G}, {208, G}, {802, G}, {806, G}}},
      {"time marker on", [](Browser& b) { b.View.SelectedStrip = 0; b.View.TimeMarkerOn = true; },
       {{103, 0}, {319, 0}, {303, 0}, {907, K}}},
      {"result channel selected", [](Browser& b) {
         b.View.TimeMarkerOn = true;
         b.View.ResultShown = true;
         b.View.SelectedStrip = 1;
         b.Header.StripChannels[1] = 4;
       }, {{303, G}, {202, 0}, {506, 0}, {511, K | G}, {512, G}, {205, G}, {401, G}}},
      {"packed file", [](Browser& b) { b.View.SelectedStrip = 0; b.Header.FileFlags |= 0x4000; },
       {{105, G}, {205, G}, {206, G}, {209, G}, {401, 0}}},
      {"no bottom pane", [](Browser&) {}, {{312, G}, {313, G}, {314, G}}},
      {"bottom pane", [](Browser& b) { b.View.SplitState = 3; }, {{312, 0}, {313, 0}, {314, 0}, {703, G}}},
      {"strip 1 empty", [](Browser& b) { b.Header.StripChannels[0] = 9; }, {{701, G}, {702, G}}},
      {"strip 1 real", [](Browser&) {}, {{701, 0}, {702, 0}, {709, G}, {711, G}}},
      {"transform, 1 strip", [](Browser& b) { b.View.TransformMode = true; b.View.SplitState = 2; b.Header.StripCount = 1; },
       {{709, 0}, {711, 0}, {703, 0}, {708, 0}}},
      {"format 1", [](Browser& b) { b.View.ScreenFormat = 1; }, {{322, K}, {321, 0}, {331, 0}}},
      {"user format", [](Browser& b) { b.View.ScreenFormat = 12; }, {{331, K}, {322, 0}}},
      {"undo of the selected channel", [](Browser& b) { b.View.SelectedStrip = 0; b.View.UndoChannel = 0; }, {{201, 0}}},
      {"undo of another channel", [](Browser& b) { b.View.SelectedStrip = 0; b.View.UndoChannel = 3; }, {{201, G}}},
      {"readouts", [](Browser& b) {
         b.View.LabelKind = 2;
         b.View.LiveKind = 3;
         b.View.MarkerKind = 1;
         b.View.TimeReadoutKind = 2;
       }, {{903, K}, {904, K}, {924, K}, {921, 0}, {932, K}, {911, K}, {916, 0}}},
  };
  for (const Case& c : cases) {
    RunningBrowser one;
    ASSERT_TRUE(one.Start());
    c.arrange(one.b);
    RefreshTitleAndMenus(one.b);
    for (const auto& [id, bits] : c.states)
      EXPECT_EQ(GetMenuState(GetMenu(one.Main()), id, MF_BYCOMMAND) & (G | D | K), bits) << c.what << ", item " << id;
  }
}

TEST_F(CommandTest, TheStripCountRuleAloneDisablesInverseTransformWithOneStrip) {
  b().View.TransformMode = true;
  b().Header.StripCount = 1;
  RefreshTitleAndMenus(b());
  EXPECT_EQ(State(709), 0u);
  ApplyStripCountRule(b());
  EXPECT_EQ(State(709), static_cast<UINT>(MF_DISABLED));
  b().Header.StripCount = 2;
  ApplyStripCountRule(b());
  EXPECT_EQ(State(709), 0u);
}

TEST_F(CommandTest, UpdateStripMenusTouchesTheMenuOnlyWhenAStateChanged) {
  HWND h = run.Main();
  b().View.SelectedStrip = 0;
  b().View.StripHeight = 100;
  UpdateStripMenus(b());
  const int draws = fm::win::draw_menu_bar_count(h);
  EXPECT_EQ(State(202), 0u);
  // The same state again: a change made behind its back stays.
  EnableMenuItem(GetMenu(h), 202, MF_BYCOMMAND | MF_GRAYED);
  UpdateStripMenus(b());
  EXPECT_EQ(State(202), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(fm::win::draw_menu_bar_count(h), draws);

  // An empty strip: the channel items and the Scaling popup, with one redraw of the bar.
  b().Header.StripChannels[0] = 7;
  UpdateStripMenus(b());
  for (UINT id : {202u, 203u, 204u, 403u, 404u, 407u, 501u, 502u, 503u, 504u, 505u, 506u, 507u, 510u, 205u, 401u, 320u})
    EXPECT_EQ(State(id), static_cast<UINT>(MF_GRAYED)) << id;
  EXPECT_EQ(State(301), 0u);
  EXPECT_EQ(State(4, MF_BYPOSITION), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(fm::win::draw_menu_bar_count(h), draws + 1);

  // Back to channel 0, inverted and able to be digital, plotted digitally.
  b().Header.StripChannels[0] = 0;
  b().Header.Channels[0].DisplayScale = -2.0f;
  b().File.DigitalPlot[0] = 0xFF;
  UpdateStripMenus(b());
  EXPECT_EQ(State(506), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(State(511), 0u);
  EXPECT_EQ(State(512), static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(State(4, MF_BYPOSITION), 0u);
  b().File.DigitalPlot[0] = 0;
  UpdateStripMenus(b());
  EXPECT_EQ(State(511), static_cast<UINT>(MF_CHECKED | MF_GRAYED));
  EXPECT_EQ(State(512), static_cast<UINT>(MF_GRAYED));
  b().View.SelectedStrip = 2;  // beyond the two strips
  UpdateStripMenus(b());
  EXPECT_EQ(State(301), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(State(316), static_cast<UINT>(MF_GRAYED));
}

// Open, as the user goes through it.
class OpenTest : public CommandTest {
 protected:
  static void Choose(const char* name) { fm::dialog_answer_next(fm::DialogAnswer{IDOK, name}, "Open"); }
  static std::string Shown() {
    std::string out;
    for (const fm::DialogRequest& r : fm::dialog_records())
      out += r.kind + ":" + (r.kind == "FileOpen" ? r.caption : r.text) + "\n";
    return out;
  }
  std::string Title() {
    char title[128] = {};
    GetWindowText(run.Main(), title, sizeof title);
    return title;
  }
  void Open() {
    PostMessage(run.Main(), WM_COMMAND, 101, 0);
    run.Loop();
  }
};

TEST_F(OpenTest, ADamagedFileBringsTheDialogBackUntilAGoodOneOpens) {
  kestra::testing::KestraFixture bad(254, 4);
  bad.header().SampleInterval = 0;
  testing::WriteWindowsFile("C:\\data\\bad.ktq", bad.withScans(10).build());
  testing::WriteWindowsFile("C:\\data\\good.ktq", kestra::testing::KestraFixture(254, 2).withScans(10).build());
  fm::dialog_answer_next(1202, "SWFILEBOX");
  Choose("C:\\data\\bad.ktq");
  fm::dialog_answer_next(IDOK, "Illegal header value");
  Choose("C:\\data\\good.ktq");
  Open();
  EXPECT_EQ(Shown(),
            "Dialog:SWFILEBOX\nFileOpen:Open\nMessageBox:Illegal header value 28 bytes from start of file.\n"
            "FileOpen:Open\n");
  EXPECT_EQ(Title(), "KESTRA - good.ktq");
  EXPECT_EQ(b().File.ChannelCount, 2);
}

TEST_F(OpenTest, CancelsStopOrReopenThePreviousFile) {
  fm::dialog_answer_next(IDCANCEL, "SWFILEBOX");
  Open();
  fm::dialog_answer_next(1202, "SWFILEBOX");
  fm::dialog_answer_next(IDCANCEL, "Open");
  Open();
  EXPECT_EQ(Title(), "KESTRA - x.ktq");
  EXPECT_TRUE(b().File.FileOpen);

  // A file that fails, then a cancel: the previous file again.
  testing::WriteWindowsFile("C:\\data\\short.ktq", std::vector<std::uint8_t>(100, 0));
  fm::dialog_answer_next(1202, "SWFILEBOX");
  Choose("C:\\data\\short.ktq");
  fm::dialog_answer_next(IDCANCEL, "Convert");  // a foreign file: the converter is not wanted
  fm::dialog_answer_next(IDCANCEL, "Open");
  fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    a.button = IDOK;
    return r.kind == "MessageBox";
  });
  Open();
  EXPECT_TRUE(b().File.FileOpen);
  EXPECT_EQ(b().File.DataFileName, testing::kDataFile);

  // With the previous file gone as well, the program ends with 0.
  std::filesystem::remove(fm::map_path(testing::kDataFile));
  fm::dialog_answer_next(1202, "SWFILEBOX");
  Choose("C:\\data\\short.ktq");
  fm::dialog_answer_next(IDCANCEL, "Convert");  // a foreign file: the converter is not wanted
  fm::dialog_answer_next(IDCANCEL, "Open");
  HWND main = run.Main();
  Open();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(run.Loop(), 0);
}

}  // namespace
}  // namespace kestraex
