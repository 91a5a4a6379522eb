// The designer library from outside: its registry rows, its one class object and designer, and IFlowmesh's
// members that need no diagram.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "designer/Designer.h"
#include "designer/DesignerModule.h"
#include "platform/com/Memory.h"
#include "platform/registry/Registry.h"
#include "platform/win/Clipboard.h"
#include "testing/Deliverables.h"
#include "testing/RegistryDump.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using namespace fm::designer;

// The class id has C7 where the type library id has B7, and is otherwise the same text; keep the
// two apart when editing the expected rows below.
const std::string kClassKey = "CLSID\\{2EF409C7-C4D7-11D1-8426-00AA001A1953}";

std::string dump(const std::string& path) { return fm::testing::registry_dump(HKEY_CLASSES_ROOT, path); }

// Without FLOWMESH_BUILD the path is relative to the current directory. The registration test
// compares this text with the InprocServer32 and ToolboxBitmap32 rows, so it must be spelled as
// registration writes it.
std::string library_path() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  return std::string(build ? build : ".") + "/lib/FlowmeshAXD.so";
}

// An entry of the loaded library.
template <class F>
F entry(const char* name) {
  // RTLD_NOLOAD only finds a library that is already in the process. The entry therefore belongs
  // to the instance COM uses, and a library not yet loaded gives null.
  void* h = dlopen(library_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  auto f = reinterpret_cast<F>(dlsym(h, name));
  // Gives back just the reference taken by the dlopen above; the returned pointer stays good only
  // while something else keeps the library loaded.
  dlclose(h);
  return f;
}

// Joins the pairs in vector order with single spaces, so comparing the result checks the order of
// the replacements as well as their texts.
std::string replaced(const std::vector<fm::ScriptReplacement>& r) {
  std::string out;
  for (const auto& each : r) out += (out.empty() ? "" : " ") + each.name + "=" + each.text;
  return out;
}

TEST(DesignerRegistration, WritesExactlyTheClassRowsBesideTheTypeLibrary) {
  // Plants a subkey that registration does not write. The exact dump below can then match only if
  // the old class key is cleared and not merely written over.
  fm::reg::write_string(HKEY_CLASSES_ROOT, kClassKey + "\\Stray", "", "left by an older version");
  ASSERT_EQ(fm::testing::register_deliverables({"FlowmeshAXD"}), S_OK);
  ASSERT_EQ(fm::testing::register_deliverables({"FlowmeshAXD"}), S_OK);  // twice: one class key, the stray gone
  const std::string path = library_path();
  EXPECT_EQ(dump(kClassKey),
            kClassKey + "\n"
            "  @ = Flowmesh ActiveX Designer\n"
            "  Instance CLSID = {2EF409C7-C4D7-11D1-8426-00AA001A1953}\n"
            "  TypeLib = {2EF409B7-C4D7-11D1-8426-00AA001A1953}\n" +
            kClassKey + "\\DesignerFeatures\n  Required = dword 1189\n" +
            kClassKey + "\\Implemented Categories\n" +
            kClassKey + "\\Implemented Categories\\{4EB304D0-7555-11cf-A0C2-00AA0062BE57}\n" +
            kClassKey + "\\InprocServer32\n  @ = " + path + "\n  ThreadingModel = Apartment\n" +
            kClassKey + "\\MiscStatus\n  @ = 0\n" +
            kClassKey + "\\MiscStatus\\1\n  @ = 132497\n" +
            kClassKey + "\\ProgID\n  @ = Flowmesh.Flowmesh.1\n" +
            kClassKey + "\\Programmable\n" +
            kClassKey + "\\ToolboxBitmap32\n  @ = " + path + ", 1\n" +
            kClassKey + "\\Version\n  @ = 1.0\n" +
            kClassKey + "\\VersionIndependentProgID\n  @ = Flowmesh.Flowmesh\n");
  // The names form a chain: Flowmesh.Flowmesh leads through CurVer to Flowmesh.Flowmesh.1, and
  // only that one carries the CLSID.
  EXPECT_EQ(dump("Flowmesh.Flowmesh.1"),
            "Flowmesh.Flowmesh.1\n  @ = Flowmesh ActiveX Designer\n"
            "Flowmesh.Flowmesh.1\\CLSID\n  @ = {2EF409C7-C4D7-11D1-8426-00AA001A1953}\n");
  EXPECT_EQ(dump("Flowmesh.Flowmesh"),
            "Flowmesh.Flowmesh\n  @ = Flowmesh ActiveX Designer\n"
            "Flowmesh.Flowmesh\\CurVer\n  @ = Flowmesh.Flowmesh.1\n");
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\{2EF409B7-C4D7-11D1-8426-00AA001A1953}\\1.0"));

  // Unregistering takes the class and its names, leaves HKCR\CLSID and the type library, and always succeeds.
  fm::inject_registration_fault("FlowmeshAXD", fm::RegistrationFault::Class);
  // With the class fault set the key survives although the result is S_OK, so whether the rows are
  // gone has to be checked in the registry itself.
  EXPECT_EQ(fm::testing::unregister_deliverables({"FlowmeshAXD"}), S_OK);
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
  fm::inject_registration_fault("FlowmeshAXD", fm::RegistrationFault::None);
  EXPECT_EQ(fm::testing::unregister_deliverables({"FlowmeshAXD"}), S_OK);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "Flowmesh.Flowmesh.1"));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "Flowmesh.Flowmesh"));
  // HKCR\CLSID is the parent of every registered class, so removing this class must stop at its
  // own key.
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\{2EF409B7-C4D7-11D1-8426-00AA001A1953}\\1.0"));
}

