// ListBox: the selection as input (by the user and by ListIndex puts), the indexed members past the list, the
// list file through the control, the placed size and the stored settings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/services/MachineRoot.h"
#include "uicontrols/ListBox.h"
#include "uicontrols/tests/ListTestSupport.h"

namespace {

using fm::Variant;
using fmui::ListBox;
using Box = fmui::testing::Hosted<ListBox>;
using fmui::testing::add_item;
using fmui::testing::fill;
using fmui::testing::i2;
using fmui::testing::kRun;

// Feeds a hosted ListBox by user clicks, property puts, AddItem and list files, then compares the
// events, the reported properties and the resulting list. A selection that moves raises Click and
// then runs the block, unless a wired ControlIn holds the run back. The number of the selected
// item is the block's output, NumericData. Lists come from a file or from stored settings, and
// stored items win over the file. Reading events() clears the trace, so the order of puts and
// comparisons matters.
constexpr LONG kControlIn = 0x68030021;

// The list as one line: each item's text in brackets and its ItemData, then @ and the ListIndex.
// "[Low] 10, [Off] 2 @0" has its first item selected; @-1 means no selection.
std::string items_of(Box& b) { return fmui::testing::items_text(b.control->inner().items()); }

TEST(ListBox, AUsersClickRunsWithTheClickedItemsNumber) {
  Box b("List1");
  fill(b, 3);
  // fill numbers items by position, so item 1 would hold 1. The 42 tells its ItemData apart from
  // its index.
  b.put_indexed("ItemData", i2(1), Variant(static_cast<std::int32_t>(42)));
  // Starts at a value the list never holds, so a handler that was not called shows up as -1.
  LONG at_data_ready = -1;
  fm::EventConnection read = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    // Reads the number inside the event, which proves that it is already in place when DataReady
    // goes out, not just afterwards.
    if (d == 10 + fmui::kDataReady) at_data_ready = b.get("NumericData").lVal;
  });
  b.control->inner().choose(1);
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(at_data_ready, 42);
  b.control->inner().choose(1);  // no move, no Click
  EXPECT_EQ(b.events(), "");
}

TEST(ListBox, AListIndexPutIsOneInput) {
  Box b("List1");
  fill(b, 5);
  EXPECT_EQ(b.put("ListIndex", i2(3)), S_OK);
  // The put moves the selection and so raises Click, yet the two together count as one input: a
  // single RunBlock follows.
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(b.put("ListIndex", i2(3)), S_OK);  // List1 raises nothing, the put still counts
  EXPECT_EQ(b.events(), kRun);
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "ListIndex,ListIndex");
  // Refused by List1: no input, no report.
  EXPECT_EQ(b.put("ListIndex", i2(-2)), static_cast<HRESULT>(0x800A017C));
  // With five items the last index is 4, so 5 is the first one past the end.
  EXPECT_EQ(b.put("ListIndex", i2(5)), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(b.events(), "");
  EXPECT_EQ(b.control->changed_properties().size(), 2u);
  // Neither an unchanged nor a refused put leaves the user's next click uncounted.
  b.control->inner().choose(1);
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
}

TEST(ListBox, AWiredControlInHoldsTheRunBack) {
  Box b("List1");
  fill(b, 2);
  b.put_indexed("PropertyValid", kControlIn, true);
  // Throws away what the set-up raised, so that the next comparison starts at the click.
  b.events();
  b.control->inner().choose(1);
  EXPECT_EQ(b.events(), "Click, ValidateGroup(&0)");
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), kRun);
}

TEST(ListBox, TextAndSelectedPutsThatMoveTheSelectionAreInput) {
  Box b("List1");
  fill(b, 3);
  // Finds item2 although the case differs, and moves the selection from none to index 2.
  EXPECT_EQ(b.put("text", "ITEM2"), S_OK);
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(b.get("ListIndex").iVal, 2);
  // Moves the selection from item 2 to item 0, which is why a Click comes with it.
  EXPECT_EQ(b.put_indexed("Selected", i2(0), true), S_OK);
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "Text");  // Selected reports nothing
}

