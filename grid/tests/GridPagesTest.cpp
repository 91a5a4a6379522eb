// The grid's settings dialog and its two property pages: the three rules and their messages, the start
// positions that follow the fixed counts, the tabs, Cancel after a tab switch, what OK puts back and in which
// order, and the pages' Apply.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "grid/GridPages.h"
#include "grid/GridSettingsDialog.h"
#include "grid/tests/GridFixture.h"
#include "platform/forms/LateBound.h"
#include "platform/win/MessageBox.h"

namespace {

using fm::Variant;
using flgrid::GridPpg;
using flgrid::GridPpgDlg;
using flgrid::GridStylePpg;
using flgrid::testing::HostedGrid;
namespace rules = flgrid::settings;

// Answers the dialog round by round: each step works the dialog and names the button; message boxes are noted
// and answered OK.
struct Script {
  // Texts of the message boxes in the order they came up, so a test can check the wording and the
  // number of boxes together.
  std::vector<std::string> boxes;
  // One step per showing of the dialog, taken from the front. More can be pushed between two
  // calls, as the test of a failed put-back does.
  std::deque<std::function<int(GridPpgDlg&)>> steps;
  // Counts a showing even when no step was left for it, so a dialog that comes up once too often
  // is noticed.
  int rounds = 0;
  // The handler holds a pointer to this Script, so the object must stay where it was built until
  // its destructor takes the handler out.
  Script() {
    fm::dialog_set_handler([this](const fm::DialogRequest& r, fm::DialogAnswer& a) {
      if (r.kind == "MessageBox") {
        boxes.push_back(r.text);
        a.button = IDOK;
        return true;
      }
      if (r.kind != "Form" || r.caption != "Property Pages") return false;
      ++rounds;
      // With no step left the answer is Cancel, which ends the call instead of showing the dialog
      // again.
      if (steps.empty()) {
        a.button = IDCANCEL;
        return true;
      }
      std::function<int(GridPpgDlg&)> step = std::move(steps.front());
      steps.pop_front();
      a.button = step(GridPpgDlg::instance());
      return true;
    });
  }
  // Takes out whichever handler is set, not just its own. Two Scripts must therefore not overlap:
  // one ending after a newer one was built would leave the newer one without a handler.
  ~Script() { fm::dialog_set_handler({}); }
};

void type(GridPpgDlg& d, const char* box, const std::string& text) { fm::forms::put(d.control(box), "Text", text); }
// A value with no text form reads as "?", so the comparison fails visibly.
std::string text(GridPpgDlg& d, const char* box) { return fm::forms::get(d.control(box), "Text").to_text().value_or("?"); }
// The index picks one of several controls that share a name, such as txtGeneral 10. The test is
// against 0 because a true VARIANT_BOOL is -1, not 1.
bool shown(GridPpgDlg& d, const char* control, int index = -1) {
  return fm::forms::get(d.control(control, index), "Visible").boolVal != 0;
}

struct GridDialog : ::testing::Test {
  void SetUp() override { ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK); }
  // The Script's steps run inside this call, so everything they capture by reference has to
  // outlive it.
  static HRESULT show(HostedGrid& g) { return g.d.call(std::string_view("ShowPropertyPages")); }
};

