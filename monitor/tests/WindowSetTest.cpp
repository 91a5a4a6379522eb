// The program's 23 windows: start-up from the layout files, the controls other windows reach, the common load
// steps, the close rule and the end of the program, the monitor window's smoothing and the scopes' axis shifts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/app/Program.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/tests/PulsaraFixture.h"
#include "monitor/windows/MonitorWindow.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/ole/Container.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "testing/PerTestSetup.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

// Turns a list into one string with single spaces between the items, so a failed comparison prints
// both sequences whole. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& s : items) text += (text.empty() ? "" : " ") + s;
  return text;
}

// n counts from 1, as the window names do; window(5) is Form5.
ComPtr<fm::forms::Form> window(int n) { return fm::forms::form(window_name(n)); }

// Asks the control behind the extender, reached through its Object property, for its class by way
// of IPersist. An extender without an object, or an object without IPersist, gives the all-zero
// CLSID, so callers that compare two results must rule out zeros first.
CLSID class_of(IDispatch* extender) {
  CLSID clsid{};
  const Variant object = fm::forms::get(extender, "Object");
  if (object.vt != VT_DISPATCH || !object.pdispVal) return clsid;
  if (auto persist = ComPtr<IUnknown>(object.pdispVal).query<IPersist>()) persist->GetClassID(&clsid);
  return clsid;
}

// The class a layout kind makes: a registered ProgID, or one of the runtime's plain controls.
CLSID class_of_kind(const std::string& kind) {
  CLSID clsid{};
  // Widens character by character, which is right only for plain ASCII kind names such as
  // "fmVI.CScope".
  const std::u16string wide(kind.begin(), kind.end());
  if (SUCCEEDED(CLSIDFromProgID(wide.c_str(), &clsid))) return clsid;
  // A plain control has no ProgID to look up, so one is created just to be asked for its class and
  // released again. A kind that neither way knows leaves the CLSID all zeros.
  if (ComPtr<IUnknown> plain = fm::forms::create_intrinsic(kind))
    if (auto persist = plain.query<IPersist>()) persist->GetClassID(&clsid);
  return clsid;
}

// Reads the extender's own Enabled by its dispatch id. The expectation on S_OK matters because a
// failed read would also return false, which the test for disabled scopes would otherwise take as
// a pass.
bool extender_enabled(IDispatch* extender) {
  Variant v;
  EXPECT_EQ(fm::DispatchDriver(ComPtr<IDispatch>(extender)).get(fm::ole::kExtEnabled, &v), S_OK);
  return v.vt == VT_BOOL && v.boolVal != VARIANT_FALSE;
}

using testing::settle_diagram;

// Fixture that collects the program's lifecycle steps, such as "Form23.Initialize", in the order
// they are reported. Tests that must hook in before the windows exist call prepare() and load()
// separately; the others call start().
struct Started : testing::ProgramTest {
  std::vector<std::string> steps;

  void SetUp() override {
    ProgramTest::SetUp();
    set_lifecycle_listener([this](const std::string& step) { steps.push_back(step); });
  }
  void TearDown() override {
    // The listener captures this fixture, and one test swaps in a listener that captures its own
    // locals. It is dropped before the base tears down, so no later step can reach them.
    set_lifecycle_listener(nullptr);
    ProgramTest::TearDown();
  }
  // SendMessage returns once the window has handled WM_CLOSE, so a test can check the outcome of
  // the close rule on its next line.
  void close(int n) { SendMessage(window(n)->hwnd(), WM_CLOSE, 0, 0); }
  // Keeps the order in which the runtime lists its loaded forms, which the start-up test compares
  // with the window numbers.
  std::vector<std::string> loaded() {
    std::vector<std::string> names;
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms()) names.push_back(f->name());
    return names;
  }
};

// ---- Start-up ---------------------------------------------------------------------------------------------------

