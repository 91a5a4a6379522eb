// The option button and the scroll bars: when they raise Click, Change and Scroll, and what they refuse.
#include <gtest/gtest.h>

#include "platform/forms/Choices.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/UserControl.h"
#include "testing/TestContainer.h"

namespace {

using fm::ComPtr;
using fm::Variant;

TEST(Choices, AnOptionButtonClicksWhenItBecomesSelectedOnly) {
  auto option = fm::make_object<fm::forms::OptionButton>();
  fm::testing::TestContainer box;
  box.add(option.get(), "Option1");
  ComPtr<IDispatch> ext = box.extender("Option1");
  for (bool v : {true, true, false, false, true}) fm::forms::put(ext, "Value", v);
  EXPECT_EQ(box.trace(), "Click, Click");
  box.clear_trace();
  option->click();  // already selected: nothing
  fm::forms::put(ext, "Value", false);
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
  struct Case {
    int put;
    HRESULT hr;
    int value;
    const char* trace;
  } cases[] = {{40, S_OK, 40, "Change"}, {40, S_OK, 40, ""}, {101, CTL_E_INVALIDPROPERTYVALUE, 40, ""},
               {-1, CTL_E_INVALIDPROPERTYVALUE, 40, ""}, {0, S_OK, 0, "Change"}, {100, S_OK, 100, "Change"}};
  for (const Case& c : cases) {
    box.clear_trace();
    EXPECT_EQ(fm::forms::try_put(ext.get(), "Value", Variant(static_cast<std::int16_t>(c.put))), c.hr) << c.put;
    EXPECT_EQ(bar->value(), c.value) << c.put;
    EXPECT_EQ(box.trace(), c.trace) << c.put;
  }
  box.clear_trace();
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
  bar->click_arrow(+1);
  bar->click_track(+1);
  bar->click_track(+1);  // stops at Max
  EXPECT_EQ(bar->value(), 10);
  bar->drag_thumb({8, 3, 4});
  EXPECT_EQ(bar->value(), 4);
  bar->drag_thumb({6, 4});  // back where it began: no Change
  bar->click_arrow(-1);
  EXPECT_EQ(box.trace(), "Change, Change, Change, Scroll, Scroll, Scroll, Change, Scroll, Scroll, Change");
  EXPECT_EQ(bar->value(), 2);
  EXPECT_FALSE(bar->horizontal());
}

}  // namespace
