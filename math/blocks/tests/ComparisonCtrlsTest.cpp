// The comparison blocks through the headless container: the comparator's table (also in the decimal-comma
// locale), the event orders of a holding, a failing and a refused comparison, the boolean path's in-place
// readings, persistence, and the trend review's two comparisons.
#include <gtest/gtest.h>

#include <limits>

#include "math/blocks/BlockPages.h"
#include "math/blocks/ComparisonCtrls.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/com/Convert.h"

namespace fmmath {
namespace {

using fmmath::testing::Scene;
using Rel = CComparisonCtrl::Relation;

// The tail of a run that ended without error. Cancelled and failed runs end differently, so their
// traces are spelled out in the tests.
constexpr const char* kOk = "StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

// Whether the relation held, by the Value event of a wired run.
template <class T>
std::optional<bool> holds(const fm::Variant& x, const fm::Variant& y, bool case_sensitive, bool ignore_ws) {
  Scene<T> s;
  s.put("CaseSensitive", fm::Variant(case_sensitive));
  s.put("IgnoreWhiteSpace", fm::Variant(ignore_ws));
  // Wiring comes before the inputs because a wired block runs on a put. The put of InputX thus
  // runs too, against the default InputY; clearing the trace drops that run, so only x against y
  // is read.
  s.wire();
  s.put("InputX", x);
  s.box.clear_trace();
  s.put("InputY", y);
  const std::string t = s.trace();
  const bool value_true = t.find("Value(True)") != std::string::npos;
  const bool value_false = t.find("Value(False)") != std::string::npos;
  // Equal flags mean that no Value event came, or that both did. Nullopt matches neither expected
  // answer, so a failed run cannot pass as a relation that did not hold.
  if (value_true == value_false) return std::nullopt;
  return value_true;
}

// One row: x rel y, with the expected answer in holds. The two flags default to ignoring case and
// trimming blanks, so a row names them only where it departs from that.
struct Case {
  const char* what;
  Rel rel;
  fm::Variant x, y;
  bool holds;
  bool case_sensitive = false;
  bool ignore_ws = true;
};

std::optional<bool> outcome(const Case& c);

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(c), std::optional<bool>(c.holds));
  }
}

// Rows pin which reading wins. "10" > "9" holds as numbers, but "10a" > "9a" fails as texts
// because '1' sorts before '9'. Without case "B" follows "a"; with case 0x42 comes before 0x61.
// TRUE equals 5 since equality reads both as booleans, yet TRUE > 5 fails because ordering takes
// TRUE as -1.
std::vector<Case> common_cases() {
  // With NaN, Equal, LessThan and LessThanEqual hold and the other three do not. Plain C++
  // operators would give the opposite for Equal, NotEqual, LessThan and LessThanEqual, so they
  // cannot simply replace the comparator. GreaterThanEqual is not "greater or equal" here either:
  // it fails although Equal holds.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {
      {"case ignored", Rel::Equal, "abc", "ABC", true},
      {"case counts", Rel::Equal, "abc", "ABC", false, true},
      {"trailing blank ignored", Rel::Equal, "abc ", "abc", true},
      {"trailing blank counts", Rel::Equal, "abc ", "abc", false, false, false},
      {"inner blank always counts", Rel::Equal, "a b", "ab", false},
      {"tab and line ends trimmed", Rel::Equal, "\t\r\nx\v\f", "x", true},
      {"numbers", Rel::GreaterThan, "10", "9", true},
      {"texts in byte order", Rel::GreaterThan, "10a", "9a", false},
      {"B after a without case", Rel::GreaterThan, "B", "a", true},
      {"B before a with case", Rel::GreaterThan, "B", "a", false, true},
      {"high bytes order last", Rel::GreaterThan, "\xc3\xa9", "z", true},
      {"prefix orders first", Rel::LessThan, "ab", "abc", true},
      {"number against text compares texts", Rel::Equal, std::int32_t{5}, "abc", false},
      {"TRUE and true", Rel::Equal, true, "true", true},
      {"TRUE and 0", Rel::Equal, true, "0", false},
      {"TRUE and 5", Rel::Equal, true, std::int32_t{5}, true},
      {"FALSE and blank text", Rel::Equal, false, "  ", true},
      {"TRUE and 0 differ", Rel::NotEqual, true, "0", true},
      {"TRUE is -1 as a number", Rel::GreaterThan, true, std::int32_t{5}, false},
      {"equal is greater-or-equal", Rel::GreaterThanEqual, 3.0, std::int32_t{3}, true},
      {"equal is less-or-equal", Rel::LessThanEqual, std::int32_t{3}, 3.0, true},
      {"equal is not less", Rel::LessThan, std::int32_t{3}, 3.0, false},
      {"NaN equal", Rel::Equal, nan, 1.0, true},
      {"NaN not unequal", Rel::NotEqual, nan, 1.0, false},
      {"NaN not greater", Rel::GreaterThan, nan, 1.0, false},
      {"NaN not greater-or-equal", Rel::GreaterThanEqual, nan, 1.0, false},
      {"NaN less", Rel::LessThan, nan, 1.0, true},
      {"NaN less-or-equal", Rel::LessThanEqual, nan, 1.0, true},
  };
}

