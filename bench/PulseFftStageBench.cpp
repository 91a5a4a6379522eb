// One run of the pulse spectrum stage on a history of a pulse with its harmonics: with every display put into the
// shown windows (the IFFT window's scope, the rail-evaluation window's scopes and grids, the message center's
// grid and the heart-rate texts), and the same run with the display puts dropped. A run may take 0.5 % of the
// 857 ms between two runs, displays included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/PulseFftStage.h"
#include "monitor/globals/Globals.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace pulsara;

std::string g_setup_error;

bool set_up() {
  g_setup_error = fm::bench::register_pulsara_deliverables("pulse_spectrum_bench");
  if (!g_setup_error.empty()) return false;
  prepare_program({installed_layouts()});
  if (!load_program(g_setup_error)) return false;
  g_setup_error.clear();
  for (const char* form : {"Form3", "Form12", "Form16", "Form17"})
    if (fm::ComPtr<fm::forms::Form> f = fm::forms::form(form)) f->Show();
  return true;
}

// A pulse at 351.6 per minute with four harmonics, over a small tone that sets the thresholds.
fm::Variant history() {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, 1025);
  std::span<float> v = a.elements<float>();
  const double pi = Globals::start_pi();
  for (std::size_t i = 0; i < 1024; ++i) {
    double x = 0.05 * std::cos(2 * pi * 300 * double(i) / 1024);
    for (int bin : {100, 80, 60, 40, 20}) x += 0.5 * std::cos(2 * pi * bin * double(i) / 1024);
    v[i] = static_cast<float>(x);
  }
  return fm::Variant(std::move(a));
}

// The live windows' options and transforms, every put dropped.
class DisplaysOff final : public EngineControls {
 public:
  const Transforms& transforms() override { return m_live.transforms(); }
  int message_box(std::string_view, UINT, std::string_view) override { return 0; }

 protected:
  fm::Variant read(const ControlName&, const char*) override { return {}; }
  void write(const ControlName&, const char*, const fm::Variant&) override {}
  void call(const ControlName&, const char*, std::span<const fm::Variant>) override {}

 private:
  LiveControls m_live;
};

void run(benchmark::State& state, EngineControls& controls) {
  if (!g_setup_error.empty()) {
    state.SkipWithError(g_setup_error.c_str());
    return;
  }
  EngineState& engine = *engine_window();
  const fm::Variant h = history();
  for (auto _ : state) run_pulse_spectrum(engine, globals(), controls, h);
}

void PulseSpectrumRun(benchmark::State& state) {
  LiveControls live;
  run(state, live);
}
BENCHMARK(PulseSpectrumRun)->Unit(benchmark::kMicrosecond);

void PulseSpectrumDisplaysOff(benchmark::State& state) {
  DisplaysOff off;
  run(state, off);
}
BENCHMARK(PulseSpectrumDisplaysOff)->Unit(benchmark::kMicrosecond);

// 0.5 % of the 857 ms between two runs.
void ShareOfTheRunInterval(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.005 * 0.857);
}
BENCHMARK(ShareOfTheRunInterval)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  set_up();
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("PulseSpectrumRun", "ShareOfTheRunInterval/iterations:1/manual_time", "(goal: below 1)");
  reporter.printRatio("PulseSpectrumRun", "PulseSpectrumDisplaysOff", "(what the displays cost)");
  if (!fm::forms::loaded_forms().empty()) {
    request_program_end();
    run_message_loop();
  }
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
