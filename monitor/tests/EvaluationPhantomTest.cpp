// The evaluation closed over the phantom: from the tail preset the engine's own stages on the scan settle the unit,
// and the published vital signs come to the phantom's truth.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Runtime.h"

namespace pulsara {
namespace {

using fm::Variant;

constexpr double kChunkSeconds = 217.0 / 300.0;

struct Published {
  float spo2 = 0, heart_rate = 0, distention = 0, new_spo2 = 0;
  std::int32_t code = 0;
};

struct EvaluationPhantom : testing::ProgramTest {
  std::vector<Published> chunks;

  std::string table() const {
    std::string t;
    char line[160];
    for (std::size_t n = 0; n < chunks.size(); ++n) {
      const Published& p = chunks[n];
      std::snprintf(line, sizeof line, "%5.1f s: SpO2 %.2f (beat %.2f), HR %.2f, PD %.2f, code %d\n",
                    double(n + 1) * kChunkSeconds, p.spo2, p.new_spo2, p.heart_rate, p.distention, p.code);
      t += line;
    }
    return t;
  }

  void run(const std::string& scenario, int count) {
    ASSERT_EQ(fm::devlib::use_scenario_text(scenario, "default"), "");
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    globals().TailSensor = globals().LimbSensor = true;
    globals().SensorThreshold = 0.2f;
    EngineStages stages = default_stages();
    const Stage pulse = stages.pulse;
    stages.pulse = [&, pulse](EngineState& s, EngineControls& c, const Variant& in) {
      std::optional<Variant> out = pulse(s, c, in);
      chunks.push_back({s.AveragedSpO2, s.averagePulse, s.pulse_amp, s.NewSpO2, s.bad_pulse});
      if (static_cast<int>(chunks.size()) == count) testing::click_button("Form4", "CommandButton2");
      return out;
    };
    engine_window()->set_stages(stages);
    testing::click_button("Form4", "CommandButton1");
  }
};

// HR 450 and SpO2 95 for a minute, then 600 and 80: after the unit has settled, and a beat saturation window after
// the step, the published values hold the truth (saturation within 0.5, heart rate within 1 %, distention 5 %).
// The code is the breath rule's 3 while no breath rate is measured, else 0.
TEST_F(EvaluationPhantom, PublishedValuesFollowTheTruthAcrossAStep) {
  run("phantom.preset = steps\n", 150);
  ASSERT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  for (std::size_t n = 0; n < chunks.size(); ++n) {
    const double t = double(n + 1) * kChunkSeconds;
    if (t < 30 || (t > 60 && t < 66)) continue;
    const bool before = t <= 60;
    const Published& p = chunks[n];
    SCOPED_TRACE(t);
    EXPECT_NEAR(p.spo2, before ? 95 : 80, 0.5);
    EXPECT_NEAR(p.heart_rate, before ? 450 : 600, before ? 4.5 : 6);
    EXPECT_NEAR(p.distention, 60, 3);
    EXPECT_TRUE(p.code == 0 || p.code == 3) << p.code;
    if (HasFailure()) break;
  }
  const EngineValues& e = engine_values();
  EXPECT_TRUE(e.firstcalcSpO2 && e.firstcalcHR && e.firstcalcPD);
  if (HasFailure()) ADD_FAILURE() << table();
}

}  // namespace
}  // namespace pulsara
