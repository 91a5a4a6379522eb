// The Wire reaches every control through its extender: a put through the extender against the same put on the
// control (goal: within 1.5x), and an event fired to one sink against that put.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "platform/ctl/Control.h"
#include "platform/ole/Container.h"

namespace {

// Measures what an extender adds to a property put, and what firing an event costs, using a
// minimal control with one float property and one event. Both put benchmarks share put_loop and
// differ only in the IDispatch they pass, so their ratio isolates the extender's route. The event
// benchmark connects one counting sink and fires at it directly from the control.
constexpr IID DIID_DGate = fm::guid("{0B5E11A0-0000-4000-8000-00000000BE11}");
constexpr IID DIID_DGateEvents = fm::guid("{0B5E11A0-0000-4000-8000-00000000BE12}");
constexpr CLSID CLSID_Gate = fm::guid("{0B5E11A0-0000-4000-8000-00000000BE13}");

class Gate final : public fm::ctl::Control<Gate> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<Gate>;
    static const fm::DispatchTable table(DIID_DGate, "_DGate", {
        M::prop<&Gate::get_Value, &Gate::put_Value, VT_R4>("Value", 1),
    });
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(DIID_DGateEvents, "_DGateEvents", {{"Changed", 1, {VT_I4}}});
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    // The descriptors refer to each other by address, so each is a function-local static: built on
    // first use and valid for the rest of the run.
    static const fm::CoclassDesc coclass{CLSID_Gate, "Gate", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass klass{&coclass, "Gate Control", 0x20491, 1, {}};
    return klass;
  }
  HRESULT get_Value(float* out) { *out = m_value; return S_OK; }
  HRESULT put_Value(float v) { m_value = v; return S_OK; }
  float m_value = 0;
};

class Sink final : public fm::ComObject<IDispatch> {
 public:
  long calls = 0;
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Counts and returns at once, so the measured time is nearly all on the firing side.
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++calls;
    return S_OK;
  }

 protected:
  // A connection point asks a sink for its event interface by IID. That interface is a
  // dispinterface, so the IDispatch pointer answers for it; the cast fixes which base the void
  // pointer refers to.
  void* query_extra(const IID& riid) override { return riid == DIID_DGateEvents ? static_cast<IDispatch*>(this) : nullptr; }
};

void put_loop(benchmark::State& state, IDispatch* disp) {
  VARIANT arg{};
  arg.vt = VT_R4;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS dp{&arg, &named, 1, 1};
  for (auto _ : state) {
    disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    // dp points at arg, so the next put carries the new value without rebuilding the parameters.
    arg.fltVal += 1;
    benchmark::ClobberMemory();
  }
}

void BM_PutOnControl(benchmark::State& state) {
  auto gate = fm::make_object<Gate>();
  // The volatile pointer hides the object's type from the optimizer, which could otherwise bind
  // Invoke directly and make this baseline unfairly cheap. It owns no reference; gate keeps the
  // control alive through the loop.
  IDispatch* volatile opaque = gate->self_dispatch();
  put_loop(state, opaque);
}
BENCHMARK(BM_PutOnControl);

void BM_PutThroughExtender(benchmark::State& state) {
  auto container = fm::ole::Container::create();
  auto gate = fm::make_object<Gate>();
  fm::ComPtr<fm::ole::Site> site;
  fm::ole::Placement placement;
  placement.name = "Gate1";
  container->place(gate->unknown(), placement, &site);
  IDispatch* volatile opaque = site->extender();
  put_loop(state, opaque);
  container->remove_all();
}
BENCHMARK(BM_PutThroughExtender);

void BM_FireToOneSink(benchmark::State& state) {
  auto gate = fm::make_object<Gate>();
  auto sink = fm::make_object<Sink>();
  DWORD cookie = 0;
  // The cookie identifies this connection and is needed again for Unadvise after the loop.
  gate->event_point().Advise(sink->unknown(), &cookie);
  LONG n = 0;
  for (auto _ : state) {
    // Id 1 is Changed in the event table, and a LONG matches its single VT_I4 parameter.
    gate->FireEvent(1, n++);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sink->calls);
  gate->event_point().Unadvise(cookie);
}
BENCHMARK(BM_FireToOneSink);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_PutThroughExtender", "BM_PutOnControl", "(goal: within 1.5)");
  reporter.printRatio("BM_FireToOneSink", "BM_PutOnControl", "(an event against a put)");
  benchmark::Shutdown();
  return 0;
}