TEST_F(Started, LoadingForm1LoadsTheTwentyThreeWindowsInOrderEachWithOneWire1) {
  // Each window's work after Initialize notes whether the diagram's deferred start is already waiting.
  std::vector<std::string> deferred;
  // Replaces the fixture's listener, so it has to fill steps itself as well. FindWindow is asked
  // at the moment of each ".After" step, because a look after the start-up could not tell when the
  // deferred start began to wait.
  set_lifecycle_listener([&](const std::string& step) {
    steps.push_back(step);
    if (step.ends_with(".After")) deferred.push_back(FindWindow("DeferDiagramInitializationWindow", nullptr) ? "y" : "n");
  });
  start();
  const char* const captions[] = {"Duruduri RiD2", "Set LED Wavelengths", "Message Center", "Monitor Subject",
                                  "Pulsara Main", "Quick View Trends", "High and Low Alarm Values",
                                  "Save File Type", "Pulsara Summary", "Breath Pleth",
                                  "Quick Averaging Diagnostics", "Form12", "Form13", "Kemra", "Kemra", "Form16",
                                  "Form17", "Sensor Selection", "Insufficient Light", "Subject Selection",
                                  "Weight Verification", "Sizing Chart", "Sensor Check"};
  std::vector<std::string> order;
  const CLSID wire = class_of_kind("WIRELib.Wire");
  for (int n = 1; n <= kWindowCount; ++n) {
    // Built in number order, Form1 to Form23, and compared below with the order in which the
    // runtime holds the loaded forms.
    order.push_back(window_name(n));
    ComPtr<fm::forms::Form> w = window(n);
    EXPECT_EQ(w->caption(), captions[n - 1]) << w->name();
    EXPECT_EQ(w->visible(), n == 5) << w->name();  // the engine's start-up shows the main menu
    int wires = 0;
    // Wires are counted by class rather than by name, so a wire under another name is counted too.
    for (const ComPtr<IDispatch>& c : w->controls()) wires += class_of(c.get()) == wire ? 1 : 0;
    EXPECT_EQ(wires, n == 1 ? 129 : 1) << w->name();  // the engine window holds the working wires too
    ASSERT_TRUE(w->control("Wire1")) << w->name();
    // A Source that cannot be read as text becomes "?" and fails, instead of passing as empty.
    EXPECT_EQ(fm::forms::get(w->control("Wire1"), "Source").to_text().value_or("?"), "") << w->name();
  }
  EXPECT_EQ(loaded(), order);

  // Initialize from every window, Form23's first; each window's own work follows its call, the engine's last.
  std::vector<std::string> expected;
  // Counts down, so the expected text starts "Form23.Initialize Form23.After Form22.Initialize"
  // and ends with "Form1.After".
  for (int n = kWindowCount; n >= 1; --n) {
    expected.push_back(window_name(n) + ".Initialize");
    expected.push_back(window_name(n) + ".After");
  }
  EXPECT_EQ(joined(steps), joined(expected));
  // Form23's call bound the diagram: its start was waiting from then on, and only one start is posted.
  EXPECT_EQ(joined(deferred), joined(std::vector<std::string>(kWindowCount, "y")));
  // The count is taken before settle_diagram() runs, while the deferred start is still waiting.
  int defer_windows = 0;
  EnumWindows(
      [](HWND h, LPARAM count) -> BOOL {
        // The callback captures nothing, as a plain function pointer requires, so the counter
        // travels through the LPARAM. The class name looked for has 32 characters and fits the
        // buffer of 64 with its terminator. Returning TRUE keeps the enumeration going.
        char name[64] = {};
        GetClassName(h, name, sizeof name);
        if (std::string(name) == "DeferDiagramInitializationWindow") ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&defer_windows));
  EXPECT_EQ(defer_windows, 1);
  EXPECT_EQ(settle_diagram(), 1);
}

// The controls that code or wiring outside their own window reaches, by window, name, index and kind.
struct Placed {
  // An index of -1 marks a control that stands alone under its name. From 0 up, the index picks
  // one element of a control array, whose elements share the name.
  int window;
  std::string name;
  int index;
  const char* kind;
};