TEST(ListBox, FixedDesignAndIndexesPastTheList) {
  Box b("List1");
  EXPECT_EQ(b.get("MultiSelect").iVal, 0);
  EXPECT_EQ(b.get("Columns").iVal, 0);
  EXPECT_EQ(b.get("Sorted").boolVal, VARIANT_FALSE);
  EXPECT_EQ(b.get("Style").iVal, 0);
  EXPECT_EQ(b.get("IntegralHeight").boolVal, VARIANT_TRUE);
  EXPECT_EQ(b.get("NumericData").lVal, 0);
  fill(b, 5);
  EXPECT_EQ(b.get("NumericData").lVal, 0);  // nothing selected
  EXPECT_TRUE(b.get("List", i2(5)).is_empty());
  EXPECT_TRUE(b.get("ItemData", i2(5)).is_empty());
  EXPECT_EQ(b.get("Selected", i2(5)).boolVal, VARIANT_FALSE);
  // Index 5 is one past the five items. Puts there succeed but store nothing, as the unchanged
  // list at the end of the test shows.
  EXPECT_EQ(b.put_indexed("List", i2(5), Variant("x")), S_OK);
  EXPECT_EQ(b.put_indexed("ItemData", i2(5), Variant(static_cast<std::int32_t>(1))), S_OK);
  EXPECT_EQ(b.put_indexed("Selected", i2(5), true), S_OK);
  // List is reported although nothing was stored; the ItemData and Selected puts report nothing.
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "List");
  EXPECT_EQ(b.events(), "");
  // A negative index is refused by List1 and changes nothing.
  Variant out;
  // Needs a name of its own: the span passed below points at it and does not keep a copy.
  const Variant minus = i2(-1);
  EXPECT_EQ(b.driver.get("List", &out, std::span<const VARIANT>(static_cast<const VARIANT*>(&minus), 1)),
            static_cast<HRESULT>(0x800A017D));
  EXPECT_EQ(b.put_indexed("ItemData", i2(-1), Variant(static_cast<std::int32_t>(1))),
            static_cast<HRESULT>(0x800A017D));
  // An ItemData that does not fit 32 bits.
  EXPECT_EQ(b.put_indexed("ItemData", i2(0), Variant(1e12)), static_cast<HRESULT>(DISP_E_OVERFLOW));
  EXPECT_EQ(items_of(b), "[item0] 0, [item1] 1, [item2] 2, [item3] 3, [item4] 4 @-1");
}

TEST(ListBox, AddItemNumbersTheNewItemByItsPosition) {
  Box b("List1");
  fill(b, 5);
  // The new item gets its position, 2, as ItemData. The item it pushes down keeps its old 2, so
  // the number is not unique afterwards.
  EXPECT_EQ(add_item(b, {Variant("new"), i2(2)}), S_OK);
  EXPECT_EQ(items_of(b), "[item0] 0, [item1] 1, [new] 2, [item2] 2, [item3] 3, [item4] 4 @-1");
  // The position is honoured as a 16-bit integer, not as a 32-bit one: the 1 is ignored and the
  // item lands at 6, behind the six already there.
  EXPECT_EQ(add_item(b, {Variant("long"), Variant(static_cast<std::int32_t>(1))}), S_OK);  // appends
  EXPECT_EQ(b.get("ItemData", i2(6)).lVal, 6);
  EXPECT_EQ(b.get("List", i2(6)).to_text(), "long");
  // Position 9 lies beyond the seven items; the call fails and the count stays 7.
  EXPECT_EQ(add_item(b, {Variant("far"), i2(9)}), static_cast<HRESULT>(0x800A0005));
  EXPECT_EQ(b.get("ListCount").iVal, 7);
  EXPECT_TRUE(b.control->changed_properties().empty());
}

TEST(ListBox, MouseAndItemCheckNeverFireKeysGoOn) {
  Box b("List1");
  fill(b, 2);
  b.control->inner().mouse_down(1, 0, 10, 10);
  b.control->inner().mouse_up(1, 0, 10, 10);
  EXPECT_EQ(b.events(), "");
  SHORT key = 65, shift = 0;
  b.control->inner().key_down(key, shift);
  EXPECT_EQ(b.events(), "KeyDown(&65,&0)");
}

