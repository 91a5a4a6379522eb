// The list dialog through ListBox and ComboBox: the list text both ways, the order of edits, the tabs, Cancel
// after Apply, an unreadable file, and Browse's calls to the common dialog.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/LateBound.h"
#include "platform/win/MessageBox.h"
#include "testing/Deliverables.h"
#include "uicontrols/ComboBox.h"
#include "uicontrols/ListBox.h"
#include "uicontrols/ListDialog.h"
#include "uicontrols/tests/ListTestSupport.h"

namespace {

using fm::Variant;
using fmui::PropertyDlg;
using fmui::testing::fill;
using fmui::testing::i2;
using fmui::testing::items_text;
using fmui::testing::kRun;
using fmui::testing::RecordingDialog;
using fmui::testing::write_file;
using ListHost = fmui::testing::Hosted<fmui::ListBox>;
using ComboHost = fmui::testing::Hosted<fmui::ComboBox>;

// The dialog's tab strip and common dialog are outside controls.
class ListDialog : public ::testing::Test {
 protected:
  // Registers the outside controls before a dialog is opened; the ASSERT ends the test at once if
  // that fails.
  void SetUp() override { ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK); }
};

// While the dialog is up the script works it; then the answer.
struct Script {
  // Installs a handler that plays the user: it runs the work on the open dialog first and then
  // closes it with the given button. Both are captured by copy, so the handler does not depend on
  // the constructor's arguments staying alive.
  explicit Script(int button, std::function<void(PropertyDlg&, PropertyDlg::Fields&)> work) {
    fm::dialog_set_handler([button, work](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      // Other boxes are declined here, so a message box raised by the dialog can still take an
      // answer queued by the test.
      if (r.kind != "Form" || r.caption != "Property Pages") return false;
      PropertyDlg& d = PropertyDlg::instance();
      EXPECT_TRUE(d.fields());
      // EXPECT_TRUE does not stop the handler, so the pointer is tested again before it is used.
      if (d.fields()) work(d, *d.fields());
      a.button = button;
      return true;
    });
  }
  // Removes the handler at the end of the block. The work refers to the test's locals, so it must
  // not outlive them.
  ~Script() { fm::dialog_set_handler({}); }
};

// Which of the two tabs' controls are shown.
std::string visible(PropertyDlg& d) {
  // Names come out in the fixed order of the array, so a tab's state can be compared as one
  // string.
  std::string names;
  for (const char* name : {"FileLabel", "FileText", "BrowseBtn", "DescText", "ListLabel", "ListText", "TypeLabel"})
    if (fm::forms::get(d.control(name).get(), "Visible").boolVal)
      names += (names.empty() ? "" : " ") + std::string(name);
  return names;
}

void type(fm::forms::TextBox& box, const std::string& text) {
  // The variant owns the string and has to stay alive until put_Text returns.
  const Variant t(text);
  box.put_Text(t.bstrVal);
}

// a/1 and b/2.
void two_items(ListHost& b) {
  // fill leaves item0 and item1 with 0 and 1. All four values are replaced, so texts and numbers
  // differ from the defaults, and the trace is emptied at the end.
  fill(b, 2);
  b.put_indexed("List", i2(0), Variant("a"));
  b.put_indexed("List", i2(1), Variant("b"));
  b.put_indexed("ItemData", i2(0), Variant(static_cast<std::int32_t>(1)));
  b.put_indexed("ItemData", i2(1), Variant(static_cast<std::int32_t>(2)));
  b.events();
}

