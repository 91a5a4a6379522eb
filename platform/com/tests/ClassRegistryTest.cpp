/*
 * Drives COM class registration end to end: libraries write their classes and type library under
 * HKEY_CLASSES_ROOT, objects are created by name or CLSID, and unregistration must make the same
 * lookups fail again. The registry, the injected faults and the loaded library's own object count
 * are state that outlives a single call, so the order of steps within each test matters. Failures
 * are compared by exact HRESULT, since the code tells which stage refused.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/tests/Gauge.h"
#include "platform/com/tests/TestValues.h"
#include "platform/registry/Registry.h"
#include "testing/Deliverables.h"

namespace {

using namespace comtest::values;

// Falls back to the current directory when the variable is not set. The dlopen below depends on
// this naming the same file that registration recorded.
std::string comtest_path() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  return std::string(build ? build : ".") + "/lib/comtest.so";
}

// Works in two stages whose errors stay apart: an unknown name returns CO_E_CLASSSTRING before any
// creation is tried, while REGDB_E_CLASSNOTREG can only come from CoCreateInstance.
HRESULT create(const char16_t* name, fm::ComPtr<IDispatch>& out) {
  CLSID clsid{};
  const HRESULT hr = CLSIDFromString(name, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                          IID_IDispatch, out.put_void());
}

// The deliverable registers into the test's fresh root, is created by every kind of name, unregisters, and is
// then refused cleanly.
TEST(ClassRegistry, DeliverableRegistersCreatesAndUnregisters) {
  fm::ComPtr<IDispatch> obj;
  // Asked before registering, so that the later successes are known to come from the registration.
  EXPECT_EQ(create(u"ComTest.Gauge.1", obj), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, nullptr, CLSCTX_ALL, IID_IDispatch, obj.put_void()),
            REGDB_E_CLASSNOTREG);

  ASSERT_EQ(fm::testing::register_deliverables({"comtest"}), S_OK);
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "CLSID\\" + fm::guid_string(comtest::CLSID_Gauge) +
                                                        "\\InprocServer32", "ThreadingModel"),
            "Apartment");
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "CLSID\\" + fm::guid_string(comtest::CLSID_Gauge) +
                                                        "\\MiscStatus\\1", ""),
            "132241");
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(comtest::LIBID_ComTest) + "\\1.0",
                                 ""),
            "COMTESTLib");

  struct Case { const char16_t* name; };
  // The same class by CLSID text, by versioned ProgID, by the ProgID without its version, and by
  // type library name plus class name. The changed letter case checks that lookup ignores it.
  const Case names[] = {{u"{6A1F3C01-2B7E-4C11-9D55-0F3A7C2E9B01}"}, {u"ComTest.Gauge.1"}, {u"comtest.gauge"},
                        {u"COMTESTLib.Gauge"}, {u"ComTestLib.gauge"}};
  for (const auto& c : names) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.name));
    ASSERT_EQ(create(c.name, obj), S_OK);
    fm::DispatchDriver driver(obj);
    EXPECT_EQ(driver.put("Count", i4(3).get()), S_OK);
    Value v;
    // Written as "Count" and read as "count": member names are matched without regard to case too.
    EXPECT_EQ(driver.get("count", v.out()), S_OK);
    EXPECT_EQ(v.text(), "I4 3");
    // An exception thrown inside the library reaches the caller as a dispatch exception.
    const VARIANT code[] = {i4(0x800A03EC).get()};
    EXPECT_EQ(driver.call("Fail", code), hr_of(0x800A03EC));
    EXPECT_EQ(driver.fault().description, "Failed on purpose");
  }

  // A class with a class object only: by CLSID once the library is loaded, never by name.
  fm::ComPtr<IUnknown> hidden;
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Hidden, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, hidden.put_void()),
            S_OK);
  EXPECT_EQ(create(u"ComTest.Hidden.1", obj), CO_E_CLASSSTRING);

  // The library counts its own objects: it cannot unload while one lives.
  void* handle = dlopen(comtest_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so this also proves
  // that the creations above loaded it. The handle is a reference of its own, given back by
  // dlclose.
  ASSERT_TRUE(handle);
  auto can_unload = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_TRUE(can_unload);
  // Two objects are alive here: hidden, and the last gauge still held by obj.
  EXPECT_EQ(can_unload(), S_FALSE);
  hidden = nullptr;
  // A second reference to the same gauge. Dropping obj alone does not end the object; the count
  // falls to zero only when held goes as well.
  fm::ComPtr<IDispatch> held = obj;
  obj = nullptr;
  held = nullptr;
  EXPECT_EQ(can_unload(), S_OK);
  fm::ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(comtest::CLSID_Gauge, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()), S_OK);
  // The lock must outlast the factory pointer it was taken through. It is undone through a newly
  // fetched factory, which shows that it belongs to the library and not to one factory reference.
  factory->LockServer(TRUE);
  factory = nullptr;
  EXPECT_EQ(can_unload(), S_FALSE);
  ASSERT_EQ(CoGetClassObject(comtest::CLSID_Gauge, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.put_void()), S_OK);
  factory->LockServer(FALSE);
  factory = nullptr;
  EXPECT_EQ(can_unload(), S_OK);
  fm::ComPtr<IUnknown> platform_made;
  ASSERT_EQ(CoCreateInstance(comtest::CLSID_PlatformMade, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             platform_made.put_void()), S_OK);
  // An object of this class must keep the library loaded as well, until its last reference is
  // dropped.
  EXPECT_EQ(can_unload(), S_FALSE);
  platform_made = nullptr;
  EXPECT_EQ(can_unload(), S_OK);
  dlclose(handle);

  OLECHAR* prog_id = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(comtest::CLSID_Gauge, &prog_id), S_OK);
  EXPECT_EQ(std::u16string(prog_id), u"ComTest.Gauge.1");
  // The string was allocated for the caller, who has to free it with the COM task allocator.
  CoTaskMemFree(prog_id);
  // Leaves a live gauge in obj, which serves as the outer object below and is still held when the
  // library is unregistered.
  ASSERT_EQ(create(u"ComTest.Gauge", obj), S_OK);

  // Aggregation is refused.
  fm::ComPtr<IUnknown> outer(obj.get());
  fm::ComPtr<IUnknown> inner;
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown, inner.put_void()),
            CLASS_E_NOAGGREGATION);

  ASSERT_EQ(fm::testing::unregister_deliverables({"comtest"}), S_OK);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + fm::guid_string(comtest::CLSID_Gauge)));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(comtest::LIBID_ComTest)));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "ComTest.Gauge"));
  EXPECT_EQ(create(u"ComTest.Gauge.1", obj), CO_E_CLASSSTRING);
  EXPECT_EQ(create(u"COMTESTLib.Gauge", obj), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, nullptr, CLSCTX_ALL, IID_IDispatch, obj.put_void()),
            REGDB_E_CLASSNOTREG);
  // obj held a gauge when the failing creations began, so this checks that they do not leave the
  // old pointer behind.
  EXPECT_FALSE(obj);
}

TEST(ClassRegistry, RegistrationFailuresAreReportedInOrder) {
  struct Case { fm::RegistrationFault fault; HRESULT reg; HRESULT unreg; };
  // The row without a fault comes last on purpose: it clears the injected fault and runs one full
  // registration and removal.
  const Case cases[] = {
      {fm::RegistrationFault::TypeLibrary, SELFREG_E_TYPELIB, SELFREG_E_TYPELIB},
      {fm::RegistrationFault::Class, SELFREG_E_CLASS, SELFREG_E_CLASS},
      {fm::RegistrationFault::None, S_OK, S_OK},
  };
  for (const auto& c : cases) {
    fm::inject_registration_fault("comtest", c.fault);
    EXPECT_EQ(fm::register_library(comtest_path()), c.reg);
    // The type library comes first: when it fails no class is written.
    if (c.fault == fm::RegistrationFault::TypeLibrary) {
      EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + fm::guid_string(comtest::CLSID_Gauge)));
    }
    if (c.fault == fm::RegistrationFault::Class) {
      // A class failure does not roll back the type library that was written before it.
      EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(comtest::LIBID_ComTest)));
    }
    // The second argument asks for removal. The fault from the top of the loop is still set, so
    // removal fails with the same code as registration did.
    EXPECT_EQ(fm::register_library(comtest_path(), true), c.unreg);
  }
  EXPECT_EQ(fm::register_library("/nonexistent/library.so"), hr_of(0x8007007E));
}

TEST(ClassRegistry, ProcessClassesFaultsAndInitialisation) {
  // Makes the class known to this process alone, with no registry entry. It stays available until
  // it is revoked with the cookie.
  const DWORD cookie = fm::add_class_object(comtest::CLSID_Gauge, &fm::create_instance<comtest::Gauge>);
  fm::ComPtr<IDispatch> obj;
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()), S_OK);
  // The injected result wins over a class that has just been created successfully; passing S_OK
  // takes the fault away again.
  fm::inject_creation_fault(comtest::CLSID_Gauge, E_OUTOFMEMORY);
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()),
            E_OUTOFMEMORY);
  fm::inject_creation_fault(comtest::CLSID_Gauge, S_OK);
  fm::revoke_class_object(cookie);
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_Gauge, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.put_void()),
            REGDB_E_CLASSNOTREG);

  // The registry names a library that does not load, or one without the entry.
  struct Case { const char* clsid; std::string path; HRESULT hr; };
  const char* build = std::getenv("FLOWMESH_BUILD");
  const Case cases[] = {
      {"{6A1F3C31-2B7E-4C11-9D55-0F3A7C2E9B01}", "/nonexistent/missing.so", hr_of(0x8007007E)},
      {"{6A1F3C32-2B7E-4C11-9D55-0F3A7C2E9B01}", std::string(build ? build : ".") + "/lib/libplatform.so",
       hr_of(0x8007007F)},
  };
  for (const auto& c : cases) {
    fm::reg::write_string(HKEY_CLASSES_ROOT, std::string("CLSID\\") + c.clsid + "\\InprocServer32", "", c.path);
    fm::ComPtr<IUnknown> none;
    EXPECT_EQ(CoCreateInstance(*fm::parse_guid(c.clsid), nullptr, CLSCTX_ALL, IID_IUnknown, none.put_void()), c.hr)
        << c.path;
  }

  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  // Repeated initialisation succeeds with S_FALSE but still counts, so it needs its own
  // OleUninitialize. The S_OK after both calls shows that the count went back to zero.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
}

}  // namespace

namespace {

// The designer's way: unregistration removes the classes, leaves the type library and always succeeds.
TEST(ClassRegistry, LenientUnregistrationKeepsTheTypeLibrary) {
  // Built inside the test program from the gauge and type library of comtest, under a separate
  // name. Faults are injected by that name, so comtest is not affected.
  const fm::Deliverable designer{"designer", &comtest::comtest_library(),
                                 {{.clsid = comtest::CLSID_Gauge,
                                   .coclass = "Gauge",
                                   .prog_id = "Designer.Gauge.1",
                                   .user_type_name = "Gauge",
                                   .create = &fm::create_instance<comtest::Gauge>}},
                                 /*lenient_unregister=*/true};
  ASSERT_EQ(fm::deliverable_register(designer, reinterpret_cast<const void*>(&comtest_path)), S_OK);
  CLSID clsid{};
  // Only the versioned ProgID is given above; registration has to supply the name without the
  // version itself.
  EXPECT_EQ(CLSIDFromProgID(u"designer.gauge", &clsid), S_OK);
  fm::inject_registration_fault("designer", fm::RegistrationFault::TypeLibrary);
  // The same fault makes the strict removal in the earlier test return SELFREG_E_TYPELIB. Here it
  // must not surface, and the classes must be gone all the same.
  EXPECT_EQ(fm::deliverable_unregister(designer, nullptr), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Designer.Gauge.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(comtest::LIBID_ComTest)));
}

}  // namespace
