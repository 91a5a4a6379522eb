// The engine reads every monitoring option, a CheckBox's Value, by DISPID through the placed control's extender,
// 217 times a chunk: one such get against a microsecond (goal: below 1), and against the same get on the control.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "platform/ole/Container.h"
#include "uicontrols/CheckBox.h"

namespace {

constexpr DISPID kValue = 0x68030002;

// Both benchmarks of the get run this one loop, so their difference comes from the dispatch
// pointer alone. The VARIANT is reused without a VariantClear between gets because a boolean owns
// no memory.
void get_loop(benchmark::State& state, IDispatch* disp) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT out{};
  for (auto _ : state) {
    disp->Invoke(kValue, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    benchmark::DoNotOptimize(out.boolVal);
  }
}

void BM_CheckBoxValueOnControl(benchmark::State& state) {
  auto box = fm::make_object<fmui::CheckBox>();
  // Reading the pointer through a volatile hides the object's concrete type from the compiler,
  // which could otherwise turn the virtual Invoke into a direct call.
  IDispatch* volatile opaque = box->self_dispatch();
  get_loop(state, opaque);
}
BENCHMARK(BM_CheckBoxValueOnControl);

void BM_CheckBoxValueThroughExtender(benchmark::State& state) {
  auto container = fm::ole::Container::create();
  auto box = fm::make_object<fmui::CheckBox>();
  fm::ComPtr<fm::ole::Site> site;
  fm::ole::Placement placement;
  placement.name = "Check1";
  container->place(box->unknown(), placement, &site);
  box->inner().click();
  IDispatch* volatile opaque = site->extender();
  get_loop(state, opaque);
  container->remove_all();
}
BENCHMARK(BM_CheckBoxValueThroughExtender);

void BM_OneMicrosecond(benchmark::State& state) {
  // The reported time is a fixed 1 us, so a ratio against it reads as microseconds: a get of 250
  // ns prints 0.25.
  for (auto _ : state) state.SetIterationTime(1e-6);
}
// Manual time and the fixed single iteration become part of the reported name, which main must
// spell out in full for printRatio.
BENCHMARK(BM_OneMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_CheckBoxValueThroughExtender", "BM_OneMicrosecond/iterations:1/manual_time",
                      "(goal: below 1, under a microsecond a get)");
  reporter.printRatio("BM_CheckBoxValueThroughExtender", "BM_CheckBoxValueOnControl", "(the extender's share)");
  benchmark::Shutdown();
  return 0;
}