// Builds the table that the placement test walks. A new reach from one window into another needs a
// row here, or a layout could lose that control without this test noticing.
std::vector<Placed> reached_controls() {
  std::vector<Placed> t;
  // The index comes last and defaults to -1, so only the control array rows, such as Text13 on
  // window 4, have to give one.
  auto add = [&](int w, const std::string& name, const char* kind, int index = -1) {
    t.push_back({w, name, index, kind});
  };
  // The engine window.
  add(1, "AnalogInScan1", "FMDAQLib.AnalogInScan");
  // Loops stand for runs of numbered names: this one adds AnalogOut1 to AnalogOut9. Where the
  // numbers have gaps, the loop lists them one by one.
  for (int i = 1; i <= 9; ++i) add(1, "AnalogOut" + std::to_string(i), "FMDAQLib.AnalogOut");
  for (int i = 1; i <= 9; ++i) add(1, "DigitalBitOut" + std::to_string(i), "FMDAQLib.DigitalBitOut");
  for (int i = 1; i <= 2; ++i) add(1, "CSlider" + std::to_string(i), "fmVI.CSlider");
  for (int i = 1; i <= 8; ++i) add(1, "CToggleSwitch" + std::to_string(i), "fmVI.CToggleSwitch");
  for (int i = 1; i <= 4; ++i) add(1, "User" + std::to_string(i), "FMCORELib.User");
  add(1, "FMAdd1", "FMMATHCTRLLib.FMAdd");
  add(1, "FMAdd2", "FMMATHCTRLLib.FMAdd");
  add(1, "FMDivide2", "FMMATHCTRLLib.FMDivide");
  add(1, "FMReadFile1", "FMSYSTEMLib.FMReadFile");
  add(1, "Text3", "Forms.TextBox");
  for (int i = 33; i <= 40; ++i) add(1, "Text" + std::to_string(i), "Forms.TextBox");
  add(1, "Command1", "Forms.CommandButton");
  add(1, "Command2", "Forms.CommandButton");
  // The message center.
  for (int i : {1, 2, 3, 4, 6, 10, 12}) add(3, "Text" + std::to_string(i), "Forms.TextBox");
  for (int i = 1; i <= 4; ++i) add(3, "CScope" + std::to_string(i), "fmVI.CScope");
  add(3, "CStripChart1", "fmVI.CStripChart");
  // The monitor window.
  for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}) add(4, "Text" + std::to_string(i), "Forms.TextBox");
  // Four rows with the same name, told apart by index 0 to 3.
  for (int i = 0; i <= 3; ++i) add(4, "Text13", "Forms.TextBox", i);
  for (int i = 0; i <= 1; ++i) add(4, "Text17", "Forms.TextBox", i);
  add(4, "Label3", "Forms.Label");
  for (int i = 1; i <= 4; ++i) add(4, "CScope" + std::to_string(i), "fmVI.CScope");
  for (int i = 1; i <= 10; ++i) add(4, "Check" + std::to_string(i), "Forms.CheckBox");
  // These differ in kind from the Check1 to Check10 rows above: the similar names belong to two
  // control libraries, so a mix-up shows only in the class.
  for (int i = 2; i <= 6; ++i) add(4, "CheckBox" + std::to_string(i), "FmUICtls.CheckBox");
  add(4, "CSlider1", "fmVI.CSlider");
  add(4, "CStripChart1", "fmVI.CStripChart");
  add(4, "User1", "FMCORELib.User");
  add(4, "Command10", "Forms.CommandButton");
  add(4, "CommandButton1", "FmUICtls.CommandButton");
  add(4, "CommandButton2", "FmUICtls.CommandButton");
  // The main menu.
  add(5, "Command3", "Forms.CommandButton");
  add(5, "CommandButton1", "FmUICtls.CommandButton");
  add(5, "FMExecute1", "FMSYSTEMLib.FMExecute");
  add(5, "CLed1", "fmVI.CLed");
  add(5, "Text1", "Forms.TextBox");
  add(5, "Text2", "Forms.TextBox");
  add(5, "Label2", "Forms.Label");
  add(5, "Option1", "Forms.OptionButton");
  add(5, "Option2", "Forms.OptionButton");
  for (int i : {1, 2, 5}) add(5, "Check" + std::to_string(i), "Forms.CheckBox");
  add(5, "TextBox1", "FmUICtls.TextBox");
  // The trend review's network.
  for (int i : {1, 3, 4, 5, 6}) add(6, "CommandButton" + std::to_string(i), "FmUICtls.CommandButton");
  add(6, "FmFileOpenDlg1", "FMCOMMONDIALOGSLib.FmFileOpenDlg");
  for (int i = 1; i <= 4; ++i) add(6, "CScope" + std::to_string(i), "fmVI.CScope");
  for (int i = 0; i <= 3; ++i) add(6, "Text13", "Forms.TextBox", i);
  for (int i = 1; i <= 4; ++i) add(6, "TextBox" + std::to_string(i), "FmUICtls.TextBox");
  for (int i = 1; i <= 3; ++i) add(6, "FMReadFile" + std::to_string(i), "FMSYSTEMLib.FMReadFile");
  for (int i = 1; i <= 7; ++i) add(6, "FMUnpack" + std::to_string(i), "FMMATHCTRLLib.FMUnpack");
  for (int i = 1; i <= 9; ++i) add(6, "FMGetElement" + std::to_string(i), "FMMATHCTRLLib.FMGetElement");
  add(6, "FMNotEqual1", "FMMATHCTRLLib.FMNotEqual");
  add(6, "FMEquality1", "FMMATHCTRLLib.FMEquality");
  add(6, "ForLoop1", "FMCORELib.ForLoop");
  add(6, "DoLoop1", "FMCORELib.DoLoop");
  add(6, "Count1", "FMCORELib.Count");
  for (int i = 1; i <= 12; ++i) add(6, "User" + std::to_string(i), "FMCORELib.User");
  // The alarm limits, the save-file type, the summary, the breath pleth.
  for (int i = 1; i <= 10; ++i) add(7, "Check" + std::to_string(i), "Forms.CheckBox");
  for (int i = 1; i <= 12; ++i) add(7, "Combo" + std::to_string(i), "Forms.ComboBox");
  // Label9 is a control array of which just element 0 is listed, hence the explicit index.
  add(7, "Label9", "Forms.Label", 0);
  for (int i = 1; i <= 3; ++i) add(8, "Option" + std::to_string(i), "Forms.OptionButton");
  add(8, "FmFileSaveDlg1", "FMCOMMONDIALOGSLib.FmFileSaveDlg");
  add(8, "Inhibit1", "FMCORELib.Inhibit");
  add(8, "TextBox1", "FmUICtls.TextBox");
  for (int i : {1, 2, 6, 7, 8, 9, 12}) add(9, "Text" + std::to_string(i), "Forms.TextBox");
  add(9, "Label2", "Forms.Label");
  add(9, "CStripChart1", "fmVI.CStripChart");
  add(10, "Text12", "Forms.TextBox");
  add(10, "CScope1", "fmVI.CScope");
  // The averaging diagnostics.
  for (int i : {2, 6, 7, 8, 9, 15}) add(11, "Text" + std::to_string(i), "Forms.TextBox");
  add(11, "Command1", "Forms.CommandButton");
  add(11, "Option2", "Forms.OptionButton");
  add(11, "Option4", "Forms.OptionButton");
  add(11, "FmFileSaveDlg1", "FMCOMMONDIALOGSLib.FmFileSaveDlg");
  add(11, "Timer1", "FMCORELib.Timer");
  add(11, "Timer2", "FMCORELib.Timer");
  add(11, "User1", "FMCORELib.User");
  add(11, "User2", "FMCORELib.User");
  // The diagnostic views.
  add(12, "CScope1", "fmVI.CScope");
  add(12, "CScope2", "fmVI.CScope");
  add(12, "CSlider1", "fmVI.CSlider");
  add(12, "Text1", "Forms.TextBox");
  add(12, "Text2", "Forms.TextBox");
  for (int i = 1; i <= 3; ++i) add(13, "CScope" + std::to_string(i), "fmVI.CScope");
  for (int i = 1; i <= 3; ++i) add(16, "Text" + std::to_string(i), "Forms.TextBox");
  for (int i = 1; i <= 3; ++i) add(16, "CScope" + std::to_string(i), "fmVI.CScope");
  for (int i = 1; i <= 3; ++i) add(17, "CScope" + std::to_string(i), "fmVI.CScope");
  return t;
}

