// The arithmetic blocks through the headless container: results and status by case (in both number locales),
// event orders, FMDivide's own report, persistence and the pages' zero check.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "math/blocks/ArithmeticCtrls.h"
#include "math/blocks/BlockPages.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/com/Convert.h"
#include "platform/win/MessageBox.h"

namespace fmmath {
namespace {

using fmmath::testing::Scene;

// The event traces print these codes in signed decimal: kOverflow appears as -2147352566 and
// kDivideByZero as -2147016896.
constexpr LONG kOverflow = static_cast<LONG>(0x8002000A);
constexpr LONG kTypeMismatch = static_cast<LONG>(0x80028CA0);
constexpr LONG kNoNumber = static_cast<LONG>(0x8007000D);
constexpr LONG kDivideByZero = static_cast<LONG>(0x80071F40);

struct Outcome {
  LONG status = 0;
  fm::Variant value;
  std::string trace;
};

// A wired block whose Value was set to `before` before the put of InputY runs it.
template <class T>
Outcome run(const fm::Variant& x, const fm::Variant& y, const fm::Variant& before = fm::Variant(7.0)) {
  // A new scene for each run keeps status and Value from leaking between cases.
  Scene<T> s;
  s.wire();
  EXPECT_EQ(s.put("InputX", x), S_OK);  // runs already, with the construction InputY
  EXPECT_EQ(s.put("Value", before), S_OK);
  // Both earlier puts may leave events behind; clearing here limits the trace to the run that the
  // put of InputY starts.
  s.box.clear_trace();
  EXPECT_EQ(s.put("InputY", y), S_OK);
  return {s.block->status_code(), s.get("Value"), s.trace()};
}

// Lets a table row choose the block at run time, where the template above needs the control type
// at compile time.
enum class Block { Add, Subtract, Multiply, Divide, Modulus };

Outcome run(Block b, const fm::Variant& x, const fm::Variant& y) {
  switch (b) {
    case Block::Add: return run<CFMAddCtrl>(x, y);
    case Block::Subtract: return run<CFMSubtractCtrl>(x, y);
    case Block::Multiply: return run<CFMMultiplyCtrl>(x, y);
    case Block::Divide: return run<CFMDivideCtrl>(x, y);
    // The modulus result is an I4, so its starting Value is an I4 too; comparisons in run_table
    // include the type.
    case Block::Modulus: return run<CFMModulusCtrl>(x, y, fm::Variant(std::int32_t{7}));
  }
  return {};
}

// Compares doubles by their bits, which lets an expected NaN match itself and tells 0.0 from -0.0.
// Other types are compared by their description, which includes the type, such as "I4 0".
std::string bits_of(const VARIANT& v) {
  if (v.vt != VT_R8) return fm::describe(v);
  std::uint64_t bits;
  std::memcpy(&bits, &v.dblVal, 8);
  char out[32];
  std::snprintf(out, sizeof out, "R8 bits %016llx", static_cast<unsigned long long>(bits));
  return out;
}

// Builds values that no literal gives, such as the NaN with its sign bit set that an overflowing
// quotient yields.
fm::Variant r8_bits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return fm::Variant(d);
}

// An array operand, which the blocks refuse with kTypeMismatch.
fm::Variant doubles() { return fmmath::testing::vector_of<double>(VT_R8, {1.0, 2.0}); }

struct Case {
  const char* what;
  Block block;
  fm::Variant x, y;
  LONG status;
  fm::Variant value;  // 7.0 (Modulus: 7) where Value keeps its contents
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Names the row in a failure message; two rows are both called "array", so the status and
    // value lines help to tell them apart.
    SCOPED_TRACE(c.what);
    const Outcome o = run(c.block, c.x, c.y);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(bits_of(o.value), bits_of(c.value));
  }
}

// Matches the value that run stores before the last put. Finding it afterwards shows that a failed
// run left Value alone.
const fm::Variant kSeven(7.0);
const fm::Variant kSevenI4(std::int32_t{7});

