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

ComPtr<IDispatch> control(const char* form, const char* name) { return fm::forms::form(form)->control(name); }
std::string text(const char* form, const char* name, const char* member) {
  return fm::forms::get(control(form, name), member).to_text().value_or("?");
}
float single(const char* form, const char* name, const char* member) {
  return static_cast<float>(fm::forms::get(control(form, name), member).to_r8().value_or(-99));
}
bool visible(const char* form) { return fm::forms::form(form)->visible(); }
const char* tf(bool b) { return b ? "T" : "F"; }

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
    fm::dialog_reset();
  }
  static std::vector<std::string> message_boxes() {
    std::vector<std::string> boxes;
    for (const fm::DialogRequest& d : fm::dialog_records())
      boxes.push_back(d.caption + ": " + d.text + (d.buttons == std::vector<int>{IDOK} ? "" : " (not OK only)"));
    return boxes;
  }
};

// ---- Start/Reset, Pause and Stop ----------------------------------------------------------------------------------

// Each Start/Reset starts a scan that its chunk ends with Pause or Stop. A start clears, but not the one after a
// Pause; the question after a Stop comes once.
TEST_F(Monitoring, TheButtonsLeaveTheStatesOfTheTableAndOnlyAFullRestartClears) {
  prepare();
  listen_to_monitoring();
  start_program();
  note("start " + flags());
  at_chunk[1] = [] { click("Form4", "CommandButton2"); };
  at_chunk[2] = [] { click("Form4", "CommandButton3"); };
  at_chunk[3] = [] { click("Form4", "CommandButton2"); };
  for (int scan = 0; scan < 3; ++scan) click("Form4", "CommandButton1");
  EXPECT_EQ(taken(),
            "start TFTF, clear, Start FFTF, Pause TTFF, scan ends, "
            "Start FFTF, Stop TFTT, scan ends, "
            "clear, Start FFTF Form23, Pause TTFF, scan ends");
  EXPECT_EQ(chunks, 3);
  for (auto& e : fm::forms::runtime_errors()) ADD_FAILURE() << e;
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

}  // namespace
}  // namespace pulsara