TEST(DesignerRegistration, FeatureTablesGiveTheReplacements) {
  std::vector<fm::ScriptReplacement> r;
  // The same vector is passed again further down and then holds just the second table's rows, so
  // each call replaces the contents and does not append.
  ASSERT_EQ(build_replacements(feature_table(), r), S_OK);
  EXPECT_EQ(replaced(r),
            "InstanceClsid={2EF409C7-C4D7-11D1-8426-00AA001A1953} RequiredDesignerFeatures=1189 MiscStatus=132497 "
            "Typelibid={2EF409B7-C4D7-11D1-8426-00AA001A1953}");

  // A 0 word and a null pointer add nothing; OR-ed kinds join their rows.
  const FeatureRow sparse[] = {{kRequiredFeatures, 0x400, nullptr, {}}, {kRequiredFeatures, 0xA5, nullptr, {}},
                               {kOptionalFeatures, 0, nullptr, {}},     {kInstanceClsid, 0, nullptr, {}},
                               {kItemCount, 3, nullptr, {}},            {kToolboxBitmap, 16, nullptr, {}},
                               {0, 0, nullptr, {}}};
  ASSERT_EQ(build_replacements(sparse, r), S_OK);
  EXPECT_EQ(replaced(r), "RequiredDesignerFeatures=1189 ItemCt=3");

  // An unknown kind fails the registration before anything is written; so does a refused allocation.
  const FeatureRow bad[] = {{kInstanceClsid, 0, &CLSID_Flowmesh, {}}, {10, 1, nullptr, {}}, {0, 0, nullptr, {}}};
  // The row of kind 10 follows a valid one, so the missing class key shows that the whole table is
  // examined before the first write.
  EXPECT_EQ(register_designer(bad, "/lib/FlowmeshAXD.so"), E_FAIL);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
  {
    // The block bounds the refusal to this one call; the registry checks and the registration
    // after it need allocations to work again.
    fm::AllocationFailure refuse;
    EXPECT_EQ(register_designer(feature_table(), "/lib/FlowmeshAXD.so"), E_OUTOFMEMORY);
  }
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
  // A registry that refuses the type library: the class rows came first.
  fm::inject_registration_fault("FlowmeshAXD", fm::RegistrationFault::TypeLibrary);
  // A type library failure has its own code and does not undo the class rows already written.
  EXPECT_EQ(register_designer(feature_table(), "/lib/FlowmeshAXD.so"), SELFREG_E_TYPELIB);
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, kClassKey));
}

