// ComboBox: the three boxes holding one list, the shown box's choice and typing as input, ListIndex puts and
// their refusals, Style, the list file through the control and the stored settings.
#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/ole/Container.h"
#include "platform/services/MachineRoot.h"
#include "uicontrols/ComboBox.h"
#include "uicontrols/tests/ListTestSupport.h"

namespace {

using fm::Variant;
using fmui::ComboBox;
using Box = fmui::testing::Hosted<ComboBox>;
using fmui::testing::add_item;
using fmui::testing::fill;
using fmui::testing::i2;
using fmui::testing::kRun;

// Exercises a combo box that keeps three inner boxes with one list between them and shows one of
// them according to Style. Changes made by the program go to all three, while a user's choice or
// typing touches a single box and counts as input only in the shown one. The tests act through
// active() or box(i), then compare the event text and a text form of the lists. Reading events()
// empties the record, so dropped reads separate setup from the checked step.
constexpr LONG kControlIn = 0x68030020;

// One box's items as "[text] number", then its selection.
std::string items_of(ComboBox::Box& box) { return fmui::testing::items_text(box.items()); }
// All three, or the one when they agree.
std::string boxes_of(Box& b) {
  // When the lists or selections differ, all three are written out, so a failed comparison shows
  // which box went astray. A single list in an expected string therefore also asserts that the
  // boxes agree. The number after the at sign is the selected index, -1 for none.
  const std::string first = items_of(b.control->box(0));
  if (items_of(b.control->box(1)) == first && items_of(b.control->box(2)) == first) return first;
  return first + " | " + items_of(b.control->box(1)) + " | " + items_of(b.control->box(2));
}

TEST(ComboBox, TheMarkerChooserOfTheReviewWindow) {
  Box b("ComboBox1");
  ASSERT_EQ(add_item(b, {Variant("Select File Marker")}), S_OK);
  for (int k = 1; k <= 50; ++k) ASSERT_EQ(add_item(b, {Variant("Goto File Marker  " + std::to_string(k))}), S_OK);
  for (int i = 0; i < 3; ++i) {
    const fm::forms::ItemList& items = b.control->box(i).items();
    ASSERT_EQ(items.count(), 51);
    // Without a number of its own, an added item gets its position as item data: the heading gets
    // 0 and marker k gets k. The chosen item's number can thus serve directly as the marker
    // number.
    for (SHORT k = 0; k <= 50; ++k) EXPECT_EQ(items.data(k), k) << "box " << i;
  }
  // Disabled through the extender, as the window does before the marker scan ends.
  fm::DispatchDriver ext(b.box.extender("ComboBox1"));
  ASSERT_EQ(ext.put(fm::ole::kExtEnabled, Variant(false)), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.control->box(i).GetEnabled());
  EXPECT_FALSE(b.control->GetEnabled());
  b.events();
  b.control->active().choose(7);
  EXPECT_EQ(b.events(), "");
  ASSERT_EQ(ext.put(fm::ole::kExtEnabled, Variant(true)), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.control->box(i).GetEnabled());
  EXPECT_TRUE(b.control->GetEnabled());
  LONG at_data_ready = -1;
  fm::EventConnection read = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    // Protocol events follow the eight own ones, so DataReady is 8 + 3 = 11. Reading NumericData
    // inside the handler shows that the new value is in place before DataReady is raised; the
    // starting -1 would remain if no run took place.
    if (d == 8 + fmui::kDataReady) at_data_ready = b.get("NumericData").lVal;
  });
  b.events();
  b.control->active().choose(7);
  // Here Click comes before the run, the reverse of the check box.
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(at_data_ready, 7);
}

TEST(ComboBox, AddItemNumbersTheNewItemInEveryBox) {
  Box b("ComboBox1");
  fill(b, 5);
  // The new item gets its position, 2, as its number, and the items pushed down keep theirs. Two
  // items then carry 2, so item data does not identify a position once something has been
  // inserted.
  EXPECT_EQ(add_item(b, {Variant("new"), i2(2)}), S_OK);
  EXPECT_EQ(boxes_of(b), "[item0] 0, [item1] 1, [new] 2, [item2] 2, [item3] 3, [item4] 4 @-1");
  Box three("ComboBox1");
  fill(three, 3);
  EXPECT_EQ(add_item(three, {Variant("end")}), S_OK);
  // The position is given as a 32-bit integer here and does not place the item, which lands at the
  // end with the number 4. The 16-bit 2 above did insert.
  EXPECT_EQ(add_item(three, {Variant("long"), Variant(static_cast<std::int32_t>(2))}), S_OK);  // appends
  EXPECT_EQ(boxes_of(three), "[item0] 0, [item1] 1, [item2] 2, [end] 3, [long] 4 @-1");
  // Position 9 lies past the five items, so the call is refused and the count stays at 5. None of
  // the additions is reported as a changed property.
  EXPECT_EQ(add_item(three, {Variant("far"), i2(9)}), static_cast<HRESULT>(0x800A0005));
  EXPECT_EQ(three.get("ListCount").iVal, 5);
  EXPECT_TRUE(three.control->changed_properties().empty());
}

