// The logic and bit packing blocks through the headless container: results and their types by case, the
// in-place preparation of the inputs, failures, persistence by BooleanType and the pages.
#include <gtest/gtest.h>

#include <climits>

#include "math/blocks/BlockPages.h"
#include "math/blocks/LogicCtrls.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "platform/com/Convert.h"
#include "platform/win/MessageBox.h"

namespace fmmath {
namespace {

using fmmath::testing::Scene;
using Op = CLogicCtrl::Op;

constexpr LONG kTypeMismatch = static_cast<LONG>(0x80028CA0);

// What one run left behind. The values are texts of type and value, such as "I4 8", so one
// comparison covers both; y stays empty for a block with a single input.
struct Outcome {
  LONG status;
  std::string value, x, y, trace;
};

// Value is seeded with 42 so that a failed run which leaves it alone ("I4 42") can be told from
// one which empties it ("EMPTY"). The put of InputX may itself run the block, so the seed is put
// again and the trace cleared after it; the outcome then belongs to the put of InputY alone.
template <class T>
Outcome run(const fm::Variant& x, const fm::Variant& y) {
  Scene<T> s;
  s.wire();
  s.put("Value", fm::Variant(std::int32_t{42}));
  // A block with one input calls it Input, the others InputX and InputY, so the block itself
  // decides which properties are put.
  const bool single = s.block->single();
  s.box.clear_trace();
  if (single) {
    s.put("Input", x);
    return {s.block->status_code(), fm::describe(s.get("Value")), fm::describe(s.get("Input")), "", s.trace()};
  }
  s.put("InputX", x);
  s.put("Value", fm::Variant(std::int32_t{42}));
  s.box.clear_trace();
  s.put("InputY", y);
  return {s.block->status_code(), fm::describe(s.get("Value")), fm::describe(s.get("InputX")),
          fm::describe(s.get("InputY")), s.trace()};
}

// Turns the operation, known only at run time in the tables, into the block type that the template
// needs. NOT can leave out y.
Outcome run(Op op, const fm::Variant& x, const fm::Variant& y = {}) {
  switch (op) {
    case Op::And: return run<CFMAndCtrl>(x, y);
    case Op::Or: return run<CFMOrCtrl>(x, y);
    case Op::Xor: return run<CFMXorCtrl>(x, y);
    case Op::Nand: return run<CFMNandCtrl>(x, y);
    case Op::Nor: return run<CFMNorCtrl>(x, y);
    case Op::Not: return run<CFMNotCtrl>(x, y);
  }
  return {};
}

struct Case {
  const char* what;
  Op op;
  fm::Variant x, y;
  const char* value;
  LONG status = 0;
};

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(c.op, c.x, c.y);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.value, c.value);
  }
}