// Each case gets a fresh grid and Script. The first step types and answers OK; a refusal shows a
// message box and brings the dialog up again, where the second step notes the focus and cancels.
// An accepted case ends after one round and leaves the second step unused.
TEST_F(GridDialog, TheRulesRefuseWithTheirMessagesAndKeepTheDialog) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* message;  // nullptr: OK closes
    const char* focus;
  };
  // The cases sit at the edges of the rules. With 5 rows, 5 fixed rows are refused and 4 pass. A
  // width of 0.5 breaks the width rule while 1.4 passes. 1e10 is beyond a 32-bit integer and 40000
  // beyond a 16-bit one (32767), and both give the invalid value message instead of a rule's own.
  const Case cases[] = {
      {"Rows 5, Fixed Rows 5", {{"txtRows", "5"}, {"txtFixedRows", "5"}}, rules::kRowsRule, "txtFixedRows"},
      {"Fixed Rows -1", {{"txtFixedRows", "-1"}}, rules::kRowsRule, "txtFixedRows"},
      {"Rows 5, Fixed Rows 4", {{"txtRows", "5"}, {"txtFixedRows", "4"}}, nullptr, ""},
      {"Cols 3, Fixed Cols 3", {{"txtCols", "3"}, {"txtFixedCols", "3"}}, rules::kColsRule, "txtFixedCols"},
      {"width 0.5", {{"txtGridLineWidth", "0.5"}}, rules::kLineWidthRule, "txtGridLineWidth"},
      {"width 1.4", {{"txtGridLineWidth", "1.4"}}, nullptr, ""},
      {"Rows 1e10", {{"txtRows", "1e10"}}, rules::kInvalidValue, "txtRows"},
      {"width 40000", {{"txtGridLineWidth", "40000"}}, rules::kInvalidValue, "txtGridLineWidth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostedGrid g;
    Script s;
    std::string after_ok, focus;
    s.steps.push_back([&](GridPpgDlg& d) {
      for (const auto& [box, value] : c.typed) type(d, box, value);
      return IDOK;
    });
    s.steps.push_back([&](GridPpgDlg& d) {
      after_ok = text(d, "txtGridLineWidth");
      focus = d.focused();
      return IDCANCEL;
    });
    // The call succeeds even when the dialog was refused and then cancelled, so the result alone
    // can't tell the cases apart; the boxes and rounds do.
    ASSERT_EQ(show(g), S_OK);
    if (!c.message) {
      EXPECT_TRUE(s.boxes.empty());
      EXPECT_EQ(s.rounds, 1);  // OK closed it
      continue;
    }
    EXPECT_EQ(s.boxes, std::vector<std::string>{c.message});
    EXPECT_EQ(s.rounds, 2);  // OK kept it up
    EXPECT_EQ(focus, c.focus);
    // A refused width is also replaced in its box: "0.5" or "40000" was typed, yet the next round
    // finds "1".
    if (std::string(c.focus) == "txtGridLineWidth") {
      EXPECT_EQ(after_ok, "1");
    }
  }
  // 1.4 is saved as 1.
  HostedGrid g;
  Script s;
  // A new grid already has a line width of 1, so reading 1 afterwards would prove little. The rows
  // typed alongside go from 2 to 6 and show that OK really wrote to the grid.
  s.steps.push_back([](GridPpgDlg& d) {
    type(d, "txtGridLineWidth", "1.4");
    type(d, "txtRows", "6");
    return IDOK;
  });
  ASSERT_EQ(show(g), S_OK);
  EXPECT_EQ(g.get("GridLineWidth").to_i4(), 1);
  EXPECT_EQ(g.rows(), 6);
}

// The dialog keeps the distance between start row and fixed rows. Start 3 with 1 fixed row is a
// distance of 2, so 2 fixed rows move the start to 2 + 2 = 4. Typing a start position sets a new
// distance, and a result below 0 is held at 0.
TEST_F(GridDialog, StartPositionsFollowTheFixedCounts) {
  HostedGrid g;
  ASSERT_EQ(g.put("StartRow", Variant(3)), S_OK);
  Script s;
  std::vector<std::string> seen;
  s.steps.push_back([&](GridPpgDlg& d) {
    seen.push_back(text(d, "txtStartRow"));  // 3 with Fixed Rows 1
    type(d, "txtFixedRows", "2");
    seen.push_back(text(d, "txtStartRow"));  // moves to 4
    type(d, "txtStartRow", "2");              // the offset becomes 0
    type(d, "txtFixedRows", "1");
    seen.push_back(text(d, "txtStartRow"));  // 1
    // A start row above the fixed rows makes the distance negative, which is what the lower limit
    // needs to be tried at all.
    type(d, "txtStartRow", "0");
    type(d, "txtFixedRows", "2");             // offset -2
    type(d, "txtFixedRows", "0");
    seen.push_back(text(d, "txtStartRow"));  // 0, not -2
    return IDCANCEL;
  });
  ASSERT_EQ(show(g), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "4", "1", "0"}));
  EXPECT_EQ(g.get("StartRow").to_i4(), 3);  // cancelled
}

TEST_F(GridDialog, TabsShowTheirControlsAndABrokenRuleKeepsTheTab) {
  HostedGrid g;
  Script s;
  std::vector<std::string> seen;
  // Notes which tab's boxes and which tab's labels are visible. If both tabs showed at once, the
  // text would hold both names and match no expected entry.
  auto state = [&](GridPpgDlg& d) {
    seen.push_back(std::string(shown(d, "txtRows") ? "General" : "") + (shown(d, "txtRowHeader") ? "Style" : "") +
                   " labels " + (shown(d, "txtGeneral", 10) ? "G" : "") + (shown(d, "txtStyle", 7) ? "S" : ""));
  };
  s.steps.push_back([&](GridPpgDlg& d) {
    state(d);
    type(d, "txtFixedRows", "9");  // breaks rule 1
    // Switching tabs checks the rules first: 9 fixed rows against 2 rows brings up the message,
    // and the General controls stay visible.
    d.click_tab("Style");
    state(d);
    type(d, "txtFixedRows", "1");
    d.click_tab("Style");
    state(d);
    return IDCANCEL;
  });
  ASSERT_EQ(show(g), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"General labels G", "General labels G", "Style labels S"}));
  // Exactly one box: the second switch, made after the fixed rows were corrected, passes without a
  // message.
  EXPECT_EQ(s.boxes, std::vector<std::string>{rules::kRowsRule});
}