// Failures differ by block. On overflow Add keeps the old Value, Subtract and Multiply give 0, and
// Divide gives a NaN; Modulus keeps the old Value in all its failures. Add joins its operands when
// one is a text that is not a number, whereas the others read a leading number, so "12abc" minus
// "2" is 10.
std::vector<Case> common_cases() {
  // Divide gives positive infinity for every zero divisor, including 0 / 0 and 1 / -0.0, where
  // plain floating-point division would give a NaN and negative infinity.
  const double inf = std::numeric_limits<double>::infinity();
  // Modulus rounds halves to the even integer: 2.5 becomes 2 and 3.5 becomes 4, both with
  // remainder 0, while cutting off 3.5 would leave 1. "7.5 m" likewise becomes 8. The sign follows
  // the dividend, so -7 by 3 is -1 and 7 by -3 is 1. INT_MIN by -1 needs its own row because the
  // C++ % operator is undefined there.
  return {
      {"texts that are numbers add", Block::Add, "2", "3", 0, 5.0},
      {"text and number join", Block::Add, "abc", std::int32_t{5}, 0, "abc5"},
      {"number and text join", Block::Add, std::int32_t{5}, "abc", 0, "5abc"},
      {"joined texts keep their blanks", Block::Add, "a ", " b", 0, "a  b"},
      {"numbers only to strtod add in range", Block::Add, "1e400", "1", kOverflow, kSeven},
      {"sum out of range", Block::Add, 1e308, 1e308, kOverflow, kSeven},
      {"array", Block::Add, doubles(), 1.0, kTypeMismatch, kSeven},
      {"null", Block::Add, fm::Variant::null(), 1.0, kTypeMismatch, kSeven},
      {"leading number", Block::Subtract, "12abc", "2", 0, 10.0},
      {"no leading number", Block::Subtract, "abc", std::int32_t{1}, kNoNumber, kSeven},
      {"difference out of range", Block::Subtract, 1.7e308, -1.7e308, kOverflow, 0.0},
      {"product", Block::Multiply, 1.5, std::int32_t{4}, 0, 6.0},
      {"product out of range", Block::Multiply, 1e200, 1e200, kOverflow, 0.0},
      {"zero times a huge number", Block::Multiply, 1e308, 0.0, 0, 0.0},
      {"array", Block::Multiply, 2.0, doubles(), kTypeMismatch, kSeven},
      {"quotient", Block::Divide, std::int32_t{7}, std::int32_t{2}, 0, 3.5},
      {"one by zero", Block::Divide, std::int32_t{1}, std::int32_t{0}, kDivideByZero, inf},
      {"zero by zero", Block::Divide, std::int32_t{0}, std::int32_t{0}, kDivideByZero, inf},
      {"zero by minus zero", Block::Divide, 1.0, -0.0, kDivideByZero, inf},
      {"quotient out of range", Block::Divide, 1e300, 1e-300, kOverflow, r8_bits(0xFFF8000000000000ull)},
      {"text divisor", Block::Divide, "9 apples", "3 boxes", 0, 3.0},
      {"2.5 reads as 2", Block::Modulus, 2.5, std::int32_t{2}, 0, std::int32_t{0}},
      {"3.5 reads as 4", Block::Modulus, 3.5, std::int32_t{2}, 0, std::int32_t{0}},
      {"negative dividend", Block::Modulus, std::int32_t{-7}, std::int32_t{3}, 0, std::int32_t{-1}},
      {"negative divisor", Block::Modulus, std::int32_t{7}, std::int32_t{-3}, 0, std::int32_t{1}},
      {"INT_MIN by -1", Block::Modulus, std::int32_t{INT_MIN}, std::int32_t{-1}, 0, std::int32_t{0}},
      {"by zero", Block::Modulus, std::int32_t{5}, std::int32_t{0}, kDivideByZero, kSevenI4},
      {"operand beyond 32 bits", Block::Modulus, 3.0e9, std::int32_t{2}, kOverflow, kSevenI4},
      {"text beyond 32 bits", Block::Modulus, "3000000000 units", "2", kOverflow, kSevenI4},
      {"text with leading numbers", Block::Modulus, "7.5 m", "2 m", 0, std::int32_t{0}},
      {"text without a number", Block::Modulus, "abc", std::int32_t{2}, kNoNumber, kSevenI4},
  };
}

TEST(ArithmeticBlocks, EdgeTable) { run_table(common_cases()); }

// The same table where the user's decimal separator is the comma: nothing in it depends on the separator.
TEST(ArithmeticBlocks, EdgeTableUnderDecimalComma) {
  // Must be in place before the blocks run, since the operands are converted during the run and
  // not when the table is built.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  run_table(common_cases());
}

// Texts with a decimal comma are numbers to the VARIANT conversion only in the comma locale; strtod reads the
// point in any locale.
TEST(ArithmeticBlocks, DecimalSeparatorOfTexts) {
  {
    SCOPED_TRACE("point locale");
    // Add needs the whole text to be a number, so "2,5" and "1" are joined. Subtract falls back on
    // the leading number, reads 2 and gives 2 - 1 = 1.
    run_table({
        {"comma text is no number: joined", Block::Add, "2,5", "1", 0, "2,51"},
        {"strtod stops at the comma", Block::Subtract, "2,5", "1", 0, 1.0},
        {"point text", Block::Add, "2.5", "1", 0, 3.5},
    });
  }
  // Declared after the inner block, so the first table runs in the point locale and only the
  // second in the comma locale.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  SCOPED_TRACE("comma locale");
  // Here "2,5" converts as a whole, giving 3.5 and 1.5. "2.5x" does not, so its leading 2.5 is
  // read with the point even in this locale.
  run_table({
      {"comma text is a number", Block::Add, "2,5", "1", 0, 3.5},
      {"comma text is a number", Block::Subtract, "2,5", "1", 0, 1.5},
      {"strtod reads the point", Block::Subtract, "2.5x", "1", 0, 1.5},
      {"a double joins in the user's format", Block::Add, 2.5, "x", 0, "2,5x"},
  });
}

