// The test deliverable "comtest": the Gauge control, registered, and a class with a class object only.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/tests/Gauge.h"

namespace comtest {

// The descriptor is a function-local static, built on the first call; later calls return a
// reference to that same object.
const fm::Deliverable& comtest_deliverable() {
  static const fm::Deliverable d{
      "comtest",
      &comtest_library(),
      {
          fm::class_decl<Gauge>("ComTest.Gauge.1", "Gauge Control",
                                OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_INSIDEOUT |
                                    OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE),
          {.clsid = CLSID_Hidden,
           .coclass = "Hidden",
           .prog_id = "ComTest.Hidden.1",
           .user_type_name = "Hidden",
           .registered = false,
           .create = &fm::create_instance<Gauge>},
          {.clsid = CLSID_PlatformMade,
           .coclass = "PlatformMade",
           .registered = false,
           .create = [](const IID& riid, void** ppv) {
             fm::ComPtr<ICreateErrorInfo> made;
             const HRESULT hr = CreateErrorInfo(made.put());
             // Asks the new object for the caller's interface. The local ComPtr gives up its own
             // reference on return, so on success the caller holds the one that QueryInterface
             // added, and on failure the object goes away with the pointer.
             return FAILED(hr) ? hr : made->QueryInterface(riid, ppv);
           }},
      }};
  return d;
}

}  // namespace comtest

FM_DELIVERABLE(comtest::comtest_deliverable)
