// The Nestbay library: its type library, its two classes and the four entries. Unregistering removes the classes
// and leaves the type library registered.
#include "core/nestbay/LoopStackEntry.h"
#include "core/nestbay/LoopStackManager.h"
#include "platform/com/ClassRegistry.h"

namespace nestbay {

namespace {
// Both descriptors hold the address of the function nestbay_library, not of its result. The
// library lists the classes and each class points back to the library, so the function breaks the
// circle: nothing calls it while these constants are built. The dispatch tables are called here at
// load time, which works because each is a function-local static built on first use.
const fm::CoclassDesc kEntryClass{CLSID_LoopStackEntry, "LoopStackEntry", &CLoopStackEntry::dispatch_table(), nullptr,
                                  &nestbay_library};
const fm::CoclassDesc kManagerClass{CLSID_LoopStackManager, "LoopStackManager", &LoopStackManager::dispatch_table(),
                                    nullptr, &nestbay_library};
}  // namespace

const fm::TypeLibDesc& nestbay_library() {
  // Only addresses of the two descriptors are stored. The 2, 0 is the version that the registry
  // shows as the key "2.0" under the library's identifier.
  static const fm::TypeLibDesc lib{LIBID_NESTBAYLib, 2, 0, "NESTBAYLib", {&kEntryClass, &kManagerClass}};
  return lib;
}

const fm::Deliverable& nestbay_deliverable() {
  static const fm::Deliverable d{
      "Nestbay",
      &nestbay_library(),
      {
          {.clsid = CLSID_LoopStackEntry,
           .coclass = "LoopStackEntry",
           .prog_id = "LoopStackEntry.LoopStackEntry.1",
           .user_type_name = "LoopStackEntry Class",
           .control = false,
           .insertable = false,
           .create = &fm::create_instance<CLoopStackEntry>},
          {.clsid = CLSID_LoopStackManager,
           .coclass = "LoopStackManager",
           .prog_id = "LoopStackManager.LoopStackManager.2",
           .user_type_name = "LoopStackManager Class",
           .control = false,
           .insertable = false,
           .create = &fm::create_instance<LoopStackManager>},
      }};
  return d;
}

// The same classes without the type library, for unregistering.
const fm::Deliverable& nestbay_classes_only() {
  // The null type library is what keeps it registered. Name and classes are copied from the full
  // description, so a class added there is unregistered too.
  static const fm::Deliverable d{nestbay_deliverable().name, nullptr, nestbay_deliverable().classes};
  return d;
}

}  // namespace nestbay

extern "C" [[gnu::visibility("default")]] HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** p) {
  return fm::deliverable_get_class_object(nestbay::nestbay_deliverable(), c, i, p);
}
extern "C" [[gnu::visibility("default")]] HRESULT DllCanUnloadNow() {
  // S_FALSE keeps the library loaded while an object or a lock is still counted; unloading earlier
  // would leave clients calling into unmapped code.
  return fm::g_module_objects.load() == 0 && fm::g_module_locks.load() == 0 ? S_OK : S_FALSE;
}
extern "C" [[gnu::visibility("default")]] HRESULT DllRegisterServer() {
  return fm::deliverable_register(nestbay::nestbay_deliverable(), reinterpret_cast<const void*>(&DllRegisterServer));
}
extern "C" [[gnu::visibility("default")]] HRESULT DllUnregisterServer() {
  return fm::deliverable_unregister(nestbay::nestbay_classes_only(),
                                    reinterpret_cast<const void*>(&DllUnregisterServer));
}
// The result points to a function-local static: the caller must not free it or use it after the
// library is unloaded.
extern "C" [[gnu::visibility("default")]] const fm::Deliverable* FmDeliverable() {
  return &nestbay::nestbay_deliverable();
}