// Negation has two forms: an integer result of 0 or 1 is swapped for the other, and anything else
// is complemented bit by bit. So NAND of 1 and 1 gives 0, not -2, while NAND of 2 and 3 gives ~2 =
// -3, and NOR of the bytes 0x0F and 0x30 gives ~0x3F = 0xC0 = 192. One boolean operand makes the
// whole operation boolean, with 5 counting as TRUE. On a type mismatch AND keeps the old Value,
// while the NAND, XOR and NOT rows empty it.
std::vector<Case> common_cases() {
  return {
      {"boolean path", Op::And, true, std::int32_t{5}, "BOOL -1"},
      {"bitwise", Op::And, std::int32_t{12}, std::int32_t{10}, "I4 8"},
      {"wider input's type", Op::And, std::uint8_t{0x0F}, std::int16_t{0x0101}, "I2 1"},
      {"equal widths: InputX's type", Op::Or, std::uint16_t{1}, std::int16_t{2}, "UI2 3"},
      {"texts become booleans", Op::And, "true", "false", "BOOL 0"},
      {"texts become integers", Op::Or, "4", "1", "I4 5"},
      {"doubles round half to even", Op::And, 2.5, 3.5, "I4 0"},
      {"NAND of ones", Op::Nand, std::int32_t{1}, std::int32_t{1}, "I4 0"},
      {"NAND of one and zero", Op::Nand, std::int32_t{1}, std::int32_t{0}, "I4 1"},
      {"NAND of 2 and 3", Op::Nand, std::int32_t{2}, std::int32_t{3}, "I4 -3"},
      {"NOR of bytes", Op::Nor, std::uint8_t{0x0F}, std::uint8_t{0x30}, "UI1 192"},
      {"XOR of booleans", Op::Xor, true, false, "BOOL -1"},
      {"NOR of FALSE and 0", Op::Nor, false, std::int32_t{0}, "BOOL -1"},
      {"NOT of 1", Op::Not, std::int32_t{1}, {}, "I4 0"},
      {"NOT of 0", Op::Not, std::int32_t{0}, {}, "I4 1"},
      {"NOT of 2", Op::Not, std::int32_t{2}, {}, "I4 -3"},
      {"NOT of a byte", Op::Not, std::uint8_t{2}, {}, "UI1 253"},
      {"NOT of a boolean", Op::Not, true, {}, "BOOL 0"},
      {"empty with an integer", Op::And, fm::Variant(), std::int32_t{3}, "I4 42", kTypeMismatch},
      {"empty with an integer empties", Op::Nand, fm::Variant(), std::int32_t{3}, "EMPTY", kTypeMismatch},
      {"empty with a boolean is FALSE", Op::Or, fm::Variant(), true, "BOOL -1"},
      {"a date has no class", Op::Xor, fm::Variant::from_date(1.0), std::int32_t{1}, "EMPTY", kTypeMismatch},
      {"NOT of an array", Op::Not, fmmath::testing::vector_of<double>(VT_R8, {1.0}), {}, "EMPTY", kTypeMismatch},
  };
}

TEST(LogicBlocks, EdgeTable) { run_table(common_cases()); }

TEST(LogicBlocks, EdgeTableUnderDecimalComma) {
  // The same table has to hold under another number format: its texts contain no decimal mark, so
  // neither values nor types may change.
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  run_table(common_cases());
}

// INT and UINT hold 32 bits; classed as 16-bit integers they would lose their upper halves.
TEST(LogicBlocks, MachineIntegersAre32Bit) {
  // The type tags are set by hand because a 32-bit integer passed to the constructor becomes I4,
  // not INT. The first row is 0x12345678 & 0x00FF00FF = 0x00340078 = 3407992; from the lower
  // halves alone it would be 0x78 = 120.
  fm::Variant a, b;
  a.vt = VT_INT;
  a.intVal = 0x12345678;
  b.vt = VT_UINT;
  b.uintVal = 0x00FF00FFu;
  run_table({{"INT AND UINT", Op::And, a, b, "INT 3407992"},
             {"INT with I2", Op::Or, a, std::int16_t{1}, "INT 305419897"},
             {"NOT of UINT", Op::Not, b, {}, "UINT 4278255360"}});
}

TEST(LogicBlocks, InPlacePreparationAndEvents) {
  const Outcome texts = run(Op::And, "true", "false");
  EXPECT_EQ(texts.x, "BOOL -1");
  EXPECT_EQ(texts.y, "BOOL 0");
  EXPECT_EQ(texts.trace, fmmath::testing::kRun);
  // The inputs show the rounding that the result hides: 2 & 4 is 0, but so is 3 & 4, which
  // rounding halves up would give.
  const Outcome doubles = run(Op::And, 2.5, 3.5);
  EXPECT_EQ(doubles.x, "I4 2");
  EXPECT_EQ(doubles.y, "I4 4");
  // The preparation stays even when the run then fails.
  const Outcome failed = run(Op::And, "7", fmmath::testing::vector_of<double>(VT_R8, {1.0}));
  EXPECT_EQ(failed.x, "I4 7");
  // Only the first event is compared, with its comma, as the error events that follow carry a
  // message text.
  EXPECT_EQ(failed.trace.substr(0, 17), "ValidateGroup(1),");

  // Nothing has run yet, so Value still holds its initial 1; Operate then replaces it with the -1
  // of a computed TRUE. The XOR block starts from FALSE instead.
  Scene<CFMAndCtrl> fresh(false);
  EXPECT_EQ(fm::describe(fresh.get("Value")), "BOOL 1");  // TRUE held as 1
  EXPECT_EQ(fm::describe(fresh.call("Operate")), "BOOL -1");
  Scene<CFMXorCtrl> x(false);
  EXPECT_EQ(fm::describe(x.get("Value")), "BOOL 0");
}