TEST_F(Started, EveryControlThatOtherWindowsReachIsPlacedByNameIndexAndKind) {
  start();
  for (const Placed& p : reached_controls()) {
    // Names the control in failure messages, for example "Form4.Text13(2)", or "Form4.Label3" when
    // there is no index.
    const std::string where = window_name(p.window) + "." + p.name + (p.index >= 0 ? "(" + std::to_string(p.index) + ")" : "");
    const ComPtr<IDispatch> c = window(p.window)->control(p.name, p.index);
    ASSERT_TRUE(c) << where;
    const CLSID expected = class_of_kind(p.kind);
    // Without this check a misspelt kind and a control that reports no class would both yield the
    // all-zero CLSID and compare as equal.
    EXPECT_FALSE(expected == CLSID{}) << where << ": " << p.kind;
    EXPECT_TRUE(class_of(c.get()) == expected) << where << " is not a " << p.kind;
  }
}

TEST_F(Started, StoredSettingsReachTheBlocks) {
  prepare();
  // The start-up's writes go to a recording, so the controls keep what their layouts store.
  engine_window()->set_controls(std::make_unique<RecordingControls>());
  // The recording must be in place before this call, since loading the windows runs the engine's
  // start-up and its writes.
  load();
  // Values are held as text and each property is converted to text before the comparison, so one
  // table serves numbers, strings and flags. The set option button Option3, for instance, reads
  // "-1".
  struct Setting {
    int window;
    const char* control;
    const char* member;
    const char* value;
  };
  const Setting settings[] = {
      {1, "AnalogInScan1", "CountPerChannel", "217"}, {1, "AnalogInScan1", "RateIn", "300"},
      {1, "AnalogInScan1", "HighChannel", "3"},       {1, "AnalogOut4", "Channel", "7"},
      {1, "AnalogOut9", "Board", "0"},                {1, "AnalogOut8", "Board", "1"},
      {1, "DigitalBitOut5", "BitNumber", "8"},        {1, "DigitalBitOut5", "Port", "10"},
      {1, "FMReadFile1", "Delimiter", "44"},          {1, "Text35", "Text", "0.8"},
      {1, "Text33", "Text", "Text33"},                {4, "Text13", "Text", "um"},
      {5, "Text2", "Text", "3"},                      {6, "FMReadFile2", "LinesToRead", "10"},
      {6, "FMUnpack7", "ArrayNumber", "5"},           {6, "FMGetElement9", "ArrayIndex", "8"},
      {6, "ForLoop1", "EndIndex", "51"},              {11, "Timer1", "Interval", "60000"},
      {11, "Timer2", "Interval", "15000"},            {11, "Timer2", "TimerEnabled", "0"},
      {8, "Option3", "Value", "-1"},                {6, "FmFileOpenDlg1", "Flags", "4100"},
      {8, "TextBox1", "Text", "TextBox1"},           {6, "TextBox3", "Text", "File Name"},
      {7, "Combo12", "Style", "0"},                  {7, "Check5", "Caption", "Low Alarm On"},
  };
  // Text13 is a control array, so its element 0 is read; every other row takes index -1. The name
  // is compared through std::string because two char pointers would compare addresses.
  for (const Setting& s : settings)
    EXPECT_EQ(fm::forms::get(window(s.window)->control(s.control, s.control == std::string("Text13") ? 0 : -1),
                             s.member)
                  .to_text()
                  .value_or("?"),
              s.value)
        << window_name(s.window) << "." << s.control << "." << s.member;
  // The fallback is true, so a Visible that cannot be read fails the expectation rather than
  // passing for hidden.
  EXPECT_FALSE(fm::forms::get(window(5)->control("Label2"), "Visible").to_bool().value_or(true));
  EXPECT_FALSE(fm::forms::get(window(5)->control("TextBox1"), "Visible").to_bool().value_or(true));
}