TEST(ComboBox, TypingIntoTheEditFieldIsInputForEachCharacter) {
  Box b("ComboBox1");
  b.put("text", "");
  b.events();
  b.control->active().type("abc");
  std::string expected;
  // Each entry holds the middle of one character's expected text, from the key code to the
  // character code. Its first two digits are used again for KeyUp: 65 opens KeyDown and closes
  // with KeyUp around KeyPress 97, Change and a full run.
  for (const char* k : {"65,&0), KeyPress(&97", "66,&0), KeyPress(&98", "67,&0), KeyPress(&99"}) {
    const std::string code = std::string(k).substr(0, 2);
    expected += (expected.empty() ? "" : ", ") + std::string("KeyDown(&") + k + "), Change, " + kRun +
                ", KeyUp(&" + code + ",&0)";
  }
  EXPECT_EQ(b.events(), expected);
  EXPECT_EQ(b.get("text").to_text(), "abc");
  b.put_indexed("PropertyValid", kControlIn, true);
  b.events();
  b.control->active().type("d");
  // With ControlIn wired, the typed character is stored and announced by Change, but the run
  // waits. ValidateGroup stands in its place until the put of ControlIn below releases it.
  EXPECT_EQ(b.events(), "KeyDown(&68,&0), KeyPress(&100), Change, ValidateGroup(&0), KeyUp(&68,&0)");
  b.put("ControlIn", true);
  EXPECT_EQ(b.events(), kRun);
  // A box that is not shown passes its keys on and gives no input.
  b.control->box(1).type("x");
  EXPECT_EQ(b.events(), "KeyDown(&88,&0), KeyPress(&120), KeyUp(&88,&0)");
}

TEST(ComboBox, ListIndexPutsAndTheirRefusals) {
  Box b("ComboBox1");
  fill(b, 5);
  EXPECT_EQ(b.put("ListIndex", i2(3)), S_OK);
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  EXPECT_EQ(boxes_of(b), "[item0] 0, [item1] 1, [item2] 2, [item3] 3, [item4] 4 @3");
  EXPECT_EQ(b.put("ListIndex", i2(3)), S_OK);  // already selected: no Click, so no input
  EXPECT_EQ(b.put("ListIndex", i2(5)), S_OK);  // past the list: nothing but the report
  EXPECT_EQ(b.events(), "");
  // Each accepted put is reported, even the two that changed nothing. The refused ones below leave
  // the count at 3.
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "ListIndex,ListIndex,ListIndex");
  EXPECT_EQ(b.put("ListIndex", Variant("x")), static_cast<HRESULT>(DISP_E_TYPEMISMATCH));
  // The index is a 16-bit number, so 40000 overflows, whereas 5 fits and is merely past the list.
  // A value below -1 is an error rather than a put without effect.
  EXPECT_EQ(b.put("ListIndex", Variant(static_cast<std::int32_t>(40000))), static_cast<HRESULT>(DISP_E_OVERFLOW));
  EXPECT_EQ(b.put("ListIndex", i2(-2)), static_cast<HRESULT>(0x800A017C));
  EXPECT_EQ(b.events(), "");
  EXPECT_EQ(b.control->changed_properties().size(), 3u);
  // The half goes to the even number, so 2.5 selects item 2, whose item data is also 2.
  EXPECT_EQ(b.put("ListIndex", Variant(2.5)), S_OK);
  EXPECT_EQ(b.get("ListIndex").iVal, 2);
  EXPECT_EQ(b.get("NumericData").lVal, 2);
}

