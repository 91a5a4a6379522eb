/*
 * Registers and unregisters the built FmCore library and compares the registry with what is
 * expected of it. The first test covers the written keys and their removal, the second uses
 * injected faults to check the failure codes, and the third creates the base block and its page,
 * which have no keys of their own. The registry and the injected fault are shared between tests,
 * so each test registers for itself and the fault has to be cleared again.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/blocks/FMBaseCtrl.h"
#include "platform/ole/OleInterfaces.h"
#include "platform/registry/Registry.h"

namespace {

using namespace fmcore;

// FLOWMESH_BUILD must name the build directory before these tests start; the library is looked up
// in its lib folder.
std::string fmcore_path() { return std::string(std::getenv("FLOWMESH_BUILD")) + "/lib/FmCore.so"; }

// The identifier's text form already has its braces, so it can be appended as it is. The key is
// relative to HKEY_CLASSES_ROOT.
std::string clsid_key(const CLSID& c) { return "CLSID\\" + fm::guid_string(c); }

TEST(FmCoreRegistration, EveryBlockAndPageIsWritten) {
  ASSERT_EQ(fm::register_library(fmcore_path()), S_OK);
  // An empty value name reads the key's default value.
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(LIBID_FMCORELib) + "\\1.1", ""),
            "FMCORELib");
  // The expected texts and identifiers are spelled out instead of taken from the block table, so a
  // changed constant fails here.
  struct Case {
    const char* name;
    const char* clsid;
    const char* user_type;
    const char* misc;
    const char* page;  // null: none
  };
  // A sample: Count differs from the others in its status value, and Inhibit has no page.
  const Case cases[] = {
      {"ForLoop", "{180DF0C8-45AA-11D3-B38F-005004787180}", "ForLoop Control", "132241",
       "{180DF0C9-45AA-11D3-B38F-005004787180}"},
      {"Count", "{180DF0E8-45AA-11D3-B38F-005004787180}", "Count Control", "131473",
       "{180DF0E9-45AA-11D3-B38F-005004787180}"},
      {"Constant", "{180DF0FC-45AA-11D3-B38F-005004787180}", "Constant Control", "132241",
       "{180DF0FD-45AA-11D3-B38F-005004787180}"},
      {"Inhibit", "{F8B8B302-1144-11D5-88B2-CB2809BC3A31}", "Inhibit Control", "132241", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("CLSID\\") + c.clsid;
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key, ""), c.user_type);
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", ""), c.misc);
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\ProgID", ""), std::string("FmCore.") + c.name + ".1");
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\Version", ""), "1.1");
    EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Control"));
    EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, key + "\\Insertable"));
    CLSID found{};
    // A second, unversioned name must lead to the same class: FMCORELib.ForLoop beside
    // FmCore.ForLoop.1.
    const std::u16string lib_name = u"FMCORELib." + fm::utf8_to_utf16(c.name);
    EXPECT_EQ(CLSIDFromProgID(lib_name.c_str(), &found), S_OK);
    EXPECT_EQ(fm::guid_string(found), c.clsid);
    if (c.page) {
      const std::string page = std::string("CLSID\\") + c.page;
      EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, page, ""), std::string(c.name) + " Property Page");
      EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, page + "\\ProgID", ""),
                std::string("FmCore.") + c.name + "PropPage.1");
    }
  }
  // The base and its page write nothing.
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, clsid_key(CLSID_CFMBaseCtrl)));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, clsid_key(CLSID_BasePropPage)));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "FmCore.CFMBaseCtrl.1"));

  ASSERT_EQ(fm::register_library(fmcore_path(), /*unregister=*/true), S_OK);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(LIBID_FMCORELib)));
  // Removal is checked over the whole block table, not just the sampled rows.
  for (const BlockClass& b : block_classes()) {
    EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, clsid_key(b.clsid))) << b.name;
    if (b.page) {
      EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, clsid_key(*b.page))) << b.name;
    }
  }
}

TEST(FmCoreRegistration, FailuresAnswerTheirCodes) {
  // An injected fault stays in force until it is replaced: the Class fault below makes both the
  // registration and the unregistration fail.
  fm::inject_registration_fault("FmCore", fm::RegistrationFault::TypeLibrary);
  EXPECT_EQ(fm::register_library(fmcore_path()), static_cast<HRESULT>(0x80040200));
  fm::inject_registration_fault("FmCore", fm::RegistrationFault::Class);
  EXPECT_EQ(fm::register_library(fmcore_path()), static_cast<HRESULT>(0x80040201));
  EXPECT_EQ(fm::register_library(fmcore_path(), true), static_cast<HRESULT>(0x80040201));
  // Without this the fault would still be set when the next test registers the library.
  fm::inject_registration_fault("FmCore", fm::RegistrationFault::None);
  EXPECT_EQ(fm::register_library(fmcore_path(), true), S_OK);
}

// The base's own factory: created by CLSID once the library is loaded; one group; its run does nothing.
TEST(FmCoreRegistration, TheBaseHasItsOwnFactory) {
  // The tests above leave the library unregistered, so it is registered again here, which also
  // loads it.
  ASSERT_EQ(fm::register_library(fmcore_path()), S_OK);
  fm::ComPtr<IDispatch> base;
  ASSERT_EQ(CoCreateInstance(CLSID_CFMBaseCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, base.put_void()), S_OK);
  fm::DispatchDriver driver(base);
  // The base accepts ControlIn like a derived block, and StatusCode stays 0 after the empty run.
  EXPECT_EQ(driver.put("ControlIn", fm::Variant(true)), S_OK);
  fm::Variant status;
  EXPECT_EQ(driver.get("StatusCode", &status), S_OK);
  EXPECT_EQ(status.lVal, 0);
  fm::Variant index(1), width;
  EXPECT_EQ(driver.get("FlowmeshInfo", &width, std::span<const VARIANT>(static_cast<const VARIANT*>(&index), 1)), S_OK);
  // The same width that FlowmeshInfo(1) gives for TestBlock in the protocol tests.
  EXPECT_EQ(width.lVal, 240);

  fm::ComPtr<IPropertyPage> page;
  ASSERT_EQ(CoCreateInstance(CLSID_BasePropPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()),
            S_OK);
  fm::Bstr title;
  EXPECT_EQ(page->GetTitle(title.put()), S_OK);
  EXPECT_EQ(title.utf8(), "General");
}

}  // namespace