TEST_F(Started, TheMonitorsTrendScopesStayDisabledAndTakeNoCursor) {
  prepare();
  MonitorWindow* monitor = monitor_window();
  int cursors = 0;
  // Attached between prepare() and load(), so a cursor event raised during the start-up would be
  // counted as well.
  monitor->on("CScope1_AllCursorsReady", [&](fm::forms::EventArgs&) { ++cursors; });
  load();
  for (const char* scope : {"CScope1", "CScope2", "CScope3", "CScope4"})
    EXPECT_FALSE(extender_enabled(monitor->control(scope).get())) << scope;

  const ComPtr<IDispatch> scope = monitor->control("CScope1");
  // 1001 single-precision values with lower bound 0, indexes 0 to 1000. All are set to 50, which
  // lies inside the scope's starting range of 0 to 200.
  fm::SafeArray points = fm::SafeArray::create(VT_R4, {{1001, 0}});
  for (float& v : points.elements<float>()) v = 50;
  fm::forms::put(scope, "Data", Variant(std::move(points)));
  // The press goes straight to the control's own window, so its handle is fetched from the object
  // behind the extender through IOleWindow.
  HWND hwnd = nullptr;
  const Variant object = fm::forms::get(scope, "Object");
  ASSERT_TRUE(ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>()->GetWindow(&hwnd) == S_OK && hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  // Sent, not posted: the diagram's deferred start stays out of this.
  const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
  // Down and up at the same point make one click; the button flag is set only for the down
  // message, as Windows reports it.
  auto press = [&] {
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    SendMessage(hwnd, WM_LBUTTONUP, 0, middle);
  };
  press();
  EXPECT_EQ(cursors, 0);
  // Enabled again, as Start/Reset does, the same press places the cursor.
  fm::DispatchDriver(scope).put(fm::ole::kExtEnabled, Variant(true));
  press();
  // The second press is the counterpart that gives the earlier 0 its meaning: the same message at
  // the same point does place a cursor, so it was the disabled state that held the first one back.
  EXPECT_EQ(cursors, 1);
}

TEST_F(Started, ADamagedLayoutEndsTheProgramBeforeAnythingIsShown) {
  // Form7.layout's Check1 is damaged: its Value line, or its kind on its Begin line (as placed in the file).
  struct Case {
    // Chooses the line to damage: true for the Begin line, false for the Value line. The error
    // text is what must follow the line number in the message.
    bool begin_line;
    const char* replacement;
    const char* error;
  };
  const Case cases[] = {
      {false, "Value = (1", "Check1.Value"},
      {true, "Begin Test.Nothing Check1", "Check1: unknown control kind"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    // Each case works in a directory of its own, layouts1 and layouts2, so the shared layout files
    // stay intact and the second case does not inherit the first one's damage.
    const std::filesystem::path copy = fm::testing::test_root() / ("layouts" + std::to_string(++number));
    std::filesystem::create_directories(copy);
    for (const auto& entry : std::filesystem::directory_iterator(layouts))
      std::filesystem::copy_file(entry.path(), copy / entry.path().filename());
    std::vector<std::string> lines;
    {
      // The inner block closes the reader before the same path is opened for writing.
      std::ifstream in(copy / "Form7.layout");
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // The test on the line's end keeps "Check10" out, since its Begin line also contains "Check1".
    const auto begin = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("Begin Forms.CheckBox Check1") != std::string::npos && l.ends_with("Check1");
    });
    ASSERT_NE(begin, lines.end());
    // Starts at the Begin line, so an earlier control's Value is not picked. Blank lines are ruled
    // out first, because substr with npos as its start would throw.
    const auto value = std::find_if(begin, lines.end(), [](const std::string& l) {
      return l.find_first_not_of(' ') != std::string::npos && l.substr(l.find_first_not_of(' ')) == "Value = 0";
    });
    ASSERT_NE(value, lines.end());
    std::string& line = c.begin_line ? *begin : *value;
    // The distance from the first line counts from 0 and the message counts from 1, hence the
    // added one.
    const std::size_t at = std::size_t((c.begin_line ? begin : value) - lines.begin()) + 1;
    // The indentation is kept and only the text after it is replaced, so the damage is limited to
    // the content of the line.
    line = line.substr(0, line.find_first_not_of(' ')) + c.replacement;
    const std::string error = "Form7.layout, line " + std::to_string(at) + ", " + c.error;
    {
      // This block ends before run_program() is called, so the damaged file is flushed and closed
      // by the time it is read.
      std::ofstream out(copy / "Form7.layout");
      for (const std::string& l : lines) out << l << "\n";
    }
    // Drops the steps of the case before, so the count of Initialize steps below belongs to this
    // run alone.
    steps.clear();
    ::testing::internal::CaptureStderr();
    const int status = run_program({copy});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(error), std::string::npos) << err;
    // Nothing was initialised, nothing is shown, nothing is left.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.ends_with(".Initialize"); }),
              0);
    EXPECT_TRUE(loaded().empty());
    EXPECT_EQ(fm::forms::visible_form_count(), 0);
    // Puts the runtime and the window set back for the next case. The listener is set again after
    // the resets so that the next run's steps are recorded too.
    fm::forms::reset_forms_for_test();
    reset_window_set();
    set_lifecycle_listener([this](const std::string& step) { steps.push_back(step); });
  }
}

