// FlExcel in the registry: the type library, the three blocks, the base and the seven pages; the registrar's
// faults; and unregistration removing them.
#include <gtest/gtest.h>

#include "office/flexcel/FlExcelClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "testing/Deliverables.h"

namespace {

// Both loops of the round-trip test walk this list, so a class is checked on the way in and on the
// way out only when its ProgID stands here.
const char16_t* kProgIds[] = {
    u"FLEXCEL.FlExcelReadCtrl.1",        u"FLEXCEL.FlExcelWriteCtrl.1",       u"FLEXCEL.FlExcelChartCtrl.1",
    u"FLEXCEL.FlExcelBaseCtrl.1",        u"FLEXCEL.FlExcelReadPpg.1",         u"FLEXCEL.FlExcelArrayPpg.1",
    u"FLEXCEL.FlExcelWritePropPage.1",   u"FLEXCEL.FlExcelFormatPropPage.1",  u"FLEXCEL.FlExcelChartPropPage.1",
    u"FLEXCEL.FlExcelChartFormatPropPage.1", u"FLEXCEL.FlExcelBasePropPage.1",
};

// Looks for the version subkey as well, so a TypeLib key left without its 1.0 child counts as not
// registered.
bool type_library_registered() {
  return fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(fmexcel::LIBID_FLEXCELLib) + "\\1.0");
}

TEST(FlExcelRegistration, EveryClassAndTheLibraryComeAndGo) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlExcel"}), S_OK);
  EXPECT_TRUE(type_library_registered());
  for (const char16_t* id : kProgIds) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(id, &clsid), S_OK) << fm::utf16_to_utf8(id);
  }
  CLSID read{};
  ASSERT_EQ(CLSIDFromProgID(u"FLEXCEL.FlExcelReadCtrl.1", &read), S_OK);
  EXPECT_EQ(read, fmexcel::CLSID_FlExcelRead);
  fm::ComPtr<IDispatch> block;
  EXPECT_EQ(CoCreateInstance(read, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, block.put_void()), S_OK);
  // The block is released before unregistration, so this test holds no live object of the library
  // while its keys are removed.
  block = nullptr;

  ASSERT_EQ(fm::testing::unregister_deliverables({"FlExcel"}), S_OK);
  EXPECT_FALSE(type_library_registered());
  for (const char16_t* id : kProgIds) {
    CLSID clsid{};
    EXPECT_TRUE(FAILED(CLSIDFromProgID(id, &clsid))) << fm::utf16_to_utf8(id);
  }
}

TEST(FlExcelRegistration, RegistrarFaultsAnswerTheirCodes) {
  // Each fault is set just before the registration it has to spoil, and each gives its own code:
  // 0x80040200 for the library, 0x80040201 for a class.
  fm::inject_registration_fault("FlExcel", fm::RegistrationFault::TypeLibrary);
  EXPECT_EQ(fm::testing::register_deliverables({"FlExcel"}), static_cast<HRESULT>(0x80040200));
  fm::inject_registration_fault("FlExcel", fm::RegistrationFault::Class);
  EXPECT_EQ(fm::testing::register_deliverables({"FlExcel"}), static_cast<HRESULT>(0x80040201));
  // Going back to None ends the fault, and the last call shows that a failed registration can be
  // followed by a good one.
  fm::inject_registration_fault("FlExcel", fm::RegistrationFault::None);
  EXPECT_EQ(fm::testing::register_deliverables({"FlExcel"}), S_OK);
}

}  // namespace