TEST(ComboBox, AFullListRefusesAnotherItem) {
  std::string lines;
  // 32767 is the largest index count a 16-bit signed number can hold. The file brings the list
  // exactly to that limit, and the next item is refused with all three boxes left unchanged.
  for (int i = 0; i < 32767; ++i) lines += "x\n";
  fmui::testing::write_file("C:\\Lists\\full.txt", lines);
  Box b("ComboBox1");
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\full.txt"), S_OK);
  EXPECT_EQ(add_item(b, {Variant("one more")}), static_cast<HRESULT>(0x800A0006));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.control->box(i).items().count(), 32767);
}

TEST(ComboBox, StyleShowsOneBox) {
  Box b("ComboBox1");
  fill(b, 3);
  b.put("ListIndex", i2(1));
  // The choice is not copied to the other boxes, so after the change to Style 2 the selection
  // reads 1, as the last put of ListIndex left it.
  b.control->active().choose(2);  // the user's choice in box 0 only
  b.events();
  EXPECT_EQ(b.put("Style", Variant(static_cast<std::int32_t>(2))), S_OK);
  EXPECT_TRUE(b.control->box(2).looks().visible);
  EXPECT_FALSE(b.control->box(0).looks().visible);
  EXPECT_EQ(b.get("ListIndex").iVal, 1);
  // The put succeeds and is reported as Text, but the shown text stays that of the selected item
  // and no Change is raised.
  EXPECT_EQ(b.put("text", "typed"), S_OK);  // box 2 has no edit field
  EXPECT_EQ(b.events(), "");
  EXPECT_EQ(b.get("text").to_text(), "item1");
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "ListIndex,Style,Text");
  EXPECT_EQ(b.put("Style", Variant(static_cast<std::int32_t>(3))), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(b.get("Style").lVal, 2);
  Box none("ComboBox1");
  fill(none, 2);
  // Without a selection NumericData is 0, the same number that the first item carries here, so 0
  // alone does not prove a choice.
  EXPECT_EQ(none.get("NumericData").lVal, 0);
}

TEST(ComboBox, IndexesPastTheList) {
  Box b("ComboBox1");
  fill(b, 2);
  // Reading past the end gives an empty value and writing there succeeds without effect; neither
  // is an error. With two items the first such index is 2.
  EXPECT_TRUE(b.get("List", i2(2)).is_empty());
  EXPECT_TRUE(b.get("ItemData", i2(2)).is_empty());
  EXPECT_EQ(b.put_indexed("List", i2(2), Variant("x")), S_OK);
  EXPECT_EQ(b.put_indexed("List", i2(0), Variant(static_cast<std::int32_t>(12))), S_OK);
  // Item data is a whole number: 7.5 goes to the even 8, and 1e12 does not fit 32 bits and is
  // refused, leaving item 0 with its 0.
  EXPECT_EQ(b.put_indexed("ItemData", i2(1), Variant(7.5)), S_OK);
  EXPECT_EQ(b.put_indexed("ItemData", i2(0), Variant(1e12)), static_cast<HRESULT>(DISP_E_OVERFLOW));
  EXPECT_EQ(boxes_of(b), "[12] 0, [item1] 8 @-1");
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()), "List,List");
}

TEST(ComboBox, TheListFileFillsAllThreeBoxes) {
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Low,10\r\nHigh, 20\r\nOff");
  Box b("ComboBox1");
  fill(b, 1);
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\levels.txt"), S_OK);
  // The file replaces the item already there. The number after the comma becomes the item data,
  // blanks before it are allowed, and a line without one gets its position, 2 for Off. The first
  // item is then selected, which raises Click and a run.
  EXPECT_EQ(boxes_of(b), "[Low] 10, [High] 20, [Off] 2 @0");
  EXPECT_EQ(b.events(), std::string("Click, ") + kRun);
  // Neither a missing file nor a folder name is an error. The old list stays, nothing is raised,
  // and the name is kept all the same.
  for (const char* name : {"C:\\Lists\\missing.txt", "C:\\Lists"}) {
    EXPECT_EQ(b.put("FileName", name), S_OK);
    EXPECT_EQ(boxes_of(b), "[Low] 10, [High] 20, [Off] 2 @0");
    EXPECT_EQ(b.get("FileName").to_text(), name);
  }
  EXPECT_EQ(b.events(), "");
}

