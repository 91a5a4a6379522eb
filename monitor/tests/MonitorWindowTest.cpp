// The monitor window and the summary window at work on the simulated unit and the virtual clock: Start/Reset,
// Pause and Stop with the sensor presets and the state they leave, and the windows' other commands. The engine's
// stages are unbound, so only the windows' handlers move the drives; clicks are scripted from inside the running
// scan, chunk by chunk, as a user's clicks arrive in its pump.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/ole/Container.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

using fm::ComPtr;
using fm::Variant;

const char* tf(bool b) { return b ? "T" : "F"; }
ComPtr<IDispatch> control(const char* form, const char* name) { return fm::forms::form(form)->control(name); }
std::string text(const char* form, const char* name, const char* member) {
  return fm::forms::get(control(form, name), member).to_text().value_or("?");
}
float single(const char* form, const char* name, const char* member) {
  return static_cast<float>(fm::forms::get(control(form, name), member).to_r8().value_or(-99));
}
const char* flag_of(const char* form, const char* name, const char* member) {
  return tf(fm::forms::get(control(form, name), member).to_bool().value_or(false));
}
bool visible(const char* form) { return fm::forms::form(form)->visible(); }

// The unit's bit of port 10 as the board reads it back.
int board_bit(int bit) {
  WORD v = 9;
  EXPECT_EQ(fmDBitIn(0, 10, bit, &v), 0) << bit;
  return v;
}

// A user's click on a button of either kind: the runtime's plain one or the block's face.
void click(const char* form, const char* name) {
  const ComPtr<IDispatch> ext = control(form, name);
  if (auto* face = fm::forms::constituent_as<fm::forms::CommandButton>(ext.get(), "Command1")) {
    face->click();
    return;
  }
  IDispatch* object = fm::forms::form(form)->control_object(name).get();
  auto* plain = dynamic_cast<fm::forms::CommandButton*>(object);
  ASSERT_TRUE(plain) << form << "." << name;
  plain->click();
}

struct Monitoring : testing::ProgramTest {
  std::vector<std::string> trace;
  int chunks = 0;
  // What each chunk of the scan does, by its number (from 1, counted over every scan).
  std::map<int, std::function<void()>> at_chunk;

  void SetUp() override {
    ProgramTest::SetUp();
    fm::devlib::use_builtin("default");
  }
  void note(const std::string& what) { trace.push_back(what); }
  std::string taken() {
    std::string out;
    for (const std::string& t : trace) out += (out.empty() ? "" : ", ") + t;
    trace.clear();
    return out;
  }
  // Halted, Paused, FullRestartPending, Stopped.
  static std::string flags() {
    const Globals& g = globals();
    return std::string(tf(g.MonitoringHalted)) + tf(g.MonitoringPaused) + tf(g.FullRestartPending) +
           tf(g.MonitoringStopped);
  }
  // Before load: an event of a control goes to the trace as "<what>", or with what `shown` adds.
  void listen(const char* form, const char* name, const char* event, std::string what,
              std::function<std::string()> shown = {}) {
    fm::forms::form(form)->on(name, event, [this, what, shown](fm::forms::EventArgs&) {
      note(shown ? what + " " + shown() : what);
    });
  }
  // The three buttons note the state their handlers left, before their DataReady goes on to the scan; the scan's
  // end and each restart's clearing are noted too.
  void listen_to_monitoring() {
    listen("Form4", "CommandButton1", "DataReady", "Start", [] {
      std::string s = flags();
      if (visible("Form23")) {
        s += " Form23";
        fm::forms::form("Form23")->Hide();
      }
      return s;
    });
    listen("Form4", "CommandButton2", "DataReady", "Pause", flags);
    listen("Form4", "CommandButton3", "DataReady", "Stop", flags);
    listen("Form1", "AnalogInScan1", "ControlOut", "scan ends");
  }
  // After prepare() and the test's own listeners.
  void start_program() {
    fm::forms::form("Form1")->on("AnalogInScan1", "DataReady", [this](fm::forms::EventArgs&) {
      ++chunks;
      if (auto step = at_chunk.find(chunks); step != at_chunk.end()) step->second();
    });
    engine_window()->set_stages(EngineStages{});
    load();
    testing::settle_diagram();
    set_lifecycle_listener([this](const std::string& step) {
      if (step == "Form1.RestartClearBuffers") note("clear");
    });
    trace.clear();
    fm::devlib::clear_write_log();
    fm::forms::clear_runtime_errors();
    forget_boxes();
  }
  // The message boxes so far are forgotten; every further one is answered OK.
  static void forget_boxes() {
    fm::dialog_reset();
    fm::dialog_set_handler([](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      a.button = IDOK;
      return r.kind == "MessageBox";
    });
  }
  static std::vector<std::string> message_boxes() {
    std::vector<std::string> boxes;
    for (const fm::DialogRequest& d : fm::dialog_records())
      boxes.push_back(d.caption + ": " + d.text + (d.buttons == std::vector<int>{IDOK} ? "" : " (not OK only)"));
    return boxes;
  }
};