TEST(ListBox, AFileNameFillsTheListAndSelectsItsFirstItem) {
  // Covers a plain number, a blank before the number, and a last line with neither number nor line
  // end. "Off" takes its position, 2, as ItemData.
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Low,10\r\nHigh, 20\r\nOff");
  Box b("List1");
  fill(b, 2);
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\levels.txt"), S_OK);
  EXPECT_EQ(items_of(b), "[Low] 10, [High] 20, [Off] 2 @0");
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  // ListIndex comes first because the first item is selected while the FileName put is still at
  // work.
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "ListIndex,FileName");
  // A missing file, a folder and an empty name keep the list and raise nothing; the name is kept.
  for (const char* name : {"C:\\Lists\\missing.txt", "C:\\Lists", ""}) {
    EXPECT_EQ(b.put("FileName", name), S_OK) << name;
    EXPECT_EQ(items_of(b), "[Low] 10, [High] 20, [Off] 2 @0") << name;
    EXPECT_EQ(b.events(), "") << name;
    EXPECT_EQ(b.get("FileName").to_text(), name);
  }
}

TEST(ListBox, AFileOfMoreThan32767LinesGives32767ItemsAndNoSelection) {
  std::string lines;
  // 32768 lines is one more than a signed 16-bit count can hold; the surplus line is dropped.
  for (int i = 0; i < 32768; ++i) lines += "x\r\n";
  fmui::testing::write_file("C:\\Lists\\big.txt", lines);
  Box b("List1");
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\big.txt"), S_OK);
  EXPECT_EQ(b.get("ListCount").iVal, 32767);
  EXPECT_EQ(b.get("ListIndex").iVal, -1);
  EXPECT_EQ(b.events(), "");
  // The list is full at 32767 items, so AddItem is refused instead of letting the count overflow.
  EXPECT_EQ(add_item(b, {Variant("one more")}), static_cast<HRESULT>(0x800A0006));
}

TEST(ListBox, PlacedItTakesTheHeightOfWholeItems) {
  Box b("List1");
  EXPECT_FLOAT_EQ(fm::forms::himetric_to_twips(b.control->inner().extent().cy), 450.0f);
  EXPECT_FLOAT_EQ(b.control->ScaleHeight(), 450.0f);
  EXPECT_FLOAT_EQ(b.control->ScaleWidth(), 1200.0f);
  // The height asked for is an upper limit: the list takes what whole items fill, and the control
  // follows it. Comparing with the inner extent avoids fixing the height of an item.
  b.control->SetSize(1200, 1000);
  EXPECT_FLOAT_EQ(b.control->ScaleHeight(), fm::forms::himetric_to_twips(b.control->inner().extent().cy));
  EXPECT_LE(b.control->ScaleHeight(), 1000.0f);
}

TEST(ListBox, SettingsRoundTripAndStoredItemsWinOverTheFile) {
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Low,10\r\nHigh,20");
  Box b("List1");
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\levels.txt"), S_OK);
  // A stored 0 must come back as 0 and not be replaced by the item's position, 1.
  b.put_indexed("ItemData", i2(1), Variant(static_cast<std::int32_t>(0)));
  b.put("ListIndex", i2(1));
  auto bag = b.save();
  // The order counts here: ListCount stands before the items and ListIndex after them.
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "Appearance,BackColor,CausesValidation,Enabled,Font,ForeColor,ListCount,List(0),ItemData(0),List(1),"
            "ItemData(1),ListIndex,MousePointer,RightToLeft,Text,ToolTipText,FileName,FlowmeshInfo8");
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Changed,1");  // not read again
  Box again("List1", bag.get());
  EXPECT_EQ(items_of(again), "[Low] 10, [High] 0 @1");
  EXPECT_EQ(again.get("FileName").to_text(), "C:\\Lists\\levels.txt");
  // Saved without items: the file is read at load.
  Box empty("List1");
  empty.control->inner().Clear();
  auto empty_bag = empty.save();
  {
    const Variant name("C:\\Lists\\levels.txt");
    empty_bag->WriteProperty("FileName", name);
  }
  Box loaded("List1", empty_bag.get());
  EXPECT_EQ(items_of(loaded), "[Changed] 1 @-1");  // then the stored selection of the empty list
}

}  // namespace
