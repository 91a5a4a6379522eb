// How fast the simulated boards fill a continuous scan on the virtual clock, as samples per second and as a
// ratio to a plain copy of the same number of 16-bit samples measured in the same run (goal: the phantom at
// 10 million samples per second or more, so a 3-minute monitoring run costs milliseconds of board time).
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Samples per second of a copy from one 3472-sample ring to another: the baseline.
double copy_rate() {
  static const double rate = [] {
    std::vector<WORD> a(3472, 1), b(3472);
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200)) {
      for (int i = 0; i < 1000; ++i) {
        std::copy(a.begin(), a.end(), b.begin());
        benchmark::DoNotOptimize(b.data());
        a[static_cast<std::size_t>(i % 3472)] = static_cast<WORD>(i);
      }
      n += 1000 * 3472;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(n) / s;
  }();
  return rate;
}

void fill(benchmark::State& state, const char* scenario, LONG rate, std::int64_t step_us) {
  fm::clock_set_virtual(0);
  fm::devlib::reset_for_test();
  fm::devlib::use_builtin(scenario);
  fm::devlib::set_poll_advance(false);
  WORD* buf = fmWinBufAlloc(3472);
  LONG actual = rate;
  fmAInScan(0, 0, 3, 3472, &actual, 0, buf, fm::devlib::kBackground | fm::devlib::kContinuous);
  SHORT status;
  LONG count = 0, index;
  LONG last = 0;
  std::int64_t samples = 0;
  for (auto _ : state) {
    fm::clock_advance_us(step_us);
    fmGetStatus(0, &status, &count, &index);
    samples += count - last;
    last = count;
    if (count > 1'000'000'000) {   // keep the 32-bit count away from its end
      fmStopBackground(0);
      fmAInScan(0, 0, 3, 3472, &actual, 0, buf, fm::devlib::kBackground | fm::devlib::kContinuous);
      last = 0;
    }
  }
  fmStopBackground(0);
  fmWinBufFree(buf);
  state.SetItemsProcessed(samples);
  state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  state.counters["vs_copy"] = benchmark::Counter(static_cast<double>(samples) / copy_rate(), benchmark::Counter::kIsRate);
}

// Board clock: 1200 samples per second over four channels; 10 s of signal per iteration.
void BM_FillRamp(benchmark::State& state) { fill(state, "ramp", 300, 10'000'000); }
void BM_FillPhantom(benchmark::State& state) { fill(state, "default", 300, 10'000'000); }

void BM_CopyBaseline(benchmark::State& state) {
  std::vector<WORD> a(3472, 1), b(3472);
  for (auto _ : state) {
    std::copy(a.begin(), a.end(), b.begin());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 3472);
}

}  // namespace

BENCHMARK(BM_CopyBaseline);
BENCHMARK(BM_FillRamp);
BENCHMARK(BM_FillPhantom);
