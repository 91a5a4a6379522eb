// Finding class objects (the process's own, the registry's InprocServer32 libraries loaded with dlopen, and the
// unregistered classes of libraries already loaded), names to CLSIDs, and self-registration of deliverables.
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "platform/registry/Registry.h"

namespace fm {

namespace {

// An entry exists only once DllGetClassObject was found, so get_class_object is never null. The
// handle is not closed afterwards, which keeps the function and declaration pointers valid.
struct LoadedLibrary {
  std::string path;
  void* handle;
  LPFNGETCLASSOBJECT get_class_object;
  const Deliverable* declaration;  // null for a library without FmDeliverable
};

struct OwnClass {
  DWORD cookie;
  CLSID clsid;
  HRESULT (*create)(const IID&, void**);
};

// The one shared state behind lookup, registration faults and the process's own classes. The mutex
// is not recursive: code that holds it must not call another function that takes it, such as
// registration_fault_for.
struct State {
  std::mutex lock;
  std::deque<LoadedLibrary> libraries;  // stable addresses: entries are handed out
  std::vector<OwnClass> own;
  // Not rewound by reset_class_registry, so a cookie from before a reset cannot revoke a class
  // added after it.
  DWORD next_cookie = 1;
  std::vector<std::pair<CLSID, HRESULT>> creation_faults;
  std::map<std::string, RegistrationFault> registration_faults;  // by folded deliverable name
};

// Built on first use, so static initialisers in other source files can already call
// add_class_object.
State& state() {
  static State s;
  return s;
}

constexpr HRESULT kModuleNotFound = hr_of(0x8007007E);  // the library named by the registry does not load
constexpr HRESULT kEntryNotFound = hr_of(0x8007007F);   // it has no DllGetClassObject

std::string clsid_key(const CLSID& clsid) { return "CLSID\\" + guid_string(clsid); }

// Drops a last part made only of digits: "FmCore.ForLoop.1" gives "FmCore.ForLoop".
// "FmCore.ForLoop" and a name ending in a dot come back unchanged, and callers compare the result
// with the input to see whether a second name exists.
std::string version_independent(const std::string& prog_id) {
  const auto dot = prog_id.rfind('.');
  if (dot == std::string::npos || dot + 1 >= prog_id.size()) return prog_id;
  for (std::size_t i = dot + 1; i < prog_id.size(); ++i)
    if (prog_id[i] < '0' || prog_id[i] > '9') return prog_id;
  return prog_id.substr(0, dot);
}

// Registration and unregistration both build the type library key from this text, so a change of
// format would leave keys written earlier behind.
std::string version_text(const TypeLibDesc& lib) {
  return std::to_string(lib.major) + "." + std::to_string(lib.minor);
}

// Loads (once) the library at path.
const LoadedLibrary* load_library(const std::string& path, HRESULT* hr) {
  State& s = state();
  {
    // The lock ends before dlopen because the static initialisers of the library may call
    // add_class_object, which takes the same lock. Paths are compared as plain text, so two
    // spellings of one file give two entries. A hit leaves *hr untouched.
    std::lock_guard g(s.lock);
    for (const auto& l : s.libraries)
      if (l.path == path) return &l;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps the
  // entry points, which have the same names in each deliverable, from being bound across
  // libraries.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *hr = kModuleNotFound;
    return nullptr;
  }
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  if (!get) {
    dlclose(handle);
    *hr = kEntryNotFound;
    return nullptr;
  }
  using DeclFn = const Deliverable* (*)();
  auto decl = reinterpret_cast<DeclFn>(dlsym(handle, "FmDeliverable"));
  std::lock_guard g(s.lock);
  // The declaration function runs while the lock is held, so it must not call back into the
  // functions here that take it.
  s.libraries.push_back({path, handle, get, decl ? decl() : nullptr});
  // The pointer outlives the lock: push_back on a deque does not move existing elements, and
  // nothing removes entries.
  return &s.libraries.back();
}

// A class declared as registered does not count: without its registry key it stays unavailable
// even when its library is loaded.
bool declares_unregistered(const LoadedLibrary& l, const CLSID& clsid) {
  if (!l.declaration) return false;
  for (const auto& c : l.declaration->classes)
    if (c.clsid == clsid && !c.registered) return true;
  return false;
}

// Registry writes for one deliverable; the first failure is kept.
struct Writer {
  // Once false, later calls do nothing. Callers preset it to false for an injected fault, so that
  // step fails without touching the registry.
  bool ok = true;
  void str(const std::string& path, std::string_view name, std::string_view value) {
    if (ok && reg::write_string(HKEY_CLASSES_ROOT, path, name, value) != ERROR_SUCCESS) ok = false;
  }
  void remove(const std::string& path) {
    if (!ok) return;
    const LSTATUS st = reg::delete_tree(HKEY_CLASSES_ROOT, path);
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) ok = false;
  }
};

RegistrationFault fault_for(const Deliverable& d) { return registration_fault_for(d.name); }

}  // namespace