// Saves the block with the flag for all properties set, so values equal to their defaults are
// written too, and keeps just the inputs and BooleanType. The expected lists rely on the order in
// which the bag gives its names.
std::vector<std::string> saved(CLogicCtrl& block, fm::ole::PropertyBag& bag) {
  fm::ComPtr<IPersistPropertyBag> persist;
  EXPECT_EQ(block.QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  EXPECT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  std::vector<std::string> out;
  for (const std::string& name : bag.names())
    if (name.rfind("Input", 0) == 0 || name == "BooleanType")
      out.push_back(name + " " + fm::describe(bag.ReadProperty(name)));
  return out;
}

TEST(LogicBlocks, PersistenceFollowsBooleanType) {
  using V = std::vector<std::string>;
  Scene<CFMOrCtrl> s(false);
  s.put("InputX", fm::Variant(std::int32_t{6}));
  // No number can be read from this text: it is saved as TRUE while BooleanType is on and as 1
  // when it is off. Saving converts only what is written, so the 6 in InputX is still there for
  // the second save.
  s.put("InputY", fm::Variant("abc"));
  auto bag = fm::ole::PropertyBag::create();
  EXPECT_EQ(saved(*s.block, *bag), (V{"BooleanType BOOL -1", "InputX BOOL -1", "InputY BOOL -1"}));
  s.put("BooleanType", fm::Variant(false));
  bag = fm::ole::PropertyBag::create();
  EXPECT_EQ(saved(*s.block, *bag), (V{"BooleanType BOOL 0", "InputX I4 6", "InputY I4 1"}));

  Scene<CFMOrCtrl> loaded(true, bag.get());
  EXPECT_EQ(fm::describe(loaded.get("InputX")), "I4 6");
  auto booleans = fm::ole::PropertyBag::create();
  booleans->WriteProperty("InputX", fm::Variant(std::int32_t{0}));
  Scene<CFMNotCtrl> n(true, booleans.get());
  EXPECT_EQ(fm::describe(n.get("Input")), "BOOL -1");  // "Input" is FMNot's name; InputX is no item of it
}

TEST(LogicBlocks, PageBindsThePairTheFirstBoxSelects) {
  Scene<CFMAndCtrl> s(false);
  auto page = fm::make_object<CFMAndPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_TRUE(page->enabled(CLogicPropPage::IDC_CHECKX));
  EXPECT_FALSE(page->enabled(CLogicPropPage::IDC_EDITX));
  // Clearing the first box swaps the enabled pair at once, before Apply: the check boxes give way
  // to the edit boxes.
  page->check(CLogicPropPage::IDC_BOOLEANTYPE, false);
  EXPECT_FALSE(page->enabled(CLogicPropPage::IDC_CHECKX));
  EXPECT_TRUE(page->enabled(CLogicPropPage::IDC_EDITY));
  page->type(CLogicPropPage::IDC_EDITX, "12");
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("BooleanType").boolVal, VARIANT_FALSE);
  EXPECT_EQ(fm::describe(s.get("InputX")), "I4 12");
  EXPECT_EQ(s.get("InputY").vt, VT_I4);  // newly enabled: written too

  // Switching back makes Apply write both inputs as booleans, InputX included, although its check
  // box was not touched.
  page->check(CLogicPropPage::IDC_BOOLEANTYPE, true);
  page->check(CLogicPropPage::IDC_CHECKY, false);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(fm::describe(s.get("InputY")), "BOOL 0");
  EXPECT_EQ(s.get("InputX").vt, VT_BOOL);
}

