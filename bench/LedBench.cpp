// The LED's put path as the engine drives it: the start-up blink of the training window's strip (8 x 20,001 puts
// of True, then of False, nothing pumped in between) and the two rail LEDs put once per sample for one chunk of
// 217 samples. Both LEDs sit in a hidden window, unwired, as in the program. Baselines: the same number of dispatch
// puts that change nothing (a Style put of the present style), and a thousandth of the 0.72 s a chunk lasts.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/RatioReporter.h"
#include "instruments/switches/LedCtrl.h"
#include "platform/win/Window.h"

namespace {

using fmvi::CLedCtrl;

constexpr int kBlinks = 8;
constexpr int kPutsPerHalf = 20001;
constexpr int kChunkSamples = 217;

// A LED with its control window inside a hidden parent.
struct HiddenLed {
  HiddenLed() {
    parent = CreateWindowEx(0, "Static", "Form5", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    led = fm::make_object<CLedCtrl>();
    led->CreateControlWindow(parent, RECT{0, 0, 200, 20});
    disp = static_cast<IDispatch*>(led.get());
  }
  ~HiddenLed() {
    led->DestroyControlWindow();
    DestroyWindow(parent);
  }
  void put(DISPID dispid, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &named, 1, 1};
    disp->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
  }
  HWND parent = nullptr;
  fm::ComPtr<CLedCtrl> led;
  IDispatch* disp = nullptr;
};

VARIANT boolean(bool on) {
  VARIANT v{};
  v.vt = VT_BOOL;
  v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

void BM_LedStartupBlink(benchmark::State& state) {
  HiddenLed led;
  const VARIANT on = boolean(true), off = boolean(false);
  for (auto _ : state) {
    for (int blink = 0; blink < kBlinks; ++blink) {
      for (int i = 0; i < kPutsPerHalf; ++i) led.put(fmvi::DISPID_Led_Value, on);
      for (int i = 0; i < kPutsPerHalf; ++i) led.put(fmvi::DISPID_Led_Value, off);
    }
  }
  if (led.led->lit() || led.led->paint_count() != 0) state.SkipWithError("the blink did not end dark and unpainted");
  state.SetItemsProcessed(state.iterations() * kBlinks * 2 * kPutsPerHalf);
}
BENCHMARK(BM_LedStartupBlink)->Unit(benchmark::kMillisecond);

// As many dispatch puts that change nothing.
void BM_UnchangingPuts(benchmark::State& state) {
  HiddenLed led;
  VARIANT style{};
  style.vt = VT_I2;
  style.iVal = 0;
  for (auto _ : state)
    for (int i = 0; i < kBlinks * 2 * kPutsPerHalf; ++i) led.put(fmvi::DISPID_Led_Style, style);
  state.SetItemsProcessed(state.iterations() * kBlinks * 2 * kPutsPerHalf);
}
BENCHMARK(BM_UnchangingPuts)->Unit(benchmark::kMillisecond);

// The infrared and red rail LEDs, once per sample: against the rail now and then.
void BM_RailLedsOneChunk(benchmark::State& state) {
  HiddenLed ir, red;
  for (auto _ : state) {
    for (int i = 0; i < kChunkSamples; ++i) {
      ir.put(fmvi::DISPID_Led_Value, boolean(i >= 100 && i < 120));
      red.put(fmvi::DISPID_Led_Value, boolean(i % 50 == 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * kChunkSamples * 2);
}
BENCHMARK(BM_RailLedsOneChunk)->Unit(benchmark::kMicrosecond);

// A thousandth of the time one chunk of samples lasts (0.72 s at 300 samples per second).
void BM_ChunkThousandth(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(0.72e-3);
}
BENCHMARK(BM_ChunkThousandth)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);  // ratios need one unit

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_LedStartupBlink", "BM_UnchangingPuts", "(goal: below 4; a value put also revalidates the input, only a change repaints)");
  reporter.printRatio("BM_RailLedsOneChunk", "BM_ChunkThousandth/iterations:1/manual_time",
                      "(goal: below 1, a thousandth of the chunk)");
  benchmark::Shutdown();
  return 0;
}