// ---- Start/Reset, Pause and Stop ----------------------------------------------------------------------------------

// Each Start/Reset starts a scan that its chunk ends with Pause or Stop. A start clears the value histories and
// the engine's buffers, but not the one after a Pause; the question after a Stop comes once; every start enables
// the trend scopes; Pause breaks the diagnostics timer, Stop both.
TEST_F(Monitoring, TheButtonsLeaveTheStatesOfTheTableAndOnlyAFullRestartClears) {
  prepare();
  listen_to_monitoring();
  listen("Form4", "CommandButton1", "DataReady", "scopes", [] {
    const Globals& g = globals();
    std::string s;
    for (const char* scope : {"CScope1", "CScope2", "CScope3", "CScope4"}) {
      Variant on;
      fm::DispatchDriver(control("Form4", scope)).get(fm::ole::kExtEnabled, &on);
      s += tf(on.vt == VT_BOOL && on.boolVal);
    }
    const float values = g.SpO2History[1000] + g.MarkerHistory[1000] + g.HeartRateHistory[1000] +
                         g.PulseDistentionHistory[1000] + g.BreathRateHistory[1000] + g.BreathDistentionHistory[1000];
    return s + ", values " + Variant(values).to_text().value_or("?") + ", time " + g.TimeHistory[1000] +
           ", code " + std::to_string(g.ErrorCodeHistory[1000]);
  });
  listen("Form11", "Timer1", "ControlOut", "Timer1 ends");
  listen("Form11", "Timer2", "ControlOut", "Timer2 ends");
  start_program();
  note("start " + flags());
  // A trend point before each start.
  auto point = [] {
    Globals& g = globals();
    for (auto* h : {&g.SpO2History, &g.MarkerHistory, &g.HeartRateHistory, &g.PulseDistentionHistory,
                    &g.BreathRateHistory, &g.BreathDistentionHistory})
      (*h)[1000] = 1;
    g.TimeHistory[1000] = "t";
    g.ErrorCodeHistory[1000] = 3;
  };
  at_chunk[1] = at_chunk[3] = [&] {
    point();
    click("Form4", "CommandButton2");
  };
  at_chunk[2] = [&] {
    point();
    click("Form4", "CommandButton3");
  };
  point();
  for (int scan = 0; scan < 3; ++scan) click("Form4", "CommandButton1");
  const std::string cleared = "scopes TTTT, values 0, time t, code 3", kept = "scopes TTTT, values 6, time t, code 3";
  EXPECT_EQ(taken(),
            "start TFTF, clear, Start FFTF, " + cleared + ", Timer1 ends, Pause TTFF, scan ends, "
            "Start FFTF, " + kept + ", Timer1 ends, Timer2 ends, Stop TFTT, scan ends, "
            "clear, Start FFTF Form23, " + cleared + ", Timer1 ends, Pause TTFF, scan ends");
  EXPECT_EQ(chunks, 3);
  for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
}

struct PresetCase {
  const char* name;
  bool Globals::*flag;  // null: no sensor chosen
  const char* drives;   // AnalogOut1, AnalogOut2, CSlider1, CSlider2 as read back
  const char* goals;    // RedDCGoal, IRDCGoal, the two presets, StartGain
  const char* bits;     // the unit's bits 0 to 7
};

