// Class objects and creation: IClassFactory, CoGetClassObject and CoCreateInstance (every context served in
// process), names to CLSIDs, OleInitialize, and the deliverables: shared libraries that declare their classes once
// with FM_DELIVERABLE and get DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Memory.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Unknown.h"

struct IClassFactory : IUnknown {
  static constexpr const IID& iid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, const IID& riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// OLEMISC bits, kept as data per class.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
constexpr DWORD OLEMISC_STATIC = 0x8;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;

// Every context is served by loading the library into this process.
HRESULT CoGetClassObject(const CLSID& rclsid, DWORD dwClsContext, void* pServerInfo, const IID& riid, void** ppv);
HRESULT CoCreateInstance(const CLSID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, const IID& riid, void** ppv);
// A ProgID ("FmCore.ForLoop.1", "FmCore.ForLoop" through CurVer) or a "Library.Coclass" name, without case.
HRESULT CLSIDFromProgID(const OLECHAR* lpszProgID, CLSID* lpclsid);
// "{...}" text, else a name as CLSIDFromProgID takes it.
HRESULT CLSIDFromString(const OLECHAR* lpsz, CLSID* pclsid);
// The versioned ProgID of a registered class; the caller frees it with CoTaskMemFree.
HRESULT ProgIDFromCLSID(const CLSID& clsid, OLECHAR** lplpszProgID);

// S_OK the first time on the thread, S_FALSE when nested; uninitialise once per success.
HRESULT OleInitialize(void* pvReserved);
void OleUninitialize();
HRESULT CoInitialize(void* pvReserved);
void CoUninitialize();
HRESULT OleRun(IUnknown* pUnknown);
void InitCommonControls();

using LPFNGETCLASSOBJECT = HRESULT (*)(const CLSID&, const IID&, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();

namespace fm {

// ---- Deliverables: the classes of one shared library, declared once ------------------------------------------

struct ClassDecl {
  CLSID clsid{};
  std::string coclass{};          // "ForLoop": with the library's name it gives "FMCORELib.ForLoop"
  std::string prog_id{};         // "FmCore.ForLoop.1"; the version-independent one drops the last ".n"
  std::string user_type_name{};  // "ForLoop Control"
  DWORD misc_status = 0;         // OLEMISC bits, written under MiscStatus\1
  bool control = true;           // writes Control, Insertable and ToolboxBitmap32
  bool insertable = true;
  int toolbox_bitmap = 0;
  std::vector<GUID> categories{};  // Implemented Categories
  // false: a class object only (a helper class, a page, a base): registration writes nothing for it and it is
  // created by CLSID once its library is loaded.
  bool registered = true;
  HRESULT (*create)(const IID& riid, void** ppv) = nullptr;  // a new object
  // Instead of a new factory per request, a kept class object (the designer's): returns it with a reference.
  IClassFactory* (*class_object)() = nullptr;
};

struct Deliverable {
  std::string name{};                        // "FmCore": also the library's file name
  const TypeLibDesc* type_library = nullptr; // written under HKCR\TypeLib first, removed first
  std::vector<ClassDecl> classes{};
  // Unregistration removes the classes only, leaves the type library and always answers S_OK (the designer's).
  bool lenient_unregister = false;
};

// `create` for a class made with fm::make_object<T>() and no arguments.
template <class T>
HRESULT create_instance(const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<T> obj = make_object<T>();
  return obj->QueryInterface(riid, ppv);
}

// The declaration of a class that has a coclass description (T::coclass()): CLSID and coclass name come from
// there, creation is fm::make_object<T>(). The rest (ProgID, texts, OLEMISC, flags) is filled in after.
template <class T>
ClassDecl class_decl(std::string prog_id, std::string user_type_name, DWORD misc_status = 0) {
  const CoclassDesc& c = T::coclass();
  ClassDecl d;
  d.clsid = c.clsid;
  d.coclass = c.name;
  d.prog_id = std::move(prog_id);
  d.user_type_name = std::move(user_type_name);
  d.misc_status = misc_status;
  d.create = &create_instance<T>;
  return d;
}

// A factory over a `create` function; aggregation is refused. Defined here so that each library counts its own
// locks (deliverables are built with hidden symbols).
class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(HRESULT (*create)(const IID&, void**)) : m_create(create) {}
  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    struct CountHere {  // what is made now counts in this library
      std::atomic<long>* outside = std::exchange(detail::constructing_module(), &g_module_objects);
      ~CountHere() { detail::constructing_module() = outside; }
    } count_here;
    return m_create(riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) g_module_locks.fetch_add(1);
    else g_module_locks.fetch_sub(1);
    return S_OK;
  }

 private:
  HRESULT (*m_create)(const IID&, void**);
};

inline HRESULT deliverable_get_class_object(const Deliverable& d, const CLSID& clsid, const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassDecl& c : d.classes) {
    if (c.clsid != clsid) continue;
    if (c.class_object) {
      ComPtr<IClassFactory> kept = ComPtr<IClassFactory>::adopt(c.class_object());
      return kept ? kept->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
    }
    if (!c.create) return CLASS_E_CLASSNOTAVAILABLE;
    return make_object<ClassFactory>(c.create)->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Registration entries, for the FM_DELIVERABLE macro. `module` is any address inside the library.
HRESULT deliverable_register(const Deliverable& d, const void* module);
HRESULT deliverable_unregister(const Deliverable& d, const void* module);

// Test seam: the next registrations or unregistrations of the named deliverable fail at this step.
enum class RegistrationFault { None, TypeLibrary, Class };
void inject_registration_fault(std::string_view deliverable, RegistrationFault fault);
// The fault injected for a deliverable that registers itself its own way (a registration script).
RegistrationFault registration_fault_for(std::string_view deliverable);

// Class objects this process offers without a library (a test's classes, the demo's): found before the registry.
// Returns a cookie for revoke_class_object.
DWORD add_class_object(const CLSID& clsid, HRESULT (*create)(const IID&, void**));
void revoke_class_object(DWORD cookie);

// Test seam: CoCreateInstance and CoGetClassObject of this class fail with the code given (S_OK: no longer).
void inject_creation_fault(const CLSID& clsid, HRESULT hr);

// Forgets the faults, the process's own class objects and this thread's OleInitialize depth (per-test reset).
// Loaded libraries stay loaded.
void reset_class_registry();

// Path of the shared library (or program) that holds an address.
std::string module_path(const void* address);

// Loads a library and runs its DllRegisterServer or DllUnregisterServer into the current machine root.
HRESULT register_library(const std::string& path, bool unregister = false);

}  // namespace fm

// In exactly one source file of a deliverable: the four entries over the declaration that the function gives.
//   const fm::Deliverable& comtest_deliverable();
//   FM_DELIVERABLE(comtest_deliverable)
#define FM_DELIVERABLE(declaration)                                                                            \
  extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** p) { \
    return fm::deliverable_get_class_object(declaration(), c, i, p);                                            \
  }                                                                                                             \
  extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() {                                        \
    return fm::g_module_objects.load() == 0 && fm::g_module_locks.load() == 0 ? S_OK : S_FALSE;                \
  }                                                                                                             \
  extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {                                      \
    return fm::deliverable_register(declaration(), reinterpret_cast<const void*>(&DllRegisterServer));          \
  }                                                                                                             \
  extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {                                    \
    return fm::deliverable_unregister(declaration(), reinterpret_cast<const void*>(&DllUnregisterServer));      \
  }                                                                                                             \
  extern "C" [[gnu::visibility("default")]] const fm::Deliverable* FmDeliverable() { return &declaration(); }
