// The whole monitoring chain on the phantom's tail baseline, on the virtual clock: after a minute of monitoring,
// the wall time of one chunk (the scan's poll, the front end, the stages, their wires and every display), with
// the engine's displays and with them off, against the 723.3 ms a chunk of 217 samples at 300 a second lasts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/devlib/Simulator.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"

namespace {

using namespace pulsara;

std::string g_setup_error;
constexpr int kWarmUpChunks = 83;  // 60 s

void click_button(const char* form, const char* button) {
  fm::forms::constituent_as<fm::forms::CommandButton>(fm::forms::form(form)->control(button).get(), "Command1")
      ->click();
}

// Loads the program, starts monitoring the tail baseline and counts a benchmark iteration per chunk once the
// first minute is over; Stop when the benchmark has its iterations.
void monitor_chunks(benchmark::State& state, bool displays) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  fm::clock_set_virtual(0);
  fm::devlib::reset_for_test();
  if (const std::string e = fm::devlib::use_scenario_text("", "default"); !e.empty()) {
    state.SkipWithError(e.c_str());
    return;
  }
  reset_globals();
  reset_window_set();
  prepare_program({installed_layouts()});
  dynamic_cast<LiveControls&>(engine_window()->controls()).show_displays(displays);
  std::string error;
  if (!load_program(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  fm::forms::DoEvents();  // the diagram's deferred start
  fm::forms::form("Form4")->Show();  // the monitor window, as the subject's set-up leaves it
  fm::forms::DoEvents();
  // As after the tail sensor's selection.
  globals().TailSensor = globals().LimbSensor = true;
  globals().SensorThreshold = 0.2f;
  globals().PeakThreshold = 450;
  EngineStages stages = default_stages();
  const Stage pulse = stages.pulse;
  int chunks = 0;
  bool done = false;
  stages.pulse = [&, pulse](EngineState& s, EngineControls& c, const fm::Variant& in) {
    std::optional<fm::Variant> out = pulse(s, c, in);
    if (++chunks > kWarmUpChunks && !done && !state.KeepRunning()) {
      done = true;
      click_button("Form4", "CommandButton2");
    }
    return out;
  };
  engine_window()->set_stages(stages);
  click_button("Form4", "CommandButton1");
  if (!done) state.SkipWithError("the scan ended before the benchmark had its chunks");
  if (!fm::forms::runtime_errors().empty()) state.SkipWithError(fm::forms::runtime_errors().front().c_str());
  state.counters["chunks"] = chunks;
  request_program_end();
  run_message_loop();
}

void WithDisplays(benchmark::State& state) { monitor_chunks(state, true); }
void DisplaysOff(benchmark::State& state) { monitor_chunks(state, false); }

// A chunk's real time: 217 samples at 300 a second.
void ChunkRealTime(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(217.0 / 300.0);
}

BENCHMARK(WithDisplays)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(DisplaysOff)->Iterations(120)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkRealTime)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_setup_error = fm::bench::register_pulsara_deliverables("monitor_bench");
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per chunk, smaller is faster):\n");
  const char* real = "ChunkRealTime/iterations:1/manual_time";
  reporter.printRatio("WithDisplays/iterations:120", real, "(goal: below 0.05)");
  reporter.printRatio("DisplaysOff/iterations:120", real, "(goal: below 0.01)");
  reporter.printRatio("WithDisplays/iterations:120", "DisplaysOff/iterations:120", "(what the displays cost)");
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
