// IfThenElse and SubString through the headless container: the branch each condition takes, the event orders,
// the in-place boolean readings, design-time runs once wired, persistence and the pages.
#include <gtest/gtest.h>

#include <limits>

#include "math/blocks/BlockPages.h"
#include "math/blocks/ConditionCtrls.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/com/Convert.h"

namespace fmmath {
namespace {

using fmmath::testing::Scene;

constexpr const char* kOk = "StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";
// The group number belongs to the branch: Then goes with 4 and Else with 3. Whole traces are
// compared, so a swapped number or a changed order fails the rows.
const std::string kThen = std::string("RunBlock, Then, ValidateGroup(4), ") + kOk;
const std::string kElse = std::string("RunBlock, Else, ValidateGroup(3), ") + kOk;

// One row: the Compare setting, both inputs, and whether Then is expected. The flags default to
// ignoring case and trimming blanks.
struct Branch {
  SHORT compare;
  fm::Variant x, y;
  bool then;
  bool case_sensitive = false;
  bool ignore_ws = true;
};

void run_branches(const std::vector<Branch>& cases) {
  for (const Branch& c : cases) {
    // Rows have no name, so a failure is labelled by operator and inputs. Rows that differ only in
    // their flags, such as the two for "b" and "A", get the same label.
    SCOPED_TRACE(std::to_string(c.compare) + " " + fm::describe(c.x) + " / " + fm::describe(c.y));
    // A new block for each row keeps settings, results and converted inputs of one row out of the
    // next.
    Scene<CIfThenElseCtrl> s;
    s.put("Compare", fm::Variant(c.compare));
    s.put("CaseSensitive", fm::Variant(c.case_sensitive));
    s.put("IgnoreWhiteSpace", fm::Variant(c.ignore_ws));
    s.wire();
    s.put("InputX", c.x);
    // The put of InputX has already run the wired block against the default InputY; without this,
    // the trace would hold two runs.
    s.box.clear_trace();
    s.put("InputY", c.y);
    EXPECT_EQ(s.trace(), c.then ? kThen : kElse);
    // After an evaluated run exactly one of the two results is set, and it must agree with the
    // event that was raised.
    EXPECT_EQ(s.get("ValueThen").boolVal != 0, c.then);
    EXPECT_EQ(s.get("ValueElse").boolVal != 0, !c.then);
  }
}

// The logical operators work on truth values, not bits: 5 And 2 takes Then although 5 & 2 is 0.
// Contains works on texts, and "-1" and "0" are searched as True and False, hence "ru" and "als"
// are found. A blank to look for is trimmed to an empty text, which is found in "abc"; with
// trimming off, the blank itself is missing there.
std::vector<Branch> common_branches() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {Equal, true, "yes", true},
      {Equal, "abc ", "ABC", true},
      {Not_Equal, true, "0", true},
      {Greater_Than, "b", "A", true},
      {Greater_Than, "b", "A", true, true},
      {Greater_Than, "A", "b", false, true},
      {Greater_Than, "10a", "9a", false},
      {Greater_Than_Or_Equal, std::int32_t{3}, 3.0, true},
      {Less_Than, "ab", "abc", true},
      {Less_Than_Or_Equal, std::int32_t{4}, std::int32_t{3}, false},
      {Equal, nan, 1.0, true},
      {Less_Than, nan, 1.0, true},
      {Less_Than_Or_Equal, nan, 1.0, true},
      {Not_Equal, nan, 1.0, false},
      {Greater_Than, nan, 1.0, false},
      {Greater_Than_Or_Equal, nan, 1.0, false},
      {And, std::int32_t{5}, std::int32_t{0}, false},
      {And, std::int32_t{5}, std::int32_t{2}, true},
      {And, "true", true, true},
      {Or, "false", "0", false},
      {Xor, false, std::int32_t{7}, true},
      {Contains, "Hello World", "world", true},
      {Contains, "Hello World", "world", false, true},
      {Contains, "-1", "ru", true},
      {Contains, "0", "als", true},
      {Contains, "abc", " ", true},
      {Contains, "abc", " ", false, false, false},
  };
}

