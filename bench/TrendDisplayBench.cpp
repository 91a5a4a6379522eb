// One trend point as the monitor adds it: the shift of the eight histories and LoadData's four puts, each a
// redraw of a shown scope; against the 2 ms a point may take (about 12 points a second at 900 beats a minute).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/MonitorWindow.h"
#include "monitor/windows/WindowSet.h"
#include "platform/com/ClassRegistry.h"
#include "platform/forms/Forms.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"

namespace {

std::string g_setup_error;

bool set_up() {
  g_setup_error = fm::bench::register_pulsara_deliverables("trend_display_bench");
  if (!g_setup_error.empty()) return false;
  pulsara::prepare_program({pulsara::installed_layouts()});
  if (!pulsara::load_program(g_setup_error)) return false;
  g_setup_error.clear();
  pulsara::Globals& g = pulsara::globals();
  for (std::size_t i = 0; i < pulsara::kTrendPoints; ++i) {
    g.PulseDistentionHistory[i] = 100 + float(i % 37);
    g.BreathDistentionHistory[i] = 20 + float(i % 17);
    g.HeartRateHistory[i] = 450 + float(i % 101);
    g.SpO2History[i] = 90 + float(i % 9);
    g.BreathRateHistory[i] = 150 + float(i % 53);
  }
  if (fm::ComPtr<fm::forms::Form> monitor = fm::forms::form("Form4")) monitor->Show();
  return true;
}

void OneTrendPoint(benchmark::State& state) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  pulsara::Globals& g = pulsara::globals();
  for (auto _ : state) g.ShiftTrendHistory();
}

// The 2 ms a trend point may take.
void TwoMilliseconds(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.002);
}

BENCHMARK(OneTrendPoint)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoMilliseconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  set_up();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("OneTrendPoint/iterations:200", "TwoMilliseconds/iterations:1/manual_time", "(goal: below 1)");
  if (!fm::forms::loaded_forms().empty()) {
    pulsara::request_program_end();
    pulsara::run_message_loop();
  }
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
