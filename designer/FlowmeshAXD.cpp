// FlowmeshAXD's entries: one kept class object, registration by script, and the lock count alone deciding
// whether the library can go (its kept objects always live).
#include "designer/Designer.h"
#include "designer/DesignerModule.h"

namespace {

std::string module() { return fm::module_path(reinterpret_cast<const void*>(&module)); }

}  // namespace

extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** p) {
  if (!p) return E_POINTER;
  *p = nullptr;
  if (c != fm::designer::CLSID_Flowmesh) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = fm::ComPtr<IClassFactory>::adopt(fm::designer::designer_class_object());
  return factory->QueryInterface(i, p);
}
extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() {
  return fm::designer::designer_module_locks() == 0 ? S_OK : S_FALSE;
}
extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {
  return fm::designer::register_designer(fm::designer::feature_table(), module());
}
extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {
  return fm::designer::unregister_designer(fm::designer::feature_table(), module());
}
// Tests: the next request makes a new class object and designer.
extern "C" [[gnu::visibility("default")]] void FmDiscardForTest() { fm::designer::discard_designer_class_object(); }
