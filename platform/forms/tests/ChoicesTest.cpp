// The option button and the scroll bars: when they raise Click, Change and Scroll, and what they refuse.
#include <gtest/gtest.h>

#include "platform/forms/Choices.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "platform/forms/tests/Fixture.h"
#include "testing/TestContainer.h"

namespace {

using fm::ComPtr;
using fm::Variant;

TEST(Choices, AnOptionButtonClicksWhenItBecomesSelectedOnly) {
  auto option = fm::make_object<fm::forms::OptionButton>();
  fm::testing::TestContainer box;
  box.add(option.get(), "Option1");
  ComPtr<IDispatch> ext = box.extender("Option1");
  // Only a change from False to True clicks: the first and the last put do, while the repeated
  // True and both False puts stay silent, which gives two clicks.
  for (bool v : {true, true, false, false, true}) fm::forms::put(ext, "Value", v);
  EXPECT_EQ(box.trace(), "Click, Click");
  box.clear_trace();
  option->click();  // already selected: nothing
  fm::forms::put(ext, "Value", false);
  // The put of False above raised nothing but made the button selectable again, so this click
  // counts. The double click then finds it selected and adds only DblClick.
  option->click();
  option->dbl_click();
  EXPECT_EQ(box.trace(), "Click, DblClick");
  EXPECT_TRUE(option->value());
}

TEST(Choices, AScrollBarChangesInsideThePutAndRefusesOutOfRange) {
  auto bar = fm::make_object<fm::forms::HScrollBar>();
  fm::testing::TestContainer box;
  box.add(bar.get(), "HScroll1");
  ComPtr<IDispatch> ext = box.extender("HScroll1");
  fm::forms::put(ext, "Max", static_cast<std::int16_t>(100));
  // The rows run in order on one bar, so each starts from the position the row before left. The
  // second 40 raises nothing because the first already moved the bar there, and the refused 101
  // and -1 must leave it at 40.
  struct Case {
    int put;
    HRESULT hr;
    int value;
    const char* trace;
  } cases[] = {{40, S_OK, 40, "Change"}, {40, S_OK, 40, ""}, {101, CTL_E_INVALIDPROPERTYVALUE, 40, ""},
               {-1, CTL_E_INVALIDPROPERTYVALUE, 40, ""}, {0, S_OK, 0, "Change"}, {100, S_OK, 100, "Change"}};
  for (const Case& c : cases) {
    box.clear_trace();
    // try_put hands back the HRESULT, so a refusal can be compared like any other result.
    EXPECT_EQ(fm::forms::try_put(ext.get(), "Value", Variant(static_cast<std::int16_t>(c.put))), c.hr) << c.put;
    EXPECT_EQ(bar->value(), c.value) << c.put;
    EXPECT_EQ(box.trace(), c.trace) << c.put;
  }
  box.clear_trace();
  // The last row left the bar at 100. Lowering Max to 50 pulls the position down to 50, and that
  // move raises Change just as a put would.
  fm::forms::put(ext, "Max", static_cast<std::int16_t>(50));  // the position moves into the new range
  EXPECT_EQ(bar->value(), 50);
  EXPECT_EQ(box.trace(), "Change");
}

TEST(Choices, TheUserMovesAScrollBar) {
  auto bar = fm::make_object<fm::forms::VScrollBar>();
  fm::testing::TestContainer box;
  box.add(bar.get(), "VScroll1");
  ComPtr<IDispatch> ext = box.extender("VScroll1");
  fm::forms::put(ext, "Max", static_cast<std::int16_t>(10));
  fm::forms::put(ext, "SmallChange", static_cast<std::int16_t>(2));
  fm::forms::put(ext, "LargeChange", static_cast<std::int16_t>(5));
  box.clear_trace();
  // From 0, the arrow adds SmallChange for 2, the first track click adds LargeChange for 7, and
  // the second would reach 12 but is held at 10. Each moves the bar, so there are three Change
  // events.
  bar->click_arrow(+1);
  bar->click_track(+1);
  bar->click_track(+1);  // stops at Max
  EXPECT_EQ(bar->value(), 10);
  // Each point of a drag raises Scroll, and one Change follows at the end if the final position
  // differs from the one before the drag. Here that is three Scrolls, then a Change at 4.
  bar->drag_thumb({8, 3, 4});
  EXPECT_EQ(bar->value(), 4);
  bar->drag_thumb({6, 4});  // back where it began: no Change
  // One SmallChange back from 4 gives the final 2 and the last Change in the trace.
  bar->click_arrow(-1);
  EXPECT_EQ(box.trace(), "Change, Change, Change, Scroll, Scroll, Scroll, Change, Scroll, Scroll, Change");
  EXPECT_EQ(bar->value(), 2);
  EXPECT_FALSE(bar->horizontal());
}

using OptionGroups = formstest::FormsFixture;

// Option1 to Option3 in Frame1, Option4 and Option5 on the form: two groups.
TEST_F(OptionGroups, SelectingOneButtonClearsTheOthersOfItsContainerWithoutClick) {
  // Option1 and Option4 are both set in the layout, which is allowed because they sit in different
  // containers.
  formstest::TestForm* form = declare("G", R"(Form G
  Begin Forms.Frame Frame1
    Begin Forms.OptionButton Option1
      Value = True
    End
    Begin Forms.OptionButton Option2
    End
    Begin Forms.OptionButton Option3
    End
  End
  Begin Forms.OptionButton Option4
    Value = True
  End
  Begin Forms.OptionButton Option5
  End
End
)");
  std::vector<std::string> seen;
  // The handlers are attached before Load, so a Click raised by reading the stored True values
  // would show up in seen.
  for (const char* name : {"Option1", "Option2", "Option3", "Option4", "Option5"})
    form->on(name, "Click", [&seen](fm::forms::EventArgs& a) { seen.push_back(a.control + " Click"); });
  ASSERT_EQ(form->Load(), S_OK) << form->load_error();
  // One digit for each button in name order, 1 when selected; after loading, the layout's values
  // correspond to 10010.
  auto state = [&] {
    std::string s;
    for (const char* name : {"Option1", "Option2", "Option3", "Option4", "Option5"})
      s += fm::forms::get(form->control(name), "Value").boolVal ? '1' : '0';
    return s;
  };
  auto object = form->control_object("Option2");
  // The click goes to the control object itself, not through the form's late-bound access, so the
  // cast must reach the concrete class.
  dynamic_cast<fm::forms::OptionButton*>(static_cast<IDispatch*>(object.get()))->click();
  EXPECT_EQ(state(), "01010");
  EXPECT_EQ(seen, std::vector<std::string>{"Option2 Click"});
  // Option3 takes over from Option2 inside the frame, and the next put moves the form's own group
  // from Option4 to Option5, so 01010 becomes 00101.
  fm::forms::put(form->control("Option3"), "Value", true);
  fm::forms::put(form->control("Option5"), "Value", true);
  EXPECT_EQ(state(), "00101");
  // A group may end up with nothing selected: Option4 does not come back, and no Click is added to
  // seen.
  fm::forms::put(form->control("Option5"), "Value", false);  // clearing touches no other
  EXPECT_EQ(state(), "00100");
  EXPECT_EQ(seen, (std::vector<std::string>{"Option2 Click", "Option3 Click", "Option5 Click"}));
}

// Grouping comes from a shared container. These two have none, so selecting the second must not
// clear the first.
TEST(Choices, AnOptionButtonOfNoContainerIsAlone) {
  auto a = fm::make_object<fm::forms::OptionButton>();
  auto b = fm::make_object<fm::forms::OptionButton>();
  a->put_Value(VARIANT_TRUE);
  b->put_Value(VARIANT_TRUE);
  EXPECT_TRUE(a->value());
  EXPECT_TRUE(b->value());
}

}  // namespace
