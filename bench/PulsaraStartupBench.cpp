// The monitor's start-up as the program runs it: Form1 loaded, and with it every window, block and wire, then the
// engine's steps (the alarm lists, the boards, the unit's gain row, the 320,016 puts of the main menu's lamp);
// against the one second of wall time it may take before the main menu waits for the user. Each run ends the
// program the way it ends, so the next one starts anew.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/forms/Forms.h"
#include "platform/services/MachineRoot.h"

namespace {

std::string g_setup_error;


void WholeStartUp(benchmark::State& state) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  for (auto _ : state) {
    pulsara::reset_globals();
    pulsara::reset_window_set();
    pulsara::prepare_program({pulsara::installed_layouts()});
    std::string error;
    if (!pulsara::load_program(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.PauseTiming();
    pulsara::request_program_end();
    pulsara::run_message_loop();
    state.ResumeTiming();
  }
}

// The second the start-up may take.
void OneSecond(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.0);
}

BENCHMARK(WholeStartUp)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OneSecond)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_setup_error = fm::bench::register_pulsara_deliverables("pulsara_startup_bench");
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("WholeStartUp/iterations:5", "OneSecond/iterations:1/manual_time", "(goal: below 1)");
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
