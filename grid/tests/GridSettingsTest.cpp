// The grid's settings: what passes through to the cell table, what design mode refuses, and the stored
// settings: defaults left unwritten, every entry round-tripping in the bag's order, and what loading applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grid/tests/GridFixture.h"
#include "platform/ole/Font.h"
#include "platform/ole/PropertyBag.h"

namespace {

using fm::Variant;
using flgrid::testing::HostedGrid;

// The literals join into one string, so each but the last ends in a space; a missing one would
// fuse two names. The result is compared whole with names(), which puts one space between entries.
constexpr const char* kBagOrder =
    "AllowUpdates BackColor ForeColor Font BorderStyle AllowBigSelection AllowUserResizing Appearance "
    "BackColorFixed BackColorSel Cols FixedCols FixedRows FocusRect FontBold FontItalic FontName FontSize "
    "FontStrikethru FontTransparent FontUnderline ForeColorFixed ForeColorSel GridColor GridColorFixed GridLines "
    "GridLinesFixed GridLineWidth HighLight MousePointer Rows TextStyle TextStyleFixed WordWrap ScrollBars "
    "InputText StartColumn StartRow GridText SelectedText AutoSize ColumnHeader RowHeader Col Row ColSel RowSel "
    "FlowmeshInfo8 AutoIncrement LeftCol TopRow";

// Saves through the grid's own IPersistPropertyBag into a new bag on each call. The last argument
// asks for all properties, yet the grid still leaves out those at their defaults.
fm::ComPtr<fm::ole::PropertyBag> saved(HostedGrid& g) {
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  EXPECT_EQ(g.grid->unknown()->QueryInterface(IID_IPersistPropertyBag, persist.put_void()), S_OK);
  EXPECT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  return bag;
}

// "Name=value" for each entry, in the bag's order.
std::string entries(const fm::ole::PropertyBag& bag) {
  std::string out;
  for (const std::string& name : bag.names()) {
    Variant v = bag.ReadProperty(name);
    // A font is an object and has no plain text, so its name stands for it; its size is not
    // compared here.
    std::string text = v.vt == VT_DISPATCH ? fm::ole::font_desc_of(v.pdispVal).name : v.to_text().value_or("?");
    out += (out.empty() ? "" : " ") + name + "=" + text;
  }
  return out;
}

std::string names(const fm::ole::PropertyBag& bag) {
  std::string out;
  for (const std::string& n : bag.names()) out += (out.empty() ? "" : " ") + n;
  return out;
}

TEST(GridSettings, ADefaultGridStoresNothingAndLoadsBackTheSame) {
  HostedGrid fresh;
  auto bag = saved(fresh);
  // The empty text proves that no entry was written. Loading from that empty bag must then succeed
  // and give a grid that again has nothing to save.
  EXPECT_EQ(entries(*bag), "");
  HostedGrid loaded(true, bag.get());
  EXPECT_EQ(loaded.box.load_result(), S_OK);
  EXPECT_TRUE(loaded.grid->properties_loaded());
  EXPECT_EQ(entries(*saved(loaded)), "");
  // The constant is too large for a positive LONG; the cast compares the same 32 bits.
  EXPECT_EQ(loaded.get("BackColor").lVal, static_cast<LONG>(0x80000005));
  EXPECT_EQ(loaded.get("GridLinesFixed").lVal, 2);
}

// Each value differs from its default, since a default would not be written and its name would be
// absent from the list. The grid is saved, loaded into a second grid and saved again, and the two
// bags are compared.
TEST(GridSettings, EveryEntryChangedRoundTripsInTheBagsOrder) {
  HostedGrid g;
  // The counts come ahead of the positions inside them: 6 columns hold Col 3 and ColSel 4, and 9
  // rows hold Row 4 and RowSel 5.
  const std::pair<const char*, Variant> puts[] = {
      {"AllowUpdates", Variant(true)},       {"BackColor", Variant(0x102030)},
      {"ForeColor", Variant(0x405060)},      {"BorderStyle", Variant(0)},
      {"AllowBigSelection", Variant(false)}, {"AllowUserResizing", Variant(3)},
      {"Appearance", Variant(0)},            {"BackColorFixed", Variant(0x111111)},
      {"BackColorSel", Variant(0x222222)},   {"Cols", Variant(6)},
      {"FixedCols", Variant(2)},             {"FixedRows", Variant(2)},
      {"FocusRect", Variant(2)},             {"ForeColorFixed", Variant(0x333333)},
      {"ForeColorSel", Variant(0x444444)},   {"GridColor", Variant(0x555555)},
      {"GridColorFixed", Variant(0x666666)}, {"GridLines", Variant(3)},
      {"GridLinesFixed", Variant(0)},        {"GridLineWidth", Variant(3)},
      {"HighLight", Variant(2)},             {"MousePointer", Variant(11)},
      {"Rows", Variant(9)},                  {"TextStyle", Variant(4)},
      {"TextStyleFixed", Variant(1)},        {"WordWrap", Variant(true)},
      {"ScrollBars", Variant(1)},            {"StartColumn", Variant(3)},
      {"StartRow", Variant(4)},              {"AutoSize", Variant(false)},
      {"ColumnHeader", Variant("a|b")},      {"RowHeader", Variant("r")},
      {"Col", Variant(3)},                   {"Row", Variant(4)},
      {"ColSel", Variant(4)},                {"RowSel", Variant(5)},
      {"AutoIncrement", Variant(true)},      {"LeftCol", Variant(3)},
      {"TopRow", Variant(3)},
  };
  for (const auto& [member, value] : puts) ASSERT_EQ(g.put(member, value), S_OK) << member;
  ASSERT_EQ(g.put("InputText", Variant("7")), S_OK);
  g.put_indexed("FlowmeshInfo", Variant(8), Variant("Form3.Grid1"));
  // The results are dropped on purpose: reading these two makes the grid keep their texts, which
  // gives the save an entry for each.
  g.get("GridText");
  g.get("SelectedText");
  auto font = fm::ole::Font::create({"Arial", 12});
  // -512 is the standard dispatch id of a Font property, and an object is set by reference, hence
  // putref.
  ASSERT_EQ(g.d.putref(-512, Variant(static_cast<IDispatch*>(font.get()))), S_OK);
  // The font values that are only kept come from a bag.
  auto first = saved(g);
  first->WriteProperty("FontBold", Variant(true));
  first->WriteProperty("FontItalic", Variant(true));
  first->WriteProperty("FontName", Variant("Courier"));
  first->WriteProperty("FontSize", Variant(9.5f));
  first->WriteProperty("FontStrikethru", Variant(true));
  first->WriteProperty("FontTransparent", Variant(true));
  first->WriteProperty("FontUnderline", Variant(true));
  HostedGrid again(true, first.get());
  ASSERT_EQ(again.box.load_result(), S_OK);
  auto second = saved(again);
  // Order is checked on the second bag, which the grid wrote alone; the first had font entries
  // written into it by the test.
  EXPECT_EQ(names(*second), kBagOrder);
  // Splits at spaces and sorts, so the bags can be compared without regard to order. "B=2 A=1"
  // gives "B=2" from 0 to 3, then "A=1" from 4 to 7; the next start, 8, is past the end and stops
  // the loop. An entry with spaces inside is split alike on both sides.
  auto sorted = [](std::string text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    std::sort(words.begin(), words.end());
    return words;
  };
  EXPECT_EQ(sorted(entries(*second)), sorted(entries(*first)));
  // Read from the new table itself, so the values were applied and not merely carried from bag to
  // bag.
  EXPECT_EQ(again.rows(), 9);
  EXPECT_EQ(again.get("TextStyle").lVal, 4);
}

TEST(GridSettings, EntriesApplyInOrderAndARefusalEndsTheLoad) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Cols", Variant(5));
  bag->WriteProperty("FixedRows", Variant(-1));  // refused by the cell table
  bag->WriteProperty("Rows", Variant(6));
  // The grid is built even though its load fails; the error is found in load_result and is the one
  // a direct put of the same value returns.
  HostedGrid g(true, bag.get());
  EXPECT_EQ(g.box.load_result(), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(g.cols(), 5);   // before the refusal: applied
  EXPECT_EQ(g.rows(), 2);   // after it: not read
  // A load that stopped halfway doesn't count as loaded, though the columns it had applied remain.
  EXPECT_FALSE(g.grid->properties_loaded());
}

// Loaded values take three ways: some reach the table at once, some are just kept for the next
// save, and the input waits for a run.
TEST(GridSettings, WhatLoadingAppliesAndWhatItKeeps) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("Rows", Variant(8));
  bag->WriteProperty("Cols", Variant(4));
  bag->WriteProperty("InputText", Variant("x"));
  bag->WriteProperty("StartRow", Variant(5));
  bag->WriteProperty("Col", Variant(3));
  bag->WriteProperty("ColumnHeader", Variant("A|B"));
  bag->WriteProperty("GridText", Variant("cached"));
  bag->WriteProperty("FontBold", Variant(true));
  bag->WriteProperty("Font", Variant(static_cast<IDispatch*>(fm::ole::Font::create({"Arial", 12}).get())));
  HostedGrid g(true, bag.get());
  ASSERT_EQ(g.box.load_result(), S_OK);
  // The saved Col is kept only: the table's own current column is read.
  EXPECT_EQ(g.get("Col").lVal, 1);
  // The header is laid in and the cells cleared; the loaded InputText is not written yet.
  EXPECT_EQ(g.cells(), "A,B,,|,,,|,,,|,,,|,,,|,,,|,,,|,,,");
  // The font reaches the table; FontBold changes nothing there.
  const fm::ole::FontDesc font = fm::ole::font_desc_of(g.get("Font").pdispVal);
  EXPECT_EQ(font.name, "Arial");
  EXPECT_EQ(font.size, 12.0f);
  EXPECT_FALSE(font.bold);
  // The cached GridText is saved again unread; a read recomputes it.
  EXPECT_NE(entries(*saved(g)).find("GridText=cached"), std::string::npos);
  EXPECT_EQ(g.get("GridText").to_text().value_or("?").find("cached"), std::string::npos);
  // The next input and run fill from the loaded start row.
  ASSERT_EQ(g.put("StartColumn", Variant(1)), S_OK);
  EXPECT_EQ(g.cell(5, 1), "");
  ASSERT_EQ(g.put("ControlIn", Variant(true)), S_OK);
  EXPECT_EQ(g.cell(5, 1), "x");
}

