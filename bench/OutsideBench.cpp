// Speed of FFTX's transform against FFTW at the engine's sizes, measured in the same run, and one chunk's worth
// of the engine's transforms through the control's native interface. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "outside/FFTX.h"

namespace {

struct Split {
  std::vector<double> re, im;
  explicit Split(std::size_t n) : re(n), im(n) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> d(-1, 1);
    for (std::size_t i = 0; i < n; ++i) re[i] = d(gen);
  }
};

void Fftx(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  auto fft = fm::make_object<fm::outside::FFTX>();
  Split x(n);
  for (auto _ : state) {
    fft->Forward(x.re, x.im);
    benchmark::DoNotOptimize(x.re.data());
  }
}
BENCHMARK(Fftx)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
  fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int i = 0; i < n; ++i) {
    buf[i][0] = d(gen);
    buf[i][1] = 0;
  }
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(buf);
  }
  fftw_destroy_plan(plan);
  fftw_free(buf);
}
BENCHMARK(Fftw)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

// One chunk at most: a dozen transforms of 1024 points and seven of 4096, through IFFTXSpans.
void EngineChunk(benchmark::State& state) {
  auto fft = fm::make_object<fm::outside::FFTX>();
  fm::ComPtr<fm::outside::IFFTXSpans> spans(static_cast<fm::outside::IFFTXSpans*>(fft.get()));
  Split small(1025), large(4097);
  const std::span<double> sr = std::span(small.re).first(1024), si = std::span(small.im).first(1024);
  const std::span<double> lr = std::span(large.re).first(4096), li = std::span(large.im).first(4096);
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) {
      spans->Forward(sr, si);
      spans->Inverse(sr, si);
    }
    for (int i = 0; i < 7; ++i) (i % 2 ? spans->Inverse(lr, li) : spans->Forward(lr, li));
    benchmark::DoNotOptimize(small.re.data());
  }
}
BENCHMARK(EngineChunk)->Unit(benchmark::kMicrosecond);

// The chunk's goal as a baseline: 0.3 ms of doing nothing but waiting on the clock.
void ChunkBudget(benchmark::State& state) {
  for (auto _ : state) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
}
BENCHMARK(ChunkBudget)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("Fftx/1024", "Fftw/1024", "(goal: at most 5)");
  reporter.printRatio("Fftx/4096", "Fftw/4096", "(goal: at most 5)");
  reporter.printRatio("EngineChunk", "ChunkBudget", "(goal: below 1, the 0.3 ms of a chunk)");
  benchmark::Shutdown();
  return 0;
}
