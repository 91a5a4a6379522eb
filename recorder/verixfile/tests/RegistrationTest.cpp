// VerixFile in the registry: the blocks and their pages by ProgID, their class facts, the pages' one line and
// the design-time picture.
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.prog_id, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
  }
  fm::ComPtr<IOleObject> writer;
  ASSERT_EQ(CoCreateInstance(verixfile::CLSID_WriteVerixFile, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                             reinterpret_cast<void**>(writer.put())),
            S_OK);
  DWORD misc = 0;
  ASSERT_EQ(writer->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 0x20591u);

  const auto page = fm::make_object<verixfile::CWriteVerixFilePropPage>();
  BSTR title = nullptr;
  ASSERT_EQ(page->GetTitle(&title), S_OK);
  EXPECT_EQ(fm::bstr_to_utf8(title), "General");
  SysFreeString(title);
  EXPECT_EQ(page->text(1), "Writes recorder data files");
  EXPECT_EQ(page->controls().size(), 1u);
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
  box.remove("WriteVerixFile1");
}

}  // namespace