TEST(ComboBox, SettingsInOrderAndStoredItemsWinOverTheFile) {
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Low,10\r\n,0\r\nHigh,20");
  Box b("ComboBox1");
  EXPECT_EQ(b.put("FileName", "C:\\Lists\\levels.txt"), S_OK);
  b.put("ListIndex", i2(2));
  auto bag = b.save();
  // The second line of the file has no text, so List(1) is not written, though ItemData(1) is.
  // ListCount lets the load restore the empty item in its place.
  EXPECT_EQ(fm::testing::joined(bag->names()),
            "Appearance,BackColor,CausesValidation,Enabled,Font,ForeColor,ListCount,List(0),ItemData(0),"
            "ItemData(1),List(2),ItemData(2),ListIndex,Locked,MousePointer,RightToLeft,Text,ToolTipText,Visible,"
            "FileName,FlowmeshInfo8");
  fmui::testing::write_file("C:\\Lists\\levels.txt", "Changed,1");  // not read again
  Box again("ComboBox1", bag.get());
  EXPECT_EQ(boxes_of(again), "[Low] 10, [] 0, [High] 20 @2");
  EXPECT_EQ(again.get("text").to_text(), "High");
  // Style 2 is stored; a control saved without items reads its file at load.
  Box empty("ComboBox1");
  empty.put("Style", Variant(static_cast<std::int32_t>(2)));
  auto empty_bag = empty.save();
  EXPECT_TRUE(empty_bag->contains("Style"));
  const Variant name("C:\\Lists\\levels.txt");
  // The name is written into the bag directly because putting it on the control would fill the
  // list, and the items would then be stored too. Unlike a put of FileName, the read at load
  // leaves nothing selected.
  empty_bag->WriteProperty("FileName", name);
  Box loaded("ComboBox1", empty_bag.get());
  EXPECT_EQ(loaded.get("Style").lVal, 2);
  EXPECT_TRUE(loaded.control->box(2).looks().visible);
  EXPECT_FALSE(loaded.control->box(0).looks().visible);
  EXPECT_EQ(boxes_of(loaded), "[Changed] 1 @-1");
}

TEST(ComboBox, PlacedTheBoxesTakeTheWidthAndADropDownFixesTheHeight) {
  Box b("ComboBox1");
  b.control->SetSize(2400, 900);
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(fm::forms::himetric_to_twips(b.control->box(i).extent().cx), 2400.0f) << i;
  // In Style 0 the control takes its height from the inner box and not from the 900 asked for.
  // Style 1 below keeps the full height, but the size is set again after the change of style.
  // Inner extents are in HIMETRIC and need converting before they compare with twips.
  EXPECT_FLOAT_EQ(b.control->ScaleHeight(), fm::forms::himetric_to_twips(b.control->box(0).extent().cy));
  EXPECT_LT(b.control->ScaleHeight(), 900.0f);
  b.put("Style", Variant(static_cast<std::int32_t>(1)));
  b.control->SetSize(2400, 900);
  EXPECT_FLOAT_EQ(b.control->ScaleHeight(), 900.0f);
  EXPECT_FLOAT_EQ(fm::forms::himetric_to_twips(b.control->box(1).extent().cy), 900.0f);
}

}  // namespace

namespace {

TEST(ComboBox, LooksGoToEveryBoxAndAreReported) {
  Box b("ComboBox1");
  EXPECT_EQ(b.put("RightToLeft", true), S_OK);
  EXPECT_EQ(b.put("CausesValidation", false), S_OK);
  EXPECT_EQ(b.put("MousePointer", i2(11)), S_OK);
  EXPECT_EQ(b.put("Appearance", i2(0)), S_OK);
  EXPECT_EQ(b.put("FontUnderline", true), S_OK);
  EXPECT_EQ(b.put("MousePointer", i2(4)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(b.put("Appearance", i2(2)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(fm::testing::joined(b.control->changed_properties()),
            "RightToLeft,CausesValidation,MousePointer,Appearance,FontUnderline");
  for (int i = 0; i < 3; ++i) {
    const fm::forms::ControlLooks& l = b.control->box(i).looks();
    EXPECT_TRUE(l.right_to_left) << i;
    EXPECT_FALSE(l.causes_validation) << i;
    // Still 11: the later put of 4 was refused before it reached a box, and it is missing from the
    // reported names as well.
    EXPECT_EQ(l.mouse_pointer, 11) << i;
    EXPECT_EQ(l.appearance, 0) << i;
  }
  EXPECT_EQ(b.get("FontUnderline").boolVal, VARIANT_TRUE);
  b.put("Style", Variant(static_cast<std::int32_t>(2)));
  EXPECT_EQ(b.get("FontUnderline").boolVal, VARIANT_TRUE);  // every box took the font
  EXPECT_EQ(b.get("MousePointer").iVal, 11);
}

}  // namespace