TEST(GridSettings, PassThroughPutsAndDesignModeRefusals) {
  HostedGrid design(false);
  // These members concern the current cell, selection and scrolling, and design mode refuses them;
  // the row count below is accepted.
  for (const char* member : {"LeftCol", "TopRow", "Col", "Row", "ColSel", "RowSel"})
    EXPECT_EQ(design.put(member, Variant(1)), CTL_E_SETNOTPERMITTED) << member;
  EXPECT_EQ(design.put("Rows", Variant(4)), S_OK);
  EXPECT_EQ(design.rows(), 4);

  HostedGrid g;
  g.box.clear_trace();
  ASSERT_EQ(g.put("GridLines", Variant(2)), S_OK);
  // One put gives one notice, with the member's id in decimal. A put the table refuses, as below,
  // returns its error and gives none.
  EXPECT_EQ(g.box.entries(), std::vector<std::string>{"OnChanged(" + std::to_string(0x68030021) + ")"});
  g.box.clear_trace();
  EXPECT_EQ(g.put("FixedRows", Variant(-1)), static_cast<HRESULT>(0x800A017C));
  EXPECT_TRUE(g.box.entries().empty());
  // Col is kept as well as set; a get copies the table's value in.
  ASSERT_EQ(g.put("Col", Variant(1)), S_OK);
  EXPECT_EQ(g.get("Col").lVal, 1);
  // AddItem hands the item, then the row; TextMatrix takes the row, then the column.
  const Variant item("p\tq"), row(1);
  // The array holds bare copies of the variants that own nothing, so item and row must stay alive
  // until the call returns.
  const VARIANT args[] = {item, row};
  ASSERT_EQ(g.d.call(std::string_view("AddItem"), args), S_OK);
  // The row is inserted, not overwritten: 2 rows become 3. The tab in the item splits it over the
  // columns, "p" in column 0 and "q" in column 1.
  EXPECT_EQ(g.rows(), 3);
  EXPECT_EQ(g.cell(1, 0), "p");
  EXPECT_EQ(g.cell(1, 1), "q");
  const Variant r(1), c(0);
  const VARIANT at[] = {r, c};
  Variant text;
  ASSERT_EQ(g.d.get(std::string_view("TextMatrix"), &text, at), S_OK);
  EXPECT_EQ(text.to_text(), "p");
}

}  // namespace
