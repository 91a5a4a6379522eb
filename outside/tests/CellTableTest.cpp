// The cell table as the grid block drives it: a new table's settings, sizes that keep their cells, the header
// format, refusals, scrolling, rows added and removed, the current cell's geometry, the order of cell events on
// a click, a key and a put (also as a window's messages), and what is painted.
#include "outside/CellTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/Events.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"
#include "platform/forms/LateBound.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyBag.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "testing/Deliverables.h"
#include "testing/TestContainer.h"

namespace {

using fm::ComPtr;
using fm::Variant;
using fm::outside::CellTable;

// Shallow views of arguments that the caller keeps alive.
std::vector<VARIANT> view(const std::vector<Variant>& args) { return {args.begin(), args.end()}; }

struct Table {
  ComPtr<CellTable> table = fm::make_object<CellTable>();
  fm::testing::TestContainer box;
  fm::DispatchDriver d{ComPtr<IDispatch>(table->self_dispatch())};
  Table() { box.add(table.get(), "MSFlexGrid1"); }

  LONG number(DISPID id) {
    Variant v;
    EXPECT_EQ(d.get(id, &v), S_OK) << id;
    return v.to_i4().value_or(-999);
  }
  HRESULT put(DISPID id, const Variant& v) { return d.put(id, v); }
  std::string text(LONG row, LONG col) {
    Variant v;
    const std::vector<Variant> index{Variant(row), Variant(col)};
    EXPECT_EQ(d.get(65, &v, view(index)), S_OK);
    return v.to_text().value_or("?");
  }
  HRESULT set_text(LONG row, LONG col, const char* s) {
    const std::vector<Variant> index{Variant(row), Variant(col)};
    return d.put(65, Variant(s), view(index));
  }
  // The trace with the mouse events' coordinates left out.
  std::string events() {
    std::string s;
    for (const std::string& e : box.entries()) {
      const std::string name = e.substr(0, e.find('('));
      s += (s.empty() ? "" : ", ") + name;
    }
    box.clear_trace();
    return s;
  }
};

TEST(CellTable, ANewTableReadsTheBagDefaults) {
  Table t;
  struct Case {
    const char* name;
    DISPID id;
    LONG want;
  } cases[] = {
      {"Rows", 4, 2}, {"Cols", 5, 2}, {"FixedRows", 6, 1}, {"FixedCols", 7, 1},
      {"Row", 10, 1}, {"Col", 11, 1}, {"RowSel", 12, 1}, {"ColSel", 13, 1},
      {"TopRow", 8, 0}, {"LeftCol", 9, 0},
      {"BackColor", -501, static_cast<LONG>(0x80000005)}, {"ForeColor", -513, static_cast<LONG>(0x80000008)},
      {"BackColorFixed", 14, static_cast<LONG>(0x8000000F)}, {"BackColorSel", 16, static_cast<LONG>(0x8000000D)},
      {"ForeColorFixed", 15, static_cast<LONG>(0x80000012)}, {"ForeColorSel", 17, static_cast<LONG>(0x8000000E)},
      {"GridColor", 36, 0xC0C0C0}, {"GridColorFixed", 37, 0}, {"GridLines", 34, 1}, {"GridLinesFixed", 35, 2},
      {"GridLineWidth", 89, 1}, {"ScrollBars", 26, 3}, {"FocusRect", 23, 1}, {"HighLight", 24, 1},
      {"Appearance", -520, 1}, {"BorderStyle", -504, 1}, {"AllowBigSelection", 51, -1},
      {"AllowUserResizing", 52, 0}, {"MousePointer", 53, 0}, {"TextStyle", 20, 0}, {"TextStyleFixed", 21, 0},
      {"WordWrap", 19, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(t.number(c.id), c.want) << c.name;
  Variant format;
  ASSERT_EQ(t.d.get(2, &format), S_OK);
  EXPECT_EQ(format.to_text(), "");
}

TEST(CellTable, SizesKeepTheCellsInside) {
  Table t;
  ASSERT_EQ(t.put(4, Variant(5)), S_OK);
  ASSERT_EQ(t.set_text(1, 1, "in"), S_OK);
  ASSERT_EQ(t.set_text(4, 1, "out"), S_OK);
  ASSERT_EQ(t.put(4, Variant(2)), S_OK);
  EXPECT_EQ(t.text(1, 1), "in");
  ASSERT_EQ(t.put(4, Variant(5)), S_OK);
  EXPECT_EQ(t.text(4, 1), "");  // cut away, not kept aside
  // FixedRows at or above Rows grows the table by one row that scrolls.
  ASSERT_EQ(t.put(4, Variant(2)), S_OK);
  ASSERT_EQ(t.put(6, Variant(3)), S_OK);
  EXPECT_EQ(t.number(4), 4);
  EXPECT_EQ(t.number(10), 3);  // the current cell left the fixed rows
  EXPECT_EQ(t.text(1, 1), "in");
}

TEST(CellTable, RefusesWhatTheTableCannotTake) {
  Table t;
  struct Case {
    const char* what;
    DISPID id;
    LONG value;
    HRESULT want;
  } cases[] = {
      {"MousePointer 16", 53, 16, static_cast<HRESULT>(0x800A017C)},
      {"GridLineWidth 11", 89, 11, static_cast<HRESULT>(0x800A017C)},
      {"GridLineWidth 0", 89, 0, static_cast<HRESULT>(0x800A017C)},
      {"BorderStyle 2", -504, 2, static_cast<HRESULT>(0x800A017C)},
      {"Appearance 2", -520, 2, static_cast<HRESULT>(0x800A017C)},
      {"TextStyle 5", 20, 5, static_cast<HRESULT>(0x800A017C)},
      {"GridLines -1", 34, -1, static_cast<HRESULT>(0x800A017C)},
      {"Rows not above FixedRows", 4, 1, static_cast<HRESULT>(0x800A017C)},
      {"FixedRows -1", 6, -1, static_cast<HRESULT>(0x800A017C)},
      {"Row outside", 10, 2, static_cast<HRESULT>(0x800A017D)},
      {"Col outside", 11, -1, static_cast<HRESULT>(0x800A017D)},
      {"TopRow outside", 8, 2, static_cast<HRESULT>(0x800A017D)},
  };
  for (const Case& c : cases) EXPECT_EQ(t.put(c.id, Variant(c.value)), c.want) << c.what;
  EXPECT_EQ(t.put(89, Variant(10)), S_OK);
  EXPECT_EQ(t.put(53, Variant(15)), S_OK);
  const std::vector<Variant> outside{Variant(2), Variant(0)};
  Variant v;
  EXPECT_EQ(t.d.get(65, &v, view(outside)), static_cast<HRESULT>(0x800A017D));
  EXPECT_EQ(t.d.put(65, Variant("x"), view(outside)), static_cast<HRESULT>(0x800A017D));
  // The native text put refuses the same cell, and writes what TextMatrix reads.
  ComPtr<fm::outside::ICellTableText> native = t.table.query<fm::outside::ICellTableText>();
  ASSERT_TRUE(native);
  EXPECT_EQ(native->PutTextMatrix(2, 0, "x"), static_cast<HRESULT>(0x800A017D));
  ASSERT_EQ(native->PutTextMatrix(1, 1, "3,5 \xC2\xB5V"), S_OK);
  EXPECT_EQ(t.text(1, 1), "3,5 \xC2\xB5V");
  // 4,194,305 cells are one too many; nothing changes.
  ASSERT_EQ(t.put(7, Variant(0)), S_OK);
  ASSERT_EQ(t.put(5, Variant(5)), S_OK);
  EXPECT_EQ(t.put(4, Variant(838861)), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(t.number(4), 2);
  EXPECT_EQ(t.number(5), 5);
  // Nothing changed by the refusals.
  EXPECT_EQ(t.number(53), 15);
  EXPECT_EQ(t.number(10), 1);
}

TEST(CellTable, HeaderFormatFillsTheFixedRowAndColumnAndSurvivesClear) {
  Table t;
  ASSERT_EQ(t.put(2, Variant("|A|B;|r1|r2")), S_OK);
  EXPECT_EQ(t.number(4), 3);
  EXPECT_EQ(t.number(5), 3);
  EXPECT_EQ(t.text(0, 0), "");
  EXPECT_EQ(t.text(0, 1), "A");
  EXPECT_EQ(t.text(0, 2), "B");
  EXPECT_EQ(t.text(1, 0), "r1");
  EXPECT_EQ(t.text(2, 0), "r2");
  // The first column item keeps the corner.
  ASSERT_EQ(t.put(2, Variant("c|x;r|y")), S_OK);
  EXPECT_EQ(t.text(0, 0), "c");
  EXPECT_EQ(t.text(1, 0), "y");
  ASSERT_EQ(t.set_text(1, 1, "v"), S_OK);
  ASSERT_EQ(t.d.call(68), S_OK);
  for (LONG r = 0; r < 3; ++r)
    for (LONG c = 0; c < 3; ++c) EXPECT_EQ(t.text(r, c), "") << r << "," << c;
  EXPECT_EQ(t.number(4), 3);
  Variant format;
  ASSERT_EQ(t.d.get(2, &format), S_OK);
  EXPECT_EQ(format.to_text(), "c|x;r|y");
}

TEST(CellTable, CellEventsComeInTheirOrder) {
  Table t;
  ASSERT_EQ(t.put(4, Variant(4)), S_OK);
  ASSERT_EQ(t.put(5, Variant(3)), S_OK);
  // A LeaveCell handler still sees the old current cell.
  std::vector<LONG> rows_at_leave;
  auto sink = fm::connect_events(t.table->unknown(), [&](DISPID id, DISPPARAMS*) {
    if (id == fm::outside::kCellLeaveCell) rows_at_leave.push_back(t.number(10));
  });
  t.box.clear_trace();
  t.table->click_cell(2, 2);
  EXPECT_EQ(t.events(), "MouseDown, LeaveCell, EnterCell, RowColChange, SelChange, MouseUp, Click");
  EXPECT_EQ(t.number(10), 2);
  EXPECT_EQ(t.number(11), 2);
  // A click on the current cell, and one on a fixed cell, move nothing.
  t.table->click_cell(2, 2);
  t.table->click_cell(0, 1);
  EXPECT_EQ(t.events(), "MouseDown, MouseUp, Click, MouseDown, MouseUp, Click");
  ASSERT_EQ(t.put(10, Variant(3)), S_OK);
  EXPECT_EQ(t.events(), "LeaveCell, EnterCell, RowColChange, SelChange");
  ASSERT_EQ(t.put(12, Variant(1)), S_OK);
  EXPECT_EQ(t.events(), "SelChange");
  t.table->key_down(static_cast<SHORT>(VK_UP));
  t.table->key_press('x');
  t.table->key_up(static_cast<SHORT>(VK_UP));
  EXPECT_EQ(t.events(), "KeyDown, LeaveCell, EnterCell, RowColChange, SelChange, KeyPress, KeyUp");
  EXPECT_EQ(t.number(10), 2);
  EXPECT_EQ(rows_at_leave, (std::vector<LONG>{1, 2, 3}));
}

TEST(CellTable, ScrollingAnswersZeroAtTheStart) {
  Table t;
  ASSERT_EQ(t.put(4, Variant(20)), S_OK);
  t.box.clear_trace();
  t.table->scroll_to(5, 0);
  EXPECT_EQ(t.number(8), 5);
  EXPECT_EQ(t.number(9), 0);
  EXPECT_EQ(t.events(), "Scroll");
  // The first row that scrolls, and a fixed one, are the start again.
  ASSERT_EQ(t.put(8, Variant(1)), S_OK);
  EXPECT_EQ(t.number(8), 0);
  ASSERT_EQ(t.put(8, Variant(0)), S_OK);
  EXPECT_EQ(t.events(), "Scroll");
  // Row 5 lies at the top of the scrolled rows: its top is the fixed row's height.
  ASSERT_EQ(t.put(8, Variant(5)), S_OK);
  ASSERT_EQ(t.put(10, Variant(5)), S_OK);
  EXPECT_EQ(t.number(30), CellTable::kDefaultRowHeight);
  EXPECT_EQ(t.number(29), CellTable::kDefaultColWidth);
  EXPECT_EQ(t.number(31), CellTable::kDefaultColWidth);
  EXPECT_EQ(t.number(32), CellTable::kDefaultRowHeight);
}

TEST(CellTable, RowsAddedAndRemoved) {
  Table t;
  ASSERT_EQ(t.set_text(1, 1, "old"), S_OK);
  const std::vector<Variant> item_at_1{Variant("a\tb"), Variant(1)};
  ASSERT_EQ(t.d.call(66, view(item_at_1)), S_OK);
  const std::vector<Variant> item_at_end{Variant("z")};
  ASSERT_EQ(t.d.call(66, view(item_at_end)), S_OK);
  EXPECT_EQ(t.number(4), 4);
  EXPECT_EQ(t.text(1, 0), "a");
  EXPECT_EQ(t.text(1, 1), "b");
  EXPECT_EQ(t.text(2, 1), "old");
  EXPECT_EQ(t.text(3, 0), "z");
  const std::vector<Variant> past{Variant("q"), Variant(6)};
  EXPECT_EQ(t.d.call(66, view(past)), static_cast<HRESULT>(0x800A017D));
  const std::vector<Variant> one{Variant(1)};
  ASSERT_EQ(t.d.call(67, view(one)), S_OK);
  EXPECT_EQ(t.text(1, 1), "old");
  ASSERT_EQ(t.d.call(67, view(one)), S_OK);
  // The last row that scrolls stays.
  EXPECT_EQ(t.d.call(67, view(one)), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(t.number(4), 2);
}

TEST(CellTable, PaintsFixedCellsGridLinesAndTheSelection) {
  Table t;
  ASSERT_EQ(t.put(4, Variant(3)), S_OK);
  ASSERT_EQ(t.put(5, Variant(3)), S_OK);
  ASSERT_EQ(t.put(12, Variant(2)), S_OK);  // rows 1-2 of column 1 selected, (1, 1) current
  ASSERT_EQ(t.set_text(1, 1, "WWWWWWWWWWWWWWWWWWWWWWWW"), S_OK);
  auto picture = t.box.draw("MSFlexGrid1", 200, 60);
  // The text shows in its cell and stops at its edge.
  int inked = 0;
  for (int x = 66; x < 126; ++x)
    for (int y = 18; y < 30; ++y) inked += picture->pixel(x, y) != GetSysColor(COLOR_WINDOW);
  EXPECT_GT(inked, 20);
  for (int x = 130; x < 190; ++x)
    for (int y = 18; y < 30; ++y) ASSERT_EQ(picture->pixel(x, y), GetSysColor(COLOR_WINDOW)) << x << "," << y;
  // Cells are 64 x 16 pixels; the fixed column's face, a selected cell, a plain one, a grid line.
  EXPECT_EQ(picture->pixel(30, 24), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(picture->pixel(100, 40), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(picture->pixel(160, 40), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(picture->pixel(127, 40), RGB(0xC0, 0xC0, 0xC0));
}

}  // namespace

namespace {

TEST(CellTable, StoredSettingsLoadAndBadOnesTakeTheirDefaults) {
  auto table = fm::make_object<CellTable>();
  fm::testing::TestContainer box;
  auto bag = fm::ole::PropertyBag::create();
  for (auto [name, value] : {std::pair{u"Rows", Variant(5)}, {u"FixedRows", Variant(2)}, {u"GridLines", Variant(7)},
                             {u"ScrollBars", Variant(2)}, {u"TopRow", Variant(3)}}) {
    Variant v = value;
    bag->Write(name, &v);
  }
  box.add_from_bag(table.get(), "MSFlexGrid1", bag.get());
  ASSERT_EQ(box.load_result(), S_OK);
  fm::DispatchDriver d{ComPtr<IDispatch>(table->self_dispatch())};
  auto number = [&](DISPID id) {
    LONG n = -1;
    EXPECT_EQ(d.get_as<VT_I4>(id, &n), S_OK);
    return n;
  };
  EXPECT_EQ(number(4), 5);
  EXPECT_EQ(number(6), 2);
  EXPECT_EQ(number(34), 1);
  EXPECT_EQ(number(26), 2);
  EXPECT_EQ(number(8), 3);
  EXPECT_EQ(number(10), 2);  // the first data cell
  // Saved back: only what differs from the defaults.
  auto saved = fm::ole::PropertyBag::create();
  ASSERT_EQ(ComPtr<IUnknown>(table->unknown()).query<IPersistPropertyBag>()->Save(saved.get(), TRUE, FALSE), S_OK);
  EXPECT_EQ(saved->size(), 4u);
}

}  // namespace


namespace {

class GridForm final : public fm::forms::FormClass<GridForm> {
 public:
  using FormClass::FormClass;
};

// The registered table on a window: the mouse and keys come as the window's messages, the events by name.
TEST(CellTableOnAForm, WindowMessagesGoTheDriversWays) {
  ASSERT_EQ(fm::testing::register_deliverables({"OutsideCtls"}), S_OK);
  const std::string path = "C:\\forms\\Form16.layout";
  const auto host = fm::map_path(path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << "Form Form16\n  Begin MSFlexGridLib.MSFlexGrid MSFlexGrid1\n"
                                           "    Width = 3000\n    Height = 1500\n    Rows = 4\n    Cols = 3\n  End\nEnd\n";
  fm::forms::register_form_class("Form16", [path] { return ComPtr<fm::forms::Form>(fm::make_object<GridForm>("Form16", path)); });
  GridForm* form = fm::forms::form_as<GridForm>("Form16");
  std::string trace;
  for (const char* e : {"MouseDown", "MouseUp", "Click", "LeaveCell", "EnterCell", "RowColChange", "SelChange",
                        "KeyDown", "KeyPress"})
    form->on(std::string("MSFlexGrid1_") + e, [&trace, e](fm::forms::EventArgs&) { trace += std::string(trace.empty() ? "" : ", ") + e; });
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  Variant object = fm::forms::get(form->control("MSFlexGrid1"), "Object");
  HWND h = nullptr;
  ASSERT_EQ(ComPtr<IUnknown>(object.pdispVal).query<IOleWindow>()->GetWindow(&h), S_OK);
  ASSERT_NE(h, nullptr);
  // Cell (2, 1) lies at 64..128 x 32..48 pixels.
  SendMessage(h, WM_LBUTTONDOWN, 0, MAKELPARAM(90, 40));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(90, 40));
  EXPECT_EQ(trace, "MouseDown, LeaveCell, EnterCell, RowColChange, SelChange, MouseUp, Click");
  EXPECT_EQ(fm::forms::get(object.pdispVal, "Row").to_i4(), 2);
  trace.clear();
  SendMessage(h, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(h, WM_CHAR, 'x', 0);
  EXPECT_EQ(trace, "KeyDown, LeaveCell, EnterCell, RowColChange, SelChange, KeyPress");
  EXPECT_EQ(fm::forms::get(object.pdispVal, "Col").to_i4(), 2);
  fm::forms::reset_forms_for_test();
}

}  // namespace
