// The plain combo box and list box: which calls raise Change and Click (inside the call), what they refuse, the
// heights that follow the font, and their items as layout settings.
#include <gtest/gtest.h>

#include "platform/com/Events.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/UserControl.h"
#include "platform/forms/tests/Fixture.h"
#include "platform/ole/Font.h"
#include "platform/ole/PropertyBag.h"
#include "testing/TestContainer.h"

namespace formstest {
namespace {

using fm::ComPtr;
using fm::Variant;
using fm::forms::ComboBox;
using fm::forms::ListBox;

// Drives the combo box and the list box mostly through their extenders, by property and method
// name, and compares the results, the HRESULTs and the events with what is expected. The test
// container records each event as text in its trace, so a test clears the trace after its setup
// and then reads it to see what one step raised and in which order. User actions go to the control
// object itself through calls such as type, choose and key_stroke. Where the moment of an event
// matters, a sink connected to the control reads its state during the event. The last tests carry
// items and style through a property bag and a form layout.
Variant i2(int v) { return Variant(static_cast<std::int16_t>(v)); }

// A value without a text form gives "?", which keeps it apart from the empty text of a box with
// nothing selected.
std::string text_of(IDispatch* control) { return fm::forms::get(control, "Text").to_text().value_or("?"); }
// Reads the 16-bit member without a type check, so it depends on ListIndex being returned as an
// I2.
int index_of(IDispatch* control) { return fm::forms::get(control, "ListIndex").iVal; }

// With at null the argument is left out altogether, and the item goes to the end of the list. The
// HRESULT is returned so that refusals can be tested.
HRESULT add_item(IDispatch* control, const char* text, const Variant* at = nullptr) {
  std::vector<Variant> args{Variant(text)};
  if (at) args.push_back(*at);
  return fm::forms::try_call(control, "AddItem", args);
}

// A combo of style s with the items a, b, c in a test container, the trace cleared.
struct Combo {
  explicit Combo(SHORT style) : box(fm::make_object<ComboBox>(style)) {
    host.add(box.get(), "Combo1");
    ext = host.extender("Combo1");
    // EXPECT, since the ASSERT macros return from the function and cannot be used in a
    // constructor.
    for (const char* t : {"a", "b", "c"}) EXPECT_EQ(add_item(ext.get(), t), S_OK);
    host.clear_trace();
  }
  // Members are destroyed in reverse order: ext, then the host, then this reference, so the box
  // outlives the container it is sited in.
  ComPtr<ComboBox> box;
  fm::testing::TestContainer host;
  ComPtr<IDispatch> ext;
};

TEST(Lists, AComboRaisesClickOnlyWhenItsSelectionMovesAndRefusesIndexesOutsideTheList) {
  Combo c(ComboBox::kDropDownCombo);
  struct Case {
    int put;
    HRESULT hr;
    int index;
    const char* text;
    const char* trace;
  } cases[] = {
      {1, S_OK, 1, "b", "Click"},  {1, S_OK, 1, "b", ""},  // the current index: nothing
      {3, CTL_E_INVALIDPROPERTYVALUE, 1, "b", ""},          {-2, CTL_E_INVALIDPROPERTYVALUE, 1, "b", ""},
      {-1, S_OK, -1, "", "Click"}, {2, S_OK, 2, "c", "Click"},
  };
  // The cases share one combo and build on each other: the second puts index 1 again and raises
  // nothing only because the first left it there. With three items -1 to 2 are valid; -1 clears
  // the selection and the text.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.put);
    c.host.clear_trace();
    EXPECT_EQ(fm::forms::try_put(c.ext.get(), "ListIndex", i2(k.put)), k.hr);
    EXPECT_EQ(index_of(c.ext.get()), k.index);
    EXPECT_EQ(text_of(c.ext.get()), k.text);
    EXPECT_EQ(c.host.trace(), k.trace);
  }
}

// The list goes from a b c to z a b c, then to z a b d c; removing index 2 takes out the selected
// b. The selection moves from 1 to 2 to -1 on the way, yet the trace stays empty.
TEST(Lists, AddRemoveAndClearRaiseNothingAndRefuseOutsideTheList) {
  Combo c(ComboBox::kDropDownList);
  fm::forms::put(c.ext, "ListIndex", i2(1));
  c.host.clear_trace();
  const Variant at5 = i2(5), at0 = i2(0), at_long = Variant(static_cast<std::int32_t>(3));
  EXPECT_EQ(add_item(c.ext.get(), "x", &at5), CTL_E_ILLEGALFUNCTIONCALL);
  EXPECT_EQ(add_item(c.ext.get(), "z", &at0), S_OK);  // before the selection: "b" stays selected
  EXPECT_EQ(index_of(c.ext.get()), 2);
  EXPECT_EQ(fm::forms::get(c.ext, "NewIndex").iVal, 0);
  EXPECT_EQ(add_item(c.ext.get(), "d", &at_long), S_OK);  // any whole number places it
  EXPECT_EQ(fm::forms::get(c.ext, "List", i2(3)).to_text().value_or("?"), "d");
  const Variant nine[] = {i2(9)}, two[] = {i2(2)};
  EXPECT_EQ(fm::forms::try_call(c.ext.get(), "RemoveItem", nine), CTL_E_ILLEGALFUNCTIONCALL);
  EXPECT_EQ(fm::forms::get(c.ext, "ListCount").iVal, 5);
  EXPECT_EQ(fm::forms::try_call(c.ext.get(), "RemoveItem", two), S_OK);  // the selected item goes
  EXPECT_EQ(index_of(c.ext.get()), -1);
  EXPECT_EQ(text_of(c.ext.get()), "");
  // A removal also resets NewIndex, which was the place of the last item added.
  EXPECT_EQ(fm::forms::get(c.ext, "NewIndex").iVal, -1);
  fm::forms::call(c.ext, "Clear");
  EXPECT_EQ(fm::forms::get(c.ext, "ListCount").iVal, 0);
  EXPECT_EQ(c.host.trace(), "");
  EXPECT_EQ(fm::forms::try_get(c.ext.get(), "List", nullptr, two), CTL_E_INVALIDPROPERTYARRAYINDEX);
}

// The limit of 32767 is the largest signed 16-bit number, so the count and each index still fit
// the I2 values used for them.
TEST(Lists, AFullListRefusesOneMoreItemWithOverflow) {
  auto box = fm::make_object<ComboBox>();
  fm::testing::TestContainer host;
  host.add(box.get(), "Combo1");
  const Variant item("i");
  // Calls the object directly and reuses one string, which item owns for the whole loop. ASSERT
  // stops at the first failure instead of reporting thousands.
  for (int i = 0; i < fm::forms::ItemList::kMaxItems; ++i) ASSERT_EQ(box->AddItem(item.bstrVal, i2(i)), S_OK);
  EXPECT_EQ(add_item(host.extender("Combo1").get(), "one more"), CTL_E_OVERFLOW);
  EXPECT_EQ(box->items().count(), 32767);
}

TEST(Lists, ItemDataHoldsThirtyTwoBits) {
  Combo c(ComboBox::kSimpleCombo);
  // 70000 would be cut in 16 bits. The least value is written as a subtraction because 2147483648
  // does not fit an int, and the list needs elements of one type.
  for (std::int32_t v : {2147483647, -2147483647 - 1, 70000}) {
    fm::forms::put(c.ext, "ItemData", Variant(v), i2(1));
    EXPECT_EQ(fm::forms::get(c.ext, "ItemData", i2(1)).lVal, v);
  }
  // Index 3 is one past the last of the three items.
  EXPECT_EQ(fm::forms::try_put(c.ext.get(), "ItemData", Variant(1), std::vector<Variant>{i2(3)}),
            CTL_E_INVALIDPROPERTYARRAYINDEX);
}

TEST(Lists, TypingIntoADropDownComboChangesItsTextKeyByKey) {
  Combo c(ComboBox::kDropDownCombo);
  fm::forms::put(c.ext, "ListIndex", i2(0));
  c.box->select(1, 0);  // the caret after "a"
  c.host.clear_trace();
  c.box->type("ab");
  // KeyDown and KeyUp carry the key code, 65 for the A key, while KeyPress carries the character,
  // 97 for a small a. Change comes between KeyPress and KeyUp, once for each character.
  EXPECT_EQ(c.host.trace(),
            "KeyDown(&65,&0), KeyPress(&97), Change, KeyUp(&65,&0), KeyDown(&66,&0), KeyPress(&98), Change, "
            "KeyUp(&66,&0)");
  EXPECT_EQ(text_of(c.ext.get()), "aab");
  EXPECT_EQ(index_of(c.ext.get()), -1);  // the text is no item's any more: nothing selected, no Click
  c.host.clear_trace();
  // Putting the text that is already there raises nothing, so the single Change belongs to the
  // second put.
  fm::forms::put(c.ext, "Text", "aab");
  fm::forms::put(c.ext, "Text", "typed");
  EXPECT_EQ(c.host.trace(), "Change");
}

TEST(Lists, ChoosingAnItemRaisesClickOnlyAndTheEditTextFollows) {
  for (SHORT style : {ComboBox::kDropDownCombo, ComboBox::kSimpleCombo, ComboBox::kDropDownList}) {
    SCOPED_TRACE(style);
    Combo c(style);
    c.box->drop_down();
    c.box->choose(2);
    // Choosing the selected item again is silent, which leaves one Click in the trace.
    c.box->choose(2);
    // A simple combo has no list to drop, so drop_down raises no event there.
    EXPECT_EQ(c.host.trace(), style == ComboBox::kSimpleCombo ? "Click" : "DropDown, Click");
    EXPECT_EQ(text_of(c.ext.get()), "c");
    c.host.clear_trace();
    c.box->key_stroke(fm::forms::key_only(fm::forms::kKeyUp));
    EXPECT_EQ(c.host.trace(), "KeyDown(&38,&0), Click, KeyUp(&38,&0)");
    EXPECT_EQ(index_of(c.ext.get()), 1);
    c.host.clear_trace();
    // Locked stops the change but not the keys: the trace still shows all three key events, with
    // no Click or Change among them.
    fm::forms::put(c.ext, "Locked", true);
    c.box->choose(0);
    c.box->type("x");
    EXPECT_EQ(index_of(c.ext.get()), 1);
    EXPECT_EQ(text_of(c.ext.get()), "b");
    EXPECT_EQ(c.host.trace(), "KeyDown(&88,&0), KeyPress(&120), KeyUp(&88,&0)");
  }
}

TEST(Lists, ADropDownListIgnoresTextPutsAndSelectsByTheTypedCharacter) {
  Combo c(ComboBox::kDropDownList);
  fm::forms::call(c.ext, "AddItem", "Beta");
  // The put is ignored even though b is an item of the list: neither the text nor the selection
  // follows.
  fm::forms::put(c.ext, "Text", "b");
  EXPECT_EQ(text_of(c.ext.get()), "");
  EXPECT_EQ(index_of(c.ext.get()), -1);
  c.box->type("B");  // the first item after the selection that starts with b, without case
  EXPECT_EQ(index_of(c.ext.get()), 1);
  // The search starts after the selected item, so from index 1 it passes c and finds Beta at 3.
  // From -1 the first search began at the top.
  c.box->type("b");
  EXPECT_EQ(index_of(c.ext.get()), 3);
  EXPECT_EQ(text_of(c.ext.get()), "Beta");
  EXPECT_EQ(c.host.trace(), "KeyDown(&66,&1), KeyPress(&66), Click, KeyUp(&66,&1), "
                            "KeyDown(&66,&0), KeyPress(&98), Click, KeyUp(&66,&0)");
  EXPECT_EQ(fm::forms::get(c.ext, "Style").iVal, 2);
  EXPECT_EQ(fm::forms::try_put(c.ext.get(), "Style", i2(0)), CTL_E_SETNOTSUPPORTED);
}

// Click comes while the put is still under way: a handler of Click reads the new selection.
TEST(Lists, ClickIsRaisedInsideTheCallThatMovedTheSelection) {
  auto list = fm::make_object<ListBox>();
  fm::testing::TestContainer host;
  host.add(list.get(), "List1");
  ComPtr<IDispatch> ext = host.extender("List1");
  for (const char* t : {"one", "two", "three"}) fm::forms::call(ext, "AddItem", t);
  std::vector<std::string> seen;
  // Marks the stretch in which the puts run. A Click raised only after they had returned would be
  // noted as "after".
  bool in_put = false;
  fm::EventConnection sink = fm::connect_events(list->unknown(), [&](DISPID dispid, DISPPARAMS*) {
    if (dispid == DISPID_CLICK)
      seen.push_back((in_put ? "in put " : "after ") + std::to_string(index_of(ext.get())) + " " + text_of(ext.get()));
  });
  in_put = true;
  fm::forms::put(ext, "ListIndex", i2(1));
  // The item is found without regard to case: THREE selects "three" at index 2.
  fm::forms::put(ext, "Text", "THREE");
  fm::forms::put(ext, "Text", "none");                // no such item: nothing changes
  // Only one item can be selected, so this moves the selection from 2 to 0.
  fm::forms::put(ext, "Selected", true, i2(0));
  fm::forms::put(ext, "Selected", false, i2(2));      // not the selected one: nothing
  in_put = false;
  list->choose(1);
  EXPECT_EQ(fm::forms::get(ext, "SelCount").iVal, 1);
  EXPECT_FALSE(fm::forms::get(ext, "Selected", i2(0)).boolVal);
  // Deselecting the selected item leaves index -1 and an empty text, hence "after -1 " with its
  // trailing space. It reads "after" because in_put is already false.
  fm::forms::put(ext, "Selected", false, i2(1));
  EXPECT_EQ(fm::forms::get(ext, "SelCount").iVal, 0);
  const std::vector<std::string> want{"in put 1 two", "in put 2 three", "in put 0 one", "after 1 two", "after -1 "};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(host.trace(), "Click, Click, Click, Click, Click");
}

// As a constituent of a user control (made with its style, unsited) a combo tells its shell inside the call.
TEST(Lists, AnUnsitedComboNotifiesItsShellInsideTheCall) {
  auto combo = fm::make_object<ComboBox>(ComboBox::kDropDownCombo);
  const Variant item("x");
  // The index is optional; passing it as missing adds the item at the end.
  combo->AddItem(item.bstrVal, Variant::missing());
  std::vector<std::string> seen;
  fm::EventConnection shell = fm::connect_events(combo->unknown(), [&](DISPID dispid, DISPPARAMS*) {
    seen.push_back((dispid == DISPID_CLICK ? "Click " : "Change ") + combo->text() + " " +
                   std::to_string(combo->items().index()));
  });
  combo->put_ListIndex(0);
  seen.push_back("put done");
  const Variant typed("y");
  combo->put_Text(typed.bstrVal);
  // Click stands before "put done", so it came inside the call. By the time of Change the
  // selection is already gone, as "y" is no item, and that loss raises no Click.
  const std::vector<std::string> want{"Click x 0", "put done", "Change y -1"};
  EXPECT_EQ(seen, want);
}

TEST(Lists, AListBoxIsOneUnsortedColumnWithSingleSelection) {
  auto list = fm::make_object<ListBox>();
  fm::testing::TestContainer host;
  host.add(list.get(), "List1");
  ComPtr<IDispatch> ext = host.extender("List1");
  EXPECT_EQ(fm::forms::get(ext, "Columns").iVal, 0);
  EXPECT_FALSE(fm::forms::get(ext, "Sorted").boolVal);
  EXPECT_EQ(fm::forms::get(ext, "Style").iVal, 0);
  EXPECT_TRUE(fm::forms::get(ext, "IntegralHeight").boolVal);
  EXPECT_EQ(fm::forms::get(ext, "MultiSelect").iVal, 0);
  for (const char* t : {"b", "a"}) fm::forms::call(ext, "AddItem", t);
  EXPECT_EQ(fm::forms::get(ext, "List", i2(0)).to_text().value_or("?"), "b");  // kept in the order added
  // With two items, index 2 is one past the end.
  EXPECT_EQ(fm::forms::try_put(ext.get(), "ListIndex", i2(2)), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(host.trace(), "");
}

// The drawing layer's line for the default font (MS Sans Serif 8.25) is 13 pixels: a drop-down box is 21 pixels
// (315 twips), a list box cut to whole items keeps 4 pixels of border.
TEST(Lists, HeightsFollowTheFont) {
  EXPECT_EQ(fm::forms::line_height_pixels(nullptr), 13);
  auto list = fm::make_object<ListBox>();
  fm::testing::TestContainer host;
  host.add(list.get(), "List1");
  ComPtr<IDispatch> ext = host.extender("List1");
  // At 15 twips a pixel a line is 195 twips and the border 60. 480 twips leave room for two lines:
  // 60 + 2 * 195 = 450. 644 is 42.9 pixels, taken as 43, which is exactly three lines, hence 645.
  // 100 has no room for a line, but one is kept: 255.
  struct Case {
    float asked, kept;
  } cases[] = {{480, 450}, {450, 450}, {644, 645}, {645, 645}, {100, 255}};
  for (const Case& k : cases) {
    fm::forms::put(ext, "Width", 1200.0f);
    fm::forms::put(ext, "Height", k.asked);
    EXPECT_EQ(fm::forms::get(ext, "Height").fltVal, k.kept) << k.asked;
    // The extent is kept in HIMETRIC and has to agree with the Height property after the cut.
    EXPECT_EQ(fm::forms::himetric_to_twips(list->extent().cy), k.kept) << k.asked;
  }
  // A larger font: longer lines, fewer of them.
  auto big = fm::ole::Font::create({"MS Sans Serif", 24.0f});
  fm::forms::put(ext, "Font", static_cast<IDispatch*>(big.get()));
  const float line = static_cast<float>(fm::forms::line_height_pixels(big.get())) * 15.0f;
  EXPECT_GT(line, 195.0f);
  fm::forms::put(ext, "Height", 1000.0f);
  // The same rule with the larger line: the border plus as many whole lines as fit into 1000
  // twips.
  EXPECT_EQ(fm::forms::get(ext, "Height").fltVal, 60.0f + line * std::floor((1000.0f - 60.0f) / line));

  for (SHORT style : {ComboBox::kDropDownCombo, ComboBox::kSimpleCombo, ComboBox::kDropDownList}) {
    auto combo = fm::make_object<ComboBox>(style);
    const std::string name = "Combo" + std::to_string(style);
    host.add(combo.get(), name);
    ComPtr<IDispatch> cx = host.extender(name);
    fm::forms::put(cx, "Height", 1000.0f);
    // Only the simple combo, whose list is always open, takes the height it is given; the other
    // two stay at one line plus 8 pixels: 13 + 8 = 21 pixels, or 315 twips.
    EXPECT_EQ(fm::forms::get(cx, "Height").fltVal, style == ComboBox::kSimpleCombo ? 1000.0f : 315.0f) << style;
  }
  // Without a font of its own a box follows the container's: when it is sited, and when that one changes.
  const float big_combo = line + 120.0f;
  fm::testing::TestContainer large;
  large.container().set_font(big.get());
  auto sited = fm::make_object<ComboBox>();
  large.add(sited.get(), "Combo1");
  EXPECT_EQ(fm::forms::himetric_to_twips(sited->extent().cy), big_combo);
  auto small = fm::ole::Font::create({"MS Sans Serif", 8.25f});
  // Nothing is put on the combo itself: the container's new font alone brings its height back to
  // 315.
  large.container().set_font(small.get());
  EXPECT_EQ(fm::forms::himetric_to_twips(sited->extent().cy), 315.0f);
}

TEST(Lists, SavedSettingsBringTheItemsTheStyleAndTheTextBack) {
  Combo c(ComboBox::kSimpleCombo);
  fm::forms::put(c.ext, "ItemData", Variant(-5), i2(2));
  // The text matches no item, so a saved selection index could not bring it back; it has to be
  // saved as text.
  fm::forms::put(c.ext, "Text", "typed");
  auto bag = fm::ole::PropertyBag::create();
  ASSERT_EQ(c.host.site("Combo1")->save(bag.get()), S_OK);
  auto again = fm::make_object<ComboBox>();  // made as style 0: the settings give 1
  fm::testing::TestContainer host;
  host.add_from_bag(again.get(), "Combo2", bag.get());
  ComPtr<IDispatch> ext = host.extender("Combo2");
  EXPECT_EQ(fm::forms::get(ext, "Style").iVal, 1);
  EXPECT_EQ(fm::forms::get(ext, "ListCount").iVal, 3);
  EXPECT_EQ(fm::forms::get(ext, "List", i2(2)).to_text().value_or("?"), "c");
  EXPECT_EQ(fm::forms::get(ext, "ItemData", i2(2)).lVal, -5);
  EXPECT_EQ(text_of(ext.get()), "typed");
  // Loading fills the list and sets the text without raising an event.
  EXPECT_EQ(host.trace(), "");
}

using ListsOnForms = FormsFixture;

// Combo1 gives no ListCount and gets both of its items, while Combo2's ListCount of 1 cuts off
// List(1). An item without ItemData has 0.
TEST_F(ListsOnForms, ItemsAndStyleComeFromTheLayout) {
  TestForm* form = declare("F", R"(Form F
  Begin Forms.ComboBox Combo1
    Style = 2
    List(0) = "Low"
    ItemData(0) = 10
    List(1) = "High"
  End
  Begin Forms.ComboBox Combo2
    Text = "500"
    ListCount = 1
    List(0) = "x"
    List(1) = "not counted"
  End
  Begin Forms.ListBox List1
    Width = 1200
    Height = 480
    List(0) = "only"
  End
End
)");
  std::vector<std::string> clicks;
  // Connected before Load, so a Click raised while the layout is applied would be counted too; the
  // one expected below comes from the ListIndex put.
  form->on("Combo1", "Click", [&](fm::forms::EventArgs& a) { clicks.push_back(a.control); });
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  ComPtr<IDispatch> c1 = form->control("Combo1"), c2 = form->control("Combo2"), l1 = form->control("List1");
  EXPECT_EQ(fm::forms::get(c1, "Style").iVal, 2);
  EXPECT_EQ(fm::forms::get(c1, "ListCount").iVal, 2);
  EXPECT_EQ(fm::forms::get(c1, "ItemData", i2(0)).lVal, 10);
  EXPECT_EQ(fm::forms::get(c1, "ItemData", i2(1)).lVal, 0);
  EXPECT_EQ(index_of(c1.get()), -1);
  EXPECT_EQ(text_of(c2.get()), "500");
  EXPECT_EQ(fm::forms::get(c2, "ListCount").iVal, 1);
  EXPECT_EQ(fm::forms::get(l1, "List", i2(0)).to_text().value_or("?"), "only");
  fm::forms::put(c1, "ListIndex", i2(1));
  EXPECT_EQ(clicks, std::vector<std::string>{"Combo1"});
  EXPECT_EQ(text_of(c1.get()), "High");
}

}  // namespace
}  // namespace formstest
