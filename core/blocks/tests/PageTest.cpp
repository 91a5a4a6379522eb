/*
 * Exercises the property pages against real blocks placed in a FlowScene. A page is bound to one
 * block with SetObjects, its fields are filled by control identifier, and Apply writes them to the
 * block, whose properties are then read back. Message boxes are answered from a queue, so an
 * answer has to be queued before the Apply that raises the box. The last test works from the block
 * table instead and creates the pages through COM.
 */
#include <gtest/gtest.h>

#include "core/blocks/FmCoreClasses.h"
#include "core/blocks/FmCorePages.h"
#include "core/blocks/tests/FlowTestSupport.h"
#include "platform/win/MessageBox.h"

namespace {

using namespace fmcore;
using namespace fmcore::testing;

// Binds a new page to one block, after which its fields show that block's current values. A failed
// SetObjects is only recorded, because a fatal gtest assertion cannot be used in a function that
// returns a value; the page comes back either way.
template <class P>
fm::ComPtr<P> page_over(Placed& block) {
  auto page = fm::make_object<P>();
  IUnknown* objects[] = {block.unknown.get()};
  EXPECT_EQ(page->SetObjects(1, objects), S_OK);
  return page;
}

// ForLoop's page: a negative yield interval is refused and nothing is written; the rest is written in the order
// EndIndex, StartIndex, Step, YieldInterval (each put of an input runs the loop, so the runs show it).
TEST(Pages, ForLoopAndDoLoop) {
  FlowScene s(true);
  Placed& f = s.add("ForLoop");
  std::string runs;
  f.on(EVENT_RunBlock, [&] {
    runs += " " + std::to_string(f.get_long("StartIndex")) + "-" + std::to_string(f.get_long("EndIndex"));
    // Cancels from inside the event, after the indexes have been noted, so each run leaves a
    // single entry in the string.
    f.put("CancelBlock", fm::Variant(1));
  });
  auto page = page_over<CForLoopPropPage>(f);
  EXPECT_EQ(page->text(IDC_START_INDEX), "0");
  EXPECT_EQ(page->text(IDC_END_INDEX), "9");
  page->type(IDC_START_INDEX, "2");
  page->type(IDC_END_INDEX, "3");
  page->type(IDC_YIELD_INTERVAL, "-1");
  fm::dialog_answer_next(IDOK, "The Yield Interval must be >= zero");
  EXPECT_NE(page->Apply(), S_OK);
  // The typed 3 has not reached the block although EndIndex comes first in the write order: the
  // yield interval is checked before any put.
  EXPECT_EQ(f.get_long("EndIndex"), 9);
  EXPECT_EQ(runs, "");
  page->type(IDC_YIELD_INTERVAL, "4");
  EXPECT_EQ(page->Apply(), S_OK);
  // EndIndex is put while StartIndex is still 0, giving 0-3; then StartIndex becomes 2, giving
  // 2-3. There is no third entry, so writing Step and YieldInterval ran nothing.
  EXPECT_EQ(runs, " 0-3 2-3");
  EXPECT_EQ(f.get_long("YieldInterval"), 4);

  Placed& d = s.add("DoLoop");
  auto doloop = page_over<CDoLoopPropPage>(d);
  doloop->type(IDC_YIELD_INTERVAL, "-3");
  fm::dialog_answer_next(IDOK, "The Yield Interval must be >= zero");
  EXPECT_NE(doloop->Apply(), S_OK);
  // Zero is the lowest accepted value, and no dialog answer is queued for it.
  doloop->type(IDC_YIELD_INTERVAL, "0");
  EXPECT_EQ(doloop->Apply(), S_OK);
  EXPECT_EQ(d.get_long("YieldInterval"), 0);
}

// The Timer page's fields follow each other; applying writes Beep, Frequency, Interval and TimerEnabled.
TEST(Pages, Timer) {
  FlowScene s(false, false);
  Placed& t = s.add("Timer");
  auto page = page_over<CTimerPropPage>(t);
  EXPECT_EQ(page->text(IDC_SECONDS), "1");
  EXPECT_EQ(page->text(IDC_HIDDEN_TIME), "1");
  // 250 ms gives 1000 / 250 = 4 ticks a second and 0.250 in the hidden field, which counts
  // seconds.
  page->type(IDC_INTERVAL_MS, "250");
  EXPECT_EQ(page->text(IDC_FREQUENCY), "4.000000000");
  EXPECT_EQ(page->text(IDC_MILLISECONDS), "250");
  EXPECT_EQ(page->text(IDC_HIDDEN_TIME), "0.250");
  // The minutes are added to the milliseconds already there: 2 * 60000 + 250 = 120250.
  page->type(IDC_MINUTES, "2");
  EXPECT_EQ(page->text(IDC_INTERVAL_MS), "120250");
  // 5000 a second would need an interval of 0.2 ms. The interval stops at 1 ms, and the frequency
  // field is rewritten to the matching 1000.
  page->type(IDC_FREQUENCY, "5000");
  EXPECT_EQ(page->text(IDC_FREQUENCY), "1000.000000000");
  EXPECT_EQ(page->text(IDC_INTERVAL_MS), "1");
  page->check(IDC_BEEP, true);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(t.get("Interval")), "R4 1");
  EXPECT_EQ(fm::describe(t.get("Frequency")), "R4 1000");
  EXPECT_EQ(t.get("Beep").boolVal, VARIANT_TRUE);
}

