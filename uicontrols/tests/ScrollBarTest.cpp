// HScrollBar and VScrollBar: the change path by the user and the program, the reported value during a run, the
// one difference between the two, and the stored settings.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/MessageBox.h"
#include "uicontrols/ScrollBars.h"
#include "uicontrols/tests/UITestSupport.h"

namespace {

using fm::Variant;
using fmui::HScrollBar;
using fmui::VScrollBar;

constexpr LONG kControlIn = 0x6803000C;
constexpr LONG kValue = 0x68030002;
const char* const kRun = "RunBlock, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut";

Variant i2(int v) { return Variant(static_cast<std::int16_t>(v)); }

template <class T>
struct Bar : fmui::testing::Hosted<T> {
  explicit Bar(const char* name = "HScroll1") : fmui::testing::Hosted<T>(name) {
    this->put("Max", i2(100));
    this->events();
  }
  SHORT value() { return this->get("Value").iVal; }
};

TEST(ScrollBar, DraggingScrollsThenTheReleaseRunsTheBlock) {
  Bar<HScrollBar> b;
  b.control->inner().drag_thumb({5, 9});
  EXPECT_EQ(b.events(), std::string("Scroll, Scroll, ") + kRun + ", Change");
  EXPECT_EQ(b.value(), 9);
  b.control->inner().click_arrow(+1);
  EXPECT_EQ(b.events(), std::string(kRun) + ", Change");
  EXPECT_EQ(b.value(), 10);
}

TEST(ScrollBar, ValuePutsAndRefusals) {
  Bar<HScrollBar> b;
  struct Case {
    int put;
    HRESULT hr;
    const char* events;
    int value;
  } cases[] = {{30, S_OK, "run", 30}, {30, S_OK, "", 30}, {101, CTL_E_INVALIDPROPERTYVALUE, "", 30},
               {-5, CTL_E_INVALIDPROPERTYVALUE, "", 30}, {0, S_OK, "run", 0}};
  for (const Case& c : cases) {
    const std::size_t changed = b.control->changed_properties().size();
    EXPECT_EQ(b.put("Value", i2(c.put)), c.hr) << c.put;
    EXPECT_EQ(b.events(), std::string(c.events) == "run" ? std::string(kRun) + ", Change" : "") << c.put;
    EXPECT_EQ(b.value(), c.value) << c.put;
    // Marked changed unless refused, also when the position stays.
    EXPECT_EQ(b.control->changed_properties().size(), changed + (c.hr == S_OK ? 1 : 0)) << c.put;
  }
}

// A put from RunBlock moves the bar and marks the input at once; Value tells the old position until the run ends.
TEST(ScrollBar, AChangeDuringARunIsReportedWhenItEnds) {
  Bar<HScrollBar> b;
  SHORT seen_in_run = -1;
  bool once = true;
  fm::EventConnection c = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    if (d != 9 || !once) return;
    once = false;
    b.put("Value", i2(7));
    seen_in_run = b.value();
  });
  b.put("Value", i2(3));
  EXPECT_EQ(seen_in_run, 3);
  EXPECT_EQ(b.control->inner().value(), 7);
  EXPECT_EQ(b.value(), 7);
  EXPECT_EQ(b.events(), "RunBlock, Change, ErrorOut(&self,0,\"No Errors\"), DataReady, ControlOut, Change");
}

TEST(ScrollBar, ACancelledRunStillTakesTheNewPosition) {
  Bar<VScrollBar> b("VScroll1");
  fm::EventConnection c = fm::connect_events(b.control->unknown(), [&](DISPID d, DISPPARAMS*) {
    if (d == 9) b.put("CancelBlock", true);
  });
  b.put("Value", i2(12));
  EXPECT_EQ(b.events(), "RunBlock, ValidateGroup(&0), Change");
  EXPECT_EQ(b.value(), 12);
}

// ControlIn wired and put while the value input is invalid, then the position changes: the horizontal bar runs,
// the vertical one forgets that ControlIn and waits for the next.
TEST(ScrollBar, AControlInBeforeAChangeCountsOnlyForTheHorizontalBar) {
  struct Case {
    bool vertical;
    const char* after_change;
  } cases[] = {{false, "run"}, {true, "ValidateGroup(&0)"}};
  for (const Case& c : cases) {
    auto check = [&](auto& b) {
      b.put_indexed("PropertyValid", kControlIn, true);
      b.put("InvalidProperty", kValue);
      b.put("ControlIn", true);
      EXPECT_EQ(b.events(), "ValidateGroup(&0)");  // the PropertyValid put only
      b.control->inner().click_track(+1);
      EXPECT_EQ(b.events(), (std::string(c.after_change) == "run" ? std::string(kRun) : c.after_change) +
                                std::string(", Change"))
          << c.vertical;
      b.put("ControlIn", true);  // the next ControlIn runs either
      EXPECT_EQ(b.events(), kRun) << c.vertical;
    };
    if (c.vertical) {
      Bar<VScrollBar> b("VScroll1");
      check(b);
    } else {
      Bar<HScrollBar> b;
      check(b);
    }
  }
}

TEST(ScrollBar, SettingsAreStoredWithoutTheirDefaults) {
  Bar<HScrollBar> b;
  auto defaults = b.save();
  // Max 100 is not its default; MousePointer and the designer tag are always written.
  EXPECT_EQ(fm::testing::joined(defaults->names()), "Max,MousePointer,FlowmeshInfo8");
  b.put("Min", i2(-20));
  b.put("SmallChange", i2(3));
  b.put("LargeChange", i2(9));
  b.put("Value", i2(-7));
  b.put("RightToLeft", true);
  b.put("Visible", false);
  b.put_indexed("FlowmeshInfo", 8, 4);
  auto bag = b.save();
  fmui::testing::Hosted<HScrollBar> loaded("HScroll1", bag.get());
  EXPECT_EQ(loaded.events(), std::string(kRun) + ", Change");  // the stored position takes the change path
  struct Case {
    const char* member;
    int value;
  } cases[] = {{"Min", -20}, {"Max", 100}, {"SmallChange", 3}, {"LargeChange", 9}, {"Value", -7},
               {"RightToLeft", -1}, {"Visible", -1}, {"Enabled", -1}};
  for (const Case& c : cases) EXPECT_EQ(loaded.get(c.member).to_i4(), c.value) << c.member;
  EXPECT_EQ(loaded.get("FlowmeshInfo", 8).to_i4(), 4);
}

TEST(ScrollBar, TheTwoDirectionsDifferInSizeHelpAndTitle) {
  Bar<HScrollBar> h;
  Bar<VScrollBar> v("VScroll1");
  EXPECT_EQ(h.get("FlowmeshInfo", 1).iVal, 1200);
  EXPECT_EQ(h.get("FlowmeshInfo", 2).iVal, 240);
  EXPECT_EQ(v.get("FlowmeshInfo", 1).iVal, 240);
  EXPECT_EQ(v.get("FlowmeshInfo", 2).iVal, 1200);
  EXPECT_TRUE(h.control->inner().horizontal());
  EXPECT_FALSE(v.control->inner().horizontal());
  fm::dialog_answer_next(IDOK);
  EXPECT_EQ(h.driver.call("ShowPropertyPages"), S_OK);
  ASSERT_EQ(fm::dialog_records().size(), 1u);
  EXPECT_EQ(fm::dialog_records()[0].caption, "HScrollBar");
  EXPECT_EQ(fm::dialog_records()[0].text, "This control has no custom property page.");
}

}  // namespace
