// Speed of the browser's fixed-point transforms against a plain double-precision radix-2 FFT of the same
// size, measured in the same run; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "browser/transform/FixedFft.h"
#include "browser/transform/TransformTables.h"

#ifdef FM_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

// The fixed seed gives every benchmark of the same size identical samples, so the ratios compare
// equal work. The range of ±16000 fits the 16-bit parts, and the imaginary part is 0.
std::vector<kx::ComplexPair> input(int n) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> dist(-16000, 16000);
  std::vector<kx::ComplexPair> v(n);
  for (auto& p : v) p = {static_cast<std::int16_t>(dist(gen)), 0};
  return v;
}

// In-place forward transform without scaling; the size must be a power of two. Twiddles come from
// repeated multiplication rather than a table, so that cost is part of the baseline.
void double_fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  // Keeps j as the bit reversal of i by adding one from the top bit down. For n = 8, j runs 4, 2,
  // 6, 1 as i runs 1 to 4. Swapping only when i < j exchanges each pair once: 1 with 4, 3 with 6.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> wl(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Both inputs are taken as copies first, since the next two lines overwrite their slots.
        const auto u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

void FixedFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kx::TransformTables tables;
  // The 1024 run gets tables built for 2048 and the 16384 run for its own size, so the table size
  // is passed to the transform separately from n.
  tables.BuildSineTables(std::max(n, 2048));
  const auto source = input(n);
  auto data = source;
  for (auto _ : state) {
    // The transform works on this buffer, so each pass starts from fresh samples; the copy is
    // inside the timing.
    data = source;
    benchmark::DoNotOptimize(kx::FixedFft(static_cast<std::int16_t>(n), data.data(), tables.TwiddlePairs().data(),
                                          static_cast<std::uint16_t>(tables.TableSize())));
  }
}
// The reporter keeps times scaled to each benchmark's unit, so both sides of a ratio must use the
// same one.
BENCHMARK(FixedFft)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

void ChirpZDft(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  kx::TransformTables tables;
  tables.BuildSineTables(16384);
  std::vector<kx::ComplexPair> work(16384);
  tables.BuildChirp(m, work);
  // The input length is read after BuildChirp and is the chirp's length, not m.
  const auto source = input(tables.ChirpLength());
  auto data = source;
  for (auto _ : state) {
    data = source;
    benchmark::DoNotOptimize(tables.ChirpZDft(data.data()));
  }
}
BENCHMARK(ChirpZDft)->Arg(6666)->Unit(benchmark::kMicrosecond);

void DoubleFft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto source = input(n);
  std::vector<std::complex<double>> x(n);
  for (auto _ : state) {
    // Reloading is timed too, but needed: the unscaled result fed back in would grow about
    // 1024-fold every two runs at n = 1024 and overflow after some 200.
    for (int i = 0; i < n; ++i) x[i] = {double(source[i].re), double(source[i].im)};
    double_fft(x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(DoubleFft)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

#ifdef FM_BENCH_FFTW
void Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  // Planning before the buffer is filled is fine in any case, and FFTW_ESTIMATE leaves the arrays
  // untouched. Passing buf twice makes the transform in-place.
  fftw_plan plan = fftw_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  const auto source = input(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) { buf[i][0] = source[i].re; buf[i][1] = source[i].im; }
    fftw_execute(plan);
    benchmark::DoNotOptimize(buf);
  }
  fftw_destroy_plan(plan);
  fftw_free(buf);
}
BENCHMARK(Fftw)->Arg(1024)->Arg(16384)->Arg(6666)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("FixedFft/1024", "DoubleFft/1024", "(goal: at most 3)");
  reporter.printRatio("FixedFft/16384", "DoubleFft/16384", "(goal: at most 3)");
  reporter.printRatio("ChirpZDft/6666", "DoubleFft/16384", "(two FFTs of 16384 and three products)");
  // Without FM_BENCH_FFTW these three find no baseline, and printRatio returns -1 without
  // printing.
  reporter.printRatio("FixedFft/1024", "Fftw/1024");
  reporter.printRatio("FixedFft/16384", "Fftw/16384");
  reporter.printRatio("ChirpZDft/6666", "Fftw/6666");
  benchmark::Shutdown();
  return 0;
}