TEST(Pages, ValueAndCountBlocks) {
  FlowScene s(false, false);
  Placed& k = s.add("Constant");
  k.put("DataType", fm::Variant(8));
  auto constant = page_over<CConstantPropPage>(k);
  // The type list is there but hidden, so the user cannot choose a type.
  EXPECT_FALSE(constant->visible(IDC_DATA_TYPE));
  EXPECT_FALSE(constant->visible(IDC_DATA_TYPE_LABEL));
  EXPECT_EQ(constant->items(IDC_DATA_TYPE),
            (std::vector<std::string>{"Boolean", "Integer", "Float", "String", "Predefined"}));
  EXPECT_TRUE(constant->visible(IDC_DATA_VALUE));
  // A hidden control refuses the selection, just as a user could not reach it.
  EXPECT_EQ(constant->select(IDC_DATA_TYPE, 1), E_ACCESSDENIED);
  constant->type(IDC_DATA_VALUE, "42");
  EXPECT_EQ(constant->Apply(), S_OK);
  EXPECT_EQ(k.get_long("DataType"), 0);  // the type comes from the text again
  EXPECT_EQ(fm::describe(k.get("Value")), "I4 42");

  Placed& v = s.add("Variable");
  auto variable = page_over<CVariablePropPage>(v);
  EXPECT_EQ(variable->text(IDC_INITIAL_TEXT), "0");
  // The text decides the type here too: 2.5 arrives as a double, where 42 above became a long.
  variable->type(IDC_INITIAL_TEXT, "2.5");
  EXPECT_EQ(variable->Apply(), S_OK);
  EXPECT_EQ(fm::describe(v.get("Value")), "R8 2.5");

  Placed& c = s.add("Count");
  auto count = page_over<CCountPropPage>(c);
  count->type(IDC_COUNT_INITIAL, "5");
  count->select(IDC_DISPLAY_FORMAT, 1);
  EXPECT_EQ(count->Apply(), S_OK);
  EXPECT_EQ(c.get_long("InitialValue"), 5);
  EXPECT_EQ(c.get_long("DisplayFormat"), 1);

  Placed& w = s.add("Wait");
  auto wait = page_over<CWaitPropPage>(w);
  // The box starts checked, so clearing it below proves that Apply writes a changed value and not
  // the default.
  EXPECT_TRUE(wait->checked(IDC_SHOULD_YIELD));
  wait->type(IDC_WAIT_INTERVAL, "50");
  wait->check(IDC_SHOULD_YIELD, false);
  EXPECT_EQ(wait->Apply(), S_OK);
  EXPECT_EQ(w.get_long("Interval"), 50);
  EXPECT_EQ(w.get("ShouldYield").boolVal, VARIANT_FALSE);

  Placed& u = s.add("User");
  auto user = page_over<CUserPropPage>(u);
  user->type(IDC_INPUT_X, "1.5");
  EXPECT_EQ(user->Apply(), S_OK);
  EXPECT_EQ(fm::describe(u.get("InputX")), "R8 1.5");
}

// The registered deliverable creates every block's page by its class identifier.
TEST(Pages, TheDeliverableCreatesThem) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmCore"}), S_OK);
  for (const BlockClass& b : block_classes()) {
    // Blocks without a page carry a null pointer here, which must be skipped before it is
    // dereferenced below.
    if (!b.page) continue;
    SCOPED_TRACE(b.name);
    fm::ComPtr<IPropertyPage> page;
    EXPECT_EQ(CoCreateInstance(*b.page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.put_void()), S_OK);
  }
}

}  // namespace