// The block class is a template argument fixed at compile time, so the row's relation is mapped
// here to one of six instantiations.
std::optional<bool> outcome(const Case& c) {
  switch (c.rel) {
    case Rel::Equal: return holds<CFMEqualityCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
    case Rel::NotEqual: return holds<CFMNotEqualCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
    case Rel::GreaterThan: return holds<CFMGreaterThanCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
    case Rel::GreaterThanEqual: return holds<CFMGreaterThanEqualCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
    case Rel::LessThan: return holds<CFMLessThanCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
    case Rel::LessThanEqual: return holds<CFMLessThanEqualCtrl>(c.x, c.y, c.case_sensitive, c.ignore_ws);
  }
  return std::nullopt;
}

TEST(ComparisonBlocks, EdgeTable) { run_table(common_cases()); }

TEST(ComparisonBlocks, EdgeTableUnderDecimalComma) {
  // The common rows contain no text with a decimal separator, so the same answers must come out
  // under the comma.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  run_table(common_cases());
}

// A text with a decimal comma is a number only where the user's separator is the comma.
TEST(ComparisonBlocks, DecimalSeparatorOfTexts) {
  // "10" and "10.0" differ as texts, so their equality shows a numeric comparison. "2,5" is no
  // number under the point, so 2.5 is compared as the text "2.5" and differs.
  run_table({{"texts that are numbers", Rel::Equal, "10", "10.0", true},
             {"comma text against a double: texts", Rel::Equal, "2,5", 2.5, false},
             {"point text", Rel::Equal, "2.5", 2.5, true}});
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  // The roles swap under the comma: "10.0" is now only a text. " 2,5x" is no number in either
  // locale, so 2.5 becomes "2,5" and still differs by the x. "10,5" > "9" holds only as numbers;
  // as texts '1' would sort before '9'.
  run_table({{"texts that are numbers", Rel::Equal, "10", "10,0", true},
             {"the point is no decimal separator", Rel::Equal, "10", "10.0", false},
             {"comma text against a double: numbers", Rel::Equal, "2,5", 2.5, true},
             {"a double as text has the comma", Rel::Equal, 2.5, " 2,5x", false},
             {"numbers, not texts", Rel::GreaterThan, "10,5", "9", true}});
}