RegistrationFault registration_fault_for(std::string_view deliverable) {
  State& s = state();
  std::lock_guard g(s.lock);
  const auto it = s.registration_faults.find(fold_name(deliverable));
  return it == s.registration_faults.end() ? RegistrationFault::None : it->second;
}

// ---- Seams and the process's own classes ---------------------------------------------------------------------

DWORD add_class_object(const CLSID& clsid, HRESULT (*create)(const IID&, void**)) {
  State& s = state();
  std::lock_guard g(s.lock);
  const DWORD cookie = s.next_cookie++;
  s.own.push_back({cookie, clsid, create});
  return cookie;
}

void revoke_class_object(DWORD cookie) {
  State& s = state();
  std::lock_guard g(s.lock);
  // An unknown cookie removes nothing. Factories already handed out keep working, since each holds
  // its own create pointer.
  std::erase_if(s.own, [&](const OwnClass& c) { return c.cookie == cookie; });
}

void inject_creation_fault(const CLSID& clsid, HRESULT hr) {
  State& s = state();
  std::lock_guard g(s.lock);
  // Removing the old entry first keeps one fault per class at most, and makes S_OK a plain
  // removal.
  std::erase_if(s.creation_faults, [&](const auto& f) { return f.first == clsid; });
  if (hr != S_OK) s.creation_faults.emplace_back(clsid, hr);
}

void inject_registration_fault(std::string_view deliverable, RegistrationFault fault) {
  State& s = state();
  std::lock_guard g(s.lock);
  s.registration_faults[fold_name(deliverable)] = fault;
}

namespace {
thread_local int t_ole_depth = 0;
}

// Clears the depth of the calling thread only; other threads keep theirs. The libraries stay
// because pointers to their entries may still be in use.
void reset_class_registry() {
  t_ole_depth = 0;
  State& s = state();
  std::lock_guard g(s.lock);
  s.own.clear();
  s.creation_faults.clear();
  s.registration_faults.clear();
}

std::string module_path(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) && info.dli_fname) return info.dli_fname;
  return {};
}