TEST(IfThenElseBlock, Branches) { run_branches(common_branches()); }

TEST(IfThenElseBlock, BranchesUnderDecimalComma) {
  // These rows depend on the point as separator, so they run before the locale changes. The double
  // 2.5 is searched as text and contains "." here, but "," under the comma.
  run_branches({{Equal, "10", "10.0", true}, {Contains, 2.5, ".", true}});
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  run_branches(common_branches());
  // "10,5" against "9" takes Then only as numbers; in text order '1' comes before '9'.
  run_branches({{Equal, "10", "10,0", true}, {Contains, 2.5, ",", true}, {Greater_Than, "10,5", "9", true}});
}

TEST(IfThenElseBlock, OutOfRangeAndFailure) {
  Scene<CIfThenElseCtrl> s;
  s.put("Compare", fm::Variant(std::int16_t{11}));
  s.wire();
  s.put("InputX", fm::Variant(std::int32_t{1}));
  EXPECT_EQ(s.trace(), kOk);  // nothing evaluated, no RunBlock
  // Neither result is set when no condition was evaluated, so a false ValueThen does not by itself
  // mean that Else was taken.
  EXPECT_EQ(s.get("ValueThen").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("ValueElse").boolVal, VARIANT_FALSE);

  s.put("Compare", fm::Variant(std::int16_t{0}));
  s.box.clear_trace();
  s.put("InputY", fmmath::testing::vector_of<double>(VT_R8, {1.0}));
  const std::string text = s.block->status_text();
  // This is the same value as the -2147316576 in the trace, the type mismatch code read as a
  // signed 32-bit number.
  EXPECT_EQ(s.block->status_code(), static_cast<LONG>(0x80028CA0));
  // A failed run marks both branch groups, 3 before 4, and raises neither RunBlock nor a branch
  // event.
  EXPECT_EQ(s.trace(), "ValidateGroup(3), ValidateGroup(4), StatusReady, ErrorOut(self,-2147316576,\"" + text +
                           "\"), ErrorOccurred(-2147316576,\"" + text + "\"), ControlOut");
}

// The base's CanRun: once wired it runs at design time as well; an input read as a boolean keeps that reading.
TEST(IfThenElseBlock, RunsAtDesignTimeOnceWiredAndKeepsBooleanReadings) {
  Scene<CIfThenElseCtrl> s(false);
  s.put("Compare", fm::Variant(std::int16_t{And}));
  s.put("InputX", fm::Variant("true"));
  EXPECT_EQ(s.trace().find("RunBlock"), std::string::npos);  // not wired yet
  s.wire();
  // "7 days" is read by its leading number, 7, which counts as true; "true" does as well, so And
  // takes Then. At design time the change notice comes before the run that the put starts.
  s.put("InputY", fm::Variant("7 days"));
  EXPECT_EQ(s.trace(), "OnChanged(2), " + kThen);
  EXPECT_EQ(fm::describe(s.get("InputX")), "BOOL -1");
  EXPECT_EQ(fm::describe(s.get("InputY")), "I4 7");
  fm::Variant v;
  ASSERT_EQ(s.driver.get(DISPID{0}, &v), S_OK);  // the default member is InputX
  EXPECT_EQ(fm::describe(v), "BOOL -1");
}

TEST(IfThenElseBlock, PersistenceAndPage) {
  Scene<CIfThenElseCtrl> s(false);
  auto page = fm::make_object<CIfThenElsePropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  // The position in the list is the Compare value itself, so reordering the entries would change
  // what the page stores.
  page->select(CIfThenElsePropPage::IDC_COMPARE, 9);
  page->type(CIfThenElsePropPage::IDC_INPUTY, "World");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("Compare")), "I2 9");
  EXPECT_EQ(fm::describe(s.get("InputY")), "BSTR \"World\"");

  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  // The whole list is compared, so adding, renaming or reordering a stored property fails here.
  EXPECT_EQ(bag->names(), (std::vector<std::string>{"_Version", "_ExtentX", "_ExtentY", "FlowmeshInfo_tag",
                                                    "FlowmeshInfo_tag_type", "InputX", "InputY", "Compare",
                                                    "CaseSensitive", "IgnoreWhiteSpace"}));
  Scene<CIfThenElseCtrl> loaded(true, bag.get());
  // InputX was never put, yet it returns as the text "0", because inputs are saved as texts.
  // Compare keeps its integer type.
  EXPECT_EQ(fm::describe(loaded.get("InputX")), "BSTR \"0\"");
  EXPECT_EQ(fm::describe(loaded.get("Compare")), "I2 9");
}

