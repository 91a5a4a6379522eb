// flowdemo: creates the test library's Gauge by ProgID, drives it late-bound, listens to its events and prints
// the trace. Uses $FLOWMESH_ROOT, else the build's own root (where the build registered the deliverables).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Events.h"
#include "platform/services/MachineRoot.h"

namespace {

// The Gauge's outgoing interface, as the demo knows it: from the object's own class information.
class TraceSink final : public fm::ComObject<IDispatch> {
 public:
  TraceSink(const IID& events, fm::ComPtr<ITypeInfo> info) : m_events(events), m_info(std::move(info)) {}

  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID& riid, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    BSTR name = nullptr;
    UINT got = 0;
    std::string text = "event " + std::to_string(id);
    if (m_info && SUCCEEDED(m_info->GetNames(id, &name, 1, &got)) && got == 1) {
      text = "event " + fm::detail::bstr_to_utf8(name);
      SysFreeString(name);
    }
    if (dp && dp->cArgs == 1 && dp->rgvarg[0].vt == VT_I4) text += "(" + std::to_string(dp->rgvarg[0].lVal) + ")";
    std::printf("  %s\n", text.c_str());
    return S_OK;
  }

 protected:
  void* query_extra(const IID& riid) override { return riid == m_events ? static_cast<IDispatch*>(this) : nullptr; }

 private:
  IID m_events;
  fm::ComPtr<ITypeInfo> m_info;
};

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
  if (!std::getenv("FLOWMESH_ROOT")) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) fm::set_machine_root(exe.parent_path().parent_path() / "root");
  }
  const HRESULT init = OleInitialize(nullptr);
  std::printf("flowdemo: object model demo (machine root %s)\n", fm::machine_root().string().c_str());

  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"ComTest.Gauge", &clsid);
  if (FAILED(hr)) {
    // Not in this root yet: register the test library that the build put beside this program.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto lib = exe.parent_path().parent_path() / "lib" / "comtest.so";
    std::printf("registering %s\n", lib.string().c_str());
    if (!ec && SUCCEEDED(fm::register_library(lib.string()))) hr = CLSIDFromProgID(u"ComTest.Gauge", &clsid);
  }
  if (FAILED(hr)) return fail("CLSIDFromProgID(\"ComTest.Gauge\")", hr);
  std::printf("ComTest.Gauge is %s\n", fm::guid_string(clsid).c_str());
  fm::ComPtr<IDispatch> gauge;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, gauge.put_void());
  if (FAILED(hr)) return fail("CoCreateInstance", hr);

  // Find the default source interface and its names, then connect.
  auto info2 = gauge.query<IProvideClassInfo2>();
  GUID events{};
  if (!info2 || FAILED(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events))) return fail("GetGUID", E_NOINTERFACE);
  fm::ComPtr<ITypeInfo> coclass, source;
  if (SUCCEEDED(info2->GetClassInfo(coclass.put()))) {
    for (UINT i = 0; i < 2 && !source; ++i) {
      INT flags = 0;
      HREFTYPE ref = 0;
      if (SUCCEEDED(coclass->GetImplTypeFlags(i, &flags)) && (flags & IMPLTYPEFLAG_FSOURCE) &&
          SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)))
        coclass->GetRefTypeInfo(ref, source.put());
    }
  }
  fm::ComPtr<IConnectionPoint> point;
  auto container = gauge.query<IConnectionPointContainer>();
  if (!container || FAILED(container->FindConnectionPoint(events, point.put()))) return fail("FindConnectionPoint", E_FAIL);
  auto sink = fm::make_object<TraceSink>(events, source);
  DWORD cookie = 0;
  if (FAILED(hr = point->Advise(sink->unknown(), &cookie))) return fail("Advise", hr);

  fm::DispatchDriver driver(gauge);
  std::printf("put Count = 5\n");
  driver.put("Count", number(5));
  std::printf("call Tick twice\n");
  driver.call("Tick");
  driver.call("Tick");
  VARIANT v{};
  driver.get("count", &v);
  std::printf("get Count -> %d\n", static_cast<int>(v.lVal));
  const VARIANT args[] = {number(10), number(4)};
  driver.call("Subtract", args, &v);
  std::printf("call Subtract(10, 4) -> %d\n", static_cast<int>(v.lVal));
  hr = driver.get("Reset", &v);
  std::printf("get Reset -> 0x%08X %s\n", static_cast<unsigned>(hr), driver.fault().description.c_str());

  point->Unadvise(cookie);
  point = nullptr;
  gauge = nullptr;
  if (init == S_OK) OleUninitialize();
  std::printf("done\n");
  return 0;
}