TEST(ArithmeticBlocks, EventOrders) {
  EXPECT_EQ(run(Block::Add, "2", "3").trace, fmmath::testing::kRun);

  const Outcome failed = run(Block::Add, 1e308, 1e308);
  Scene<CFMAddCtrl> probe;  // the text the system gives the code
  // Repeats the failing sum on a block that is still at hand, because Outcome carries no status
  // text. The message for this code is thus fetched, not written into the test.
  const std::string text = [&] {
    probe.wire();
    probe.put("InputX", fm::Variant(1e308));
    probe.put("InputY", fm::Variant(1e308));
    return probe.block->status_text();
  }();
  EXPECT_EQ(failed.trace, "ValidateGroup(1), ErrorOut(self,-2147352566,\"" + text +
                              "\"), ErrorOccurred(-2147352566,\"" + text + "\"), ControlOut");

  // A zero divisor: FMDivide still delivers its infinity on StatusReady, FMModulus invalidates its outputs.
  const std::string zero = "ErrorOut(self,-2147016896,\"Divide by zero error\"), ErrorOccurred(-2147016896,\"Divide "
                           "by zero error\"), ControlOut";
  // The same error tail follows two different beginnings: StatusReady where a result is delivered,
  // ValidateGroup(1) where it is invalidated.
  EXPECT_EQ(run(Block::Divide, std::int32_t{1}, std::int32_t{0}).trace, "StatusReady, " + zero);
  EXPECT_EQ(run(Block::Modulus, std::int32_t{1}, std::int32_t{0}).trace, "ValidateGroup(1), " + zero);
  EXPECT_EQ(run(Block::Divide, std::int32_t{1}, std::int32_t{4}).trace, fmmath::testing::kRun);
  // Any other failure of FMDivide invalidates, as the base does.
  EXPECT_EQ(run(Block::Divide, "abc", std::int32_t{4}).trace.substr(0, 17), "ValidateGroup(1),");
}

TEST(ArithmeticBlocks, CancelInRunBlock) {
  Scene<CFMDivideCtrl> s;
  s.wire();
  // Installed before the first put, so the run started by InputX is cancelled as well.
  s.on("RunBlock", [&] { s.put("CancelBlock", fm::Variant(std::int32_t{1})); });
  s.put("InputX", fm::Variant(std::int32_t{6}));
  s.box.clear_trace();
  s.put("InputY", fm::Variant(std::int32_t{3}));
  EXPECT_EQ(s.trace(), "RunBlock, ValidateGroup(0)");
  // Cancelling stops the later events but not the calculation: Value already holds 6 / 3 = 2.
  EXPECT_EQ(s.get("Value").dblVal, 2.0);
}

// Operate runs at design time too, from the construction values, and answers Value.
TEST(ArithmeticBlocks, OperateAndConstructionValues) {
  // The false argument makes a design-mode scene, where puts only send change notices.
  Scene<CFMAddCtrl> add(false);
  EXPECT_EQ(fm::describe(add.get("InputX")), "I4 0");
  EXPECT_EQ(fm::describe(add.get("Value")), "R8 0");
  add.put("InputX", fm::Variant(2.0));
  add.put("InputY", fm::Variant(3.0));
  EXPECT_EQ(add.trace(), "OnChanged(1), OnChanged(2)");  // design mode: notices, no wired run
  // Removes the two change notices so that the next trace holds the events of Operate alone.
  add.box.clear_trace();
  EXPECT_EQ(add.call("Operate").dblVal, 5.0);
  EXPECT_EQ(add.trace(), fmmath::testing::kRun);

  Scene<CFMModulusCtrl> mod(false);
  EXPECT_EQ(fm::describe(mod.get("InputY")), "I4 1");
  // The construction values are 0 and 1, and 0 modulo 1 is 0; a starting divisor of 1 lets the
  // block run before anything is put.
  EXPECT_EQ(fm::describe(mod.call("Operate")), "I4 0");
  Scene<CFMDivideCtrl> div(false);
  EXPECT_EQ(fm::describe(div.get("InputY")), "I4 1");
  // The inputs keep what was put; a run converts copies.
  div.put("InputX", fm::Variant("8"));
  EXPECT_EQ(div.call("Operate").dblVal, 8.0);
  EXPECT_EQ(fm::describe(div.get("InputX")), "BSTR \"8\"");
}

