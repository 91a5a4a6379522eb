// The beat detectors on the phantom's scan, through the front end and the pulse stage, the drives and gains held
// (both drives 0.73, red gain entry 0, infrared entry 5, amplifier step 1), no breath and no spectral band limit:
// the rates and the statistics each accepted beat gives against the phantom's truth.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "monitor/engine/BeatDetectors.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

using fm::Variant;

struct DetectorsOnThePhantom : testing::ProgramTest {
  std::vector<float> red_log_ratios, ir_log_ratios;  // of each statistics call

  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_EQ(fm::devlib::use_scenario_text("phantom.hr = 450\nphantom.bd = 0\n", "default"), "");
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
  }
  // The detectors alone in the sample loop; the control loop's part is what it keeps with Cruise Control off:
  // no hold-off once the drives stand, and the gain histories of the gains in force.
  void scan(int chunks) {
    EngineStages stages = default_stages();
    int chunk = 0;
    const Stage front_end = stages.front_end;
    stages.front_end = [&, front_end](EngineState& s, EngineControls& c, const Variant& in) {
      if (++chunk == 1) testing::hold_drives_and_gains(0.73f, 0x1B);  // after Start/Reset has set its own
      if (chunk == chunks) testing::click_button("Form4", "CommandButton2");
      return front_end(s, c, in);
    };
    stages.pulse = [this](EngineState& s, EngineControls& c, const Variant& in) {
      s.control.TransampHold = s.control.RedDriveHold = s.control.IRDriveHold = 0;
      s.statistics.RedGainHistory.assign(256, s.control.UnitGainTable[0]);
      s.statistics.IRGainHistory.assign(256, s.control.UnitGainTable[5]);
      PulseLoopSteps steps;
      steps.detectors = [this](PulseContext& p) {
        const ChannelStatisticsState& st = p.engine.statistics;
        const float red = st.RedStatLogRatio, ir = st.IRStatLogRatio;
        run_beat_detectors(p);
        if (st.RedStatLogRatio != red) red_log_ratios.push_back(st.RedStatLogRatio);
        if (st.IRStatLogRatio != ir) ir_log_ratios.push_back(st.IRStatLogRatio);
      };
      return run_pulse_stage(s, globals(), c, in, steps);
    };
    // No spectral estimate: the front end does not band-limit.
    stages.pulse_spectrum = [](EngineState&, EngineControls&, const Variant&) { return std::optional<Variant>(); };
    engine_window()->set_stages(stages);
    testing::click_button("Form4", "CommandButton1");
  }
  // The mean of the second half: the first beats come while the filters and the thresholds settle.
  static double settled_mean(const std::vector<float>& v) {
    const auto from = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    return std::accumulate(from, v.end(), 0.0) / double(v.end() - from);
  }
};

TEST_F(DetectorsOnThePhantom, RatesAndLogRatiosMatchTheTruth) {
  scan(28);  // 20 s
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  const EngineState& s = *engine_window();
  EXPECT_NEAR(s.beat_rate.RedPulse, 450, 4.5);
  EXPECT_NEAR(s.IRPulse, 450, 4.5);

  // 20 s hold some 150 beats; most of them take statistics in both colours.
  ASSERT_GE(red_log_ratios.size(), 100u);
  ASSERT_GE(ir_log_ratios.size(), 100u);
  const fm::devlib::Truth truth = fm::devlib::phantom()->truth();
  const double red = settled_mean(red_log_ratios), ir = settled_mean(ir_log_ratios);
  EXPECT_NEAR(ir, -truth.da_ir, 0.05 * truth.da_ir);
  EXPECT_NEAR(red / ir, truth.ratio, 0.02 * truth.ratio);
}

}  // namespace
}  // namespace pulsara