// ---- The close rule ---------------------------------------------------------------------------------------------

struct CloseCase {
  // The name becomes the last part of the test's name, so it must be unique and made of letters
  // and digits.
  const char* name;
  std::vector<int> shown;
  // Requests are made in the order given.
  std::vector<int> closed;  // a negative number: a request from code on that window (Unload)
  bool ends;
  // Windows that must be hidden once all requests are made. A window in shown but not listed here
  // must still be visible, even when its own request ended the program.
  std::vector<int> hidden_after;
};

// Takes the parameter through WithParamInterface, because Started already brings the test base
// class and a second one would make it ambiguous.
struct CloseRule : Started, ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRule, HidesWhileAnotherWindowIsVisibleElseEndsTheProgramFromTheMainLoop) {
  const CloseCase& c = GetParam();
  start();
  window(5)->Hide();  // shown by the start-up; each case shows its own windows
  for (int n : c.shown) window(n)->Show();
  for (int n : c.closed) {
    // A positive number closes as a user would, through WM_CLOSE; -11 has Form11 unloaded from
    // code.
    if (n > 0) close(n);
    else window(-n)->Unload(fm::forms::kFormCode);
  }
  // The request only marks the end here. The unloading is left to the main loop, so code still
  // running in a window keeps its objects.
  EXPECT_EQ(program_end_requested(), c.ends);
  // Nothing unloads inside the request.
  EXPECT_EQ(loaded().size(), static_cast<std::size_t>(kWindowCount));
  for (int n : c.hidden_after) EXPECT_FALSE(window(n)->visible()) << n;
  for (int n : c.shown) {
    if (std::find(c.hidden_after.begin(), c.hidden_after.end(), n) == c.hidden_after.end()) {
      EXPECT_TRUE(window(n)->visible()) << n;
    }
  }
  if (!c.ends) return;
  // The end was requested before the loop starts, and the loop must still carry it out: it unloads
  // every window and returns 0.
  EXPECT_EQ(run_message_loop(), 0);
  EXPECT_TRUE(loaded().empty());
}