// ---- SubString -------------------------------------------------------------------------------------------------

struct Search {
  fm::Variant text, sub;
  bool found;
  bool case_sensitive = false;
  bool ignore_ws = true;
};

TEST(SubStringBlock, Searches) {
  // Numbers are searched by their digits, so 34 is found in 12345. An empty text is found even in
  // an empty one. Trimming touches only the ends, so "a b" does not contain "ab".
  const Search cases[] = {
      {"Hello World", "world", true},
      {"Hello World", "world", false, true},
      {"abc", " ", true},
      {"abc", " ", false, false, false},
      {"-1", "ru", true},
      {"0", "al", true},
      {std::int32_t{12345}, std::int32_t{34}, true},
      {"", "", true},
      {"a b", "ab", false},
  };
  for (const Search& c : cases) {
    SCOPED_TRACE(fm::describe(c.text) + " / " + fm::describe(c.sub));
    Scene<CSubStringCtrl> s;
    s.put("CaseSensitive", fm::Variant(c.case_sensitive));
    s.put("IgnoreWhiteSpace", fm::Variant(c.ignore_ws));
    s.wire();
    s.put("InputString", c.text);
    s.box.clear_trace();
    s.put("InputSubString", c.sub);
    // A hit raises the event named True after Value(True); a miss has ValidateGroup(4) in that
    // place.
    EXPECT_EQ(s.trace(), c.found ? std::string("RunBlock, Value(True), True, ") + kOk
                                 : std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
    EXPECT_EQ(s.get("SubString").boolVal != 0, c.found);
    EXPECT_EQ(s.get("NotSubString").boolVal != 0, !c.found);
  }
}

TEST(SubStringBlock, FailureCancelPersistence) {
  Scene<CSubStringCtrl> s;
  EXPECT_EQ(fm::describe(s.get("InputString")), "BSTR \"\"");
  s.wire();
  s.put("InputString", fmmath::testing::vector_of<double>(VT_R8, {1.0}));
  const std::string text = s.block->status_text();
  EXPECT_EQ(s.trace(), "ValidateGroup(4), ValidateGroup(5), StatusReady, ErrorOut(self,-2147316576,\"" + text +
                           "\"), ErrorOccurred(-2147316576,\"" + text + "\"), ControlOut");
  // No run has succeeded yet, so both results are still false, a state that neither a hit nor a
  // miss leaves behind.
  EXPECT_EQ(s.get("SubString").boolVal, VARIANT_FALSE);
  EXPECT_EQ(s.get("NotSubString").boolVal, VARIANT_FALSE);

  // The handler stays attached to this block, so later runs that reach RunBlock are cancelled as
  // well.
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(std::int32_t{1})); });
  s.box.clear_trace();
  s.put("InputString", fm::Variant("abc"));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");

  {
    fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
    s.put("InputSubString", fm::Variant(0.5));
    auto bag = fm::ole::PropertyBag::create();
    fm::ComPtr<IPersistPropertyBag> persist;
    ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
    // The cancelled run did not undo the put: "abc" is stored and saved.
    EXPECT_EQ(fm::describe(bag->ReadProperty("InputString")), "BSTR \"abc\"");
    EXPECT_EQ(fm::describe(bag->ReadProperty("InputSubString")), "BSTR \"0,5\"");
  }

  // A separate design-time block is used for the page, free of the cancelling handler above.
  Scene<CSubStringCtrl> d(false);
  auto page = fm::make_object<CSubStringPropPage>();
  IUnknown* objects[] = {d.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  page->type(CSubStringPropPage::IDC_STRING, "12");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(d.get("InputString")), "BSTR \"12\"");
}

}  // namespace
}  // namespace fmmath
