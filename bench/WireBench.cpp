// The main road of one block of samples through the wiring alone: a source block's DataReady carries a 4 x 217 R4
// array through wires 17 and 52 (one ring) to User5 and User4, on through wires 16, 15 and 25 to User1, User2 and
// User3, with the host handlers of User5 and User1 putting the Values. FmCore, Wire and Nestbay are loaded from
// the build and the blocks sit on a form loaded from a layout file, as in the program. The baseline does the same
// copies and handler work by direct C++ calls.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/ctl/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"

namespace {

using fm::ComPtr;
using fm::Variant;

constexpr CLSID CLSID_BenchSource = fm::guid("{7A41C2D0-5E3B-4C8F-A1D2-3B4C5D6E7F80}");
constexpr IID IID_DBenchSource = fm::guid("{7A41C2D1-5E3B-4C8F-A1D2-3B4C5D6E7F80}");
constexpr IID IID_DBenchSourceEvents = fm::guid("{7A41C2D2-5E3B-4C8F-A1D2-3B4C5D6E7F80}");

// The head of the road: a Value and a DataReady event without arguments.
class BenchSource final : public fm::ctl::Control<BenchSource> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<BenchSource>;
    static const fm::DispatchTable t(IID_DBenchSource, "_DBenchSource", {
        M::prop<&BenchSource::get_Value, &BenchSource::put_Value, VT_VARIANT>("Value", 1),
    });
    return t;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable t(IID_DBenchSourceEvents, "_DBenchSourceEvents", {{"DataReady", 1, {}}});
    return t;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::CoclassDesc c{CLSID_BenchSource, "BenchSource", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass k{&c, "BenchSource", OLEMISC_SETCLIENTSITEFIRST, 0, {}};
    return k;
  }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v) { return m_value.copy_from(v); }
  void data_ready() { FireEvent(1); }
  Variant m_value;
};

class RoadForm final : public fm::forms::FormClass<RoadForm> {
 public:
  using FormClass::FormClass;
};

std::string wire(const char* name, const char* source, const char* sink, int group = 0) {
  std::string text = std::string("  Begin WIRE.WireCtrl.1 ") + name + "\n    Source = \"" + source + "\"\n    Sink = \"" +
                     sink + "\"\n";
  if (group) text += "    SourceGroup = " + std::to_string(group) + "\n";
  return text + "  End\n";
}

Variant make_chunk() {
  fm::SafeArray a = fm::SafeArray::create(VT_R4, {{4, 0}, {217, 0}});
  auto e = a.elements<float>();
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<float>(i);
  return Variant(std::move(a));
}

std::string g_setup_error;
RoadForm* g_form = nullptr;
BenchSource* g_source = nullptr;
long g_user3_runs = 0;

