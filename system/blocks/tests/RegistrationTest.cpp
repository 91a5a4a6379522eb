// FmSystem in the registry: the blocks and every page by ProgID, the base class and the placeholder only as
// class objects.
#include "system/blocks/FmSystemClasses.h"

#include "platform/com/ClassRegistry.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

#include <gtest/gtest.h>

namespace {

TEST(FmSystemRegistration, NamesAndClassObjects) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmSystem"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    bool registered;
  } cases[] = {
      {u"FMSYSTEM.FMExecuteCtrl.1", true},        {u"FMSYSTEM.FMWriteFileCtrl.1", true},
      {u"FMSYSTEM.FMReadFileCtrl.1", true},       {u"FMSYSTEM.FMTimeCtrl.1", true},
      {u"FMSYSTEM.WhoAmICtrl.1", true},           {u"FMSYSTEM.FMErrorMapCtrl.1", true},
      {u"FMSYSTEM.FMExecutePropPage.1", true},    {u"FMSYSTEM.FMWriteFilePropPage.1", true},
      {u"FmSystem.CFMHeaderPropPage", true},      {u"FMSYSTEM.FMReadFilePropPage.1", true},
      {u"FMSYSTEM.FMTimePropPage.1", true},       {u"FMSYSTEM.ReadRegistryPropPage.1", true},
      {u"FMSYSTEM.FMErrorMapPropPage.1", true},   {u"FMSYSTEM.FMStringFormatPropPage.1", true},
      {u"FMSYSTEM.FMSystemPropPage.1", true},     {u"FMSYSTEM.FMSystemCtrl.1", false},
      {u"FMSYSTEM.FMStringFormatCtrl.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    EXPECT_EQ(SUCCEEDED(CLSIDFromProgID(c.prog_id, &clsid)), c.registered);
  }
  // The placeholder is still created by its CLSID, and draws a white box with an ellipse.
  fm::ComPtr<IUnknown> placeholder;
  ASSERT_EQ(CoCreateInstance(fmsystem::CLSID_FMStringFormat, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(placeholder.put())),
            S_OK);
  fm::testing::TestContainer box;
  ASSERT_NE(box.add(placeholder.get(), "Format1"), nullptr);
  auto picture = box.draw("Format1", 40, 20);
  EXPECT_EQ(picture->pixel(1, 1), 0x00FFFFFFu);
  EXPECT_EQ(picture->pixel(20, 0), 0x00000000u);  // the ellipse touches the top edge
  box.remove("Format1");
}

}  // namespace
