// Late-bound property put through a member table against the direct virtual call it ends in. Goal: Invoke within
// 10x of the direct call (the engine makes about 6,500 late-bound calls per chunk).
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "platform/com/Dispatch.h"

namespace {

// The baseline's only road to put_Interval: a plain interface with one virtual method, apart from
// IDispatch, so that the direct benchmark and the Invoke benchmarks end in the same override.
struct ISetter {
  virtual HRESULT put_Interval(float value) = 0;
};

constexpr IID DIID_Timerish = fm::guid("{0B5E11A0-0000-4000-8000-00000000BE01}");

// Both measured roads lead to one object. Its override of put_Interval serves ISetter callers and
// is also the put registered in the member table.
class Timerish final : public fm::DispatchObject<Timerish>, public ISetter {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Timerish>;
    // Built once, on the first call, and then shared by every instance. The number after each name
    // is the DISPID, so the Invoke(1, ...) calls below reach Interval. Renumbering that entry
    // would make them measure another property.
    static const fm::DispatchTable table(DIID_Timerish, "_DTimerish", {
        M::prop<&Timerish::get_Interval, &Timerish::put_Interval, VT_R4>("Interval", 1),
        M::prop<&Timerish::get_Enabled, &Timerish::put_Enabled, VT_BOOL>("Enabled", 2),
        M::prop<&Timerish::get_Count, &Timerish::put_Count, VT_I4>("Count", 3),
    });
    return table;
  }
  HRESULT get_Interval(float* out) { *out = m_interval; return S_OK; }
  HRESULT put_Interval(float value) override { m_interval = value; return S_OK; }
  HRESULT get_Enabled(VARIANT_BOOL* out) { *out = m_enabled; return S_OK; }
  HRESULT put_Enabled(VARIANT_BOOL v) { m_enabled = v; return S_OK; }
  HRESULT get_Count(LONG* out) { *out = m_count; return S_OK; }
  HRESULT put_Count(LONG v) { m_count = v; return S_OK; }
  float interval() const { return m_interval; }

 private:
  float m_interval = 0;
  VARIANT_BOOL m_enabled = 0;
  LONG m_count = 0;
};

void BM_DirectVirtualPut(benchmark::State& state) {
  auto obj = fm::make_object<Timerish>();
  ISetter* volatile opaque = obj.get();  // keeps the call virtual
  ISetter* setter = opaque;
  float v = 0;
  for (auto _ : state) {
    setter->put_Interval(v);
    v += 1;
    benchmark::ClobberMemory();
  }
  // Reading the value back after the loop keeps the last store observable to the optimizer.
  benchmark::DoNotOptimize(obj->interval());
}
BENCHMARK(BM_DirectVirtualPut);

// As the main program puts it: by DISPID, the value as R4, named DISPID_PROPERTYPUT.
void BM_InvokePutSameType(benchmark::State& state) {
  auto obj = fm::make_object<Timerish>();
  IDispatch* volatile opaque = obj.get();
  IDispatch* disp = opaque;
  VARIANT arg{};
  arg.vt = VT_R4;
  DISPID named = DISPID_PROPERTYPUT;
  // One argument, and that one named: COM asks for DISPID_PROPERTYPUT as the name of the value in
  // a put. The struct holds pointers, so raising arg in the loop changes the next call's value
  // without rebuilding anything here.
  DISPPARAMS dp{&arg, &named, 1, 1};
  for (auto _ : state) {
    disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    arg.fltVal += 1;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(obj->interval());
}
BENCHMARK(BM_InvokePutSameType);

// The same put with a value that needs coercion (R8 to R4).
void BM_InvokePutCoerced(benchmark::State& state) {
  auto obj = fm::make_object<Timerish>();
  IDispatch* volatile opaque = obj.get();
  IDispatch* disp = opaque;
  VARIANT arg{};
  // Interval is declared VT_R4, so an R8 argument has to be converted on each call. Everything
  // else matches BM_InvokePutSameType, which leaves the difference between the two as the price of
  // the coercion.
  arg.vt = VT_R8;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS dp{&arg, &named, 1, 1};
  for (auto _ : state) {
    disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    arg.dblVal += 1;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(obj->interval());
}
BENCHMARK(BM_InvokePutCoerced);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must match the registered benchmarks, and the run has to come first, since the
  // reporter gathers its times there.
  reporter.printRatio("BM_InvokePutSameType", "BM_DirectVirtualPut", "(goal: within 10)");
  reporter.printRatio("BM_InvokePutCoerced", "BM_DirectVirtualPut", "(coerced R8 to R4)");
  benchmark::Shutdown();
  return 0;
}
