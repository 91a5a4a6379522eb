// The breath stage, one run on the loaded windows (the engine window's transform controls, the breath filter and
// breath scopes shown the spectra and traces), of an anesthetized subject breathing 100 a minute with a pulse of
// 450: with "WS for BR" on (4 forward and 3 inverse 4096-point transforms, three 4097-tap kernels, 33 x 4097
// complex products) and off; with it on against the 857 ms between two runs (257 samples at 300 a second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/engine/BreathStage.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace pulsara;

std::string g_setup_error;

// The breath history as the pulse stage puts it: 1025 singles from 0, a breath of 100 a minute and a pulse of
// 450 on the infrared AC level, the run's first sample at `first`.
fm::Variant history_from(std::size_t first) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, 1025);
  std::span<float> cells = a.elements<float>();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const double t = double(first + i) / 300;
    cells[i] = static_cast<float>(0.02 * std::sin(2 * M_PI * 100 / 60 * t) + 0.005 * std::sin(2 * M_PI * 450 / 60 * t));
  }
  return fm::Variant(std::move(a));
}

void one_run(benchmark::State& state, bool ws_for_br, bool displays) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  reset_globals();
  reset_window_set();
  prepare_program({installed_layouts()});
  std::string error;
  if (!load_program(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  EngineWindow& engine = *engine_window();
  dynamic_cast<LiveControls&>(engine.controls()).show_displays(displays);
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox6"), "Value", ws_for_br);
  Globals& g = globals();
  g.SubjectAwake = false;
  g.PeakThreshold = 450;
  engine.averagePulse = 450;
  engine.BreathRate = 100;
  engine.firstcalcSpO2 = true;
  engine.AveragedSpO2 = 95;
  static_cast<EngineState&>(engine).control.GainBit2 = 1;
  std::size_t first = 0;
  // The buffer filled once before timing, as after the first minute.
  for (int i = 0; i < 16; ++i, first += 257) run_breath_stage(engine, g, engine.controls(), history_from(first));
  for (auto _ : state) {
    state.PauseTiming();
    const fm::Variant history = history_from(first);
    state.ResumeTiming();
    std::optional<fm::Variant> out = run_breath_stage(engine, g, engine.controls(), history);
    benchmark::DoNotOptimize(out);
    first += 257;
  }
  request_program_end();
  run_message_loop();
}

void WSForBROn(benchmark::State& state) { one_run(state, true, true); }
void WSForBROff(benchmark::State& state) { one_run(state, false, true); }
void WSForBROnDisplaysOff(benchmark::State& state) { one_run(state, true, false); }

// The time between two runs: 257 samples at 300 a second.
void BetweenRuns(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(257.0 / 300.0);
}

BENCHMARK(WSForBROn)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(WSForBROff)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(WSForBROnDisplaysOff)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BetweenRuns)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_setup_error = fm::bench::register_pulsara_deliverables("breath_stage_bench");
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per run, smaller is faster):\n");
  const char* between = "BetweenRuns/iterations:1/manual_time";
  reporter.printRatio("WSForBROn/iterations:60", between, "(goal: below 0.01)");
  reporter.printRatio("WSForBROn/iterations:60", "WSForBROff/iterations:60", "(what the band-pass kernels cost)");
  reporter.printRatio("WSForBROnDisplaysOff/iterations:60", between, "(the stage's own part of the first line)");
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