TEST_F(ListDialog, TheGeneralTabShowsTheListAsTextAndApplyRebuildsIt) {
  ListHost b("List1");
  two_items(b);
  std::string shown;
  {
    Script s(IDOK, [&](PropertyDlg& d, PropertyDlg::Fields& f) {
      EXPECT_EQ(f.FileText->text(), "");
      EXPECT_FALSE(f.ApplyBtn->GetEnabled());
      EXPECT_EQ(visible(d), "FileLabel FileText BrowseBtn DescText");  // it opens on File Browse
      d.click_tab("List");
      EXPECT_EQ(f.tab, "List");
      EXPECT_EQ(visible(d), "ListLabel ListText TypeLabel");
      shown = f.ListText->text();
      // The blank line is skipped and does not count: x is item 0 and gets 0, y brings its own 9,
      // and z is item 2 and gets 2, although it stands on the fourth line.
      type(*f.ListText, "x\r\n\r\ny,9\r\nz");
      EXPECT_TRUE(f.ApplyBtn->GetEnabled());
    });
    Variant r;
    EXPECT_EQ(b.driver.call("ShowPropertyPages", {}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  }
  // One line per item, text and ItemData joined by a comma, with a line end after the last one
  // too.
  EXPECT_EQ(shown, "a,1\r\nb,2\r\n");
  EXPECT_EQ(items_text(b.control->inner().items()), "[x] 0, [y] 9, [z] 2 @0");
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);  // the changed list selects its first item
  // The flag tells which edit was applied last: false for the list text, true for a file name.
  EXPECT_FALSE(PropertyDlg::instance().m_bNewFile);
  EXPECT_TRUE(PropertyDlg::instance().Changed);
}

TEST_F(ListDialog, TheLastEditBeforeApplyIsTheOneApplied) {
  write_file("C:\\Lists\\d.txt", "F,5");
  ListHost b("List1");
  two_items(b);
  {
    Script s(IDCANCEL, [&](PropertyDlg& d, PropertyDlg::Fields& f) {
      // Both boxes are edited, the list text last, so Apply uses "t,3" and ignores the file name.
      // That is why FileName is still empty afterwards.
      type(*f.FileText, "C:\\Lists\\d.txt");
      type(*f.ListText, "t,3");
      d.press_apply();
      EXPECT_FALSE(d.m_bNewFile);
    });
    b.driver.call("ShowPropertyPages");
  }
  EXPECT_EQ(items_text(b.control->inner().items()), "[t] 3 @0");  // Cancel after Apply keeps it
  EXPECT_EQ(b.get("FileName").to_text(), "");
  {
    Script s(IDCANCEL, [&](PropertyDlg& d, PropertyDlg::Fields& f) {
      // The same two edits the other way round: now the file name is last and its content replaces
      // the list.
      type(*f.ListText, "u,4");
      type(*f.FileText, "C:\\Lists\\d.txt");
      d.click_tab("List");  // the pending edit is applied first
      EXPECT_TRUE(d.m_bNewFile);
      EXPECT_TRUE(d.Changed);
      // The List tab shows the list just read from the file, not the "u,4" typed before.
      EXPECT_EQ(f.ListText->text(), "F,5\r\n");
    });
    b.driver.call("ShowPropertyPages");
  }
  EXPECT_EQ(items_text(b.control->inner().items()), "[F] 5 @0");
  EXPECT_EQ(b.get("FileName").to_text(), "C:\\Lists\\d.txt");  // stored only
  {
    // The title-bar close is a Cancel: the pending edit is dropped.
    Script s(IDCLOSE, [&](PropertyDlg&, PropertyDlg::Fields& f) { type(*f.ListText, "v,7"); });
    b.driver.call("ShowPropertyPages");
  }
  // The run before left Changed true; a dialog closed without applying anything must not report
  // that old value.
  EXPECT_FALSE(PropertyDlg::instance().Changed);
  EXPECT_EQ(items_text(b.control->inner().items()), "[F] 5 @0");
  {
    // An empty file name counts as an edit: the list stays as it is, but the stored name is
    // cleared.
    Script s(IDOK, [&](PropertyDlg& d, PropertyDlg::Fields& f) { type(*f.FileText, ""); });
    b.driver.call("ShowPropertyPages");
  }
  EXPECT_EQ(items_text(b.control->inner().items()), "[F] 5 @0");
  EXPECT_TRUE(PropertyDlg::instance().m_bNewFile);
  EXPECT_EQ(b.get("FileName").to_text(), "");
}

TEST_F(ListDialog, AFileThatCannotBeReadShowsTheBoxAndKeepsWhatWasRead) {
  // The number on the second line does not fit 32 bits, so reading stops there: A keeps 1, B is
  // already in the list with 0, and C is never added.
  write_file("C:\\Lists\\bad.txt", "A,1\r\nB,99999999999\r\nC");
  // Drops records and answers from earlier tests, because the pending count and the last record
  // are checked below.
  fm::dialog_reset();
  for (const char* name : {"C:\\Lists\\bad.txt", "C:\\Lists\\missing.txt"}) {
    ListHost b("List1");
    two_items(b);
    b.put("FileName", "C:\\Lists\\kept.txt");
    // Queued before the dialog opens: the message box appears while OK is being handled and needs
    // its answer then.
    fm::dialog_answer_next(IDOK, " cannot be read");
    Script s(IDOK, [&](PropertyDlg& d, PropertyDlg::Fields& f) { type(*f.FileText, name); });
    b.driver.call("ShowPropertyPages");
    // No answer left over means that the box was really shown.
    EXPECT_EQ(fm::dialog_pending_answers(), 0u) << name;
    const fm::DialogRequest box = fm::dialog_records().back();
    EXPECT_EQ(box.text, std::string(name) + " cannot be read");
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OK));
    const bool bad = std::string(name).find("bad") != std::string::npos;
    // In both cases the first item ends up selected, even where the missing file left the old list
    // in place; two_items itself selects nothing.
    EXPECT_EQ(items_text(b.control->inner().items()), bad ? "[A] 1, [B] 0 @0" : "[a] 1, [b] 2 @0") << name;
    EXPECT_TRUE(PropertyDlg::instance().m_bNewFile);
    EXPECT_TRUE(PropertyDlg::instance().Changed);
    // A name that could not be read does not replace the one stored before.
    EXPECT_EQ(b.get("FileName").to_text(), "C:\\Lists\\kept.txt");
  }
}

