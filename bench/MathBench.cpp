// Speed of the math blocks' hot paths, each against a baseline measured in the same run; the ratios are
// printed after the table.
#include "math/analysis/Analysis.h"
#include "math/fir/FirFilter.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef FM_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr int kChunk = 217;  // samples per channel in one chunk of the scan

std::vector<float> randomSamples(std::size_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(gen);
  return v;
}

fm::math::FirFilter engineFilter(SHORT taps) {
  fm::math::FirSettings s;
  s.numOfCoeff = taps;
  s.highFrequencyCutoff = 0.122f;
  s.lowFrequencyCutoff = 0.004f;
  s.windowType = DIGITAL_WINDOW_HANNING;
  fm::math::FirFilter f;
  f.load(s, true);
  return f;
}

// ---- FIR ------------------------------------------------------------------------------------------------

void FirFilterData(benchmark::State& state) {
  auto f = engineFilter(static_cast<SHORT>(state.range(0)));
  const auto in = randomSamples(kChunk);
  std::vector<float> out(kChunk);
  for (auto _ : state) {
    f.FilterData(kChunk, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChunk);
}

// The textbook direct form: shift the delay line, then sum the taps, newest first.
void FirDirectFormLoop(benchmark::State& state) {
  const auto f = engineFilter(static_cast<SHORT>(state.range(0)));
  const std::vector<float> h(f.coefficients().begin(), f.coefficients().end());
  const std::size_t n = h.size();
  std::vector<float> line(n, 0.0f);
  const auto in = randomSamples(kChunk);
  std::vector<float> out(kChunk);
  for (auto _ : state) {
    for (int i = 0; i < kChunk; ++i) {
      std::memmove(line.data() + 1, line.data(), (n - 1) * sizeof(float));
      line[0] = in[i];
      float acc = 0.0f;
      for (std::size_t j = 0; j < n; ++j) acc += h[j] * line[j];
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kChunk);
}

BENCHMARK(FirFilterData)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(FirDirectFormLoop)->Arg(64)->Unit(benchmark::kMicrosecond);

// ---- FFT ------------------------------------------------------------------------------------------------

void RealFFT(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  // The work buffer is made before its source: made after, it lies just past a multiple of 4 KB from it, where
  // the processor's string copy is several times slower, and the loop would time that copy rather than the
  // transform (FFTW's buffer is an allocation of its own).
  std::vector<float> data(n);
  const auto input = randomSamples(n);
  for (auto _ : state) {
    std::memcpy(data.data(), input.data(), n * sizeof(float));
    fmRealFFT(static_cast<LONG>(n), FALSE, data.data());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}

// A direct DFT of the real samples with a precomputed table: the plain way to get the same spectrum.
void NaiveDFT(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto input = randomSamples(n);
  std::vector<float> c(n), s(n), out(n);
  for (std::size_t k = 0; k < n; ++k) {
    c[k] = static_cast<float>(std::cos(2 * M_PI * k / n));
    s[k] = static_cast<float>(std::sin(2 * M_PI * k / n));
  }
  for (auto _ : state) {
    for (std::size_t k = 0; k <= n / 2; ++k) {
      float re = 0, im = 0;
      std::size_t idx = 0;
      for (std::size_t j = 0; j < n; ++j) {
        re += input[j] * c[idx];
        im += input[j] * s[idx];
        idx = (idx + k) & (n - 1);
      }
      if (k == 0) out[0] = re;
      else if (k == n / 2) out[1] = re;
      else out[2 * k] = re, out[2 * k + 1] = im;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(RealFFT)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(NaiveDFT)->Arg(1024)->Unit(benchmark::kMicrosecond);

#ifdef FM_BENCH_FFTW
void FftwRealFFT(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const auto input = randomSamples(static_cast<std::size_t>(n));
  float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  for (auto _ : state) {
    std::memcpy(in, input.data(), static_cast<std::size_t>(n) * sizeof(float));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
BENCHMARK(FftwRealFFT)->RangeMultiplier(4)->Range(256, 65536)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time per iteration, smaller is faster):\n");
  reporter.printRatio("FirFilterData/64", "FirDirectFormLoop/64", "(goal: at most 1.5)");
  reporter.printRatio("RealFFT/1024", "NaiveDFT/1024", "");
  for (int n = 256; n <= 65536; n *= 4) {
    const std::string size = std::to_string(n);
    reporter.printRatio("RealFFT/" + size, "FftwRealFFT/" + size, "(goal: at most 2 at every size)");
  }
  benchmark::Shutdown();
  return 0;
}
