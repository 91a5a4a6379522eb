// The control loop closed over the phantom: from the tail sensor's preset (drives at full scale, AC gain bits off,
// amplifier step 1, goals 4 V) the engine's own stages on the scan settle the drives and gains, then leave them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

using fm::Variant;

constexpr double kChunkSeconds = 217.0 / 300.0;

// What one chunk left: the control writes the unit saw during it, the levels and settings after it.
struct Chunk {
  int writes = 0;
  float red_dc = 0, ir_dc = 0, red_goal = 0, ir_goal = 0, red_tol = 0, ir_tol = 0;
  float red_drive = 0, ir_drive = 0, gain = 0, red_amplitude = 0, ir_amplitude = 0;
  bool red_ok = false, ir_ok = false;
  int red_entry = 0, ir_entry = 0;
};

struct ClosedLoop : testing::ProgramTest {
  std::vector<Chunk> chunks;

  static double seconds(std::size_t n) { return double(n + 1) * kChunkSeconds; }
  // The chunks as a table, for a failure's message.
  std::string table() const {
    std::string t;
    char line[200];
    for (std::size_t n = 0; n < chunks.size(); ++n) {
      const Chunk& k = chunks[n];
      std::snprintf(line, sizeof line,
                    "%5.1f s: %2d writes, DC %.3f/%.3f, goals %.1f/%.1f, drives %.3f/%.3f, step %g, cycles "
                    "%.2f/%.2f, settled %d/%d, entries %d/%d\n",
                    seconds(n), k.writes, k.red_dc, k.ir_dc, k.red_goal, k.ir_goal, k.red_drive, k.ir_drive, k.gain,
                    k.red_amplitude, k.ir_amplitude, k.red_ok, k.ir_ok, k.red_entry, k.ir_entry);
      t += line;
    }
    return t;
  }
  // From 40 s on to the end (at least 30 s more): nothing written, both levels in band and settled, each cycle
  // between 0.75 V and the sensor's 6 V, red at its lowest AC gain, infrared at one of the two lowest.
  void expect_settled_by_40_seconds() {
    ASSERT_GE(seconds(chunks.size() - 1), 70.0);
    for (std::size_t n = 0; n < chunks.size(); ++n) {
      if (seconds(n) <= 40.0) continue;
      const Chunk& k = chunks[n];
      SCOPED_TRACE(seconds(n));
      EXPECT_EQ(k.writes, 0);
      EXPECT_GE(k.red_dc, k.red_goal - 0.5f);
      EXPECT_LE(k.red_dc, k.red_goal + k.red_tol);
      EXPECT_GE(k.ir_dc, k.ir_goal - 0.5f);
      EXPECT_LE(k.ir_dc, k.ir_goal + k.ir_tol);
      EXPECT_TRUE(k.red_ok && k.ir_ok);
      for (const float a : {k.red_amplitude, k.ir_amplitude}) {
        EXPECT_GE(a, 0.75f);
        EXPECT_LE(a, 6.0f);
      }
      EXPECT_EQ(k.red_entry, 0);
      EXPECT_TRUE(k.ir_entry == 4 || k.ir_entry == 5) << k.ir_entry;
      if (HasFailure()) return;
    }
  }

  void run(const std::string& scenario, int count) {
    ASSERT_EQ(fm::devlib::use_scenario_text(scenario, "default"), "");
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    globals().TailSensor = true;
    EngineStages stages = default_stages();
    const Stage pulse = stages.pulse;
    std::size_t seen = 0;
    stages.pulse = [&, pulse](EngineState& s, EngineControls& c, const Variant& in) {
      std::optional<Variant> out = pulse(s, c, in);
      Chunk k;
      const auto& log = fm::devlib::write_log();
      for (; seen < log.size(); ++seen) {
        const fm::devlib::WriteRecord& w = log[seen];
        // The LED drives and the gain and amplifier bits; the re-outputs are other channels.
        if (w.board == 0 && ((w.kind == fm::devlib::WriteKind::AOut && w.channel <= 1) ||
                             (w.kind == fm::devlib::WriteKind::DBitOut && w.bit <= 7) ||
                             w.kind == fm::devlib::WriteKind::DOut))
          ++k.writes;
      }
      k.red_dc = s.pulse.RedDCMean, k.ir_dc = s.pulse.IRDCMean;
      k.red_goal = s.RedDCGoal, k.ir_goal = s.IRDCGoal;
      k.red_tol = globals().RedDCTolerance, k.ir_tol = globals().IRDCTolerance;
      k.red_drive = c.slider_value(controls::RedRefSlider), k.ir_drive = c.slider_value(controls::IRRefSlider);
      k.gain = s.currentgain;
      k.red_amplitude = s.control.RedCycleAmplitude, k.ir_amplitude = s.control.IRCycleAmplitude;
      k.red_ok = s.redDCOK, k.ir_ok = s.irDCOK;
      const ControlLoopState& l = s.control;
      k.red_entry = (l.GainBit0 ? 0 : 1) + (l.GainBit1 ? 0 : 2);
      k.ir_entry = 4 + (l.GainBit2 ? 0 : 1) + (l.GainBit3 ? 0 : 2);
      chunks.push_back(k);
      if (static_cast<int>(chunks.size()) == count) testing::click_button("Form4", "CommandButton2");
      return out;
    };
    engine_window()->set_stages(stages);
    testing::click_button("Form4", "CommandButton1");
  }
};

TEST_F(ClosedLoop, BaselineSettlesFromTheTailPreset) {
  run("phantom.preset = baseline\n", 97);
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  expect_settled_by_40_seconds();
  if (HasFailure()) ADD_FAILURE() << table();
}

// A detector saturated at the preset drive: the fast halving takes both colours off the rail within 10 s.
TEST_F(ClosedLoop, BrightLeavesSaturationThenSettles) {
  run("phantom.preset = bright\n", 97);
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  std::size_t off_rail = 0;
  while (off_rail < chunks.size() && (chunks[off_rail].red_dc >= 4.9f || chunks[off_rail].ir_dc >= 4.9f)) ++off_rail;
  EXPECT_LE(seconds(off_rail), 10.0);
  expect_settled_by_40_seconds();
  if (HasFailure()) ADD_FAILURE() << table();
}

}  // namespace
}  // namespace pulsara