TEST_F(ListDialog, BrowseDrivesTheCommonDialogInOrder) {
  for (bool cancel : {false, true}) {
    std::vector<std::string> calls;
    // The factory refers to locals of this loop pass, so each pass sets a new one and the test
    // clears it at the end.
    PropertyDlg::set_common_dialog_factory([&] {
      auto d = fm::make_object<RecordingDialog>();
      d->calls = &calls;
      d->cancel = cancel;
      return fm::ComPtr<IDispatch>(d.get());
    });
    ListHost b("List1");
    two_items(b);
    std::string file_text;
    bool apply = false;
    {
      Script s(IDCANCEL, [&](PropertyDlg& d, PropertyDlg::Fields& f) {
        d.press_browse();
        file_text = f.FileText->text();
        apply = f.ApplyBtn->GetEnabled();
      });
      b.driver.call("ShowPropertyPages");
    }
    std::string joined;
    for (const std::string& c : calls) joined += (joined.empty() ? "" : "; ") + c;
    // The calls in the order they arrive, puts as number=value. The final 1 is expected only when
    // the user has not cancelled.
    const std::string shown = "18=True; 7=4; 3=All Files (*.*)|*.*|Text Files(*.txt)|*.txt; 23=2; 30";
    EXPECT_EQ(joined, cancel ? shown : shown + "; 1");
    EXPECT_EQ(file_text, cancel ? "" : "C:\\Lists\\chosen.txt");
    // A chosen file enables Apply just as typing a name does; a cancelled Browse leaves it
    // disabled.
    EXPECT_EQ(apply, !cancel);
    EXPECT_EQ(items_text(b.control->inner().items()), "[a] 1, [b] 2 @-1");  // cancelled: nothing applied
  }
  PropertyDlg::set_common_dialog_factory({});
}

TEST_F(ListDialog, AComboCopiesTheShownBoxsListToTheOthersEvenWhenCancelled) {
  ComboHost b("ComboBox1");
  fill(b, 2);
  // Selects an item in the shown box alone, so the checks below can tell whether the selection is
  // copied along with the list.
  b.put("ListIndex", i2(1));
  b.events();
  {
    Script s(IDCANCEL, [&](PropertyDlg&, PropertyDlg::Fields&) {
      b.control->active().put_ItemData(0, 44);  // as if edited in place, then cancelled
    });
    Variant r;
    EXPECT_EQ(b.driver.call("ShowPropertyPages", {}, &r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
  }
  EXPECT_EQ(items_text(b.control->box(0).items()), "[item0] 44, [item1] 1 @1");
  // Texts and ItemData reach the other two boxes, the 44 included, but the selection does not:
  // they stay at -1 while the shown box keeps 1.
  EXPECT_EQ(items_text(b.control->box(1).items()), "[item0] 44, [item1] 1 @-1");
  EXPECT_EQ(items_text(b.control->box(2).items()), "[item0] 44, [item1] 1 @-1");
  EXPECT_EQ(b.events(), "");
  {
    Script s(IDOK, [&](PropertyDlg&, PropertyDlg::Fields& f) { type(*f.ListText, "p,1\r\nq,2"); });
    b.driver.call("ShowPropertyPages");
  }
  // After OK all three boxes hold the new list and have its first item selected, unlike after the
  // cancelled dialog.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items_text(b.control->box(i).items()), "[p] 1, [q] 2 @0") << i;
  // Three boxes were refilled, yet the control raises one Click and runs once.
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(b.control->changed_properties().back(), "ListIndex");
}

}  // namespace