TEST_F(GridDialog, CancelAfterATabSwitchPutsBackWhatTheSwitchSaved) {
  HostedGrid g;
  Script s;
  s.steps.push_back([](GridPpgDlg& d) {
    type(d, "txtRows", "7");
    d.click_tab("Style");
    type(d, "txtColumnHeader", "a|b");  // after the switch: lost with Cancel
    return IDCANCEL;
  });
  ASSERT_EQ(show(g), S_OK);
  // The rows went from 2 to 7 although the dialog was cancelled, because the tab switch had saved
  // them and Cancel still puts saved values back.
  EXPECT_EQ(g.rows(), 7);
  EXPECT_EQ(g.get("ColumnHeader").to_text(), "");
}

TEST_F(GridDialog, OkPutsBackInOrderOnlyAfterAChange) {
  HostedGrid g;
  {
    // This Script lives in its own block so that it is gone before the next one is built;
    // otherwise its destructor would remove the later handler.
    Script s;
    s.steps.push_back([](GridPpgDlg&) { return IDOK; });
    g.box.clear_trace();
    ASSERT_EQ(show(g), S_OK);
    EXPECT_TRUE(g.box.entries().empty());  // nothing put back
  }
  // The grid starts with 2 rows, so row 2 lies past the end and the fill has to extend the table
  // to reach it.
  ASSERT_EQ(g.put("StartRow", Variant(2)), S_OK);
  ASSERT_EQ(g.put("InputText", Variant("x")), S_OK);
  EXPECT_EQ(g.cell(2, 1), "x");
  Script s;
  s.steps.push_back([](GridPpgDlg& d) {
    type(d, "txtCols", "3");
    return IDOK;
  });
  // Drops the notices of the puts above, leaving just those the dialog causes.
  g.box.clear_trace();
  ASSERT_EQ(show(g), S_OK);
  // Every value goes back through the grid's members, in the dialog's order.
  std::string changed;
  // Cuts the number out of the notice: "OnChanged(" is 10 characters and the closing bracket one
  // more, so "OnChanged(42)" with 13 characters gives substr(10, 2), "42".
  for (const std::string& e : g.box.entries())
    if (e.rfind("OnChanged(", 0) == 0) changed += e.substr(10, e.size() - 11) + " ";
  auto id = [](LONG v) { return std::to_string(v) + " "; };
  // One typed value is enough to send all 23 members back. The order matters because some puts
  // have side effects, as the checks below show; the start row (0x68030010) goes before the start
  // column (0x68030011).
  EXPECT_EQ(changed, id(0x68030031) + id(0x6803000d) + id(0x6803002e) + id(0x68030035) + id(0x68030014) +
                         id(0x68030019) + id(0x68030027) + id(0x6803002a) + id(0x68030028) + id(0x68030010) +
                         id(0x68030011) + id(0x68030013) + id(0x6803001e) + id(0x68030026) + id(0x6803001c) +
                         id(0x68030030) + id(0x68030021) + id(0x68030020) + id(0x68030017) + id(0x68030016) +
                         id(0x6803001f) + id(0x6803000c) + id(0x6803000b));
  EXPECT_EQ(g.cols(), 3);
  EXPECT_EQ(g.grid->current_row(), 2);  // the StartRow put reset it
  EXPECT_EQ(g.cell(2, 1), "");          // the header puts cleared the cells
}