// Stores two inputs in a design-mode block, saves it to a property bag and describes what was
// written. The last TRUE passed to Save asks for all properties, so inputs equal to their defaults
// are written too.
template <class T>
std::vector<std::string> saved(const fm::Variant& x, const fm::Variant& y) {
  Scene<T> s(false);
  s.put("InputX", x);
  s.put("InputY", y);
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  EXPECT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  EXPECT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  return {fm::describe(bag->ReadProperty("InputX")), fm::describe(bag->ReadProperty("InputY"))};
}

TEST(ArithmeticBlocks, PersistenceTypes) {
  using V = std::vector<std::string>;
  // Saving converts each input to the block's stored type, R8 for these and I4 for Modulus. What
  // cannot be converted, such as "abc" or an array, is saved as 0, and 2.5 becomes 2 for Modulus.
  EXPECT_EQ(saved<CFMAddCtrl>(std::int32_t{2}, "abc"), (V{"R8 2", "R8 0"}));
  EXPECT_EQ(saved<CFMMultiplyCtrl>("1.5", doubles()), (V{"R8 1.5", "R8 0"}));
  EXPECT_EQ(saved<CFMDivideCtrl>(std::int32_t{2}, std::int32_t{4}), (V{"R8 2", "R8 4"}));
  EXPECT_EQ(saved<CFMModulusCtrl>(2.5, "x"), (V{"I4 2", "I4 0"}));

  // Loading gives the stored types; an absent InputY takes the block's default.
  auto bag = fm::ole::PropertyBag::create();
  bag->WriteProperty("InputX", fm::Variant(std::int32_t{9}));
  // The bag holds an I4 and no InputY. Loading turns the 9 into an R8 here and leaves it an I4 for
  // Modulus; the absent divisor becomes 1 for both, while Subtract takes 0.
  Scene<CFMDivideCtrl> div(true, bag.get());
  EXPECT_EQ(fm::describe(div.get("InputX")), "R8 9");
  EXPECT_EQ(fm::describe(div.get("InputY")), "R8 1");
  Scene<CFMModulusCtrl> mod(true, bag.get());
  EXPECT_EQ(fm::describe(mod.get("InputX")), "I4 9");
  EXPECT_EQ(fm::describe(mod.get("InputY")), "I4 1");
  Scene<CFMSubtractCtrl> sub(true, bag.get());
  EXPECT_EQ(fm::describe(sub.get("InputY")), "R8 0");
}

// The zero check of FMDivide's and FMModulus's pages runs when the page fills and on every Apply.
TEST(ArithmeticBlocks, PageZeroCheck) {
  Scene<CFMDivideCtrl> s(false);
  s.put("InputY", fm::Variant(std::int32_t{0}));
  // The answer has to be queued before SetObjects, because the message box appears inside that
  // call.
  fm::dialog_answer_next(IDOK, kZeroInputYMessage);
  auto page = fm::make_object<CFMDividePropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);  // shown once while filling

  page->type(CArithmeticPropPage::IDC_INPUTX, "5");
  fm::dialog_answer_next(IDOK, kZeroInputYMessage);
  // InputY is still 0, so the check refuses the whole page before any property is written,
  // including the valid InputX.
  EXPECT_NE(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("InputX")), "I4 0");  // nothing written
  page->type(CArithmeticPropPage::IDC_INPUTY, "4");
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("InputX").dblVal, 5.0);
  EXPECT_EQ(s.get("InputY").dblVal, 4.0);

  // FMModulus's page takes integers and the same check; FMAdd's has none.
  Scene<CFMModulusCtrl> m(false);
  auto mpage = fm::make_object<CFMModulusPropPage>();
  IUnknown* mobjects[] = {m.block->unknown()};
  // InputY starts at 1, so filling this page shows no message and no answer is queued for it.
  ASSERT_EQ(mpage->SetObjects(1, mobjects), S_OK);
  mpage->type(CArithmeticPropPage::IDC_INPUTY, "0");
  fm::dialog_answer_next(IDOK, kZeroInputYMessage);
  EXPECT_NE(mpage->Apply(), S_OK);
  EXPECT_EQ(fm::describe(m.get("InputY")), "I4 1");

  Scene<CFMAddCtrl> a(false);
  auto apage = fm::make_object<CFMAddPropPage>();
  IUnknown* aobjects[] = {a.block->unknown()};
  ASSERT_EQ(apage->SetObjects(1, aobjects), S_OK);
  apage->type(CArithmeticPropPage::IDC_INPUTY, "0");
  EXPECT_EQ(apage->Apply(), S_OK);
  // One message while FMDivide's page filled and one for each of the two refused Apply calls.
  // FMAdd accepted its zero without a message.
  EXPECT_EQ(fm::dialog_log().size(), 3u);
}

}  // namespace
}  // namespace fmmath