// ---- Bit packing -----------------------------------------------------------------------------------------------

TEST(BitPackBlocks, PackAndUnpack) {
  struct Pack {
    std::vector<std::pair<int, SHORT>> inputs;
    SHORT value;
  };
  // Any nonzero input sets just its own bit: inputs 0, 3 and 7 give 1 + 8 + 128 = 137, and a 5 or
  // -1 on Input2 gives 4, not the value shifted.
  const Pack packs[] = {{{{0, 1}, {3, 1}, {7, 1}}, 137}, {{{2, 5}}, 4}, {{{2, -1}}, 4}, {{}, 0}};
  for (const Pack& p : packs) {
    SCOPED_TRACE(p.value);
    Scene<CFMBitPackCtrl> s;
    for (auto [i, v] : p.inputs) s.put(("Input" + std::to_string(i)).c_str(), fm::Variant(std::int16_t{v}));
    EXPECT_EQ(s.call("Operate").iVal, p.value);
    EXPECT_EQ(s.get("Value").iVal, p.value);
  }

  struct Unpack {
    SHORT input;
    const char* outputs;
  };
  // The texts start with Output0, the lowest bit, so they read the reverse way to a written binary
  // number. Only the low byte counts: 261 is 256 + 5, and the 5 sets outputs 0 and 2.
  const Unpack unpacks[] = {{137, "10010001"}, {261, "10100000"}, {-1, "11111111"}, {0, "00000000"}};
  for (const Unpack& u : unpacks) {
    SCOPED_TRACE(u.input);
    Scene<CFMBitUnpackCtrl> s;
    s.wire();
    s.put("Input", fm::Variant(std::int16_t{u.input}));
    EXPECT_EQ(s.trace(), fmmath::testing::kRun);
    std::string outputs;
    for (int i = 0; i < 8; ++i) outputs += std::to_string(s.get(("Output" + std::to_string(i)).c_str()).iVal);
    EXPECT_EQ(outputs, u.outputs);
  }
}

// A wired pack runs once every input group is valid; a new one answers Operate with 0 and the plain report.
TEST(BitPackBlocks, RunsEventsAndPages) {
  Scene<CFMBitPackCtrl> s;
  s.call("Operate");
  EXPECT_EQ(s.trace(), fmmath::testing::kRun);
  // Wiring also clears the trace, so the second comparison sees the run of the Input5 put alone,
  // which gives 1 << 5 = 32.
  s.wire();
  s.put("Input5", fm::Variant(std::int16_t{1}));
  EXPECT_EQ(s.trace(), fmmath::testing::kRun);
  EXPECT_EQ(s.get("Value").iVal, 32);

  auto page = fm::make_object<CFMBitPackPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  // Control numbers are one above the input numbers: 6 shows Input5, and 2 edits Input1.
  EXPECT_EQ(page->text(6), "1");
  page->type(2, "2");
  fm::dialog_answer_next(IDOK);
  EXPECT_NE(page->Apply(), S_OK);  // the range check names 0 to 1
  EXPECT_EQ(s.get("Input1").iVal, 0);

  Scene<CFMBitUnpackCtrl> u(false);
  auto upage = fm::make_object<CFMBitUnpackPropPage>();
  IUnknown* uobjects[] = {u.block->unknown()};
  ASSERT_EQ(upage->SetObjects(1, uobjects), S_OK);
  // 255 fits the 16-bit input as a positive number and has to arrive unchanged, without being cut
  // to a single bit.
  upage->type(CFMBitUnpackPropPage::IDC_INPUT, "255");
  ASSERT_EQ(upage->Apply(), S_OK);
  EXPECT_EQ(u.get("Input").iVal, 255);
}

}  // namespace
}  // namespace fmmath
