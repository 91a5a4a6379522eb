// The pulse stage on the loaded windows: User1 runs it on every chunk of the phantom's scan, and the engine
// window's FIR blocks filter its chunks as one stream.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {
namespace {

using fm::SafeArray;
using fm::Variant;

Variant block(std::size_t samples, std::size_t first, double (*value)(std::size_t row, std::size_t k)) {
  SafeArray a = SafeArray::create(VT_R8, {{14, 0}, {ULONG(samples), 0}});
  std::span<double> cells = a.elements<double>();
  for (std::size_t j = 0; j < samples; ++j)
    for (std::size_t r = 0; r < 14; ++r) cells[r + 14 * j] = value(r, first + j);
  return Variant(std::move(a));
}

struct PulseStageLive : testing::ProgramTest {
  std::vector<std::string> trace;
  void SetUp() override {
    ProgramTest::SetUp();
    fm::devlib::use_builtin("default");  // board 0 is the measurement unit, its inputs the phantom
  }
  void start_program() {
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
  }
  static fm::ComPtr<IDispatch> control(const char* form, const char* name) {
    return fm::forms::form(form)->control(name);
  }
  static void click(const char* form, const char* button) {
    fm::forms::constituent_as<fm::forms::CommandButton>(control(form, button).get(), "Command1")->click();
  }
};

// The engine's own stages on the scan: the pulse stage hands its history on in the second, third and fourth
// chunk (the first has no full batch), and its displays show the chunk.
TEST_F(PulseStageLive, TheScansChunksRunThePulseStage) {
  prepare();
  for (const char* e : {"User1_StatusReady", "User1_ValidateGroup"})
    fm::forms::form("Form1")->on(e, [this, e](fm::forms::EventArgs&) { trace.push_back(e); });
  start_program();
  trace.clear();
  EngineWindow& engine = *engine_window();
  EngineStages stages = default_stages();
  int chunks = 0;
  const Stage front_end = stages.front_end;
  stages.front_end = [&](EngineState& s, EngineControls& c, const Variant& in) {
    if (++chunks == 4) click("Form4", "CommandButton2");  // Pause, taken after this chunk
    return front_end(s, c, in);
  };
  engine.set_stages(stages);
  click("Form4", "CommandButton1");
  ASSERT_EQ(chunks, 4);
  EXPECT_EQ(trace, (std::vector<std::string>{"User1_ValidateGroup", "User1_StatusReady", "User1_StatusReady",
                                             "User1_StatusReady"}));
  EXPECT_EQ(engine.pulse.PulseBatchCount, (4 * 217) % 257);
  EXPECT_EQ(engine.pulse.RedChartPair.columns(), 434u);
  const std::string shown = fm::forms::get(control("Form1", "Text13"), "Text").to_text().value_or("?");
  EXPECT_EQ(shown, Variant(fm::Round(double(engine.front_end.RawBlock[3][1]), 4)).to_text());
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
}

// With the Flowmesh filter on, two chunks through the four FIR blocks give what one chunk of both does: the
// filters keep their delay lines from chunk to chunk. (A chunk of zeros first brings the delay lines to the same
// state for both runs.)
TEST_F(PulseStageLive, TwoChunksThroughTheFiltersEqualOneOfTwiceTheLength) {
  start();
  EngineWindow& engine = *engine_window();
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox4"), "Value", true);
  const auto signal = [](std::size_t row, std::size_t k) {
    return row > 3 ? 0.0 : std::sin(0.05 * double(k) * double(row + 1)) + (k % 7 == 0 ? 0.25 : 0.0);
  };
  const auto zeros = [](std::size_t, std::size_t) { return 0.0; };
  const PulseLoopSteps none;
  EngineControls& live = engine.controls();
  run_pulse_stage(engine, globals(), live, block(217, 0, zeros), none);
  run_pulse_stage(engine, globals(), live, block(217, 0, signal), none);
  run_pulse_stage(engine, globals(), live, block(217, 217, signal), none);
  const FloatTable red_halves = engine.pulse.RedChartPair, ir_halves = engine.pulse.IRChartPair;
  run_pulse_stage(engine, globals(), live, block(217, 0, zeros), none);
  run_pulse_stage(engine, globals(), live, block(434, 0, signal), none);
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  const FloatTable& red_whole = engine.pulse.RedChartPair;
  const FloatTable& ir_whole = engine.pulse.IRChartPair;
  ASSERT_EQ(red_whole.columns(), 868u);
  int differing = 0, filtered = 0;
  for (std::size_t k = 0; k < 434; ++k) {
    differing += red_halves.at(0, k) != red_whole.at(0, 434 + k);
    differing += ir_halves.at(0, k) != ir_whole.at(0, 434 + k);
    filtered += ir_whole.at(0, 434 + k) != float(signal(0, k));
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(filtered, 400);  // the arrays were filtered
}

// The trend tick every 20 samples of the stream, across chunks: all seven levels on the output unit's channels
// in element order, the heart rate's 6 V clamped to 5 V and a negative saturation to 0 V (the outputs take 0 to
// 5 V only); nothing is refused.
TEST_F(PulseStageLive, TheTrendTickReOutputsOnTheUnit) {
  start_program();
  EngineWindow& engine = *engine_window();
  Globals& g = globals();
  g.OutputUnitFound = true;
  engine.firstcalcHR = engine.firstcalcSpO2 = true;
  g.SmoothHeartRate = 1200;
  g.SmoothSpO2 = -12;
  g.FileMarkerNumber = 25;
  fm::devlib::clear_write_log();
  const PulseLoopSteps none;
  const auto zeros = [](std::size_t, std::size_t) { return 0.0; };
  run_pulse_stage(engine, g, engine.controls(), block(217, 0, zeros), none);
  run_pulse_stage(engine, g, engine.controls(), block(217, 0, zeros), none);
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  const auto level = [](float volts) {
    WORD count = 0;
    fmFromEngUnits(1, 100, volts, &count);
    return std::to_string(count);
  };
  const std::string tick = "b1 ch0 " + level(2.5f) + ", b1 ch7 " + level(0) + ", b1 ch5 " + level(5) + ", b1 ch1 " +
                           level(0) + ", b1 ch3 " + level(0) + ", b1 ch2 " + level(0) + ", b1 ch4 " + level(0) + ", ";
  std::string writes;
  for (const fm::devlib::WriteRecord& w : fm::devlib::write_log())
    if (w.kind == fm::devlib::WriteKind::AOut)
      writes += "b" + std::to_string(w.board) + " ch" + std::to_string(w.channel) + " " + std::to_string(w.value) + ", ";
  std::string want;
  for (int t = 0; t < 434 / 20; ++t) want += tick;
  EXPECT_EQ(writes, want);
  EXPECT_EQ(engine.re_output.TickSampleCount, 434 % 20);
}

// A reset from the control step's pump (Start/Reset pressed while the chunk runs) takes effect at once and the
// chunk goes on from it; an input arriving meanwhile does not run the stage again inside itself.
TEST_F(PulseStageLive, AResetInTheControlStepsPumpGoesOnWithoutReentry) {
  start_program();
  EngineWindow& engine = *engine_window();
  const fm::ComPtr<IDispatch> user1 = fm::forms::form("Form1")->control_object("User1");
  const auto ramp = [](std::size_t row, std::size_t k) { return row == 0 ? double(k) : 0.0; };
  int depth = 0, deepest = 0, runs = 0;
  std::int32_t count_at_end = -1;
  PulseLoopSteps steps;
  steps.control_rest = [&](PulseContext& c) {
    if (runs != 1 || c.i != 100) return;
    engine.RestartClearBuffers();
    fm::forms::put(user1, "InputX", block(217, 0, ramp));
  };
  EngineStages stages = default_stages();
  stages.pulse = [&](EngineState& s, EngineControls& controls, const Variant& in) {
    deepest = std::max(deepest, ++depth);
    ++runs;
    std::optional<Variant> out = run_pulse_stage(s, globals(), controls, in, steps);
    if (runs == 1) count_at_end = s.pulse.BeatSampleCount;
    --depth;
    return out;
  };
  engine.set_stages(stages);
  engine.pulse.BeatIntervalLimit = 1000;
  fm::forms::put(user1, "InputX", block(217, 0, ramp));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(count_at_end, 116);
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
}

// A block the stage cannot take is reported with the stage's name and goes no further.
TEST_F(PulseStageLive, ABlockItCannotTakeIsReported) {
  start_program();
  std::vector<std::string> events;
  fm::forms::form("Form1")->on("User1_StatusReady", [&](fm::forms::EventArgs&) { events.push_back("StatusReady"); });
  engine_window()->pulse.PulseBatchCount = 256;  // a batch would fill at once
  fm::SafeArray seven = fm::SafeArray::create(VT_R8, {{7, 0}, {217, 0}});
  fm::forms::put(fm::forms::form("Form1")->control_object("User1"), "InputX", Variant(std::move(seven)));
  ASSERT_EQ(fm::forms::runtime_errors().size(), 1u);
  EXPECT_EQ(fm::forms::runtime_errors()[0],
            "Form1.User1_RunBlock (pulse stage): 0x8002000B The block needs 8 rows of 2 to 32767 samples from 0, "
            "not (0 to 6, 0 to 216)");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine_window()->pulse.PulseBatchCount, 256);
}

}  // namespace
}  // namespace pulsara