// Goes through load_library, so a library without DllGetClassObject is refused before its
// registration entry is looked up. The library stays loaded after unregistering too.
HRESULT register_library(const std::string& path, bool unregister) {
  HRESULT hr = S_OK;
  const LoadedLibrary* lib = load_library(path, &hr);
  if (!lib) return hr;
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(
      dlsym(lib->handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  if (!entry) return kEntryNotFound;
  return entry();
}

// ---- Self-registration ---------------------------------------------------------------------------------------

HRESULT deliverable_register(const Deliverable& d, const void* module) {
  const std::string path = module_path(module);
  const RegistrationFault fault = fault_for(d);
  if (d.type_library) {
    const TypeLibDesc& lib = *d.type_library;
    const std::string key = "TypeLib\\" + guid_string(lib.libid) + "\\" + version_text(lib);
    Writer w;
    w.ok = fault != RegistrationFault::TypeLibrary;
    w.str(key, "", lib.name);
    w.str(key + "\\0\\linux", "", path);
    w.str(key + "\\FLAGS", "", "0");
    // The folder of the library: "/opt/lib/a.so" gives "/opt/lib", and a path without a slash
    // gives an empty value.
    w.str(key + "\\HELPDIR", "", std::string(path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'))));
    if (!w.ok) return SELFREG_E_TYPELIB;
  }
  for (const ClassDecl& c : d.classes) {
    if (!c.registered) continue;
    // A new Writer for each class. The first class that fails ends the registration, and the keys
    // written up to then stay.
    Writer w;
    w.ok = fault != RegistrationFault::Class;
    const std::string key = clsid_key(c.clsid);
    const std::string id = guid_string(c.clsid);
    w.str(key, "", c.user_type_name);
    w.str(key + "\\InprocServer32", "", path);
    w.str(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    if (!c.prog_id.empty()) {
      const std::string vi = version_independent(c.prog_id);
      w.str(key + "\\ProgID", "", c.prog_id);
      w.str(key + "\\VersionIndependentProgID", "", vi);
      w.str(c.prog_id, "", c.user_type_name);
      w.str(c.prog_id + "\\CLSID", "", id);
      if (c.insertable) w.str(c.prog_id + "\\Insertable", "", "");
      // For "FmCore.ForLoop.1" this adds "FmCore.ForLoop", whose CurVer leads CLSIDFromProgID back
      // to the versioned name. A name without a version is skipped, as its CurVer would point to
      // itself.
      if (vi != c.prog_id) {
        w.str(vi, "", c.user_type_name);
        w.str(vi + "\\CLSID", "", id);
        w.str(vi + "\\CurVer", "", c.prog_id);
      }
    }
    // Gives the class a second name, such as "FMCORELib.ForLoop". Its CLSID subkey is all
    // CLSIDFromProgID needs to resolve it.
    if (d.type_library && !c.coclass.empty()) {
      const std::string lib_name = d.type_library->name + "." + c.coclass;
      w.str(lib_name, "", c.user_type_name);
      w.str(lib_name + "\\CLSID", "", id);
      w.str(key + "\\TypeLib", "", guid_string(d.type_library->libid));
      w.str(key + "\\Version", "", version_text(*d.type_library));
    }
    w.str(key + "\\Programmable", "", "");
    if (c.control) {
      w.str(key + "\\Control", "", "");
      w.str(key + "\\ToolboxBitmap32", "", path + ", " + std::to_string(c.toolbox_bitmap));
    }
    if (c.insertable) w.str(key + "\\Insertable", "", "");
    w.str(key + "\\MiscStatus", "", "0");
    // Written in decimal: OLEMISC_SETCLIENTSITEFIRST alone, 0x20000, becomes "131072".
    w.str(key + "\\MiscStatus\\1", "", std::to_string(c.misc_status));
    for (const GUID& cat : c.categories) w.str(key + "\\Implemented Categories\\" + guid_string(cat), "", "");
    if (!w.ok) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT deliverable_unregister(const Deliverable& d, const void*) {
  const RegistrationFault fault = fault_for(d);
  if (d.lenient_unregister) {
    for (const ClassDecl& c : d.classes) {
      if (!c.registered) continue;
      // The result is not read. A failed removal skips the remaining keys of this class only, and
      // the next class starts with a new Writer. Injected faults have no effect on this path.
      Writer w;
      w.remove(clsid_key(c.clsid));
      if (!c.prog_id.empty()) w.remove(c.prog_id);
      if (!c.prog_id.empty() && version_independent(c.prog_id) != c.prog_id) w.remove(version_independent(c.prog_id));
      if (d.type_library && !c.coclass.empty()) w.remove(d.type_library->name + "." + c.coclass);
    }
    return S_OK;
  }
  if (d.type_library) {
    const TypeLibDesc& lib = *d.type_library;
    const std::string libkey = "TypeLib\\" + guid_string(lib.libid);
    Writer w;
    w.ok = fault != RegistrationFault::TypeLibrary;
    w.remove(libkey + "\\" + version_text(lib));
    // The key above the version goes only when no other version of the type library is left under
    // it.
    if (w.ok && reg::key_exists(HKEY_CLASSES_ROOT, libkey) && reg::subkeys(HKEY_CLASSES_ROOT, libkey).empty())
      w.remove(libkey);
    if (!w.ok) return SELFREG_E_TYPELIB;
  }
  for (const ClassDecl& c : d.classes) {
    if (!c.registered) continue;
    Writer w;
    w.ok = fault != RegistrationFault::Class;
    // Removes the whole tree, including ProgID, MiscStatus and categories. The name keys lie
    // outside it and are removed one by one below.
    w.remove(clsid_key(c.clsid));
    if (!c.prog_id.empty()) {
      w.remove(c.prog_id);
      const std::string vi = version_independent(c.prog_id);
      if (vi != c.prog_id) w.remove(vi);
    }
    if (d.type_library && !c.coclass.empty()) w.remove(d.type_library->name + "." + c.coclass);
    if (!w.ok) return SELFREG_E_CLASS;
  }
  return S_OK;
}

}  // namespace fm

// ---- The platform's creation calls ---------------------------------------------------------------------------

HRESULT CoGetClassObject(const CLSID& rclsid, DWORD dwClsContext, void*, const IID& riid, void** ppv) {
  using namespace fm;
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // One known bit is enough. CLSCTX_ALL is 0x17, so a context of 0x8 alone is refused.
  if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  State& s = state();
  HRESULT (*own)(const IID&, void**) = nullptr;
  {
    // An injected fault wins over every other source. The loop over own classes runs to the end,
    // so the class added last hides earlier ones with the same CLSID. The lock is released before
    // any factory is made or library called, since those may come back here.
    std::lock_guard g(s.lock);
    for (const auto& f : s.creation_faults)
      if (f.first == rclsid) return f.second;
    for (const auto& c : s.own)
      if (c.clsid == rclsid) own = c.create;
  }
  // The temporary reference ends with this statement; the one QueryInterface puts in *ppv keeps
  // the factory alive.
  if (own) return make_object<ClassFactory>(own)->QueryInterface(riid, ppv);

  if (const auto path = reg::read_string(HKEY_CLASSES_ROOT, clsid_key(rclsid) + "\\InprocServer32", "");
      path && !path->empty()) {
    HRESULT hr = S_OK;
    const LoadedLibrary* lib = load_library(*path, &hr);
    // A registered path is final: if its library fails to load, the loaded libraries are not
    // searched.
    if (!lib) return hr;
    return lib->get_class_object(rclsid, riid, ppv);
  }

  // Not registered: a class object of a library already in the process, when it declares the class as one.
  LPFNGETCLASSOBJECT get = nullptr;
  {
    std::lock_guard g(s.lock);
    for (const auto& l : s.libraries)
      if (declares_unregistered(l, rclsid)) get = l.get_class_object;
  }
  if (get) return get(rclsid, riid, ppv);
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(const CLSID& rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, const IID& riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  fm::ComPtr<IClassFactory> factory;
  // Going through CoGetClassObject makes injected faults and the process's own classes apply here
  // as well.
  const HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(const OLECHAR* lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = CLSID_NULL;
  std::string name = fm::utf16_to_utf8(lpszProgID);
  // A backslash would turn the name into a path to some deeper key.
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  // A version-independent name follows CurVer to the current version.
  if (const auto cur = fm::reg::read_string(HKEY_CLASSES_ROOT, name + "\\CurVer", "");
      cur && !cur->empty() && cur->find('\\') == std::string::npos &&
      fm::reg::read_string(HKEY_CLASSES_ROOT, *cur + "\\CLSID", ""))
    name = *cur;
  // CurVer is followed one step only, and only when its target has a CLSID key; otherwise the
  // name's own CLSID is read.
  const auto text = fm::reg::read_string(HKEY_CLASSES_ROOT, name + "\\CLSID", "");
  if (!text) return CO_E_CLASSSTRING;
  const auto clsid = fm::parse_guid(*text);
  if (!clsid) return CO_E_CLASSSTRING;
  *lpclsid = *clsid;
  return S_OK;
}

HRESULT CLSIDFromString(const OLECHAR* lpsz, CLSID* pclsid) {
  if (!lpsz || !pclsid) return E_INVALIDARG;
  // The first character decides: malformed text after a brace fails with CLSID_NULL and is not
  // tried as a name.
  if (lpsz[0] == u'{') {
    const auto g = fm::parse_guid(fm::utf16_to_utf8(lpsz));
    *pclsid = g ? *g : CLSID_NULL;
    return g ? S_OK : CO_E_CLASSSTRING;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, OLECHAR** lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  const auto text = fm::reg::read_string(HKEY_CLASSES_ROOT, "CLSID\\" + fm::guid_string(clsid) + "\\ProgID", "");
  if (!text) return REGDB_E_CLASSNOTREG;
  const std::u16string w = fm::utf8_to_utf16(*text);
  // One unit more for the terminating 0, which c_str() supplies to the copy: "FmCore.ForLoop.1"
  // has 16 characters and takes 34 bytes.
  auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
  *lplpszProgID = out;
  return S_OK;
}

// A nested call that answers S_FALSE still raises the depth, so it needs its own OleUninitialize.
HRESULT OleInitialize(void*) { return fm::t_ole_depth++ == 0 ? S_OK : S_FALSE; }
void OleUninitialize() {
  // Surplus calls are ignored. A negative depth would make the next first OleInitialize answer
  // S_FALSE.
  if (fm::t_ole_depth > 0) --fm::t_ole_depth;
}
// Shares one depth with OleInitialize, so mixed calls on a thread nest in each other.
HRESULT CoInitialize(void* reserved) { return OleInitialize(reserved); }
void CoUninitialize() { OleUninitialize(); }
HRESULT OleRun(IUnknown* pUnknown) { return pUnknown ? S_OK : E_INVALIDARG; }
void InitCommonControls() {}