struct Presets : Monitoring, ::testing::WithParamInterface<PresetCase> {};

// The engine's own values stay where a test put them when no row applies.
TEST_P(Presets, StartResetAppliesTheRowOfTheChosenSensor) {
  const PresetCase& c = GetParam();
  prepare();
  std::string seen;
  fm::forms::form("Form4")->on("CommandButton1", "DataReady", [&](fm::forms::EventArgs&) {
    const EngineWindow& e = *engine_window();
    const Globals& g = globals();
    std::string bits;
    for (int bit = 0; bit < 8; ++bit) bits += std::to_string(board_bit(bit));
    auto n = [](float v) { return Variant(v).to_text().value_or("?"); };
    seen = n(single("Form1", "AnalogOut1", "Value")) + " " + n(single("Form1", "AnalogOut2", "Value")) + " " +
           n(single("Form1", "CSlider1", "ValueOut")) + " " + n(single("Form1", "CSlider2", "ValueOut")) + " | " +
           n(e.RedDCGoal) + " " + n(e.IRDCGoal) + " " + n(g.RedDCGoalPreset) + " " + n(g.IRDCGoalPreset) + " " +
           std::to_string(g.StartGain) + " | " + bits + " | gain " + n(e.currentgain) + " \"" +
           text("Form1", "Text3", "Text") + "\" | thresholds " + n(e.redDCdeltaThres) + " " + n(e.IrDCdeltaThres) +
           " | tolerances " + n(g.RedDCTolerance) + " " + n(g.IRDCTolerance);
    // The unit's last analog writes are the two drives, in counts of the drives' range.
    std::map<int, int> last;
    for (const fm::devlib::WriteRecord& w : fm::devlib::write_log())
      if (w.kind == fm::devlib::WriteKind::AOut && w.board == 0) last[w.channel] = int(w.value);
    for (int channel : {0, 1}) {
      WORD counts = 0;
      EXPECT_EQ(fmFromEngUnits(0, 114, single("Form1", channel ? "AnalogOut2" : "AnalogOut1", "Value"), &counts), 0);
      EXPECT_EQ(last[channel], int(counts)) << "channel " << channel;
    }
  });
  start_program();
  Globals& g = globals();
  if (c.flag) g.*c.flag = true;
  // What a Pause would have kept; the engine's goals and tolerances as an earlier run left them.
  g.SavedIRDrive = 0.2f;
  g.SavedRedDrive = 0.4f;
  g.RedDCTolerance = g.IRDCTolerance = 0.25f;
  engine_window()->RedDCGoal = engine_window()->IRDCGoal = 1.5f;
  for (int bit = 0; bit < 8; ++bit) fmDBitOut(0, 10, bit, bit % 2);
  at_chunk[1] = [] { click("Form4", "CommandButton2"); };
  click("Form4", "CommandButton1");
  const std::string tolerances = c.flag ? "0.5 0.5" : "0.25 0.25";
  EXPECT_EQ(seen, std::string(c.drives) + " | " + c.goals + " | " + c.bits + " | gain 1 \"1\" | thresholds 10 10" +
                      " | tolerances " + tolerances);
  EXPECT_TRUE(fm::forms::runtime_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, Presets,
    ::testing::Values(
        PresetCase{"SmallCollar", &Globals::SmallCollarSensor, "0.3 0.1 0.1 0.3", "0.8 0.8 2 2 5", "11111000"},
        PresetCase{"SmallThroat", &Globals::SmallThroatSensor, "0.3 0.1 0.1 0.3", "0.8 0.8 2 2 8", "11111000"},
        PresetCase{"LargeCollar", &Globals::LargeCollarSensor, "1 1 1 1", "0.8 0.8 2 2 5", "11111000"},
        PresetCase{"Tail", &Globals::TailSensor, "1 1 1 1", "4 4 4 4 6", "00001000"},
        PresetCase{"Foot", &Globals::FootSensor, "1 1 1 1", "4 4 4 4 6", "00001000"},
        // No row: the drives kept by the last Pause, the goals as they were, the code bits untouched.
        PresetCase{"NoSensor", nullptr, "0.4 0.2 0.2 0.4", "1.5 1.5 0 0 0", "01011000"}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });


// The drives at Pause come back at the next Start/Reset, whatever sensor was chosen meanwhile, and the trend goes
// on; a second Pause keeps the dark drives, so the start after it is dark too.
TEST_F(Monitoring, PauseKeepsTheDrivesForTheNextStartWhichAppliesNoPreset) {
  prepare();
  listen_to_monitoring();
  auto drives = [] {
    const Globals& g = globals();
    auto n = [](float v) { return Variant(v).to_text().value_or("?"); };
    return "out " + n(single("Form1", "AnalogOut1", "Value")) + " " + n(single("Form1", "AnalogOut2", "Value")) +
           ", saved " + n(g.SavedRedDrive) + " " + n(g.SavedIRDrive) + ", point " + n(g.HeartRateHistory[1000]);
  };
  listen("Form4", "CommandButton1", "DataReady", "started", drives);
  listen("Form4", "CommandButton2", "DataReady", "paused", drives);
  start_program();
  Globals& g = globals();
  g.SmallCollarSensor = true;
  at_chunk[1] = [&] {
    g.HeartRateHistory[1000] = 512;  // the trend point of this chunk
    click("Form4", "CommandButton2");
  };
  at_chunk[2] = at_chunk[3] = [] { click("Form4", "CommandButton2"); };
  click("Form4", "CommandButton1");
  // Another sensor now, and a start: the drives of the pause, not the tail sensor's.
  g.SmallCollarSensor = false;
  g.TailSensor = true;
  click("Form4", "CommandButton1");
  EXPECT_EQ(g.StartGain, 5);
  click("Form4", "CommandButton2");
  click("Form4", "CommandButton1");
  EXPECT_EQ(taken(),
            "clear, Start FFTF, started out 0.3 0.1, saved 0 0, point 0, "
            "Pause TTFF, paused out 0 0, saved 0.3 0.1, point 512, scan ends, "
            "Start FFTF, started out 0.3 0.1, saved 0.3 0.1, point 512, "
            "Pause TTFF, paused out 0 0, saved 0.3 0.1, point 512, scan ends, "
            "Pause TTFF, paused out 0 0, saved 0 0, point 512, "
            "Start FFTF, started out 0 0, saved 0 0, point 512, "
            "Pause TTFF, paused out 0 0, saved 0 0, point 512, scan ends");
  for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
}

// Stop refuses while a trend file records: the scan goes on. Without one it darkens the LEDs and ends the scan
// and both diagnostics timers.
TEST_F(Monitoring, StopRefusesWhileRecordingElseEndsTheScanAndTheTimers) {
  prepare();
  listen_to_monitoring();
  listen("Form1", "CSlider1", "DataReady", "IR ref", [] { return text("Form1", "CSlider1", "ValueOut"); });
  listen("Form1", "CSlider2", "DataReady", "red ref", [] { return text("Form1", "CSlider2", "ValueOut"); });
  listen("Form11", "Timer1", "ControlOut", "Timer1 ends");
  listen("Form11", "Timer2", "ControlOut", "Timer2 ends");
  start_program();
  Globals& g = globals();
  g.TailSensor = true;
  at_chunk[1] = [&] {
    g.TextRecording = true;
    fm::dialog_answer_next(IDOK, "Must stop recording");
    click("Form4", "CommandButton3");
    note("chunk 1 " + flags());
  };
  at_chunk[2] = [&] {
    note("chunk 2 " + flags());
    g.TextRecording = false;
    click("Form4", "CommandButton3");
  };
  click("Form4", "CommandButton1");
  EXPECT_EQ(taken(),
            "IR ref 0, red ref 0, IR ref 1, red ref 1, clear, Start FFTF, "
            "Stop FFTF, chunk 1 FFTF, chunk 2 FFTF, "
            "IR ref 0, red ref 0, Timer1 ends, Timer2 ends, Stop TFTT, scan ends");
  EXPECT_EQ(message_boxes(), std::vector<std::string>{"Kemra: Must stop recording before stopping program"});
  EXPECT_EQ(text("Form1", "AnalogOut1", "Value") + " " + text("Form1", "AnalogOut2", "Value"), "0 0");
  for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
}

// Pause leaves a recording open: the scan ends, and the main menu is refused for the recording alone.
TEST_F(Monitoring, PauseWhileRecordingKeepsTheRecordingAndTheMainMenuRefuses) {
  prepare();
  listen_to_monitoring();
  start_program();
  globals().TextRecording = true;
  at_chunk[1] = [] { click("Form4", "CommandButton2"); };
  click("Form4", "CommandButton1");
  click("Form4", "Command1");
  EXPECT_EQ(taken(), "clear, Start FFTF, Pause TTFF, scan ends");
  EXPECT_TRUE(globals().TextRecording);
  EXPECT_EQ(message_boxes(), std::vector<std::string>{"Kemra: Must stop recording before closing program"});
}

// The re-output channels are the output unit's: without one, Pause and Stop leave them alone.
TEST_F(Monitoring, PauseAndStopZeroTheReOutputsOnlyWithAnOutputUnit) {
  prepare();
  for (int n = 3; n <= 9; ++n) {
    const std::string block = "AnalogOut" + std::to_string(n);
    listen("Form1", block.c_str(), "ControlOut", block, [block] { return text("Form1", block.c_str(), "Value"); });
  }
  start_program();
  for (bool unit : {false, true}) {
    globals().OutputUnitFound = unit;
    for (int n = 3; n <= 9; ++n) fm::forms::put(control("Form1", ("AnalogOut" + std::to_string(n)).c_str()), "Value", 2.5f);
    trace.clear();
    click("Form4", "CommandButton2");
    note("|");
    click("Form4", "CommandButton3");
    const std::string zeroes =
        "AnalogOut3 0, AnalogOut4 0, AnalogOut5 0, AnalogOut6 0, AnalogOut7 0, AnalogOut8 0, AnalogOut9 0";
    EXPECT_EQ(taken(), unit ? zeroes + ", |, " + zeroes : "|") << "output unit " << unit;
  }
}

// A second Start/Reset while the scan runs only runs the handler again (presets, clearing): the button is still
// firing the DataReady that runs the scan, so its block does not run again; the scan goes on and ends once.
TEST_F(Monitoring, StartWhileRunningRunsTheHandlerAgainButNoSecondScan) {
  prepare();
  listen_to_monitoring();
  listen("Form1", "AnalogInScan1", "DataReady", "chunk");
  start_program();
  globals().SmallCollarSensor = true;
  at_chunk[1] = [this] {
    fm::forms::put(control("Form1", "CSlider1"), "ValueIn", 0.7f);
    click("Form4", "CommandButton1");
    note("ref " + text("Form1", "CSlider1", "ValueOut"));
  };
  at_chunk[3] = [] { click("Form4", "CommandButton2"); };
  click("Form4", "CommandButton1");
  note("returned");
  EXPECT_EQ(taken(),
            "clear, Start FFTF, chunk, clear, ref 0.1, chunk, chunk, Pause TTFF, scan ends, returned");
}


// ---- The monitor window's commands and the summary window -------------------------------------------------------

struct MainMenuCase {
  const char* name;
  bool recording, running;
  std::vector<std::string> boxes;
};

struct MainMenuRefusal : Monitoring, ::testing::WithParamInterface<MainMenuCase> {};

TEST_P(MainMenuRefusal, ShowsEachRefusalInTurnAndStays) {
  const MainMenuCase& c = GetParam();
  prepare();
  start_program();
  fm::forms::form("Form5")->Hide();
  fm::forms::form("Form4")->Show();
  Globals& g = globals();
  g.RecorderRecording = c.recording;
  g.MonitoringHalted = !c.running;
  g.MonitoringStopped = true;
  fmDBitOut(0, 10, 8, 1);
  click("Form4", "Command1");
  EXPECT_EQ(message_boxes(), c.boxes);
  EXPECT_TRUE(visible("Form4"));
  EXPECT_FALSE(visible("Form5"));
  EXPECT_TRUE(g.MonitoringStopped);
  EXPECT_EQ(board_bit(8), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MainMenuRefusal,
    ::testing::Values(MainMenuCase{"RecordingAndRunning", true, true,
                                   {"Kemra: Must stop recording before closing program",
                                    "Kemra: Must stop data monitoring before closing program"}},
                      MainMenuCase{"Recording", true, false, {"Kemra: Must stop recording before closing program"}},
                      MainMenuCase{"Running", false, true,
                                   {"Kemra: Must stop data monitoring before closing program"}}),
    [](const ::testing::TestParamInfo<MainMenuCase>& info) { return std::string(info.param.name); });

// Back to the main menu after a Stop: the wait label shows while the set-up's line goes down.
TEST_F(Monitoring, MainMenuAfterStopReturnsToTheMainMenuAndLowersTheLine) {
  prepare();
  listen("Form1", "DigitalBitOut5", "ControlOut", "line down", [] {
    return std::string("Form4 ") + tf(visible("Form4")) + " Form5 " + tf(visible("Form5")) + " label " +
           flag_of("Form5", "Label2", "Visible") + " bit " + std::to_string(board_bit(8));
  });
  start_program();
  fm::forms::form("Form5")->Hide();
  fm::forms::form("Form4")->Show();
  fm::forms::put(control("Form1", "DigitalBitOut5"), "BitValue", std::int16_t{1});
  click("Form4", "CommandButton3");
  trace.clear();
  ASSERT_TRUE(globals().MonitoringStopped);
  click("Form4", "Command1");
  EXPECT_EQ(taken(), "line down Form4 F Form5 T label T bit 0");
  EXPECT_TRUE(message_boxes().empty());
  EXPECT_EQ(std::string(flag_of("Form5", "Label2", "Visible")) + flag_of("Form5", "Command3", "Enabled"), "FT");
  EXPECT_FALSE(globals().MonitoringStopped);
  for (const std::string& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
}

// The marker count lives in the monitor window's Text11; the summary window's button reads it there too.
TEST_F(Monitoring, MarkersCountUpToFiftyFromEitherWindow) {
  prepare();
  start_program();
  Globals& g = globals();
  EngineWindow& e = *engine_window();
  auto state = [&] {
    return "spike " + Variant(e.filespike).to_text().value_or("?") + ", number " +
           Variant(g.FileMarkerNumber).to_text().value_or("?") + ", Text11 " + text("Form4", "Text11", "Text") +
           ", Form9 " + text("Form9", "Text1", "Text");
  };
  struct Case {
    const char* window;
    const char* button;
    bool text_recording, recorder_recording;
    const char* count;
    const char* box;  // the message shown, if any
    const char* after;
  };
  const Case cases[] = {
      {"Form4", "Command4", false, false, "0", "Must be Recording to save File Markers",
       "spike 0, number 0, Text11 0, Form9 7"},
      {"Form4", "Command4", true, false, "0", nullptr, "spike 1000, number 1, Text11 1, Form9 1"},
      {"Form4", "Command4", false, true, "49", nullptr, "spike 1000, number 1, Text11 50, Form9 50"},
      {"Form4", "Command4", true, false, "50", "50 File Markers have been used", "spike 0, number 0, Text11 50, Form9 7"},
      {"Form9", "Command2", false, false, "3", "Must be Recording to save File Markers",
       "spike 0, number 0, Text11 3, Form9 7"},
      {"Form9", "Command2", true, false, "3", nullptr, "spike 1000, number 1, Text11 4, Form9 4"},
      {"Form9", "Command2", false, true, "50", "50 File Markers have been used", "spike 0, number 0, Text11 50, Form9 7"},
  };
  for (const Case& c : cases) {
    forget_boxes();
    e.filespike = 0;
    g.FileMarkerNumber = 0;
    g.TextRecording = c.text_recording;
    g.RecorderRecording = c.recorder_recording;
    fm::forms::put(control("Form4", "Text11"), "Text", c.count);
    fm::forms::put(control("Form9", "Text1"), "Text", "7");
    click(c.window, c.button);
    EXPECT_EQ(state(), c.after) << c.window << " at " << c.count;
    EXPECT_EQ(message_boxes(), c.box ? std::vector<std::string>{std::string("Kemra: ") + c.box}
                                     : std::vector<std::string>{})
        << c.window << " at " << c.count;
  }
  // Fifty in a row from "0", the last from the summary window; then the refusal.
  forget_boxes();
  fm::forms::put(control("Form4", "Text11"), "Text", "0");
  g.FileMarkerNumber = 0;
  for (int i = 0; i < 49; ++i) click("Form4", "Command4");
  click("Form9", "Command2");
  click("Form4", "Command4");
  EXPECT_EQ(text("Form4", "Text11", "Text"), "50");
  EXPECT_EQ(g.FileMarkerNumber, 50);
  EXPECT_EQ(message_boxes(), std::vector<std::string>{"Kemra: 50 File Markers have been used"});
  for (const std::string& err : fm::forms::runtime_errors()) ADD_FAILURE() << err;
}

// The read-outs only code writes take no typing on a screen: the marker count stays a whole number under 51.
TEST_F(Monitoring, TheReadOutsOnlyCodeWritesTakeNoTyping) {
  prepare();
  start_program();
  const std::pair<const char*, const char*> read_outs[] = {
      {"Form4", "Text11"}, {"Form4", "Text10"}, {"Form4", "Text6"}, {"Form4", "Text15"}, {"Form4", "Text7"},
      {"Form4", "Text8"},  {"Form4", "Text9"},  {"Form4", "Text1"}, {"Form4", "Text2"},  {"Form4", "Text16"},
      {"Form4", "Text3"},  {"Form4", "Text4"},  {"Form4", "Text5"}, {"Form4", "Text12"}, {"Form9", "Text1"},
      {"Form9", "Text6"},  {"Form9", "Text2"},  {"Form9", "Text7"}, {"Form9", "Text8"},  {"Form9", "Text9"},
      {"Form9", "Text12"}, {"Form10", "Text12"},
  };
  for (const auto& [window, name] : read_outs) {
    const std::string before = text(window, name, "Text");
    fm::forms::form(window)->control_as<fm::forms::TextBox>(name)->type("\b7000x");
    EXPECT_EQ(text(window, name, "Text"), before) << window << "." << name;
  }
  Globals& g = globals();
  g.TextRecording = true;
  g.FileMarkerNumber = 0;
  forget_boxes();
  click("Form4", "Command4");
  EXPECT_EQ(text("Form4", "Text11", "Text"), "1");
  EXPECT_EQ(g.FileMarkerNumber, 1);
}

TEST_F(Monitoring, ClearChartsZeroesTheValueHistoriesAndResetsTheTexts) {
  prepare();
  start_program();
  Globals& g = globals();
  for (auto* h : {&g.SpO2History, &g.MarkerHistory, &g.HeartRateHistory, &g.PulseDistentionHistory,
                  &g.BreathRateHistory, &g.BreathDistentionHistory})
    h->fill(5);
  g.TimeHistory.fill("12:00:00");
  g.ErrorCodeHistory.fill(3);
  fm::forms::put(control("Form4", "Text10"), "Text", "12:00:01");
  for (const char* t : {"Text1", "Text2", "Text16", "Text3", "Text4", "Text5"}) {
    fm::forms::put(control("Form4", t), "Text", "9");
    fm::forms::put(control("Form4", t), "ForeColor", 0xE0E0E0);
  }
  click("Form4", "Command8");
  float sum = 0;
  for (auto* h : {&g.SpO2History, &g.MarkerHistory, &g.HeartRateHistory, &g.PulseDistentionHistory,
                  &g.BreathRateHistory, &g.BreathDistentionHistory})
    for (float v : *h) sum += v;
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(g.TimeHistory[0] + " " + g.TimeHistory[1000], "12:00:00 12:00:00");
  EXPECT_EQ(g.ErrorCodeHistory[0] + g.ErrorCodeHistory[1000], 6);
  EXPECT_EQ(text("Form4", "Text10", "Text"), "12:00:01");
  for (const char* t : {"Text1", "Text2", "Text16", "Text3", "Text4", "Text5"})
    EXPECT_EQ(text("Form4", t, "Text") + " " + text("Form4", t, "ForeColor"), "- " + std::to_string(INT32_MIN + 8))
        << t;
  for (const auto& [form, box] : {std::pair{"Form4", "Text6"}, {"Form4", "Text15"}, {"Form4", "Text7"},
                                  {"Form4", "Text8"}, {"Form4", "Text9"}, {"Form9", "Text6"}, {"Form9", "Text2"},
                                  {"Form9", "Text7"}, {"Form9", "Text8"}, {"Form9", "Text9"}})
    EXPECT_EQ(text(form, box, "Text") + " " + text(form, box, "ForeColor"), "0 " + std::to_string(0xE0E0E0))
        << form << "." << box;
}

TEST_F(Monitoring, AlarmSilentAndCruiseControlToggleTheirCaptions) {
  prepare();
  start_program();
  std::string seen;
  for (int i = 0; i < 2; ++i) {
    click("Form4", "Command9");
    seen += text("Form4", "Command9", "Caption") + " " + tf(globals().AlarmSilenced) + ", ";
  }
  // The start-up checked Cruise Control; the user's clicks uncheck and check it.
  for (int i = 0; i < 2; ++i) {
    auto* box = dynamic_cast<fm::forms::CheckBox*>(fm::forms::form("Form4")->control_object("Check9").get());
    ASSERT_TRUE(box);
    box->click();
    seen += text("Form4", "Check9", "Caption") + ", ";
  }
  EXPECT_EQ(seen, "Turn Sound On T, Alarm Silent F, Cruise Control OFF, Cruise Control ON, ");
}

TEST_F(Monitoring, SetAlarmsDisablesTheMonitorAndShowsTheLimits) {
  prepare();
  start_program();
  fm::forms::form("Form4")->Show();
  auto limits = [] {
    std::string s;
    for (int i = 1; i <= 8; ++i) s += text("Form7", ("Combo" + std::to_string(i)).c_str(), "Text") + " ";
    return s;
  };
  click("Form4", "Command3");
  EXPECT_FALSE(fm::forms::form("Form4")->enabled());
  EXPECT_TRUE(visible("Form7"));
  EXPECT_EQ(limits(), "800 900 100 450 10 120 80 40 ");
  globals().HeartRateLowLimit = 12.5f;
  fm::forms::form("Form4")->set_enabled(true);
  click("Form4", "Command3");
  EXPECT_EQ(limits(), "800 900 100 450 10 12.5 80 40 ");
}

// Summary and back; the two views open beside the monitor window; the summary window alone, closed, ends it all.
TEST_F(Monitoring, TheWindowsCommandsLeadToTheOtherWindows) {
  prepare();
  start_program();
  fm::forms::form("Form5")->Hide();
  fm::forms::form("Form4")->Show();
  auto shown = [] {
    std::string s;
    for (const ComPtr<fm::forms::Form>& f : fm::forms::loaded_forms())
      if (f->visible()) s += f->name() + " ";
    return s;
  };
  std::string seen;
  for (auto [form, button] : {std::pair{"Form4", "Command12"}, {"Form4", "Command5"}, {"Form4", "Command2"},
                              {"Form9", "Command1"}}) {
    click(form, button);
    seen += shown() + "| ";
  }
  EXPECT_EQ(seen, "Form4 Form11 | Form4 Form10 Form11 | Form9 Form10 Form11 | Form4 Form10 Form11 | ");
  fm::forms::form("Form10")->Hide();
  fm::forms::form("Form11")->Hide();
  click("Form4", "Command2");
  EXPECT_EQ(shown(), "Form9 ");
  SendMessage(fm::forms::form("Form9")->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(program_end_requested());
  EXPECT_EQ(run_message_loop(), 0);
  EXPECT_TRUE(fm::forms::loaded_forms().empty());
}

}  // namespace
}  // namespace pulsara
