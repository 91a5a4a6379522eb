// The frequency domain end to end. Goals: a windowed FFT of 16384 points (gather, window, FFT, power, layout)
// under 30 ms; a first DFT of 6666 points, chirp build included, under 200 ms; a frequency-pane relayout step
// under 2 ms. The baseline is a plain double-precision radix-2 FFT of 16384 points (about 1.5 ms on the shared build machine).
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/frequency/TransformDriver.h"

#include <cmath>
#include <complex>
#include <vector>

namespace {

using kestraex::TransformDriver;
using kestraex::TransformRequest;

class Tone : public kestraex::TransformSource {
 public:
  std::pair<std::uint16_t, std::uint16_t> ColumnWords(int column) override {
    const auto w = word(column);
    return {w, w};
  }
  std::uint16_t SampleWord(std::int64_t scan) override { return word(scan); }

 private:
  static std::uint16_t word(std::int64_t s) {
    return static_cast<std::uint16_t>(4 * std::lround(6000 * std::sin(0.0123 * double(s)) + 300 * std::cos(0.7 * double(s))));
  }
};

void BM_DoubleFft16384(benchmark::State& state) {
  const int n = 16384;
  std::vector<std::complex<double>> x(n);
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.0123 * i);
  for (auto _ : state) {
    for (int i = 1, j = 0; i < n; ++i) {
      int bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(j)]);
    }
    for (int len = 2; len <= n; len <<= 1) {
      const std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
      for (int i = 0; i < n; i += len) {
        std::complex<double> t = 1;
        for (int k = 0; k < len / 2; ++k, t *= w) {
          auto& a = x[static_cast<std::size_t>(i + k)];
          auto& b = x[static_cast<std::size_t>(i + k + len / 2)];
          const auto v = b * t;
          b = a - v;
          a += v;
        }
      }
    }
    benchmark::DoNotOptimize(x.data());
  }
}

TransformRequest Windowed16384() {
  TransformRequest r;
  r.Windowed = true;
  r.PlotWidth = 16384;
  r.PaneWidth = 1000;
  r.PaneHeight = 300;
  r.SampleInterval = 0.001;
  return r;
}

void BM_WindowedFft16384(benchmark::State& state) {
  TransformDriver d;
  Tone tone;
  const TransformRequest r = Windowed16384();
  d.Run(r, tone);  // tables built once, as between transforms of one view
  for (auto _ : state) benchmark::DoNotOptimize(d.Run(r, tone));
}

void BM_FirstDft6666(benchmark::State& state) {
  TransformRequest r;
  r.PlotWidth = 1000;
  r.PaneWidth = 1000;
  r.PaneHeight = 300;
  r.SampleInterval = 0.001;
  r.TimeMarkerOn = true;
  r.TimeMarkerWord = 19999;  // 20000 columns: 6666 points of 3 scans
  Tone tone;
  for (auto _ : state) {
    TransformDriver d;  // a first DFT: sine tables and chirp included
    benchmark::DoNotOptimize(d.Run(r, tone));
  }
}

void BM_PaneRelayout(benchmark::State& state) {
  TransformDriver d;
  Tone tone;
  d.Run(Windowed16384(), tone);
  d.View.S.FrequencyCompression = 1;
  int zoom = 1;
  for (auto _ : state) {
    zoom = zoom == 1 ? 2 : 1;
    d.View.S.FrequencyZoom = zoom;
    d.View.LayoutFrequencyPane(-1, 1.0, 0);
    benchmark::DoNotOptimize(d.View.S.PaneColumns.data());
  }
}

BENCHMARK(BM_DoubleFft16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowedFft16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstDft6666)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaneRelayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_WindowedFft16384", "BM_DoubleFft16384", "(goal: below 20, under about 30 ms)");
  reporter.printRatio("BM_FirstDft6666", "BM_DoubleFft16384", "(goal: below 135, under about 200 ms)");
  reporter.printRatio("BM_PaneRelayout", "BM_DoubleFft16384", "(goal: below 1.3, a relayout under about 2 ms)");
  benchmark::Shutdown();
  return 0;
}
