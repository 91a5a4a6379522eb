// One wired run of an FmCore block: a ControlIn put by DISPID runs the block, which fires RunBlock, StatusReady,
// ErrorOut and ControlOut to one sink each, every sink behind the application-quit test of the loop-stack service
// (Nestbay loaded as in a program). The baseline does the same work by direct C++ calls.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/RatioReporter.h"
#include "core/blocks/FMBaseCtrl.h"
#include "core/nestbay/LoopStackInterfaces.h"

namespace {

using namespace fmcore;

// The event id must stay the one CountingSink answers to: a connection point asks a sink for its
// event interface when it is advised.
constexpr CLSID CLSID_BenchBlock = fm::guid("{5B0C7E41-8D2A-4F6B-9C3E-2A7D1E4F8B60}");
constexpr IID IID_DBenchBlock = fm::guid("{5B0C7E42-8D2A-4F6B-9C3E-2A7D1E4F8B60}");
constexpr IID IID_DBenchBlockEvents = fm::guid("{5B0C7E43-8D2A-4F6B-9C3E-2A7D1E4F8B60}");

// A User-like block: one input, its value carried to Value; the first-generation run.
class BenchBlock final : public Block<BenchBlock> {
 public:
  BenchBlock() : Block(2) {}
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<BenchBlock>;
    // DISPID 1 given to Value here is the number that GroupOfDispid tests for, so the two must
    // change together.
    static const fm::DispatchTable table = make_block_dispatch_table(
        IID_DBenchBlock, "BenchBlock", {M::prop<&BenchBlock::get_Value, &BenchBlock::put_Value, VT_I4>("Value", 1)},
        protocol_members<BenchBlock>(), 1);
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table(IID_DBenchBlockEvents, "_DBenchBlockEvents", protocol_events());
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    // The descriptor keeps the addresses of both tables, so they must live as long as it does.
    // Function-local statics give that: each is built on first use and lasts until the program
    // ends.
    static const fm::CoclassDesc coclass{CLSID_BenchBlock, "BenchBlock", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass c{&coclass, "BenchBlock Control", kMiscStatus, 1, {}};
    return c;
  }
  HRESULT get_Value(LONG* out) { *out = m_value; return S_OK; }
  // The value is stored before InputPut, so whatever that call sets off already finds the new one.
  HRESULT put_Value(LONG v) { m_value = v; SetModifiedFlag(); InputPut(1); return S_OK; }

 protected:
  LONG GroupOfDispid(DISPID d) override { return d == 1 ? 2 : CFMBaseCtrl::GroupOfDispid(d); }
  void ExecuteBlock() override {
    // A guard that tests false ends the call before any status is reset or any event goes out.
    // Otherwise it stays in force until the method returns, on the cancelled path too.
    RunGuard run(*this);
    if (!run) return;
    // Cleared before RunBlock fires, because the flag is read right after it; a TRUE left from an
    // earlier run would cancel this one.
    m_cancel_block = FALSE;
    m_status_code = 0;
    m_status_text = kNoErrors;
    FireBlockEvent(EVENT_RunBlock);
    // A cancelled run leaves the value as it was and fires ValidateGroup in place of the remaining
    // events.
    if (m_cancel_block) {
      FireBlockEvent(EVENT_ValidateGroup, LONG{0});
      return;
    }
    // Raised before StatusReady, so a sink that reads Value during that event gets this run's
    // result: 1 after the first run from 0.
    ++m_value;
    FireBlockEvent(EVENT_StatusReady);
    // The run's fourth event comes from this call; the other three are fired directly by this
    // method.
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
  }

 private:
  LONG m_value = 0;
};

// A sink that counts what reaches it.
class CountingSink final : public fm::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Counts an event whatever its DISPID, and writes to no argument or result, so this sink never
  // cancels a run.
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++calls;
    return S_OK;
  }
  long calls = 0;

 protected:
  void* query_extra(const IID& riid) override {
    return riid == IID_DBenchBlockEvents ? static_cast<IDispatch*>(this) : nullptr;
  }
};

