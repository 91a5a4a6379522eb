// VerixFile in the registry: the blocks and their pages by ProgID, their class facts, the pages' one line and
// the design-time picture.
#include "recorder/verixfile/ReadVerixFileCtrl.h"
#include "recorder/verixfile/VerixFileClasses.h"
#include "recorder/verixfile/VerixPages.h"
#include "recorder/verixfile/WriteVerixFileCtrl.h"

#include "platform/com/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

#include <gtest/gtest.h>

namespace {

TEST(VerixFileRegistration, NamesClassFactsAndPages) {
  ASSERT_EQ(fm::testing::register_deliverables({"VerixFile"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    CLSID clsid;
  } cases[] = {
      {u"VERIXFILE.WriteVerixFileCtrl.1", verixfile::CLSID_WriteVerixFile},
      {u"VERIXFILE.WriteVerixFileCtrl", verixfile::CLSID_WriteVerixFile},
      {u"VERIXFILELib.WriteVerixFile", verixfile::CLSID_WriteVerixFile},
      {u"VERIXFILE.WriteVerixFilePropPage.1", verixfile::CLSID_CWriteVerixFilePropPage},
      {u"VERIXFILE.ReadVerixFileCtrl.1", verixfile::CLSID_ReadVerixFile},
      {u"VERIXFILELib.ReadVerixFile", verixfile::CLSID_ReadVerixFile},
      {u"VERIXFILE.ReadVerixFilePropPage.1", verixfile::CLSID_CReadVerixFilePropPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.prog_id, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
  }
  for (const CLSID& clsid : {verixfile::CLSID_WriteVerixFile, verixfile::CLSID_ReadVerixFile}) {
    fm::ComPtr<IOleObject> block;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               reinterpret_cast<void**>(block.put())),
              S_OK);
    DWORD misc = 0;
    ASSERT_EQ(block->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
    EXPECT_EQ(misc, 0x20591u);
  }

  struct Page {
    fm::ComPtr<fm::ole::PropertyPage> page;
    const char* text;
  } pages[] = {
      {fm::make_object<verixfile::CWriteVerixFilePropPage>(), "Writes recorder data files"},
      {fm::make_object<verixfile::CReadVerixFilePropPage>(), "Reads recorder data files"},
  };
  for (const Page& p : pages) {
    BSTR title = nullptr;
    ASSERT_EQ(p.page->GetTitle(&title), S_OK);
    EXPECT_EQ(fm::bstr_to_utf8(title), "General");
    SysFreeString(title);
    EXPECT_EQ(p.page->text(1), p.text);
    EXPECT_EQ(p.page->controls().size(), 1u);
  }
}

// A light grey box with a black frame, the bitmap at the left edge, vertically centred, the name beside it.
TEST(VerixFileRegistration, DesignTimePicture) {
  fm::testing::TestContainer box(false);
  auto writer = fm::make_object<verixfile::CWriteVerixFileCtrl>();
  ASSERT_NE(box.add(writer.get(), "WriteVerixFile1"), nullptr);
  const auto picture = box.draw("WriteVerixFile1", 220, 30);
  EXPECT_EQ(picture->pixel(0, 0), 0x000000u);
  EXPECT_EQ(picture->pixel(219, 29), 0x000000u);
  EXPECT_EQ(picture->pixel(1, 1), 0xC0C0C0u);
  EXPECT_EQ(picture->pixel(218, 15), 0xC0C0C0u);
  // The bitmap's 16 rows start at (30 - 16) / 2 = 7, one pixel inside the frame: its sheet's top edge, its white.
  EXPECT_EQ(picture->pixel(1 + 3, 7 + 1), 0x000000u);
  EXPECT_EQ(picture->pixel(1 + 5, 7 + 2), 0xFFFFFFu);
  EXPECT_EQ(picture->pixel(1 + 3, 7 + 0), 0xC0C0C0u);
  int dark = 0;
  for (int x = 21; x < 200; ++x)
    for (int y = 2; y < 28; ++y) dark += picture->pixel(x, y) != 0xC0C0C0u;
  EXPECT_GT(dark, 100);  // the type name
  // The reader's picture differs only in its bitmap: its sheet starts at the left edge.
  auto reader = fm::make_object<verixfile::CReadVerixFileCtrl>();
  ASSERT_NE(box.add(reader.get(), "ReadVerixFile1"), nullptr);
  const auto other = box.draw("ReadVerixFile1", 220, 30);
  EXPECT_EQ(other->pixel(1, 7 + 1), 0x000000u);
  EXPECT_EQ(picture->pixel(1, 7 + 1), 0xC0C0C0u);
  EXPECT_EQ(other->pixel(1, 1), 0xC0C0C0u);
  box.remove("WriteVerixFile1");
  box.remove("ReadVerixFile1");
}

}  // namespace
