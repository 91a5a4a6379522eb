// The heartbeat: AnalogInScan's continuous scan of channels 0-3 at 300 per second, 217 per channel per chunk, on
// the simulated board with one sink on DataReady.
// (1) Virtual clock: chunks per second of wall time, and the x-real-time factor (a chunk is 723.3 ms of signal);
//     the baseline is the board library alone (status poll, chunk copy and conversion, no block).
// (2) Real clock for 10 s: the CPU time the poll loop uses while it waits, and the delay from a chunk's last
//     sample to its DataReady.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/RatioReporter.h"
#include "daq/demo/ScanHost.h"
#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

namespace {

constexpr double kChunkSeconds = 217.0 / 300.0;
constexpr int kChunksPerIteration = 100;

void BM_HeartbeatVirtualClock(benchmark::State& state) {
  fm::devlib::use_builtin("ramp");
  fm::clock_set_virtual(0);
  for (auto _ : state) {
    const int n = fmdaq::demo::run_heartbeat([](const fmdaq::demo::Chunk& c) { return c.index + 1 < kChunksPerIteration; });
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kChunksPerIteration);
  state.counters["x_real_time"] =
      benchmark::Counter(kChunkSeconds * kChunksPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HeartbeatVirtualClock)->Unit(benchmark::kMillisecond);

// The same chunks through the library alone: the poll, one copy out of the ring, each count to volts.
void BM_BoardLibraryAlone(benchmark::State& state) {
  fm::devlib::use_builtin("ramp");
  fm::clock_set_virtual(0);
  constexpr LONG C = 868, T = 4 * C;
  std::vector<WORD> chunk(C);
  std::vector<float> volts(C);
  for (auto _ : state) {
    WORD* buffer = fmWinBufAlloc(T);
    LONG rate = 300;
    fmAInScan(0, 0, 3, T, &rate, 0, buffer, 0x3);
    LONG next = 0;
    for (int k = 0; k < kChunksPerIteration;) {
      SHORT status = 0;
      LONG count = 0, index = 0;
      fmGetStatus(0, &status, &count, &index);
      if (index - next + 1 < C) continue;
      std::copy(buffer + next, buffer + next + C, chunk.begin());
      for (LONG i = 0; i < C; ++i) {
        INT range = 0;
        fmGetConfig(2, 0, 0, 6, &range);
        fmToEngUnits(0, range, chunk[static_cast<std::size_t>(i)], &volts[static_cast<std::size_t>(i)]);
      }
      benchmark::DoNotOptimize(volts.data());
      next = (next + C) % T;
      ++k;
    }
    fmStopBackground(0);
    fmWinBufFree(buffer);
  }
  state.SetItemsProcessed(state.iterations() * kChunksPerIteration);
}
BENCHMARK(BM_BoardLibraryAlone)->Unit(benchmark::kMillisecond);

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_HeartbeatRealClock10s(benchmark::State& state) {
  fm::devlib::use_builtin("ramp");
  fm::clock_set_real();
  double cpu = 0, wall = 0, max_delay = 0, sum_delay = 0;
  int chunks = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_seconds();
    const std::int64_t t0 = fm::clock_now_us();
    chunks = fmdaq::demo::run_heartbeat([&](const fmdaq::demo::Chunk& c) {
      const double delay = static_cast<double>(c.clock_us - c.due_us) / 1000.0;
      max_delay = std::max(max_delay, delay);
      sum_delay += delay;
      return c.clock_us < 10'000'000;
    });
    cpu = cpu_seconds() - cpu0;
    wall = static_cast<double>(fm::clock_now_us() - t0) / 1e6;
  }
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["max_delay_ms"] = max_delay;
  state.counters["mean_delay_ms"] = chunks ? sum_delay / chunks : 0;
  state.counters["chunks"] = chunks;
  fm::clock_set_virtual(0);
}
BENCHMARK(BM_HeartbeatRealClock10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_HeartbeatVirtualClock", "BM_BoardLibraryAlone",
                      "(the block's cost over the library's; goal: x_real_time above 10000)");
  std::printf("goals on the real clock: cpu_percent under 5, max_delay_ms under 5\n");
  benchmark::Shutdown();
  return 0;
}
