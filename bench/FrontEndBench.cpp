// The front end's run on one chunk: at a heart rate of 450 with the harmonic comb, "Filter 10 times" and every
// display put, and at 0 (the DC low-pass alone), each against the budget it must stay under, measured in the same
// run as a wait on the clock. A chunk lasts 723 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "bench/RatioReporter.h"
#include "monitor/engine/FrontEnd.h"
#include "outside/FFTX.h"
#include "outside/SortX.h"
#include "platform/com/SafeArray.h"

namespace {

using namespace pulsara;

// Options answered as set, displays taken and dropped (the stage builds every array it puts).
class BenchControls final : public EngineControls {
 public:
  BenchControls()
      : m_transforms(fm::ComPtr<fm::outside::IFFTXSpans>(fm::make_object<fm::outside::FFTX>().get()),
                     fm::ComPtr<fm::outside::ISortXSpans>(fm::make_object<fm::outside::SortX>().get())) {}
  const Transforms& transforms() override { return m_transforms; }
  int message_box(std::string_view, UINT, std::string_view) override { return 0; }
  bool options = false;
  std::size_t puts = 0;

 protected:
  fm::Variant read(const ControlName& control, const char*) override {
    const std::string name = control.name;
    return fm::Variant(options && (name == "CheckBox3" || name == "CheckBox5"));
  }
  void write(const ControlName&, const char*, const fm::Variant& value) override { puts += value.vt != VT_EMPTY; }
  void call(const ControlName&, const char*, std::span<const fm::Variant>) override {}

 private:
  Transforms m_transforms;
};

fm::Variant chunk_of(std::size_t first) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{4, 0}, {217, 0}});
  for (LONG c = 0; c < 4; ++c)
    for (LONG j = 0; j < 217; ++j)
      *a.at<float>({c, j}) = static_cast<float>(c < 2 ? std::sin(0.15 * double(first + j)) : 2.0 + 0.01 * c);
  return fm::Variant(std::move(a));
}

void run_chunks(benchmark::State& state, float heart_rate, bool everything) {
  EngineState engine;
  Globals g;
  g.ShowFilteredSignal = everything;
  g.HarmonicRateLock = everything;
  engine.FFTHR = heart_rate;
  BenchControls controls;
  controls.options = everything;
  const fm::Variant chunk = chunk_of(0);
  for (int i = 0; i < 5; ++i) run_front_end(engine, g, controls, chunk);  // full windows
  for (auto _ : state) {
    std::optional<fm::Variant> out = run_front_end(engine, g, controls, chunk);
    benchmark::DoNotOptimize(out);
  }
}

void FrontEndComb(benchmark::State& state) { run_chunks(state, 450, true); }
BENCHMARK(FrontEndComb)->Unit(benchmark::kMicrosecond);

void FrontEndAt0(benchmark::State& state) { run_chunks(state, 0, false); }
BENCHMARK(FrontEndAt0)->Unit(benchmark::kMicrosecond);

// The budgets as baselines: waiting on the clock for 2 ms and 0.5 ms.
void wait_for(benchmark::State& state, std::chrono::microseconds budget) {
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + budget;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}
void Budget2ms(benchmark::State& state) { wait_for(state, std::chrono::microseconds(2000)); }
BENCHMARK(Budget2ms)->Unit(benchmark::kMicrosecond);
void Budget05ms(benchmark::State& state) { wait_for(state, std::chrono::microseconds(500)); }
BENCHMARK(Budget05ms)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("FrontEndComb", "Budget2ms", "(goal: below 1)");
  reporter.printRatio("FrontEndAt0", "Budget05ms", "(goal: below 1)");
  benchmark::Shutdown();
  return 0;
}
