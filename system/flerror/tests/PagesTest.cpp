// The catcher's pages through its ShowPropertyPages: General and Colors (the standard font page is not there),
// the log check governing the name box and Browse, Browse's dialog, the colours applied; the design-time picture.
#include "system/flerror/ColorPropPage.h"
#include "system/flerror/ErrorCatcherCtrl.h"
#include "system/flerror/FlErrorClasses.h"

#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/MessageBox.h"
#include "testing/BlockScene.h"
#include "testing/Deliverables.h"

#include <gtest/gtest.h>

namespace {

using flerror::CFlErrorCtrl;
using Scene = fm::testing::BlockScene<CFlErrorCtrl>;

enum : int { IDC_DISPLAYFORMAT = 201, IDC_LOGTOFILE = 202, IDC_FILENAME = 203, IDC_BROWSE = 205 };

// Opens the frame at design time and runs `script` on it, then answers OK.
void with_frame(Scene& s, const std::function<void(fm::ole::PropertyFrame&)>& script) {
  bool shown = false;
  fm::dialog_set_handler([&](const fm::DialogRequest& r, fm::DialogAnswer& a) {
    if (r.kind != "PropertyFrame") return false;
    shown = true;
    script(*fm::ole::PropertyFrame::current());
    a.button = IDOK;
    return true;
  });
  EXPECT_EQ(s.call("ShowPropertyPages").boolVal, VARIANT_TRUE);
  fm::dialog_set_handler(nullptr);
  EXPECT_TRUE(shown);
}

TEST(ErrorCatcherPages, GeneralPage) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlError"}), S_OK);
  Scene s(false);
  s.put("LogToFile", fm::Variant(false));
  with_frame(s, [&](fm::ole::PropertyFrame& frame) {
    EXPECT_EQ(frame.caption(), "ErrorCatcher Control");
    ASSERT_EQ(frame.page_count(), 2u);  // General and Colors; the font page is left out
    fm::ole::PropertyPage* page = frame.framework_page(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selection(IDC_DISPLAYFORMAT), 3);
    // Opening: only the box follows the check.
    EXPECT_FALSE(page->enabled(IDC_FILENAME));
    EXPECT_TRUE(page->enabled(IDC_BROWSE));
    page->check(IDC_LOGTOFILE, true);
    EXPECT_TRUE(page->enabled(IDC_FILENAME));
    EXPECT_TRUE(page->enabled(IDC_BROWSE));
    page->check(IDC_LOGTOFILE, false);
    EXPECT_FALSE(page->enabled(IDC_FILENAME));
    EXPECT_FALSE(page->enabled(IDC_BROWSE));
    page->check(IDC_LOGTOFILE, true);
    fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\Logs\\caught.txt"});
    EXPECT_EQ(page->click(IDC_BROWSE), S_OK);
    EXPECT_EQ(page->text(IDC_FILENAME), "C:\\Logs\\caught.txt");
    page->select(IDC_DISPLAYFORMAT, 2);
  });
  const auto log = fm::forms::common_dialog_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, "FileOpen");
  EXPECT_EQ(log[0].flags & ~OFN_EXPLORER, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_TRUE(log[0].filters.empty());
  EXPECT_EQ(s.get("FileName").to_text(), "C:\\Logs\\caught.txt");
  EXPECT_EQ(s.get("DisplayFormat").to_i4(), 2);
  EXPECT_TRUE(s.get("LogToFile").boolVal);
}

TEST(ErrorCatcherPages, ColorsPage) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlError"}), S_OK);
  Scene s(true);
  s.put("DisplayFormat", fm::Variant(1));
  s.box.site("Block1")->activate(RECT{0, 0, 200, 40});
  s.put("ForeColor", fm::Variant(LONG{0x0000FF}));
  with_frame(s, [&](fm::ole::PropertyFrame& frame) {
    ASSERT_EQ(frame.page_count(), 2u);
    auto* page = dynamic_cast<flerror::CColorPropPg*>(frame.framework_page(1));
    ASSERT_NE(page, nullptr);
    fm::Bstr title;
    page->GetTitle(title.put());
    EXPECT_EQ(title.utf8(), "Colors");
    EXPECT_EQ(page->fore().GetColor(), RGB(255, 0, 0));
    EXPECT_EQ(page->back().GetColor(), GetSysColor(COLOR_BTNFACE));  // 0x8000000F shown as the button face
    page->back().SetColor(RGB(0, 0, 128));
    page->fore().SetColor(RGB(255, 255, 0));
    page->mark_changed(flerror::CColorPropPg::IDC_BACKCOLOR);
  });
  EXPECT_EQ(s.get("BackColor").to_i4(), LONG{0x800000});
  EXPECT_EQ(s.get("ForeColor").to_i4(), LONG{0x00FFFF});
  // The edit window asks for its colours: the brush and the text follow.
  HWND edit = s.block->display();
  ASSERT_NE(edit, nullptr);
  HDC dc = GetDC(edit);
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessage(s.block->GetHwnd(), 0x0133 /* WM_CTLCOLOREDIT */, reinterpret_cast<WPARAM>(dc),
                  reinterpret_cast<LPARAM>(edit)));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 0));
  RECT r{0, 0, 4, 4};
  FillRect(dc, &r, brush);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 128));
  ReleaseDC(edit, dc);
}