// A value the cell table refuses while the values go back ends the call with its error; the dialog stays loaded,
// and the next call fills it from the grid again.
TEST_F(GridDialog, APutBackErrorEndsTheCallAndLeavesTheDialogLoaded) {
  HostedGrid g;
  Script s;
  s.steps.push_back([](GridPpgDlg& d) {
    type(d, "txtRows", "3000");
    type(d, "txtCols", "3000");  // more cells than the table holds
    return IDOK;
  });
  // Rows go back first: 3000 rows by the present 2 columns is 6000 cells and is accepted. 3000
  // columns would then make 9,000,000 cells, which the table refuses. Nothing is rolled back, so
  // the grid keeps the new rows and the old columns.
  EXPECT_EQ(show(g), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(g.rows(), 3000);  // put before the refusal
  EXPECT_EQ(g.cols(), 2);
  EXPECT_TRUE(GridPpgDlg::instance().loaded());
  std::string rows;
  s.steps.push_back([&](GridPpgDlg& d) {
    // Reads the columns box, despite the variable's name. It shows the grid's 2 instead of the
    // 3000 typed before, which proves the dialog was filled anew.
    rows = text(d, "txtCols");
    return IDCANCEL;
  });
  EXPECT_EQ(show(g), S_OK);
  EXPECT_EQ(rows, "2");
  // Unlike the failed call, one that ends normally unloads the dialog.
  EXPECT_FALSE(GridPpgDlg::instance().loaded());
}

// ---- The property pages ------------------------------------------------------------------------------------------

template <class Page>
fm::ComPtr<Page> page_for(std::initializer_list<HostedGrid*> grids) {
  // Builds a page and hands it the grids' extenders in the given order, which matters: the page
  // reads from and writes to the first. The grids must outlive the page's use.
  auto page = fm::make_object<Page>();
  std::vector<IUnknown*> objects;
  for (HostedGrid* g : grids) objects.push_back(g->box.extender("Grid1").get());
  EXPECT_EQ(page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
  return page;
}

// Apply writes each setting that passes and holds back a rows pair that breaks its rule, both
// halves of it. It then reports failure and stays changed, so a corrected value can be applied
// with a second call.
TEST(GridPages, GeneralAppliesEverythingButAFailingPair) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  HostedGrid g, other;
  auto page = page_for<GridPpg>({&g, &other});
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->text(GridPpg::txtRows), "2");
  page->type(GridPpg::txtRows, "5");
  page->type(GridPpg::txtFixedRows, "5");
  page->type(GridPpg::txtCols, "4");
  page->select(GridPpg::cbScrollBars, 1);
  page->check(GridPpg::chkAutoSize, false);
  // The answer is queued ahead because the message box comes up inside Apply, along with the text
  // it is expected to show.
  fm::dialog_answer_next(IDOK, rules::kRowsRule);
  EXPECT_TRUE(FAILED(page->Apply()));
  EXPECT_EQ(page->IsPageDirty(), S_OK);  // stays changed
  EXPECT_EQ(page->focused(), GridPpg::txtFixedRows);
  // 5 rows would be fine alone, but they are held back together with the 5 fixed rows.
  EXPECT_EQ(g.rows(), 2);
  EXPECT_EQ(g.cols(), 4);
  EXPECT_EQ(g.get("ScrollBars").to_i4(), 1);
  EXPECT_EQ(g.get("AutoSize").boolVal, VARIANT_FALSE);
  EXPECT_EQ(other.cols(), 2);  // only the first selected grid
  // The rows box still holds 5, so correcting the fixed rows to 4 makes the pair valid and both
  // are written.
  page->type(GridPpg::txtFixedRows, "4");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(g.rows(), 5);
  EXPECT_EQ(g.get("FixedRows").to_i4(), 4);
  // The start row follows the fixed rows here too.
  page->type(GridPpg::txtFixedRows, "2");
  EXPECT_EQ(page->text(GridPpg::txtStartRow), "2");  // the offset 0 kept since the start row followed
  page->type(GridPpg::txtStartRow, "0");               // offset -2
  page->type(GridPpg::txtFixedRows, "1");
  EXPECT_EQ(page->text(GridPpg::txtStartRow), "0");  // -1: none below 0
}

TEST(GridPages, StyleStaysChangedAfterItsFillAndChecksTheLineWidth) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  HostedGrid g;
  ASSERT_EQ(g.put("ColumnHeader", Variant("h")), S_OK);
  auto page = page_for<GridStylePpg>({&g});
  // S_OK means changed here and S_FALSE unchanged. The General page is unchanged after its fill;
  // this one is not.
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(page->text(GridStylePpg::txtColumnHeader), "h");
  page->type(GridStylePpg::txtGridLineWidth, "0.5");
  page->select(GridStylePpg::cbTextStyle, 3);
  fm::dialog_answer_next(IDOK, rules::kLineWidthRule);
  EXPECT_TRUE(FAILED(page->Apply()));
  EXPECT_EQ(page->focused(), GridStylePpg::txtGridLineWidth);
  // The text style is written although the width in the same Apply was refused.
  EXPECT_EQ(g.get("TextStyle").to_i4(), 3);
  EXPECT_EQ(g.get("GridLineWidth").to_i4(), 1);
  page->type(GridStylePpg::txtGridLineWidth, "2.5");  // halves to even
  EXPECT_EQ(page->Apply(), S_OK);
  // 2.5 gives 2, where rounding halves up would give 3.
  EXPECT_EQ(g.get("GridLineWidth").to_i4(), 2);
}

}  // namespace