TEST(ComparisonBlocks, EventOrders) {
  {
    Scene<CFMEqualityCtrl> s;
    s.wire();
    // InputY still has its default, which 1 does not equal. A relation that fails raises no data
    // event; ValidateGroup(4) stands in its place.
    s.put("InputX", fm::Variant(std::int32_t{1}));
    EXPECT_EQ(s.trace(), std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
    EXPECT_EQ(s.get("Equal").boolVal, VARIANT_FALSE);
    EXPECT_EQ(s.get("NotEqual").boolVal, VARIANT_TRUE);
    s.box.clear_trace();
    s.put("InputY", fm::Variant(std::int32_t{1}));
    EXPECT_EQ(s.trace(), std::string("RunBlock, Value(True), DataEqual, ") + kOk);
    EXPECT_EQ(s.get("Equal").boolVal, VARIANT_TRUE);
    EXPECT_EQ(s.get("NotEqual").boolVal, VARIANT_FALSE);

    // A failure leaves the results as they were.
    s.box.clear_trace();
    // An array cannot be compared. The run fails before RunBlock and raises no Value event, so
    // both results still show the equality of the previous run.
    s.put("InputY", fmmath::testing::vector_of<double>(VT_R8, {1.0}));
    // The message is taken from the block, so the test fixes the error code and the order of
    // events but not the wording.
    const std::string text = s.block->status_text();
    EXPECT_EQ(s.trace(), "ValidateGroup(4), ValidateGroup(5), StatusReady, ErrorOut(self,-2147316576,\"" + text +
                             "\"), ErrorOccurred(-2147316576,\"" + text + "\"), ControlOut");
    EXPECT_EQ(s.get("Equal").boolVal, VARIANT_TRUE);
  }
  {
    // FMNotEqual sets NotEqual when its relation holds; the others set their first property.
    Scene<CFMNotEqualCtrl> s;
    s.wire();
    // Value reports whether the block's own relation held, not whether the inputs are equal: 1
    // against the default InputY gives True here and False in FMEquality.
    s.put("InputX", fm::Variant(std::int32_t{1}));
    EXPECT_EQ(s.trace(), std::string("RunBlock, Value(True), DataNotEqual, ") + kOk);
    EXPECT_EQ(s.get("NotEqual").boolVal, VARIANT_TRUE);
    EXPECT_EQ(s.get("Equal").boolVal, VARIANT_FALSE);
    Scene<CFMLessThanEqualCtrl> le;
    le.wire();
    le.put("InputX", fm::Variant(std::int32_t{-1}));
    EXPECT_EQ(le.trace(), std::string("RunBlock, Value(True), DataLessThanEqual, ") + kOk);
    // The result properties of this block are called LessThan and NotLessThan, although the
    // relation it tests is less-or-equal.
    EXPECT_EQ(le.get("LessThan").boolVal, VARIANT_TRUE);
    EXPECT_EQ(le.get("NotLessThan").boolVal, VARIANT_FALSE);
  }
}

TEST(ComparisonBlocks, CancelInRunBlock) {
  Scene<CFMGreaterThanCtrl> s;
  s.wire();
  // The cancel has to be put from inside the RunBlock handler, while the run is under way. Value,
  // the data event and the whole closing sequence are then dropped, and only ValidateGroup(0)
  // follows.
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(std::int32_t{1})); });
  s.put("InputX", fm::Variant(std::int32_t{2}));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  EXPECT_EQ(s.get("GreaterThan").boolVal, VARIANT_TRUE);  // set before RunBlock
}

// Texts take their boolean reading in place and keep it; Operate runs at design time too.
TEST(ComparisonBlocks, BooleanReadingInPlace) {
  Scene<CFMEqualityCtrl> s(false);
  s.put("InputX", fm::Variant(true));
  // The leading number decides: " 0 apples" reads as 0, which is false, and the property then
  // holds the integer 0 instead of the text. "yes" further down has no number and becomes a real
  // boolean.
  s.put("InputY", fm::Variant(" 0 apples"));
  s.box.clear_trace();
  s.call("Operate");
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
  EXPECT_EQ(fm::describe(s.get("InputY")), "I4 0");
  s.put("InputY", fm::Variant("yes"));
  s.call("Operate");
  EXPECT_EQ(fm::describe(s.get("InputY")), "BOOL -1");
  EXPECT_EQ(s.get("Equal").boolVal, VARIANT_TRUE);
  // Only the two equality blocks know booleans: FMGreaterThan leaves its text alone.
  Scene<CFMGreaterThanCtrl> g(false);
  g.put("InputX", fm::Variant(true));
  g.put("InputY", fm::Variant("true"));
  g.call("Operate");
  EXPECT_EQ(fm::describe(g.get("InputY")), "BSTR \"true\"");
  // DISPID 0 of FMEquality is InputX.
  fm::Variant v;
  ASSERT_EQ(s.driver.get(DISPID{0}, &v), S_OK);
  EXPECT_EQ(fm::describe(v), "BOOL -1");
}

