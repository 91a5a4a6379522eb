// The breath stage on the phantom's scan through the engine's own stages: the baseline's breath rate and breath
// distention come out from 60 s on, with one clear breathing peak nearly every time.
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

// One sample per run of the breath stage, taken right after it returns. The values are checked
// after the session, so that a failure can print the whole course.
struct BreathRun {
  double seconds;
  float rate, wob;
  bool lost;
};

struct BreathOnThePhantom : testing::ProgramTest {};

TEST_F(BreathOnThePhantom, TheBaselinesBreathRateAndDistentionHoldTheTruthFrom60Seconds) {
  ASSERT_EQ(fm::devlib::use_scenario_text("phantom.preset = baseline\n", "default"), "");
  prepare();
  load();
  testing::settle_diagram();
  // Errors left from loading are dropped here, so that the check after the session sees those of
  // the run itself.
  fm::forms::clear_runtime_errors();
  globals().TailSensor = true;
  globals().PeakThreshold = 450;  // as after a sensor selection
  EngineStages stages = default_stages();
  const Stage breath = stages.breath;
  std::vector<BreathRun> runs;
  std::size_t chunks = 0;
  const Stage pulse = stages.pulse;
  // The wrapper calls a copy of the default stage taken before this assignment; calling
  // stages.pulse in here would lead back to the wrapper. Chunk 120 comes at 120 * 217 / 300 = 86.8
  // s.
  stages.pulse = [&](EngineState& s, EngineControls& c, const Variant& in) {
    std::optional<Variant> out = pulse(s, c, in);
    if (++chunks == 120) testing::click_button("Form4", "CommandButton2");
    return out;
  };
  stages.breath = [&](EngineState& s, EngineControls& c, const Variant& in) {
    std::optional<Variant> out = breath(s, c, in);
    // The pulse wrapper counts the chunks, so the time is right as long as the pulse stage runs
    // first. Chunk 83 is the first past the warm-up: 83 * 217 / 300 = 60.03 s.
    runs.push_back({double(chunks) * 217 / 300, s.BreathRate, s.WOB, globals().BreathRateLost});
    return out;
  };
  engine_window()->set_stages(stages);
  testing::click_button("Form4", "CommandButton1");
  EXPECT_TRUE(fm::forms::runtime_errors().empty()) << fm::forms::runtime_errors().front();
  std::size_t late = 0, lost = 0;
  std::string table;
  for (const BreathRun& r : runs) {
    char line[80];
    std::snprintf(line, sizeof line, "%5.1f s: rate %6.2f, WOB %6.2f, lost %d\n", r.seconds, r.rate, r.wob, r.lost);
    table += line;
    if (r.seconds < 60) continue;
    ++late;
    if (r.lost) ++lost;
    EXPECT_NEAR(r.rate, 100, 5) << r.seconds;
    EXPECT_NEAR(r.wob, 20, 3) << r.seconds;
  }
  // Without this floor a session that ended early would pass with nothing checked. The next line
  // allows one lost peak in ten: of 38 late runs 3 may be lost, 4 may not.
  EXPECT_GE(late, 25u);
  EXPECT_LE(lost * 10, late);
  if (HasFailure()) ADD_FAILURE() << table;
}

}  // namespace
}  // namespace pulsara