struct DesignerObject : ::testing::Test {
  // OutsideCtls is registered as well because the designer cannot be constructed without it, as
  // the test that removes it shows.
  void SetUp() override { ASSERT_EQ(fm::testing::register_deliverables({"FlowmeshAXD", "OutsideCtls"}), S_OK); }

  // Uses EXPECT because a gtest ASSERT cannot leave a function that returns a value. On failure
  // the caller gets an empty pointer and must check it before use.
  static ComPtr<IClassFactory> factory() {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(CoGetClassObject(CLSID_Flowmesh, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, f.put_void()), S_OK);
    return f;
  }
  static ComPtr<IDispatch> designer() {
    ComPtr<IDispatch> d;
    EXPECT_EQ(CoCreateInstance(CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IFlowmesh, d.put_void()), S_OK);
    return d;
  }
};

TEST_F(DesignerObject, OneClassObjectHandsOutTheOneDesigner) {
  ComPtr<IClassFactory> f = factory();
  ASSERT_TRUE(f);
  // Looked up after factory() has brought the library in, since entry() returns null for one that
  // is not loaded.
  auto can_unload = entry<HRESULT (*)()>("DllCanUnloadNow");
  ASSERT_TRUE(can_unload);
  EXPECT_EQ(can_unload(), S_FALSE);  // the class object is held

  ComPtr<IUnknown> a, b;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, a.put_void()), S_OK);
  // A second request for the class object must lead to the same designer, so the single instance
  // does not depend on which factory pointer is used.
  ASSERT_EQ(factory()->CreateInstance(nullptr, IID_IUnknown, b.put_void()), S_OK);
  EXPECT_EQ(a.get(), b.get());
  // One object may have different pointers for IUnknown and IDispatch, so identity is compared
  // with same_object and not by pointer value.
  EXPECT_TRUE(fm::same_object(a.get(), designer().get()));
  ComPtr<IUnknown> outer = a, aggregated;
  // Any outer object is refused, even when IUnknown is asked for as aggregation requires, and the
  // out pointer stays null.
  EXPECT_EQ(f->CreateInstance(outer.get(), IID_IUnknown, aggregated.put_void()), CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(aggregated);

  // a, b and outer still refer to the designer at this point; only the class object is let go.
  f = nullptr;
  EXPECT_EQ(can_unload(), S_OK);  // the kept designer does not count; only the locks do
}

TEST_F(DesignerObject, WithoutTheSharedStateClassEveryRequestFails) {
  // This has to come before the first request, because the shared state class is needed when the
  // designer is constructed.
  ASSERT_EQ(fm::testing::unregister_deliverables({"OutsideCtls"}), S_OK);
  ComPtr<IUnknown> d;
  // The second pass checks that a failed first request leaves no half-built designer behind to be
  // handed out.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(CoCreateInstance(CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, d.put_void()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(d);
  }
  // Registered later in the same process: the failed construction still answers.
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_Flowmesh, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, d.put_void()),
            REGDB_E_CLASSNOTREG);
}

