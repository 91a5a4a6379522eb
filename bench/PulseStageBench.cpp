// The pulse stage on one chunk of 217 samples with the Flowmesh filter on, an evaluation window closing in it and
// stand-ins for the later stages' steps: on the loaded windows (the four FIR blocks, every text box and chart)
// against 5 ms, and on recorded controls against 1 ms, each budget measured in the same run as a wait on the
// clock. A chunk lasts 723 ms. The recorded controls spend most of their time keeping the trace (some 2400 writes
// a chunk, each described as text); controls that drop their writes show the stage's own part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/PulsaraBenchRoot.h"
#include "bench/RatioReporter.h"
#include "monitor/app/Program.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/services/MachineRoot.h"

namespace {

using namespace pulsara;

std::string g_setup_error;


// A pulse of about 80 beats a minute on both colours over a steady DC level, as the front end hands it on.
fm::Variant chunk_of(std::size_t first) {
  fm::SafeArray a = fm::SafeArray::create(VT_R8, {{14, 0}, {217, 0}});
  std::span<double> cells = a.elements<double>();
  for (std::size_t j = 0; j < 217; ++j) {
    const double pulse = std::sin(2 * 3.14159265 * double(first + j) / 225);
    const double rows[8] = {pulse, 0.8 * pulse, 2.0, 2.1, pulse, 0.8 * pulse, 2.0, 2.1};
    for (std::size_t r = 0; r < 8; ++r) cells[r + 14 * j] = rows[r];
  }
  return fm::Variant(std::move(a));
}

// Stand-ins of about the later stages' weight: a threshold crossing per colour, the evaluation's sums.
PulseLoopSteps stand_ins() {
  PulseLoopSteps s;
  s.evaluate_vitals = [](PulseContext& c, const VitalsWindow& w) {
    c.engine.pulse_amp = (w.BeatIRMax - w.BeatIRMin) / (w.BeatIRDCAtMax + 1);
  };
  s.control_first = [](PulseContext& c) { c.g.BothDCSwinging = c.engine.pulse.RedDCSwing && c.engine.pulse.IRDCSwing; };
  s.comp_coeff = [](PulseContext& c, float ir, float red) { c.engine.IREHb = ir + red; };
  s.control_rest = [](PulseContext& c) { c.engine.currentgain = c.engine.pulse.RedDCMean; };
  s.detectors = [](PulseContext& c) {
    const PulseBlock& b = c.block;
    if (b.red[c.i] > b.red_upper) c.engine.peaks.RedPeak = b.red[c.i];
    if (b.ir[c.i] < b.ir_lower) c.engine.peaks.IRValley = b.ir[c.i];
  };
  return s;
}

void prime(EngineState& engine) {
  engine.control.SamplesSinceRail = 255;
  engine.pulse.BeatIntervalLimit = 200;  // a window closes in every chunk
}

void OnTheLoadedWindows(benchmark::State& state) {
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
  fm::forms::put(fm::forms::form("Form4")->control_object("CheckBox4"), "Value", true);
  prime(engine);
  const PulseLoopSteps steps = stand_ins();
  std::size_t first = 0;
  for (auto _ : state) {
    std::optional<fm::Variant> out = run_pulse_stage(engine, globals(), engine.controls(), chunk_of(first), steps);
    benchmark::DoNotOptimize(out);
    first += 217;
  }
  request_program_end();
  run_message_loop();
}
BENCHMARK(OnTheLoadedWindows)->Unit(benchmark::kMicrosecond);

void OnRecordedControls(benchmark::State& state) {
  EngineState engine;
  Globals g;
  prime(engine);
  const PulseLoopSteps steps = stand_ins();
  std::size_t first = 0;
  auto controls = std::make_unique<RecordingControls>();
  for (auto _ : state) {
    // A fresh trace now and then: it keeps every write.
    if (first % (217 * 64) == 0) {
      state.PauseTiming();
      controls = std::make_unique<RecordingControls>();
      controls->script(controls::FlowmeshFilter, "Value", fm::Variant(true));
      fm::SafeArray filtered = fm::SafeArray::create_vector(VT_R4, 217);
      const fm::Variant out(std::move(filtered));
      for (const ControlName& f : controls::FIRFilters) controls->script(f, "ValueOut", fm::Variant::copy_of(out));
      state.ResumeTiming();
    }
    std::optional<fm::Variant> out = run_pulse_stage(engine, g, *controls, chunk_of(first), steps);
    benchmark::DoNotOptimize(out);
    first += 217;
  }
}
BENCHMARK(OnRecordedControls)->Unit(benchmark::kMicrosecond);

// The stage's own work: controls that answer the options and drop every write.
class DroppingControls final : public EngineControls {
 public:
  const Transforms& transforms() override { throw std::logic_error("no transforms"); }
  int message_box(std::string_view, UINT, std::string_view) override { return 0; }

 protected:
  fm::Variant read(const ControlName& control, const char* member) override {
    if (std::string_view(member) == "ValueOut" && std::string_view(control.name).starts_with("CFIRFilter"))
      return fm::Variant::copy_of(m_filtered);
    return fm::Variant(std::string_view(control.name) == "CheckBox4");
  }
  void write(const ControlName&, const char*, const fm::Variant&) override {}
  void call(const ControlName&, const char*, std::span<const fm::Variant>) override {}

 private:
  fm::Variant m_filtered{fm::SafeArray::create_vector(VT_R4, 217)};
};

void OnControlsThatDropTheirWrites(benchmark::State& state) {
  EngineState engine;
  Globals g;
  prime(engine);
  const PulseLoopSteps steps = stand_ins();
  DroppingControls controls;
  std::size_t first = 0;
  for (auto _ : state) {
    std::optional<fm::Variant> out = run_pulse_stage(engine, g, controls, chunk_of(first), steps);
    benchmark::DoNotOptimize(out);
    first += 217;
  }
}
BENCHMARK(OnControlsThatDropTheirWrites)->Unit(benchmark::kMicrosecond);

// The budgets as baselines: waiting on the clock for 5 ms and 1 ms.
void wait_for(benchmark::State& state, std::chrono::microseconds budget) {
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}
void Budget5ms(benchmark::State& state) { wait_for(state, std::chrono::microseconds(5000)); }
BENCHMARK(Budget5ms)->Unit(benchmark::kMicrosecond);
void Budget1ms(benchmark::State& state) { wait_for(state, std::chrono::microseconds(1000)); }
BENCHMARK(Budget1ms)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_setup_error = fm::bench::register_pulsara_deliverables("pulse_stage_bench");
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("OnTheLoadedWindows", "Budget5ms", "(goal: below 1)");
  reporter.printRatio("OnRecordedControls", "Budget1ms", "(goal: below 1)");
  reporter.printRatio("OnControlsThatDropTheirWrites", "Budget1ms", "(the stage's own part of the line above)");
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
