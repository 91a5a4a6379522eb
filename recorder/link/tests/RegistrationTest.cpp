// Kestra in the registry: the control and its page by ProgID, its class facts, the page's line, no About box,
// the stored EventLevel, and the design-time picture of the recorder file blocks.
#include "recorder/link/KestraClasses.h"
#include "recorder/link/KestraCtrl.h"
#include "recorder/link/KestraPropPage.h"

#include "platform/com/ClassRegistry.h"
#include "platform/ole/PropertyBag.h"
#include "recorder/verixfile/DesignPicture.h"
#include "testing/BlockScene.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

#include <gtest/gtest.h>

namespace {

TEST(KestraRegistration, NamesClassFactsAndPage) {
  ASSERT_EQ(fm::testing::register_deliverables({"Kestra"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    CLSID clsid;
  } cases[] = {
      {u"KESTRA.KestraCtrl.1", kestralink::CLSID_Kestra},
      {u"KESTRA.KestraCtrl", kestralink::CLSID_Kestra},
      {u"KESTRALib.Kestra", kestralink::CLSID_Kestra},
      {u"KESTRA.KestraPropPage.1", kestralink::CLSID_CKestraPropPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.prog_id, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
  }
  fm::ComPtr<IOleObject> kestra;
  ASSERT_EQ(CoCreateInstance(kestralink::CLSID_Kestra, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                             reinterpret_cast<void**>(kestra.put())),
            S_OK);
  DWORD misc = 0;
  ASSERT_EQ(kestra->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20491u);

  const auto page = fm::make_object<kestralink::CKestraPropPage>();
  BSTR title = nullptr;
  ASSERT_EQ(page->GetTitle(&title), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(title), "General");
  SysFreeString(title);
  EXPECT_EQ(page->text(1), "Links to the running recorder");
  EXPECT_EQ(page->controls().size(), 1u);
}

TEST(KestraRegistration, NoAboutBox) {
  fm::testing::BlockScene<kestralink::CKestraCtrl> scene;
  DISPID id = 0;
  OLECHAR name[] = u"AboutBox";
  OLECHAR* names[] = {name};
  EXPECT_EQ(scene.block->self_dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST(KestraRegistration, EventLevelIsStoredAndTheDriverNameIsNot) {
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(bag->WriteProperty("EventLevel", fm::Variant(static_cast<SHORT>(40))), S_OK);
  fm::testing::BlockScene<kestralink::CKestraCtrl> scene(true, bag.get());
  EXPECT_EQ(scene.get("EventLevel").to_i4().value_or(-1), 40);
  EXPECT_EQ(scene.put("EventLevel", fm::Variant(static_cast<SHORT>(-3))), S_OK);
  EXPECT_EQ(scene.get("EventLevel").to_i4().value_or(-1), 0);
  EXPECT_EQ(scene.put("EventLevel", fm::Variant(static_cast<SHORT>(25))), S_OK);
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(scene.block->unknown()->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())),
            S_OK);
  auto saved = fm::ole::PropertyBag::create();
  ASSERT_EQ(persist->Save(saved.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(saved->ReadProperty("EventLevel").to_i4().value_or(-1), 25);
  EXPECT_FALSE(saved->contains("DeviceDriver"));  // the driver name is not stored
}

// The picture of the recorder file blocks, with this control's type name.
TEST(KestraRegistration, DesignTimePicture) {
  fm::testing::TestContainer box(false);
  auto kestra = fm::make_object<kestralink::CKestraCtrl>();
  ASSERT_NE(box.add(kestra.get(), "Kestra1"), nullptr);
  const auto picture = box.draw("Kestra1", 200, 30);
  EXPECT_EQ(picture->pixel(0, 0), 0x000000u);
  EXPECT_EQ(picture->pixel(199, 29), 0x000000u);
  EXPECT_EQ(picture->pixel(1, 1), 0xC0C0C0u);
  int dark = 0;
  for (int x = 20; x < 190; ++x)
    for (int y = 2; y < 28; ++y) dark += picture->pixel(x, y) != 0xC0C0C0u;
  EXPECT_GT(dark, 100);
  box.remove("Kestra1");
}

}  // namespace