bool set_up_road() {
  const auto root = std::filesystem::temp_directory_path() / ("wire_bench_" + std::to_string(getpid()));
  fm::set_machine_root(root);
  OleInitialize(nullptr);
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::filesystem::path lib = std::filesystem::path(std::string(exe, n > 0 ? n : 0)).parent_path().parent_path() / "lib";
  {
    fm::reg::DeferredWrites batch;
    for (const char* d : {"Nestbay", "FmCore", "Wire"})
      if (FAILED(fm::register_library((lib / (std::string(d) + ".so")).string()))) {
        g_setup_error = std::string(d) + " could not be registered";
        return false;
      }
    const std::string clsid = fm::guid_string(CLSID_BenchSource);
    RegSetValueA(HKEY_CLASSES_ROOT, "Bench.Source\\CLSID", REG_SZ, clsid.c_str(), static_cast<DWORD>(clsid.size()));
  }
  fm::add_class_object(CLSID_BenchSource, &fm::create_instance<BenchSource>);
  const std::string layout = "Form Form1\n  Begin Bench.Source Source1\n  End\n"
                             "  Begin FmCore.User.1 User5\n  End\n  Begin FmCore.User.1 User4\n  End\n"
                             "  Begin FmCore.User.1 User1\n  End\n  Begin FmCore.User.1 User2\n  End\n"
                             "  Begin FmCore.User.1 User3\n  End\n" +
                             wire("Wire17", "Form1.Source1.DataReady:Value", "Form1.User5.InputX", 1) +
                             wire("Wire52", "Form1.Source1.DataReady:Value", "Form1.User4.InputX", 1) +
                             wire("Wire16", "Form1.User5.StatusReady:Value", "Form1.User1.InputX") +
                             wire("Wire15", "Form1.User1.StatusReady:Value", "Form1.User2.InputX") +
                             wire("Wire25", "Form1.User4.StatusReady:Value", "Form1.User3.InputX") + "End\n";
  const auto host = fm::map_path("C:\\bench\\Form1.layout");
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << layout;
  fm::forms::register_form_class("Form1", [] {
    return ComPtr<fm::forms::Form>(fm::make_object<RoadForm>("Form1", "C:\\bench\\Form1.layout"));
  });
  g_form = fm::forms::form_as<RoadForm>("Form1");
  static ComPtr<IDispatch> user5, user1, user4;
  g_form->on("Form_Load", [](fm::forms::EventArgs&) {
    user5 = g_form->control("User5");
    user1 = g_form->control("User1");
    user4 = g_form->control("User4");
    fm::forms::call(g_form->control("Wire17"), "Initialize");
  });
  // The host handlers, as the engine's (members resolved once): User5 passes its input on, User1 hands it to
  // User4 and passes it on.
  static DISPID input_x = DISPID_UNKNOWN, value = DISPID_UNKNOWN;
  g_form->on("User5_RunBlock", [](fm::forms::EventArgs&) {
    fm::DispatchDriver d(user5);
    Variant x;
    d.get(input_x, &x);
    d.put(value, x);
  });
  g_form->on("User1_RunBlock", [](fm::forms::EventArgs&) {
    fm::DispatchDriver d(user1);
    Variant x;
    d.get(input_x, &x);
    fm::DispatchDriver(user4).put(value, x);
    d.put(value, x);
  });
  g_form->on("User3_RunBlock", [](fm::forms::EventArgs&) { ++g_user3_runs; });
  if (FAILED(g_form->Load())) {
    g_setup_error = g_form->load_error();
    return false;
  }
  input_x = fm::dispid_of(user1.get(), "InputX");
  value = fm::dispid_of(user1.get(), "Value");
  Variant obj = fm::forms::get(g_form->control("Source1"), "Object");
  g_source = static_cast<BenchSource*>(static_cast<fm::ctl::ControlBase*>(obj.pdispVal));
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  return true;
}

void BM_ChunkThroughTheWiring(benchmark::State& state) {
  if (!g_source) {
    state.SkipWithError(("the road could not be set up: " + g_setup_error).c_str());
    return;
  }
  g_source->m_value = make_chunk();
  const long before = g_user3_runs;
  for (auto _ : state) g_source->data_ready();
  if (g_user3_runs - before != static_cast<long>(state.iterations()))
    state.SkipWithError(("a chunk did not reach User3: " + std::to_string(g_user3_runs - before) + " of " + std::to_string(state.iterations())).c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkThroughTheWiring);

// The same copies by direct calls: each wire copies the value into its sink's input, each handler copies it on.
struct DirectUser {
  Variant input, value;
};

void BM_ChunkByDirectCalls(benchmark::State& state) {
  const Variant chunk = make_chunk();
  DirectUser user5, user4, user1, user2, user3;
  DirectUser* volatile opaque = &user3;
  for (auto _ : state) {
    user5.input = chunk;  // wire 17
    user5.value = user5.input;
    user1.input = user5.value;  // wire 16
    user4.value = user1.input;
    user1.value = user1.input;
    user2.input = user1.value;  // wire 15
    user4.input = chunk;        // wire 52
    opaque->input = user4.value;  // wire 25
    benchmark::DoNotOptimize(opaque->input.vt);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkByDirectCalls);

// The budget of one chunk through the wiring: 10 us, i.e. 100,000 chunks a second.
void BM_TenMicroseconds(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(10e-6);
}
BENCHMARK(BM_TenMicroseconds)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!set_up_road()) std::printf("the road could not be set up: %s\n", g_setup_error.c_str());
  fm::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_ChunkThroughTheWiring", "BM_TenMicroseconds/iterations:1/manual_time",
                      "(goal: below 1, at least 100,000 chunks a second)");
  reporter.printRatio("BM_ChunkThroughTheWiring", "BM_ChunkByDirectCalls", "(the same copies by direct calls)");
  fm::forms::reset_forms_for_test();
  std::error_code ec;
  std::filesystem::remove_all(fm::machine_root(), ec);
  benchmark::Shutdown();
  return 0;
}
