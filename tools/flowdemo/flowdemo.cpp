// flowdemo: creates the test library's Gauge by ProgID, drives it late-bound, listens to its events and prints
// the trace. Uses $FLOWMESH_ROOT, else the build's own root (where the build registered the deliverables).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Events.h"
#include "platform/services/MachineRoot.h"

namespace {

std::filesystem::path build_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path().parent_path();
}

VARIANT number(LONG n) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

int fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "flowdemo: %s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
  return 1;
}

}  // namespace

int main() {
  if (!std::getenv("FLOWMESH_ROOT")) fm::set_machine_root(build_dir() / "root");
  const HRESULT init = OleInitialize(nullptr);
  std::printf("flowdemo: object model demo (machine root %s)\n", fm::machine_root().string().c_str());

  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"ComTest.Gauge", &clsid);
  if (FAILED(hr)) {
    // Not in this root yet: register the test library that the build put beside this program.
    const auto lib = build_dir() / "lib" / "comtest.so";
    std::printf("registering %s\n", lib.string().c_str());
    if (SUCCEEDED(hr = fm::register_library(lib.string()))) hr = CLSIDFromProgID(u"ComTest.Gauge", &clsid);
  }
  if (FAILED(hr)) return fail("CLSIDFromProgID(\"ComTest.Gauge\")", hr);
  std::printf("ComTest.Gauge is %s\n", fm::guid_string(clsid).c_str());
  fm::ComPtr<IDispatch> gauge;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, gauge.put_void());
  if (FAILED(hr)) return fail("CoCreateInstance", hr);

  // Listen on the default source interface; name the events from its type information.
  fm::ComPtr<ITypeInfo> events = fm::source_type_info(gauge.get());
  fm::EventConnection connection = fm::connect_events(gauge.get(), [&](DISPID id, DISPPARAMS* dp) {
    std::string text = "  event " + fm::member_name(events.get(), id) + "(";
    for (UINT i = dp->cArgs; i-- > 0;) text += fm::describe(dp->rgvarg[i]) + (i ? ", " : "");
    std::printf("%s)\n", text.c_str());
  }, &hr);
  if (!connection) return fail("connecting to the events", hr);

  fm::DispatchDriver driver(gauge);
  std::printf("put Count = 5\n");
  driver.put("Count", number(5));
  std::printf("call Tick twice\n");
  driver.call("Tick");
  driver.call("Tick");
  fm::Variant v;
  driver.get("count", &v);
  std::printf("get Count -> %s\n", fm::describe(v).c_str());
  const VARIANT args[] = {number(10), number(4)};
  driver.call("Subtract", args, &v);
  std::printf("call Subtract(10, 4) -> %s\n", fm::describe(v).c_str());
  hr = driver.get("Reset", &v);
  std::printf("get Reset -> 0x%08X %s\n", static_cast<unsigned>(hr), driver.fault().description.c_str());

  connection.disconnect();
  gauge = nullptr;
  if (init == S_OK) OleUninitialize();
  std::printf("done\n");
  return 0;
}