// Nestbay as a program has it: its manager class offered to this process from the built library.
IClassFactory* g_nestbay = nullptr;
// Needs g_nestbay to be set, which is why load_nestbay registers this function only after it has
// the factory.
HRESULT create_manager(const IID& riid, void** ppv) { return g_nestbay->CreateInstance(nullptr, riid, ppv); }
bool load_nestbay() {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // readlink returns -1 on failure and writes no terminator, so the string below is built from the
  // returned length.
  if (n <= 0) return false;
  std::string dir(exe, static_cast<std::size_t>(n));
  // The library is found relative to the program, not the working directory: /x/bench/prog gives
  // /x/bench/../lib/Nestbay.so.
  dir = dir.substr(0, dir.rfind('/'));
  // RTLD_NOW resolves the symbols at load, so a missing function fails here and not in the timed
  // loop. The handle is never closed, since the factory's code lives in the library.
  void* lib = dlopen((dir + "/../lib/Nestbay.so").c_str(), RTLD_NOW);
  if (!lib) return false;
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(lib, "DllGetClassObject"));
  if (!get || FAILED(get(CLSID_LoopStackManager, IID_IClassFactory, reinterpret_cast<void**>(&g_nestbay)))) return false;
  fm::add_class_object(CLSID_LoopStackManager, &create_manager);
  return true;
}

void BM_ControlInRunsTheBlock(benchmark::State& state) {
  // Declared first, so it is destroyed last and outlives the block and the sink.
  fm::LoopStackClientRef hold;
  auto block = fm::make_object<BenchBlock>();
  auto sink = fm::make_object<CountingSink>();
  DWORD cookie = 0;
  block->event_point().Advise(sink->unknown(), &cookie);
  // Reading the pointer back from a volatile keeps the compiler from knowing the object's class,
  // so the Invoke below stays a real virtual call.
  IDispatch* volatile opaque = static_cast<IDispatch*>(block->unknown());
  IDispatch* disp = opaque;
  VARIANT arg{};
  arg.vt = VT_BOOL;
  arg.boolVal = VARIANT_TRUE;
  // Automation expects the new value of a property put to be a named argument with this DISPID.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS dp{&arg, &named, 1, 1};
  for (auto _ : state) {
    disp->Invoke(DISPID_ControlIn, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr,
                 nullptr);
  }
  // The loop drops each HRESULT, so this count is what shows a failed run: 1000 iterations must
  // give 4000 calls.
  if (sink->calls != 4 * static_cast<long>(state.iterations())) state.SkipWithError("the run did not reach the sink");
  state.SetItemsProcessed(state.iterations());
  block->event_point().Unadvise(cookie);
}
BENCHMARK(BM_ControlInRunsTheBlock);

// The same work in plain C++: the value, the status text, four callbacks.
struct DirectBlock {
  long value = 0;
  std::string status_text;
  std::function<void(int)> sink;
  // Keeps the block's event order but has no guard and no cancel test.
  void control_in() {
    status_text = kNoErrors;
    sink(EVENT_RunBlock);
    ++value;
    sink(EVENT_StatusReady);
    sink(EVENT_ErrorOut);
    sink(EVENT_ControlOut);
  }
};

void BM_DirectCall(benchmark::State& state) {
  long calls = 0;
  DirectBlock block;
  block.sink = [&calls](int) { ++calls; };
  DirectBlock* volatile opaque = &block;
  for (auto _ : state) opaque->control_in();
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCall);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Loading comes before the benchmarks run, and a failure is only reported: the ratio is still
  // measured.
  if (!load_nestbay()) std::printf("Nestbay not found: the quit test runs without a manager\n");
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_ControlInRunsTheBlock", "BM_DirectCall", "(runs per second in items_per_second)");
  benchmark::Shutdown();
  return 0;
}
