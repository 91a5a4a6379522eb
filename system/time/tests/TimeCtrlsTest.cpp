// FMTime's three outputs of one moment and their formats; WhoAmI's names and its failure.
#include "system/time/TimeCtrls.h"

#include "platform/ole/PropertyBag.h"
#include "platform/services/TimeText.h"
#include "platform/win/Clock.h"
#include "system/tests/SystemScene.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using fmsystem::CFMTimeCtrl;
using fmsystem::CReadRegistryCtrl;
using fmsystem::testing::kRun;
using fmsystem::testing::Scene;

// A variant that has no text form becomes "?", so a comparison fails visibly.
std::string text(const fm::Variant& v) { return v.to_text().value_or("?"); }

class TimeTest : public ::testing::Test {
 protected:
  // A fixed calendar start lets the tests expect literal texts. The virtual clock's zone is UTC,
  // so the local time is 14:03:07 as well.
  void SetUp() override { fm::clock_set_calendar_start(1797775387);  /* 2026-12-20 14:03:07 UTC */ }
};

TEST_F(TimeTest, ThreeOutputsOfOneMoment) {
  Scene<CFMTimeCtrl> s;
  s.wire();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  for (const char* name : {"Value1", "Value2", "Value3"}) EXPECT_EQ(text(s.get(name)), "12/20/26 14:03:07");
  for (const char* name : {"CustomFormat1", "CustomFormat2", "CustomFormat3"}) EXPECT_EQ(text(s.get(name)), "%c");

  // Format puts make their groups valid; they never run the block.
  s.box.clear_trace();
  // Index 0 has no text in the table, so CustomFormat1 keeps the "%c" that the first run stored;
  // this is checked after the next run.
  s.put("FormatIndex1", fm::Variant(LONG{0}));
  s.put("FormatIndex2", fm::Variant(LONG{5}));
  EXPECT_EQ(text(s.get("CustomFormat2")), "%X");
  s.put("FormatIndex2", fm::Variant(LONG{6}));
  EXPECT_EQ(text(s.get("CustomFormat2")), "%X");  // custom output starts from the last format
  s.put("CustomFormat3", fm::Variant("%Y-%m-%d"));
  s.put("FormatIndex3", fm::Variant(LONG{6}));
  // Each put declares the outputs valid again (every group valid, no input arrived).
  EXPECT_EQ(s.trace(), "ValidateGroup(0), ValidateGroup(0), ValidateGroup(0), ValidateGroup(0), ValidateGroup(0)");
  // Two seconds take the clock from 14:03:07 to 14:03:09, which shows that the next run reads the
  // time anew.
  fm::clock_advance_us(2000000);
  // Operate runs the block and hands back Value1, which index 0 makes a VT_DATE and not a text.
  const fm::Variant first = s.call("Operate");
  EXPECT_EQ(first.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(first.date, fm::date_of(fm::clock_local_tm(fm::clock_unix_seconds())));
  EXPECT_EQ(text(s.get("CustomFormat1")), "%c");
  EXPECT_EQ(text(s.get("Value2")), "14:03:09");
  EXPECT_EQ(text(s.get("Value3")), "2026-12-20");

  // A format outside the table formats with the custom text; the host's status is reported again.
  s.box.clear_trace();
  // 42 is neither 0 nor in the table, so the stored "%c" stays and the run formats with it.
  s.put("FormatIndex1", fm::Variant(LONG{42}));
  s.put("StatusCode", fm::Variant(LONG{9}));
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(text(s.get("Value1")), "12/20/26 14:03:09");
  // The first ValidateGroup(0) belongs to the format put. The run then reports the host's code 9,
  // still with the text "No Errors", and fires ControlOut all the same.
  EXPECT_EQ(s.trace(), "ValidateGroup(0), ErrorOut(self,9,\"No Errors\"), ErrorOccurred(9,\"No Errors\"), ValidateGroup(1), ControlOut");
}

// The page: a custom edit is enabled only while its list has "6 - Custom format" selected, from the opening on;
// the third output has no control.
TEST_F(TimeTest, ThePageEnablesACustomEditForTheCustomFormatOnly) {
  using Page = fmsystem::CFMTimePropPage;
  Scene<CFMTimeCtrl> s;
  s.put("FormatIndex1", fm::Variant(LONG{6}));
  s.put("FormatIndex2", fm::Variant(LONG{2}));
  auto page = fm::make_object<Page>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  // Condenses the page to one text: "6E 2-" means that list 1 is at entry 6 with its edit enabled
  // and list 2 at entry 2 with its edit disabled.
  const auto state = [&] {
    return std::to_string(page->selection(Page::IDC_FORMAT1)) + (page->enabled(Page::IDC_CUSTOM1) ? "E " : "- ") +
           std::to_string(page->selection(Page::IDC_FORMAT2)) + (page->enabled(Page::IDC_CUSTOM2) ? "E" : "-");
  };
  EXPECT_EQ(state(), "6E 2-");
  // Selecting an entry reaches OnControlChanged, which works out both edits again.
  page->select(Page::IDC_FORMAT2, 6);
  EXPECT_EQ(state(), "6E 6E");
  page->select(Page::IDC_FORMAT1, 5);
  EXPECT_EQ(state(), "5- 6E");
  // Joins the property names bound to the controls; a "3" in them would mean that the third output
  // had got one.
  std::string bound;
  for (const fm::ole::PageControl& c : page->controls()) bound += c.property + " ";
  EXPECT_EQ(bound.find("3"), std::string::npos) << bound;
}

TEST_F(TimeTest, SettingsRoundTripInOrder) {
  auto bag = fm::ole::PropertyBag::create();
  {
    // The inner scope ends the first block before the second is loaded, so the loaded settings can
    // come only from the bag.
    Scene<CFMTimeCtrl> s;
    s.put("FormatIndex2", fm::Variant(LONG{4}));
    s.put("CustomFormat3", fm::Variant("%H"));
    // Index 6 stores no text of its own, so the "%H" put just before survives.
    s.put("FormatIndex3", fm::Variant(LONG{6}));
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    // The last argument asks for all properties, so FormatIndex1 is written too although it still
    // has its default.
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  std::vector<std::string> own;
  // Leaves out the names that do not come from the block's own six settings, then compares the
  // rest in the order DoPropExchange writes them.
  for (const std::string& n : bag->names())
    if (n.find("Flowmesh") == std::string::npos && n[0] != '_') own.push_back(n);
  EXPECT_EQ(own, (std::vector<std::string>{"FormatIndex1", "FormatIndex2", "FormatIndex3", "CustomFormat1",
                                           "CustomFormat2", "CustomFormat3"}));
  Scene<CFMTimeCtrl> loaded(true, bag.get());
  EXPECT_EQ(loaded.get("FormatIndex2").to_i4(), 4);
  // Nobody put this text: the put of index 4 stored "%#x" and the bag carried it over.
  EXPECT_EQ(text(loaded.get("CustomFormat2")), "%#x");
  EXPECT_EQ(text(loaded.get("CustomFormat3")), "%H");
  EXPECT_EQ(loaded.get("FormatIndex3").to_i4(), 6);
  EXPECT_EQ(text(loaded.get("Value1")), "");
}

TEST(WhoAmI, NamesAndTheirFailure) {
  char host[256] = {};
  // One byte less than the buffer keeps the final zero in place even if a long name is cut off.
  gethostname(host, sizeof host - 1);
  Scene<CReadRegistryCtrl> s;
  s.wire();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(text(s.get("ComputerName")), host);
  EXPECT_FALSE(text(s.get("UserName")).empty());

  s.box.clear_trace();
  // Makes both name queries fail. The computer name then remains from the first run, and the
  // reported code is the block's own, not one of the numbers given here.
  fm::fail_name_queries_for_test(1317, 6);
  EXPECT_EQ(text(s.call("Operate")), "");  // a failed user query only empties the name
  EXPECT_EQ(text(s.get("ComputerName")), host);
  EXPECT_EQ(s.trace(), fmsystem::testing::failed_run(static_cast<HRESULT>(0x800704DB)));
}

TEST(WhoAmI, RunsThroughItsWiresAtDesignTime) {
  // The false places the block in design mode, where it runs only because its CanRun() returns
  // TRUE.
  Scene<CReadRegistryCtrl> s(false);
  s.wire();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
}

}  // namespace