TEST(ComparisonBlocks, Persistence) {
  Scene<CFMLessThanCtrl> s(false);
  s.put("InputX", fm::Variant(2.5));
  s.put("InputY", fmmath::testing::vector_of<double>(VT_R8, {1.0}));
  s.put("CaseSensitive", fm::Variant(true));
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  {
    // The comma applies only while saving. The checks after this block still find "2,5", so the
    // text is fixed at the moment of the save.
    fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
    ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  }
  EXPECT_EQ(fm::describe(bag->ReadProperty("InputX")), "BSTR \"2,5\"");
  // The array has no text form, so a fixed "0.0" is stored, with a point even though the comma was
  // in force.
  EXPECT_EQ(fm::describe(bag->ReadProperty("InputY")), "BSTR \"0.0\"");
  EXPECT_EQ(bag->ReadProperty("CaseSensitive").boolVal, VARIANT_TRUE);
  EXPECT_EQ(bag->ReadProperty("IgnoreWhiteSpace").boolVal, VARIANT_TRUE);

  Scene<CFMLessThanCtrl> loaded(true, bag.get());
  // Loading does not turn the text back into a number: the double 2.5 returns as the string "2,5",
  // also outside the comma locale.
  EXPECT_EQ(fm::describe(loaded.get("InputX")), "BSTR \"2,5\"");
  EXPECT_EQ(loaded.get("CaseSensitive").boolVal, VARIANT_TRUE);
  Scene<CFMLessThanCtrl> fresh;
  EXPECT_EQ(fm::describe(fresh.get("InputX")), "I4 0");
  EXPECT_EQ(fresh.get("IgnoreWhiteSpace").boolVal, VARIANT_TRUE);
}

// Inputs are stored as texts, as a save writes them, so the blocks loaded from this bag start with
// strings and must interpret them on the first run.
fm::ComPtr<fm::ole::PropertyBag> review_bag(const char* y) {
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("InputX", fm::Variant("0"));
  bag->WriteProperty("InputY", fm::Variant(y));
  bag->WriteProperty("CaseSensitive", fm::Variant(false));
  bag->WriteProperty("IgnoreWhiteSpace", fm::Variant(true));
  return bag;
}

// FMEquality1 compares the reader's EndOfFile with "true"; the text's boolean reading survives the runs.
TEST(ComparisonBlocks, ReviewEndOfFile) {
  Scene<CFMEqualityCtrl> s(true, review_bag("true").get());
  s.wire();
  // This run replaces the loaded text "true" with a boolean, and the next put of InputX is
  // compared with that stored boolean.
  s.put("InputX", fm::Variant(false));
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
  EXPECT_EQ(fm::describe(s.get("InputY")), "BOOL -1");
  s.box.clear_trace();
  s.put("InputX", fm::Variant(true));
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(True), DataEqual, ") + kOk);
}

// FMNotEqual1 compares an element with its InputY; the handler of DataNotEqual puts InputY, which runs nothing
// while the block runs.
TEST(ComparisonBlocks, ReviewMarkerChange) {
  Scene<CFMNotEqualCtrl> s(true, review_bag("0").get());
  s.wire();
  s.on("DataNotEqual", [&] { s.put("InputY", fm::Variant(std::int16_t{1})); });
  s.put("InputX", fm::Variant(0.0));
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
  s.box.clear_trace();
  // 1.0 differs from the stored 0, so the handler moves InputY to 1 in mid-run. The trace must
  // show a single RunBlock; a nested run would add a second.
  s.put("InputX", fm::Variant(1.0));
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(True), DataNotEqual, ") + kOk);
  EXPECT_EQ(fm::describe(s.get("InputY")), "I2 1");
  s.box.clear_trace();
  // Putting the same 1.0 again still runs the block. It now meets the InputY that the handler
  // left, so the relation no longer holds and the handler is not called.
  s.put("InputX", fm::Variant(1.0));
  EXPECT_EQ(s.trace(), std::string("RunBlock, Value(False), ValidateGroup(4), ") + kOk);
}

TEST(ComparisonBlocks, Page) {
  Scene<CFMGreaterThanCtrl> s(false);
  auto page = fm::make_object<ComparisonPage<2>>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->text(CComparisonPropPage::IDC_CAPTION), "Compare X > Y?");
  EXPECT_TRUE(page->checked(CComparisonPropPage::IDC_WHITESPACE));
  // Typing and checking change only the page; the block receives the values at Apply.
  page->type(CComparisonPropPage::IDC_INPUTX, "12");
  page->check(CComparisonPropPage::IDC_CASE, true);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("InputX")), "BSTR \"12\"");  // a text, as the page puts it
  EXPECT_EQ(s.get("CaseSensitive").boolVal, VARIANT_TRUE);
}

}  // namespace
}  // namespace fmmath
