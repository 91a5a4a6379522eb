// The XY pane on a 1000 x 400 pane: one 16-column scroll step of the trace (goal: under 0.5 ms) and the fill of
// half the pane (goal: under 20 ms). The baseline is one clear of the pane's trace map, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "browser/state/Browser.h"
#include "browser/xy/AreaMaps.h"
#include "browser/xy/XyMeasurements.h"
#include "browser/xy/XyTrace.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Times a scroll of the XY trace and an area fill on synthetic data, and relates both to one clear
// of a trace map of the same size. Each benchmark gets its own Browser from Pane(), and the first
// full trace and the dividing line are drawn before timing starts. main looks results up by
// benchmark name, so its strings must match the registered functions.
constexpr int kWidth = 1000, kHeight = 400, kRing = 2 * 1000 + 2;

std::unique_ptr<kestraex::Browser> Pane() {
  auto b = std::make_unique<kestraex::Browser>();
  b->File.ChannelCount = 2;
  b->Header.Channels.assign(kestraex::kMaxEntries + 1, kestra::ChannelEntry::WriterDefault());
  b->Header.StripChannels[0] = 0;
  b->Header.StripChannels[1] = 1;
  b->Xy.Width = kWidth;
  b->Xy.Height = kHeight;
  b->Xy.TraceCountMap.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
  b->Screen.RingLength = kRing;
  b->Screen.Rings.resize(2);
  for (int c = 0; c < 2; ++c) {
    kestraex::ColumnRing& ring = b->Screen.Rings[static_cast<std::size_t>(c)];
    ring.Min.allocate(2u * kRing);
    ring.Max.allocate(2u * kRing);
    for (int i = 0; i < kRing; ++i) {
      const double phase = i * 0.01 + (c == 0 ? 0.0 : 1.3);
      const auto v = static_cast<std::int16_t>(6000 * std::sin(phase));
      // Min equals max, so a column has no spread. The shift leaves the two low bits zero: 6000
      // becomes 24000, still within 16 signed bits.
      ring.min()[i] = ring.max()[i] = static_cast<std::uint16_t>(v << 2);
    }
  }
  return b;
}

void BM_ClearTraceMap(benchmark::State& state) {
  auto b = Pane();
  for (auto _ : state) {
    std::fill(b->Xy.TraceCountMap.begin(), b->Xy.TraceCountMap.end(), 0);
    benchmark::ClobberMemory();
  }
}

void BM_UpdateXYTrace16(benchmark::State& state) {
  auto b = Pane();
  int first = 0;
  kestraex::UpdateXYTraceTo(*b, first, first + 999);
  int step = 16;
  for (auto _ : state) {
    first += step;
    b->View.Direction = step > 0 ? 1 : -1;
    kestraex::UpdateXYTraceTo(*b, first, first + 999);
    // first swings between 0 and 800, so the window ends at column 1799 at most, inside the 2002
    // filled above. Turning after the update keeps Direction in step with the move just made.
    if (first >= 800 || first <= 0) step = -step;
  }
}

void BM_FillHalfPane(benchmark::State& state) {
  auto b = Pane();
  // A full-height wall at column 500; the cross at (10, 200) lies left of it, on a side of 500 x
  // 400 = 200,000 cells.
  kestraex::DrawXYLine(*b, kWidth / 2, 0, kWidth / 2, kHeight - 1, 1);
  b->Xy.CrossX = 10;
  b->Xy.CrossY = kHeight / 2;
  for (auto _ : state) {
    b->Xy.AreasStale = true;  // every Area from cleared maps
    kestraex::AreaCommand(*b);
  }
}

BENCHMARK(BM_ClearTraceMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateXYTrace16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillHalfPane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both limits assume a clear of about 7 microseconds: 0.5 ms / 70 and 20 ms / 2800.
  reporter.printRatio("BM_UpdateXYTrace16", "BM_ClearTraceMap", "(goal: below 70, a 16-column step under about 0.5 ms)");
  reporter.printRatio("BM_FillHalfPane", "BM_ClearTraceMap", "(goal: below 2800, half the pane filled under about 20 ms)");
  benchmark::Shutdown();
  return 0;
}