// ---- The design-time picture -----------------------------------------------------------------------------------

TEST(ErrorCatcherPicture, IconFormatsDrawThePictureOnARaisedFace) {
  Scene s(false);
  s.put("DisplayFormat", fm::Variant(0));
  auto picture = s.box.draw("Block1", 24, 24);
  ASSERT_TRUE(picture);
  // The 16 x 16 picture sits at (4, 4): its disc in red, its bar in white.
  EXPECT_EQ(picture->pixel(12, 6), RGB(0xC0, 0, 0));
  EXPECT_EQ(picture->pixel(5, 12), RGB(0xC0, 0, 0));
  EXPECT_EQ(picture->pixel(12, 8), RGB(255, 255, 255));
  EXPECT_EQ(picture->pixel(2, 12), GetSysColor(COLOR_BTNFACE));
  // The raised frame: light at the top left, dark at the bottom right.
  EXPECT_GT(picture->pixel(0, 0) & 0xFF, GetSysColor(COLOR_BTNFACE) & 0xFF);
  EXPECT_LT(picture->pixel(23, 23) & 0xFF, GetSysColor(COLOR_BTNFACE) & 0xFF);
  // At design time the icon formats keep 24 x 24; a label grows to 150 x 25.
  SIZEL size{5000, 5000};
  s.block->SetExtent(DVASPECT_CONTENT, &size);
  EXPECT_EQ(s.block->extent().cx, fm::ctl::pixels_to_himetric(24));
  s.put("DisplayFormat", fm::Variant(1));
  EXPECT_EQ(s.block->extent().cx, fm::ctl::pixels_to_himetric(150));
  EXPECT_EQ(s.block->extent().cy, fm::ctl::pixels_to_himetric(25));
}

// The colour table is bounded by the bit count and by the resource's size.
TEST(PaletteBitmap, ColourTableBounds) {
  const std::span<const std::uint8_t> good = flerror::bitmap_resource(1);
  {
    fm::PaletteBitmap p(good);
    EXPECT_TRUE(p.palette());
    EXPECT_EQ(p.header().size(), 40u + 4 * 4);
    EXPECT_EQ(p.width(), 16);
  }
  struct Case {
    const char* what;
    std::uint32_t used;
    std::size_t size;
    bool palette;
    std::size_t kept;
  } cases[] = {
      {"the header's count", 4, good.size(), true, 56},
      {"a count past 2^bits is not trusted", 100000, good.size(), false, 0},  // 256 entries exceed the resource
      {"a table past the resource's end", 4, 50, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> dib(good.begin(), good.end());
    for (int i = 0; i < 4; ++i) dib[32 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.used >> (8 * i));
    dib.resize(c.size);
    fm::PaletteBitmap p(dib);
    EXPECT_EQ(p.palette() != nullptr, c.palette);
    EXPECT_EQ(p.header().size(), c.kept);
  }
}

}  // namespace

namespace {

TEST(FlError, Registration) {
  ASSERT_EQ(fm::testing::register_deliverables({"FlError"}), S_OK);
  struct Case {
    const char16_t* prog_id;
    bool registered;
  } cases[] = {
      {u"FLERROR.ErrorCatcherCtrl.1", true},
      {u"FLERROR.ErrorCatcherPropPage.1", true},
      {u"FlError.CColorPropPg", true},
      {u"QUILLET.mmBasePropPage.1", true},
      {u"FLERROR.errBaseCtrl.1", false},  // the base's factory writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::utf16_to_utf8(c.prog_id));
    CLSID clsid{};
    EXPECT_EQ(SUCCEEDED(CLSIDFromProgID(c.prog_id, &clsid)), c.registered);
  }
  fm::ComPtr<IDispatch> catcher;
  EXPECT_EQ(CoCreateInstance(flerror::CLSID_ErrorCatcher, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(catcher.put())),
            S_OK);
  // The handler interface answers through the control's own identity.
  fm::ComPtr<ICustomErrorHandler> handler = catcher.query<ICustomErrorHandler>();
  ASSERT_TRUE(handler);
  EXPECT_TRUE(fm::same_object(handler.get(), catcher.get()));
  EXPECT_EQ(CFlErrorCtrl::control_class().misc_status, 0x20191u);
}

}  // namespace
