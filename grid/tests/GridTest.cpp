// The grid block: fills from InputText under the three switches, the outputs, the headers, in-cell editing and
// the events passed through from the cell table.
#include <gtest/gtest.h>

#include "grid/tests/GridFixture.h"
#include "platform/com/Convert.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/Typing.h"

namespace {

using fm::Variant;
using flgrid::testing::HostedGrid;
using flgrid::testing::int_array;
using flgrid::testing::kRun;

// Drives a hosted grid through property puts, keys and clicks, then compares its cells, size and
// recorded events with expected text. In the cell text a bar separates rows and a comma separates
// columns, with the fixed row and column included. Reading the events also empties the record, so
// a bare events() call discards what the setup raised and the next check sees only the action
// under test. kRun stands for the events of one complete run; finding it once shows that a nested
// put did not start another.
TEST(GridFill, AScalarGoesIntoTheStartCellInTheLocalesNumberFormat) {
  for (auto [comma, text] : {std::pair{false, "3.5"}, {true, "3,5"}}) {
    std::optional<fm::ScopedNumberLocale> locale;
    if (comma) locale.emplace(fm::NumberLocale::decimal_comma());
    HostedGrid g;
    ASSERT_EQ(g.put("InputText", Variant(3.5)), S_OK);
    EXPECT_EQ(g.events(), kRun);
    EXPECT_EQ(g.rows(), 2);
    EXPECT_EQ(g.cols(), 2);
    EXPECT_EQ(g.cell(1, 1), text);
  }
}

TEST(GridFill, ArraysWithTheDefaults) {
  struct Case {
    const char* name;
    Variant array;
    LONG rows, cols;
    const char* cells;
  } cases[] = {
      {"1-D of 5", int_array({{5}}, 10), 6, 2, ",|,10|,11|,12|,13|,14"},
      {"1-D of 5, bounds 5..9", int_array({{5, 5}}, 10), 6, 2, ",|,10|,11|,12|,13|,14"},
      // a(c, r) = 10 + c + 3 r goes to cell (1 + r, 1 + c).
      {"a(0..2, 0..3)", int_array({{3}, {4}}, 10), 5, 4, ",,,|,10,11,12|,13,14,15|,16,17,18|,19,20,21"},
      // The empty second dimension sizes one column of 5, and no element is written.
      {"5 x 0", int_array({{5}, {0}}), 6, 2, ",|,|,|,|,|,"},
  };
  for (Case& c : cases) {
    HostedGrid g;
    // Old text in column 1 shows that a fill clears the cells first: the 5 x 0 case writes
    // nothing, yet no "old" remains.
    g.fill_column(1, "old");
    ASSERT_EQ(g.put("InputText", c.array), S_OK) << c.name;
    EXPECT_EQ(g.events(), kRun) << c.name;
    // Each size is the fixed row or column plus the data: a(0..2, 0..3) needs 1 + 4 rows and 1 + 3
    // columns.
    EXPECT_EQ(g.rows(), c.rows) << c.name;
    EXPECT_EQ(g.cols(), c.cols) << c.name;
    EXPECT_EQ(g.cells(), c.cells) << c.name;
  }
}

TEST(GridFill, AutoIncrementAppendsEachFillBelowTheLast) {
  HostedGrid g;
  g.put("AutoIncrement", Variant(true));
  g.put("InputText", int_array({{3}}, 1));
  g.put("InputText", int_array({{3}}, 4));
  // The first fill takes rows 1 to 3; the second starts at row 4 and ends at row 6, which makes 7
  // rows with the fixed one.
  EXPECT_EQ(g.rows(), 7);
  EXPECT_EQ(g.grid->current_row(), 7);
  EXPECT_EQ(g.cells(), ",|,1|,2|,3|,4|,5|,6");
  // Every further run writes the same input again.
  g.put("ControlIn", Variant(false));
  EXPECT_EQ(g.rows(), 10);
  EXPECT_EQ(g.cell(9, 1), "6");
}

TEST(GridFill, AutoSizeShrinksTheGridAndTheHeaderSurvives) {
  HostedGrid g;
  ASSERT_EQ(g.put("ColumnHeader", Variant("H0|H1")), S_OK);
  g.put("InputText", int_array({{10}}));
  EXPECT_EQ(g.rows(), 11);
  g.put("InputText", int_array({{3}}, 7));
  EXPECT_EQ(g.rows(), 4);
  EXPECT_EQ(g.cells(), "H0,H1|,7|,8|,9");
}

TEST(GridFill, WithoutAutoSizeTheGridOnlyGrows) {
  HostedGrid g;
  g.put("AutoSize", Variant(false));
  g.table->put_Rows(20);
  g.fill_column(1, "r");
  g.put("InputText", int_array({{3}}, 1));
  EXPECT_EQ(g.rows(), 20);
  EXPECT_EQ(g.cols(), 2);
  EXPECT_EQ(g.cell(3, 1), "3");
  // Without AutoSize the fill touches rows 1 to 3 only: row 4 keeps its old text and the rows
  // below are not cleared.
  EXPECT_EQ(g.cell(4, 1), "r4");
  EXPECT_EQ(g.cell(19, 1), "r19");
}

TEST(GridFill, StepsThatFailAreSkipped) {
  {  // Three dimensions: sized from the first two, cleared, no element written.
    HostedGrid g;
    g.fill_column(1, "old");
    g.put("InputText", int_array({{2}, {3}, {2}}, 1));
    EXPECT_EQ(g.events(), kRun);
    // The first dimension gives 1 + 2 columns and the second 1 + 3 rows; the third plays no part
    // in the sizing.
    EXPECT_EQ(g.cols(), 3);
    EXPECT_EQ(g.rows(), 4);
    EXPECT_EQ(g.cells(), ",,|,,|,,|,,");
  }
  {  // An object, an error value and Null among the elements: only their cells are left.
    HostedGrid g;
    fm::SafeArray a = fm::SafeArray::create(VT_VARIANT, {{4}});
    auto e = a.elements<VARIANT>();
    e[0] = Variant(1).detach();
    // An object that holds no reference back to the grid, so the stored input makes no cycle.
    fm::ComPtr<fm::forms::TextBox> object = fm::make_object<fm::forms::TextBox>();
    e[1].vt = VT_DISPATCH;
    e[1].pdispVal = object->self_dispatch();
    // The array will release this element, so it needs a reference of its own beside the one
    // object holds.
    e[1].pdispVal->AddRef();
    e[2].vt = VT_ERROR;
    e[2].scode = static_cast<SCODE>(0x80020004);
    e[3].vt = VT_NULL;
    g.put("InputText", Variant(std::move(a)));
    EXPECT_EQ(g.events(), kRun);
    EXPECT_EQ(g.cells(), ",|,1|,|,|,");
  }
  {  // A start column at the end of the 32-bit range: the sizing overflows and the cell is outside the table.
    HostedGrid g;
    g.put("StartColumn", Variant(0x7FFFFFFF));
    g.put("InputText", Variant("x"));
    EXPECT_EQ(g.events(), kRun);
    // The size stays as it was, since 0x7FFFFFFF + 1 does not fit a signed 32-bit column count.
    EXPECT_EQ(g.cols(), 2);
    EXPECT_EQ(g.cells(), ",|,");
  }
}

// A DataReady handler's put changes the next fill, not the one that runs.
TEST(GridFill, TheFillReadsTheCopyTakenForTheRun) {
  HostedGrid g;
  struct Sink {
    HostedGrid* g;
    void operator()(DISPID id, DISPPARAMS*) const {
      if (id == 3) g->put("InputText", Variant("b"));
    }
  };
  fm::EventConnection c = fm::connect_events(g.grid->unknown(), Sink{&g});
  g.put("InputText", Variant("a"));
  // One run is recorded although the handler put a new input during it, and the cell still shows
  // the input the run began with.
  EXPECT_EQ(g.events(), kRun);
  EXPECT_EQ(g.cell(1, 1), "a");
  // Disconnecting first keeps the handler from putting "b" during the next run, so that run shows
  // the value stored earlier.
  c = {};
  g.put("ControlIn", Variant(true));
  EXPECT_EQ(g.cell(1, 1), "b");
}

// ---- Outputs -------------------------------------------------------------------------------------------------------

std::string texts(const Variant& v) {
  if (v.vt == VT_BSTR) return "'" + v.to_text().value_or("?") + "'";
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  std::string s = std::to_string(SafeArrayGetDim(v.parray)) + "-D:";
  const ULONG n = fm::safearray_count(v.parray);
  // pvData is read in memory order, where the first index varies fastest, so the text also checks
  // the array's layout.
  for (ULONG k = 0; k < n; ++k) s += (k ? "," : "") + fm::bstr_to_utf8(static_cast<BSTR*>(v.parray->pvData)[k]);
  return s;
}

TEST(GridOutputs, GridTextByShape) {
  HostedGrid g;
  g.fill_column(0, "a");
  g.fill_column(1, "b");
  EXPECT_EQ(texts(g.get("GridText")), "2-D:a0,b0,a1,b1");
  g.table->put_Cols(3);
  g.table->put_Rows(3);
  g.fill_column(2, "c");
  // Element (c, r) is cell (r, c); the column index varies fastest.
  EXPECT_EQ(texts(g.get("GridText")), "2-D:a0,b0,c0,a1,b1,c1,,,c2");
  g.table->put_FixedCols(0);
  g.table->put_Cols(1);
  EXPECT_EQ(texts(g.get("GridText")), "1-D:a0,a1,");
  g.table->put_FixedRows(0);
  g.table->put_Rows(1);
  g.table->put_Cols(2);
  g.table->put_Row(0);
  g.table->put_Col(1);
  g.table->put_Text(fm::Bstr("b0").get());
  // With one row the answer is a plain text, here that of cell (0, 1), even though the grid has
  // two columns.
  EXPECT_EQ(texts(g.get("GridText")), "'b0'");
}

TEST(GridOutputs, GridTextCountsRowsIn16Bits) {
  HostedGrid g;
  g.table->put_Rows(32767);
  // 32767 is the largest signed 16-bit count, so this get still succeeds; the comma after the
  // prefix shows that the first cell is empty.
  EXPECT_EQ(texts(g.get("GridText")).substr(0, 5), "2-D:,");
  g.table->put_Rows(32768);
  Variant out;
  EXPECT_EQ(g.d.get(std::string_view("GridText"), &out), static_cast<HRESULT>(0x800A0006));
}

TEST(GridOutputs, SelectedTextListsTopToBottomAndLeftToRight) {
  HostedGrid g;
  g.table->put_Rows(4);
  g.table->put_Cols(4);
  for (LONG c = 1; c < 4; ++c) g.fill_column(c, ("c" + std::to_string(c) + "r").c_str());
  // Dragged from (3, 3) up and left to (2, 1).
  g.table->put_Row(3);
  g.table->put_Col(3);
  g.table->put_RowSel(2);
  g.table->put_ColSel(1);
  EXPECT_EQ(texts(g.get("SelectedText")), "2-D:c1r2,c2r2,c3r2,c1r3,c2r3,c3r3");
  // Column 3 is both anchor and end now, so one column is left; RowSel 1 then stretches it over
  // rows 1 to 3.
  g.table->put_ColSel(3);
  g.table->put_RowSel(1);
  EXPECT_EQ(texts(g.get("SelectedText")), "1-D:c3r1,c3r2,c3r3");
  g.table->put_RowSel(3);
  EXPECT_EQ(texts(g.get("SelectedText")), "'c3r3'");
}

TEST(GridHeaders, APutClearsTheCellsAndLaysOutTheHeaders) {
  HostedGrid g;
  g.put("InputText", Variant("v"));
  g.fill_column(0, "x");
  g.events();
  // The first row item is the corner's.
  ASSERT_EQ(g.put("RowHeader", Variant("|R1")), S_OK);
  EXPECT_EQ(g.cells(), ",|R1,");  // a new grid has not loaded its settings: no refill
  ASSERT_EQ(g.put("ColumnHeader", Variant("C0|C1")), S_OK);
  EXPECT_EQ(g.cells(), "C0,C1|R1,");
  EXPECT_EQ(g.get("ColumnHeader").to_text(), "C0|C1");
  // The same header again still clears the cells.
  g.put("InputText", Variant("w"));
  EXPECT_EQ(g.cells(), "C0,C1|R1,w");
  g.put("ColumnHeader", Variant("C0|C1"));
  EXPECT_EQ(g.cells(), "C0,C1|R1,");
  // Of the four puts since the last read, only InputText ran the block; the header puts raise no
  // event.
  EXPECT_EQ(g.events(), kRun);
}

// ---- In-cell editing -----------------------------------------------------------------------------------------------

struct Editing : ::testing::Test {
  HostedGrid g;
  void SetUp() override {
    g.put("AllowUpdates", Variant(true));
    g.table->put_Rows(3);
    g.table->put_TextMatrix(1, 1, fm::Bstr("abc").get());
    g.events();
  }
  void type_in_box(const fm::forms::Keystroke& k) { g.grid->edit_text().key_stroke(k); }
};

TEST_F(Editing, ATypedCharacterStartsTheBoxAndEscapeKeepsTheCell) {
  g.table->key_press('x');
  EXPECT_EQ(g.events(), "KeyPress(&120)");
  const flgrid::Grid::EditBox& box = g.grid->edit_box();
  EXPECT_TRUE(box.shown);
  // The typed character replaces abc in the box instead of being appended, and the caret follows
  // it.
  EXPECT_EQ(g.grid->edit_text().text(), "x");
  EXPECT_EQ(g.grid->edit_text().sel_start(), 1);
  // The box covers cell (1, 1) exactly: it starts after one column of 960 and one row of 240.
  EXPECT_EQ(box.left, 960.0f);
  EXPECT_EQ(box.top, 240.0f);
  EXPECT_EQ(box.width, 960.0f);
  EXPECT_EQ(box.height, 240.0f);
  type_in_box(fm::forms::kEscape);
  EXPECT_FALSE(box.shown);
  EXPECT_EQ(g.cell(1, 1), "abc");
  EXPECT_EQ(g.events(), "");
}

TEST_F(Editing, LeavingTheCellCommitsIntoItAndRunsWithoutRefilling) {
  g.table->key_press('x');
  g.events();
  g.table->click_cell(2, 1);
  EXPECT_EQ(g.cell(1, 1), "x");
  EXPECT_EQ(g.cell(2, 1), "");
  EXPECT_EQ(g.get("InputText").to_text(), "x");
  EXPECT_FALSE(g.grid->fill_pending());
  // A refill would have sized the grid for a single value, 1 + 1 = 2 rows; three rows show that
  // the commit wrote the cell directly.
  EXPECT_EQ(g.rows(), 3);
  std::string events = g.events();
  // The mouse events' coordinates left aside.
  EXPECT_EQ(events.substr(0, 10), "MouseDown(");
  events = events.substr(events.find("), ") + 3);
  // What lies between the two mouse events shows that the commit's run comes before the current
  // cell moves.
  EXPECT_EQ(events.substr(0, events.find(", MouseUp")),
            std::string(kRun) + ", LeaveCell, EnterCell, RowColChange, SelChange");
}

TEST_F(Editing, EnterInTheBoxOnTheLastRow) {
  for (bool auto_increment : {true, false}) {
    g.put("AutoIncrement", Variant(auto_increment));
    // The first pass leaves four rows, so the count has to go back to three for row 2 to be the
    // last again.
    g.table->put_Rows(3);
    g.table->put_Row(2);
    g.events();
    g.table->key_press('7');
    type_in_box(fm::forms::kEnter);
    EXPECT_EQ(g.cell(2, 1), "7") << auto_increment;
    EXPECT_FALSE(g.grid->edit_box().shown);
    EXPECT_EQ(g.grid->edit_text().text(), "7");  // the Enter was swallowed
    EXPECT_EQ(g.rows(), auto_increment ? 4 : 3);
    LONG row = 0;
    g.table->get_Row(&row);
    EXPECT_EQ(row, auto_increment ? 3 : 2);
    const std::string moved = auto_increment ? ", LeaveCell, EnterCell, RowColChange, SelChange" : "";
    EXPECT_EQ(g.events(), "KeyPress(&55), " + std::string(kRun) + moved) << auto_increment;
  }
}

TEST_F(Editing, EnterInTheGridItself) {
  // With editing allowed the grid swallows Enter itself: no KeyPress is raised and no box opens.
  g.table->key_press(13);
  EXPECT_EQ(g.events(), "");
  EXPECT_FALSE(g.grid->edit_box().shown);
  g.put("AutoIncrement", Variant(true));
  g.table->put_Row(2);
  g.events();
  g.table->key_press(13);
  EXPECT_EQ(g.rows(), 4);
  EXPECT_EQ(g.events(), "LeaveCell, EnterCell, RowColChange, SelChange");
  g.put("AllowUpdates", Variant(false));
  g.table->key_press(13);
  g.table->key_press('q');
  // Without AllowUpdates both keys pass through as plain KeyPress events, and Enter moves nothing
  // even with AutoIncrement on.
  EXPECT_EQ(g.events(), "KeyPress(&13), KeyPress(&113)");
  EXPECT_FALSE(g.grid->edit_box().shown);
}

TEST_F(Editing, AScrollOrAFocusLossHidesTheBoxWithoutACommit) {
  g.table->put_Rows(40);
  g.events();
  g.table->key_press('x');
  g.table->scroll_to(5, 0);
  EXPECT_FALSE(g.grid->edit_box().shown);
  EXPECT_EQ(g.events(), "KeyPress(&120), Scroll");
  g.table->key_press('y');
  g.grid->ExitFocus();
  EXPECT_FALSE(g.grid->edit_box().shown);
  // Neither x nor y reached the cell, and InputText stayed empty, so neither way of closing the
  // box commits.
  EXPECT_EQ(g.cell(1, 1), "abc");
  EXPECT_EQ(g.get("InputText").to_text(), "");
}

// A handler of the grid's KeyDown that clears KeyCode cancels the key in the cell table.
TEST(GridEvents, TheCellTablesEventsPassThroughByReference) {
  HostedGrid g;
  g.table->put_Rows(3);
  struct Sink {
    void operator()(DISPID id, DISPPARAMS* p) const {
      // COM passes arguments in reverse, so rgvarg[1] is the first one, KeyCode; writing through
      // piVal changes the sender's own variable.
      if (id == flgrid::kKeyDown && p && p->cArgs == 2) *p->rgvarg[1].piVal = 0;
    }
  };
  fm::EventConnection c = fm::connect_events(g.grid->unknown(), Sink{});
  g.events();
  g.table->key_down(fm::forms::kKeyDown);
  LONG row = 0;
  g.table->get_Row(&row);
  // The cell table acts on KeyCode as the handlers leave it, so the 0 keeps the current row where
  // it was.
  EXPECT_EQ(row, 1);
  g.table->key_up(65, 1);
  EXPECT_EQ(g.events(), "KeyDown(&40,&0), KeyUp(&65,&1)");  // the recorder heard it before the sink
  c = {};
  g.table->key_down(fm::forms::kKeyDown);
  EXPECT_EQ(g.events(), "KeyDown(&40,&0), LeaveCell, EnterCell, RowColChange, SelChange");
}

}  // namespace
