// The whole monitoring chain as `pulsara` runs it headless on the phantom's baseline (virtual clock, the trend
// recorded at 1 Hz): after a minute of monitoring, the wall time of one chunk (the scan's poll, the front end,
// the stages, their wires and every display), with the engine's displays and with them off, against the
// 723.3 ms a chunk of 217 samples at 300 a second lasts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Monitor.h"
#include "monitor/app/RunOptions.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/forms/Forms.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace pulsara;

std::string g_setup_error;
constexpr int kWarmUpChunks = 83;  // 60 s
constexpr int kChunks = 120;

// pulsara's headless run of the baseline (the set-up chain, the recording at 1 Hz, Start/Reset), with a
// benchmark iteration per chunk once the first minute is over; the run lasts long enough for all of them.
void monitor_chunks(benchmark::State& state, bool displays) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  reset_globals();
  reset_window_set();
  RunOptions options;
  options.headless = true;
  options.seconds = static_cast<int>((kWarmUpChunks + kChunks) * 217.0 / 300.0) + 5;
  options.out = options.err = [](std::string_view) {};
  int chunks = 0;
  bool done = false;
  RunHooks hooks;
  hooks.before_start = [&] {
    dynamic_cast<LiveControls&>(engine_window()->controls()).show_displays(displays);
    const Stage pulse = engine_window()->stages().pulse;
    engine_window()->stages().pulse = [&, pulse](EngineState& s, EngineControls& c, const fm::Variant& in) {
      std::optional<fm::Variant> out = pulse(s, c, in);
      if (++chunks > kWarmUpChunks && !done) done = !state.KeepRunning();
      return out;
    };
  };
  const RunResult result = run_monitor(options, {}, hooks);
  if (!done) state.SkipWithError("the run ended before the benchmark had its chunks");
  else if (result.exit_code != 0)
    state.SkipWithError(result.errors.empty() ? "the run failed" : result.errors.front().c_str());
  state.counters["chunks"] = chunks;
}

void WithDisplays(benchmark::State& state) { monitor_chunks(state, true); }
void DisplaysOff(benchmark::State& state) { monitor_chunks(state, false); }

// A chunk's real time: 217 samples at 300 a second.
void ChunkRealTime(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(217.0 / 300.0);
}

BENCHMARK(WithDisplays)->Iterations(kChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(DisplaysOff)->Iterations(kChunks)->Unit(benchmark::kMillisecond);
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