TEST_F(DesignerObject, MembersAnswerTheirCodesWithoutADiagram) {
  ComPtr<IDispatch> d = designer();
  fm::DispatchDriver driver(d);
  auto testing = d.query<IDesignerTesting>();
  ASSERT_TRUE(testing);
  // hr is the result of the call itself and ret the value it returns. The two Find members give
  // OUT_OF_SYNC in both places.
  struct Case {
    const char* member;
    std::vector<Variant> args;
    HRESULT hr;
    LONG ret;
  };
  // Form2 must stay after Form1, since the check after the loop expects the later name to have
  // won.
  const Case cases[] = {
      {"SetLastActiveVBForm", {Variant("Form1")}, S_OK, 0},
      {"SetLastActiveVBForm", {Variant("Form2")}, S_OK, 0},
      {"AddSymboltoDiag", {Variant("Form1.User1"), Variant("Form1"), Variant("FmCore.User.1")}, S_OK, 0},
      {"SaveDiagram", {Variant("C:\\p.dgm"), Variant(true)}, S_OK, 0},
      {"LoadDiagram", {Variant("C:\\p.dgm")}, S_OK, 0},
      {"ClearDiagrammer", {}, S_OK, 0},
      {"RemoveSymbolFromDiag", {Variant("Form1.User1")}, S_OK, 0},
      {"ValidateDiagram", {}, S_OK, 0},
      {"FindSymbolOnDiag", {Variant("Form1.User1")}, OUT_OF_SYNC, OUT_OF_SYNC},
      {"FindWireOnDiag", {Variant("Form1.Wire1")}, OUT_OF_SYNC, OUT_OF_SYNC},
      {"FinishPasteOperation", {Variant("Form1.User1"), Variant("Form2.User2")}, S_OK, 0},
      {"ExamineClipBoard", {}, S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // Declared inside the loop so that a value from the previous case cannot satisfy the check.
    Variant ret;
    // The span steps through Variant objects as plain VARIANTs, which works only while Variant has
    // the size of its base.
    EXPECT_EQ(driver.call(c.member, std::span<const VARIANT>(static_cast<const VARIANT*>(c.args.data()), c.args.size()), &ret), c.hr);
    EXPECT_EQ(ret.to_i4(), c.ret);
  }
  EXPECT_EQ(testing->last_active_form(), "Form2");  // replaced, not appended
  Variant diagram;
  EXPECT_EQ(driver.get("Diagram", &diagram), S_OK);
  // No diagram is a successful answer holding a null object, not an error and not an empty
  // variant.
  EXPECT_TRUE(diagram.vt == VT_DISPATCH && diagram.pdispVal == nullptr);
}

TEST_F(DesignerObject, LoadAddinWithoutAnIdeFailsAndOneHoldingTheRootMakesNone) {
  ComPtr<IDispatch> d = designer();
  fm::DispatchDriver driver(d);
  // No IDE is open here, so there is no root to be had and the failure reaches the caller as
  // E_FAIL.
  EXPECT_EQ(driver.call("LoadAddin"), E_FAIL);
  // A designer that holds the root already creates nothing, not even a failing root.
  d.query<IDesignerTesting>()->set_ide_root(d.get());
  EXPECT_EQ(driver.call("LoadAddin"), S_OK);
  // The root set above is the designer itself, and the one designer outlives the pointers of this
  // test, so the root is taken back.
  d.query<IDesignerTesting>()->set_ide_root(nullptr);
}

TEST_F(DesignerObject, TheClipboardShowsADiagramCopyByItsFormatNameWithCase) {
  ComPtr<IDispatch> d = designer();
  fm::DispatchDriver driver(d);
  // Puts two formats on an emptied clipboard. SetClipboardData hands the memory over to the
  // clipboard, so nothing is freed here. The four bytes are never filled in, because only the
  // format name matters to the test.
  auto put = [](const char* name) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(RegisterClipboardFormat(name), GlobalAlloc(GMEM_MOVEABLE, 4));
    SetClipboardData(CF_TEXT, GlobalAlloc(GMEM_MOVEABLE, 4));
    CloseClipboard();
  };
  Variant ret;
  put("objective views");
  EXPECT_EQ(driver.call("ExamineClipBoard", {}, &ret), S_OK);
  EXPECT_EQ(ret.to_i4(), 0);
  put("Objective Views");
  // A diagram copy is reported as VB_FAIL in both the call's result and its return value; the
  // lower-case name before gave S_OK and 0.
  EXPECT_EQ(driver.call("ExamineClipBoard", {}, &ret), VB_FAIL);
  EXPECT_EQ(ret.to_i4(), VB_FAIL);
}

}  // namespace
