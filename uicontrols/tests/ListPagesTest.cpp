// The list pages on ListBox and ComboBox: what the selection shows, Apply through the control's own members, and
// the pages each control names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ole/OleInterfaces.h"
#include "uicontrols/ComboBox.h"
#include "uicontrols/ListBox.h"
#include "uicontrols/ListDialog.h"
#include "uicontrols/ListPages.h"
#include "uicontrols/tests/ListTestSupport.h"

namespace {

using fm::Variant;
using fmui::FileBrowse;
using fmui::ListGeneral;
using fmui::testing::fill;
using fmui::testing::i2;
using fmui::testing::items_text;
using fmui::testing::kRun;
using ListHost = fmui::testing::Hosted<fmui::ListBox>;
using ComboHost = fmui::testing::Hosted<fmui::ComboBox>;

// Only the first list is filled, so an Apply that wrote the page's empty text back would show as
// lost items. With two controls selected the page disables its text and label, and the items, the
// selection of -1 and the list of changed properties must all stay as they were.
TEST(ListPages, GeneralOverSeveralControlsShowsNothingAndAppliesNothing) {
  ListHost a("List1"), b("List2");
  fill(a, 2);
  auto page = fm::make_object<ListGeneral>();
  IUnknown* selected[] = {a.control->unknown(), b.control->unknown()};
  ASSERT_EQ(page->SetObjects(2, selected), S_OK);
  EXPECT_FALSE(page->enabled(ListGeneral::ListText));
  EXPECT_FALSE(page->enabled(ListGeneral::Label1));
  EXPECT_EQ(page->text(ListGeneral::ListText), "");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(items_text(a.control->inner().items()), "[item0] 0, [item1] 1 @-1");
  EXPECT_TRUE(a.control->changed_properties().empty());
}

TEST(ListPages, GeneralRebuildsTheListThroughTheControlsOwnMembers) {
  ListHost b("List1");
  fill(b, 2);
  // Item 1 gets 5 in place of the 1 that AddItem gave it, so the text below proves that the page
  // reads ItemData and does not just count lines.
  b.put_indexed("ItemData", i2(1), Variant(static_cast<std::int32_t>(5)));
  // Reading the trace also empties it, so the later check for no events covers the page's Apply
  // alone.
  b.events();
  auto page = fm::make_object<ListGeneral>();
  IUnknown* selected[] = {b.control->unknown()};
  ASSERT_EQ(page->SetObjects(1, selected), S_OK);
  EXPECT_EQ(page->text(ListGeneral::ListText), "item0,0\r\nitem1,5\r\n");
  EXPECT_EQ(page->IsPageDirty(), S_OK);  // the fill shows as a change
  ASSERT_EQ(page->Apply(), S_OK);        // but is no edit
  EXPECT_EQ(b.events(), "");
  EXPECT_TRUE(b.control->changed_properties().empty());
  // No number, a number, an empty line, a number past 32 bits (the item keeps what AddItem gave it).
  page->type(ListGeneral::ListText, "x\r\ny,9\r\n\r\nz,99999999999\r\nw");
  // Traced by line: x has no number and keeps its index 0, y takes 9, the empty line adds no item,
  // so z is the third item and keeps 2 when its number is refused. The page then goes on to w,
  // where LoadListFile stops at such a number and leaves the selection at -1.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(items_text(b.control->inner().items()), "[x] 0, [y] 9, [z] 2, [w] 3 @0");
  // Four items are added but there is one Click and one run, which go with the selection moving to
  // item 0.
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "ListIndex,FileName");
  page->type(ListGeneral::ListText, "");
  // An empty text is a real edit here: it empties the list, and the selection falls back to -1.
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(b.get("ListCount").iVal, 0);
  EXPECT_EQ(b.get("ListIndex").iVal, -1);
}

TEST(ListPages, FileBrowseNamesTheFirstControlsFile) {
  fmui::testing::write_file("C:\\Lists\\p.txt", "P,3");
  ListHost a("List1"), b("List2");
  // No file of this name is written by the test. The control keeps the name all the same, which
  // gives the page something to show.
  a.put("FileName", "C:\\Lists\\none.txt");
  auto page = fm::make_object<FileBrowse>();
  IUnknown* selected[] = {a.control->unknown(), b.control->unknown()};
  ASSERT_EQ(page->SetObjects(2, selected), S_OK);
  EXPECT_EQ(page->text(FileBrowse::txtFileName), "C:\\Lists\\none.txt");
  a.events();
  ASSERT_EQ(page->Apply(), S_OK);  // no edit
  EXPECT_EQ(a.events(), "");
  page->type(FileBrowse::txtFileName, "C:\\Lists\\p.txt");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(items_text(a.control->inner().items()), "[P] 3 @0");
  EXPECT_EQ(b.get("FileName").to_text(), "");
  // Browse drives the common dialog as the list dialog does; the chosen name is an edit of the page.
  std::vector<std::string> calls;
  // The factory lambda and each dialog it makes point at the local calls vector, so the factory
  // has to be reset before this test returns.
  fmui::PropertyDlg::set_common_dialog_factory([&] {
    auto d = fm::make_object<fmui::testing::RecordingDialog>();
    d->calls = &calls;
    return fm::ComPtr<IDispatch>(d.get());
  });
  EXPECT_EQ(page->click(FileBrowse::Command1), S_OK);
  fmui::PropertyDlg::set_common_dialog_factory({});
  // Each entry is a DISPID, with "=value" added for a property put. The comparison is of whole
  // vectors, so it fixes the order too: the four puts come first, then 30, then 1, whose answer is
  // the chosen name.
  EXPECT_EQ(calls, (std::vector<std::string>{"18=True", "7=4", "3=All Files (*.*)|*.*|Text Files(*.txt)|*.txt",
                                             "23=2", "30", "1"}));
  EXPECT_EQ(page->text(FileBrowse::txtFileName), "C:\\Lists\\chosen.txt");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(a.get("FileName").to_text(), "C:\\Lists\\chosen.txt");
  EXPECT_EQ(page->text(FileBrowse::DescText),
            "List entries may be provided from a file or entered directly on the \"General\" tab.\r\n"
            "The format for each item is Text, Number, where the number is the ItemData.\r\n");
}

// Asks the control for its property pages and copies the CLSIDs into a vector before the array is
// freed, so callers have nothing to release.
std::vector<CLSID> pages_of(IUnknown* control) {
  fm::ComPtr<ISpecifyPropertyPages> specify;
  EXPECT_EQ(control->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(specify.put())), S_OK);
  CAUUID pages{};
  EXPECT_EQ(specify->GetPages(&pages), S_OK);
  std::vector<CLSID> out(pages.pElems, pages.pElems + pages.cElems);
  delete[] pages.pElems;  // the control base allocates the list with new[]
  return out;
}

// Both controls name the same four pages, but the font and colour pages swap places between them,
// so the lists are compared in order and not as sets.
TEST(ListPages, EachControlNamesItsPagesInOrder) {
  ListHost list("List1");
  ComboHost combo("ComboBox1");
  EXPECT_EQ(pages_of(list.control->unknown()),
            (std::vector<CLSID>{fmui::CLSID_FileBrowse, fmui::CLSID_ListGeneral, fmui::CLSID_StockFontPage,
                                fmui::CLSID_StockColorPage}));
  EXPECT_EQ(pages_of(combo.control->unknown()),
            (std::vector<CLSID>{fmui::CLSID_FileBrowse, fmui::CLSID_ListGeneral, fmui::CLSID_StockColorPage,
                                fmui::CLSID_StockFontPage}));
}

}  // namespace
