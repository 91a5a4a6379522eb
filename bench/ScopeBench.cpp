// The scopes' share of the engine's 0.72 s chunk: one LoadData of the monitor window (four Data puts of 1001
// points) and the dozen Data puts of the diagnostic views, into scopes that are not shown, each against a plain
// copy of the same samples; and a shown scope of the monitor window repainted by a put of 2 x 1001 points
// against the 2 ms it may take (four of them per evaluation, up to about ten evaluations a second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "instruments/scope/ScopeCtrl.h"
#include "platform/com/SafeArray.h"
#include "platform/win/Window.h"

namespace {

struct Put {
  ULONG plots;  // 0: a 1-D array
  ULONG points;
  VARTYPE vt;
};

// LoadData: 2 x 1001, 1001, 2 x 1001, 1001 (single precision).
const std::vector<Put> kLoadData = {{2, 1001, VT_R4}, {0, 1001, VT_R4}, {2, 1001, VT_R4}, {0, 1001, VT_R4}};
// One chunk's puts into the diagnostic views: the four input spectra, the breath traces and their zoom, the
// heart-rate spectra, the three breath-filter spectra, the compensation and inverse-transform views.
const std::vector<Put> kChunk = {{0, 512, VT_R4},  {0, 512, VT_R4},  {7, 651, VT_R4},  {0, 512, VT_R4},
                                 {0, 651, VT_R4},  {0, 512, VT_R4},  {0, 1024, VT_R8}, {0, 256, VT_R4},
                                 {0, 256, VT_R4},  {0, 256, VT_R4},  {0, 1024, VT_R8}, {0, 1024, VT_R4}};

fm::Variant array_for(const Put& p) {
  fm::SafeArray a = p.plots ? fm::SafeArray::create(p.vt, {{p.plots}, {p.points}})
                            : fm::SafeArray::create(p.vt, {{p.points}});
  const ULONG n = fm::safearray_count(a.get());
  for (ULONG i = 0; i < n; ++i) {
    const double v = (i * 37 % 1000) * 0.1;
    if (p.vt == VT_R4) static_cast<float*>(a.get()->pvData)[i] = static_cast<float>(v);
    else static_cast<double*>(a.get()->pvData)[i] = v;
  }
  return fm::Variant(std::move(a));
}

struct Scopes {
  std::vector<fm::ComPtr<fmvi::CScopeCtrl>> scopes;
  std::vector<fm::Variant> data;
  explicit Scopes(const std::vector<Put>& puts) {
    for (const Put& p : puts) {
      scopes.push_back(fm::make_object<fmvi::CScopeCtrl>());
      data.push_back(array_for(p));
    }
  }
};

void put_all(benchmark::State& state, const std::vector<Put>& puts) {
  Scopes s(puts);
  for (auto _ : state) {
    for (std::size_t i = 0; i < puts.size(); ++i) {
      fm::DispatchDriver d(fm::ComPtr<IDispatch>(static_cast<IDispatch*>(s.scopes[i].get())));
      if (FAILED(d.put(fmvi::CScopeCtrl::DISPID_Data, s.data[i]))) state.SkipWithError("put failed");
    }
  }
}

// The baseline: the same samples copied into plain buffers, converted to single precision as a scope keeps them.
void copy_all(benchmark::State& state, const std::vector<Put>& puts) {
  Scopes s(puts);
  std::vector<std::vector<float>> out(puts.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < puts.size(); ++i) {
      const ULONG n = fm::safearray_count(s.data[i].parray);
      out[i].resize(n);
      if (puts[i].vt == VT_R4) {
        std::memcpy(out[i].data(), s.data[i].parray->pvData, n * sizeof(float));
      } else {
        const double* d = static_cast<const double*>(s.data[i].parray->pvData);
        for (ULONG k = 0; k < n; ++k) out[i][k] = static_cast<float>(d[k]);
      }
      benchmark::DoNotOptimize(out[i].data());
    }
  }
}

// A monitor-window scope (1100 x 200 pixels) in a shown window: every Data put paints at once.
void ShownScopeRepaint(benchmark::State& state) {
  const HWND parent =
      CreateWindowEx(0, "Static", "Form4", WS_POPUP, 0, 0, 1200, 300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(parent, SW_SHOW);
  fm::ComPtr<fmvi::CScopeCtrl> scope = fm::make_object<fmvi::CScopeCtrl>();
  scope->CreateControlWindow(parent, RECT{0, 0, 1100, 200});
  ShowWindow(scope->GetHwnd(), SW_SHOW);
  fm::DispatchDriver d(fm::ComPtr<IDispatch>(static_cast<IDispatch*>(scope.get())));
  // Two traces that change from put to put, as the trends do.
  std::vector<fm::Variant> data = {array_for({2, 1001, VT_R4}), array_for({2, 1001, VT_R4})};
  float* second = static_cast<float*>(data[1].parray->pvData);
  for (ULONG i = 0; i < 2 * 1001; ++i) second[i] = 10.0f - second[i] * 0.05f;
  const int before = scope->paint_count();
  std::size_t n = 0;
  for (auto _ : state)
    if (FAILED(d.put(fmvi::CScopeCtrl::DISPID_Data, data[n++ % 2]))) state.SkipWithError("put failed");
  if (scope->paint_count() - before != static_cast<int>(n)) state.SkipWithError("a put did not repaint");
  scope->DestroyControlWindow();
  DestroyWindow(parent);
}

// The 2 ms a repaint may take.
void TwoMilliseconds(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(2e-3);
}

void LoadDataPuts(benchmark::State& state) { put_all(state, kLoadData); }
void LoadDataCopy(benchmark::State& state) { copy_all(state, kLoadData); }
void ChunkPuts(benchmark::State& state) { put_all(state, kChunk); }
void ChunkCopy(benchmark::State& state) { copy_all(state, kChunk); }
BENCHMARK(LoadDataPuts);
BENCHMARK(LoadDataCopy);
BENCHMARK(ChunkPuts);
BENCHMARK(ChunkCopy);
BENCHMARK(ShownScopeRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoMilliseconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("LoadDataPuts", "LoadDataCopy", "(goal: at most 2)");
  reporter.printRatio("ChunkPuts", "ChunkCopy", "(goal: at most 2)");
  reporter.printRatio("ShownScopeRepaint", "TwoMilliseconds/iterations:1/manual_time", "(goal: below 1)");
  benchmark::Shutdown();
  return 0;
}
