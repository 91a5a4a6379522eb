// The strip-chart puts of one 0.72 s chunk, as the engine makes them by DISPID into hidden charts: RawChart
// (2 x 217), RedChart and IRChart (4 x 217 each) on the engine's three charts, a BeatWave (5 x 240) on a pleth
// chart. The baseline copies the same samples into buffers of their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/RatioReporter.h"
#include "instruments/stripchart/StripChartCtrl.h"
#include "platform/com/SafeArray.h"

namespace {

using fmvi::CStripChartCtrl;

// Builds a traces x samples array of floats with lower bounds of 0. The fill runs in storage order
// and repeats every 97 elements: element 96 holds 0.96, element 97 starts again at 0.
fm::Variant chunk(ULONG traces, ULONG samples) {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{traces, 0}, {samples, 0}});
  std::span<float> e = a.elements<float>();
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = float(i % 97) * 0.01f;
  return fm::Variant(std::move(a));
}

struct Chunk {
  fm::Variant raw = chunk(2, 217), red = chunk(4, 217), ir = chunk(4, 217), beat = chunk(5, 240);
};

// Calls Invoke directly with the DISPID, so no name lookup is timed. A property put must pass its
// value as the named argument DISPID_PROPERTYPUT, hence one argument and one name.
HRESULT put(IDispatch* chart, DISPID dispid, const VARIANT& value) {
  VARIANT arg = value;  // borrowed: Invoke does not own its arguments
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS dp{&arg, &named, 1, 1};
  return chart->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
}

void BM_StripChartPutsOfAChunk(benchmark::State& state) {
  const Chunk c;
  std::vector<fm::ComPtr<CStripChartCtrl>> charts;
  for (int i = 0; i < 4; ++i) charts.push_back(fm::make_object<CStripChartCtrl>());
  std::vector<IDispatch*> disp;
  for (auto& chart : charts) disp.push_back(static_cast<IDispatch*>(chart.get()));
  // Only the three engine charts get a spacing; the pleth chart at index 3 keeps its default.
  for (int i = 0; i < 3; ++i) put(disp[std::size_t(i)], CStripChartCtrl::DISPID_XSpacing, fm::Variant(1.0 / 43));
  for (auto _ : state) {
    // S_OK is 0, so the OR stays 0 only if all four puts return S_OK. The combined value is good
    // for that test alone, not as an error code.
    HRESULT hr = put(disp[0], CStripChartCtrl::DISPID_Data, c.raw);
    hr |= put(disp[1], CStripChartCtrl::DISPID_Data, c.red);
    hr |= put(disp[2], CStripChartCtrl::DISPID_Data, c.ir);
    hr |= put(disp[3], CStripChartCtrl::DISPID_Data, c.beat);
    if (hr != S_OK) {
      state.SkipWithError("a put failed");
      break;
    }
  }
  // The beat array has 5 traces, so index 4 is its last one; an empty history there fails the run
  // even if each put returned S_OK.
  if (state.iterations() > 0 && charts[3]->history().size(4) == 0) state.SkipWithError("the samples did not arrive");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StripChartPutsOfAChunk);

void BM_PlainCopyOfTheChunk(benchmark::State& state) {
  const Chunk c;
  // The buffers outlive the loop, so after the first pass assign reuses their capacity and the
  // baseline times copying, not allocation.
  std::vector<float> out[4];
  const VARIANT* values[] = {&c.raw, &c.red, &c.ir, &c.beat};
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      const SAFEARRAY* psa = values[i]->parray;
      const auto* f = static_cast<const float*>(psa->pvData);
      out[i].assign(f, f + fm::safearray_count(psa));
    }
    benchmark::DoNotOptimize(out[3].data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainCopyOfTheChunk);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_StripChartPutsOfAChunk", "BM_PlainCopyOfTheChunk", "(goal: below 20; one chunk is 0.72 s)");
  benchmark::Shutdown();
  return 0;
}
