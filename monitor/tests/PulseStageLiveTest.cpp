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

}  // namespace
}  // namespace pulsara
