// The engine's display switch: with the displays off a minute of the tail baseline gives the same smoothed values,
// codes and board writes as with them on, and the displays it holds back (the engine's and the monitor window's
// values) stay as they were loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "monitor/engine/EngineWindow.h"
#include "monitor/tests/PulsaraFixture.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Runtime.h"
#include "platform/win/Clock.h"

namespace pulsara {
namespace {

using fm::Variant;

struct Observed {
  std::string values;  // a line per chunk, the floats exact
  std::string board_writes;
  std::string clock_text;  // Form4.Text10, written by the pulse stage on every chunk
  std::string error_text;  // Form4.Text12
  std::string rate_text;  // Form1.NumericText2, the pulse rate put by the pulse stage
  std::string heart_rate_text;  // Form4.Text7, the monitor window's smoothed heart rate
  std::string errors;
};

// "" when both texts are the same, else their first line that differs, numbered from 1.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool more_a = bool(std::getline(in_a, la)), more_b = bool(std::getline(in_b, lb));
    if (!more_a && !more_b) return "";
    if (more_a != more_b || la != lb)
      return "line " + std::to_string(line) + ": \"" + (more_a ? la : "(end)") + "\" against \"" +
             (more_b ? lb : "(end)") + "\"";
  }
}

struct DisplaySeam : testing::ProgramTest {
  static constexpr int kChunks = 83;  // 60 s at 217 samples of 300 a second

  Observed run(bool displays) {
    Observed r;
    EXPECT_EQ(fm::devlib::use_scenario_text("", "default"), "");
    prepare();
    dynamic_cast<LiveControls&>(engine_window()->controls()).show_displays(displays);
    load();
    testing::settle_diagram();
    fm::forms::clear_runtime_errors();
    // As after the tail sensor's selection.
    globals().TailSensor = globals().LimbSensor = true;
    globals().SensorThreshold = 0.2f;
    globals().PeakThreshold = 450;
    EngineStages stages = default_stages();
    const Stage pulse = stages.pulse;
    int chunks = 0;
    stages.pulse = [&, pulse](EngineState& s, EngineControls& c, const Variant& in) {
      std::optional<Variant> out = pulse(s, c, in);
      const Globals& g = globals();
      char line[200];
      std::snprintf(line, sizeof line, "%a %a %a %a %a %d %d\n", g.SmoothHeartRate, g.SmoothSpO2,
                    g.SmoothPulseDistention, g.SmoothBreathRate, g.SmoothBreathDistention, g.SmoothErrorCode,
                    s.bad_pulse);
      r.values += line;
      if (++chunks == kChunks) testing::click_button("Form4", "CommandButton2");
      return out;
    };
    engine_window()->set_stages(stages);
    testing::click_button("Form4", "CommandButton1");
    r.board_writes = fm::devlib::write_log_text();
    const fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4");
    r.clock_text = fm::forms::get(monitor->control_object("Text10"), "Text").to_text().value_or("?");
    r.error_text = fm::forms::get(monitor->control_object("Text12"), "Text").to_text().value_or("?");
    r.heart_rate_text = fm::forms::get(monitor->control_object("Text7"), "Text").to_text().value_or("?");
    r.rate_text =
        fm::forms::get(fm::forms::form("Form1")->control_object("NumericText2"), "InputText").to_text().value_or("?");
    for (const std::string& e : fm::forms::runtime_errors()) r.errors += e + "\n";
    return r;
  }

  // The program ended and everything it held made afresh, the clock and the boards as at a test's start.
  void restart() {
    request_program_end();
    run_message_loop();
    fm::forms::reset_forms_for_test();
    reset_window_set();
    reset_globals();
    fm::clock_reset_for_test();
    fm::devlib::reset_for_test();
    register_windows(layouts);
  }
};

TEST_F(DisplaySeam, AMinuteOfTheBaselineIsTheSameWithTheDisplaysOff) {
  const Observed on = run(true);
  restart();
  const Observed off = run(false);
  EXPECT_EQ(on.errors, "");
  EXPECT_EQ(off.errors, "");
  // A run that monitors: the smoothed heart rate near the truth, the unit driven.
  float last_rate = 0;
  ASSERT_EQ(std::sscanf(on.values.c_str() + on.values.rfind('\n', on.values.size() - 2) + 1, "%a", &last_rate), 1);
  EXPECT_NEAR(last_rate, 450, 10);
  EXPECT_NE(on.board_writes.find("AOut b0 ch0"), std::string::npos);
  EXPECT_EQ(first_difference(on.values, off.values), "");
  EXPECT_EQ(first_difference(on.board_writes, off.board_writes), "");
  // What the switch held back.
  EXPECT_NE(on.clock_text, off.clock_text);
  EXPECT_NE(on.error_text, off.error_text);
  EXPECT_NE(on.rate_text, off.rate_text);
  EXPECT_NE(on.heart_rate_text, off.heart_rate_text);
}

}  // namespace
}  // namespace pulsara