// The number of visible windows decides. With two visible, the asking window is hidden, even if it
// was hidden already, as Form1 is. With one visible, the program ends, even when a hidden window
// asks: Form11's request ends it while Form4 is showing. In OneOfTwoThenTheOther, closing Form3
// leaves one window visible, so closing Form4 ends the program.
INSTANTIATE_TEST_SUITE_P(
    Requests, CloseRule,
    ::testing::Values(CloseCase{"OnlyTheMainMenu", {5}, {5}, true, {}},
                      CloseCase{"OneOfTwo", {4, 3}, {3}, false, {3}},
                      CloseCase{"OneOfTwoThenTheOther", {4, 3}, {3, 4}, true, {3}},
                      CloseCase{"HiddenWindowWithOneVisible", {4}, {-11}, true, {}},
                      CloseCase{"HiddenEngineWithTwoVisible", {4, 10}, {-1}, false, {1}}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(Started, TheUnloadPassUnloadsEveryWindowOnceWhateverTheirHandlersDo) {
  start();
  // The recording handlers are attached before the two special ones below. The expected order
  // relies on this: Form3 is noted before its second handler unloads Form7, and Form5 before its
  // second handler throws.
  std::vector<std::string> unloads;
  for (int n = 1; n <= kWindowCount; ++n)
    window(n)->on("Form_Unload", [&unloads, n](fm::forms::EventArgs&) { unloads.push_back(window_name(n)); });
  // One handler raises; another unloads a later window, whose request then comes from inside the pass.
  window(5)->on("Form_Unload", [](fm::forms::EventArgs&) { throw std::runtime_error("Form5 fails to unload"); });
  window(3)->on("Form_Unload", [](fm::forms::EventArgs&) { fm::forms::unload("Form7"); });
  // Leaves Form4 as the one visible window, so closing it requests the end of the program.
  window(5)->Hide();
  window(4)->Show();
  close(4);
  // Clears what was reported up to here, so the single error expected below can only come from the
  // unload pass.
  fm::forms::clear_runtime_errors();
  EXPECT_EQ(run_message_loop(), 0);

  std::vector<std::string> expected;
  // The expected order is Form1, Form2, Form3, Form7, Form4, Form5, Form6, Form8 and on to Form23.
  // Form7 goes inside Form3's handler and must not get a second Unload when the pass reaches its
  // own place.
  for (int n = 1; n <= kWindowCount; ++n) {
    if (n == 7) continue;
    expected.push_back(window_name(n));
    if (n == 3) expected.push_back("Form7");
  }
  EXPECT_EQ(joined(unloads), joined(expected));
  EXPECT_TRUE(loaded().empty());
  const std::vector<std::string> errors = fm::forms::runtime_errors();
  // Form5's exception has to be recorded as a runtime error without stopping the pass: the windows
  // after it were unloaded, and Form5 itself is gone.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Form5 fails to unload"), std::string::npos) << errors[0];
}

TEST_F(Started, TheLastWindowClosedInsideTheScanGoesOnlyAfterTheScanHasReturned) {
  start();
  settle_diagram();
  window(5)->Hide();
  window(4)->Show();
  std::vector<std::string> trace;
  // Only Form4 records its QueryUnload, so the other windows appear in the trace with their Unload
  // alone.
  window(4)->on("Form_QueryUnload", [&](fm::forms::EventArgs&) { trace.push_back("Form4.QueryUnload"); });
  for (int n = 1; n <= kWindowCount; ++n)
    window(n)->on("Form_Unload", [&trace, n](fm::forms::EventArgs&) { trace.push_back(window_name(n) + ".Unload"); });
  // The close arrives while the scan polls: its pump dispatches it.
  PostMessage(window(4)->hwnd(), WM_CLOSE, 0, 0);
  // Writing ControlIn runs the scan, and the call comes back when the scan is done. The marker
  // pushed next therefore splits the trace into what happened during the scan and what happened
  // after it.
  fm::forms::put(window(1)->control("AnalogInScan1"), "ControlIn", Variant());
  trace.push_back("scan returned");
  EXPECT_EQ(run_message_loop(), 0);

  // The pass asks Form4 again, and this time lets it go.
  std::vector<std::string> expected{"Form4.QueryUnload", "scan returned"};
  // After the marker come the unloads of Form1 to Form3, then Form4's second QueryUnload with its
  // Unload, then the rest up to Form23. An Unload ahead of the marker would mean a window had gone
  // while the scan was still running.
  for (int n = 1; n <= kWindowCount; ++n) {
    if (n == 4) expected.push_back("Form4.QueryUnload");
    expected.push_back(window_name(n) + ".Unload");
  }
  EXPECT_EQ(joined(trace), joined(expected));
  EXPECT_TRUE(loaded().empty());
}

// ---- The monitor window's procedures ---------------------------------------------------------------------------

TEST_F(Started, SmoothDataWritesTheTenTextsThenShiftsTheHistory) {
  prepare();
  // Not emptied after load(), so the comparison below also shows that the start-up changes none of
  // the watched boxes.
  std::vector<std::string> puts;
  for (int n : {4, 9})
    for (const char* box : {"Text6", "Text15", "Text2", "Text8", "Text7", "Text9"})
      window(n)->on(std::string(box) + "_Change", [&puts, n, box](fm::forms::EventArgs&) {
        // The shift comes after every text.
        puts.push_back(window_name(n) + "." + box + (globals().SpO2History[1000] == 0 ? "" : " after the shift"));
      });
  load();
  // After the start-up, which gives these their start values.
  Globals& g = globals();
  // With a limb sensor the breath distention boxes, Text15 on Form4 and Text2 on Form9, get a
  // computed value; the second call below covers the other case.
  g.LimbSensor = true;
  EngineWindow* engine = engine_window();
  // The fractions .25, .5 and .75 are exact in binary, so the values can be compared for equality
  // once they have passed through float.
  engine->pulse_amp = 153.25f;
  engine->WOB = 20;
  engine->averagePulse = 612.5f;
  engine->AveragedSpO2 = 97.75f;
  engine->BreathRate = 12.5f;
  engine->firstcalcPD = engine->firstcalcBD = engine->firstcalcHR = engine->firstcalcSpO2 = engine->firstcalcRR = true;
  std::int32_t factor = 1;
  monitor_window()->Smooth_Data(factor);
  // The factor is handed over as a variable, and the call must leave it unchanged.
  EXPECT_EQ(factor, 1);
  // Form4's five boxes come first, then Form9's five. The watch list is the same for both windows,
  // so the absence of Form4.Text2 and Form9.Text15 is checked as well.
  EXPECT_EQ(joined(puts),
            "Form4.Text6 Form4.Text15 Form4.Text8 Form4.Text7 Form4.Text9 "
            "Form9.Text6 Form9.Text2 Form9.Text8 Form9.Text7 Form9.Text9");
  // The inputs lie exactly halfway, so these texts rule out rounding halves up: 153.25 shows as
  // 153.2 and not 153.3, 612.5 as 612 and not 613, 12.5 as 12 and not 13.
  EXPECT_EQ(fm::forms::get(window(4)->control("Text6"), "Text").to_text(), "153.2 \u00B5m");
  EXPECT_EQ(fm::forms::get(window(9)->control("Text7"), "Text").to_text(), "612 bpm");
  EXPECT_EQ(fm::forms::get(window(4)->control("Text9"), "Text").to_text(), "12 brpm");
  // Index 1000 is the last place of the history and holds the newest value after the shift.
  EXPECT_EQ(g.SpO2History[1000], 97.75f);
  EXPECT_EQ(g.HeartRateHistory[1000], 612.5f);

  // Without a limb sensor both breath distention texts read "na", though the engine has computed one.
  g.LimbSensor = false;
  monitor_window()->Smooth_Data(factor);
  EXPECT_EQ(fm::forms::get(window(4)->control("Text15"), "Text").to_text(), "na");
  EXPECT_EQ(fm::forms::get(window(9)->control("Text2"), "Text").to_text(), "na");
}

// Walks from the scope to its first Y axis and that axis's linear scale, and returns minimum and
// maximum. The local Variants keep each object alive while the next is read from it. A failed read
// gives -1, which is no end of any range expected here.
std::pair<float, float> y_range(IDispatch* window, const char* scope) {
  const Variant s = fm::forms::get(window, scope);
  const Variant axis = fm::forms::get(s.pdispVal, "YAxis", std::int16_t{0});
  const Variant scale = fm::forms::get(axis.pdispVal, "LinearScale");
  return {static_cast<float>(fm::forms::get(scale.pdispVal, "MinValue").to_r8().value_or(-1)),
          static_cast<float>(fm::forms::get(scale.pdispVal, "MaxValue").to_r8().value_or(-1))};
}

TEST_F(Started, TheAxisShiftsMoveAScopesRangeByItsStep) {
  start();
  // A raw pointer taken from a temporary reference; it relies on Form4 staying loaded for the
  // whole test.
  IDispatch* monitor = window(4).get();
  using Range = std::pair<float, float>;
  ASSERT_EQ(y_range(monitor, "CScope3"), Range(60, 100));
  ASSERT_EQ(y_range(monitor, "CScope1"), Range(0, 200));
  Globals& g = globals();
  // The index counts from 0 while the names count from 1, so 2 means CScope3. Its step is 2, and
  // both ends move together: 60 to 100 becomes 62 to 102.
  g.ScopeAxisUp(monitor, 2);
  EXPECT_EQ(y_range(monitor, "CScope3"), Range(62, 102));
  // Ten steps of 10 take 0 to 200 down to -100 to 100. Each call starts from the range the last
  // one left, and the range may pass below zero.
  for (int i = 0; i < 10; ++i) g.ScopeAxisDown(monitor, 0);
  EXPECT_EQ(y_range(monitor, "CScope1"), Range(-100, 100));
  g.ScopeAxisUp(monitor, 1);
  EXPECT_EQ(y_range(monitor, "CScope2"), Range(320, 720));
  g.ScopeAxisDown(monitor, 3);
  EXPECT_EQ(y_range(monitor, "CScope4"), Range(-10, 390));

  // Another index puts nothing.
  for (std::int16_t index : {std::int16_t{4}, std::int16_t{-1}}) {
    // 4 is one past the last scope and -1 one before the first. All four ranges are checked
    // afterwards, since a wrong index could have moved any of them.
    g.ScopeAxisUp(monitor, index);
    g.ScopeAxisDown(monitor, index);
  }
  EXPECT_EQ(y_range(monitor, "CScope1"), Range(-100, 100));
  EXPECT_EQ(y_range(monitor, "CScope2"), Range(320, 720));
  EXPECT_EQ(y_range(monitor, "CScope3"), Range(62, 102));
  EXPECT_EQ(y_range(monitor, "CScope4"), Range(-10, 390));
}

}  // namespace
}  // namespace pulsara
