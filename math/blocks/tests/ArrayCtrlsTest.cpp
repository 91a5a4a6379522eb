/*
 * Drives the array and gathering blocks through their properties and checks the values read back,
 * the status code and the trace of events that a write caused. A Scene holds the block: wire()
 * comes before the writes whose events are checked, and clear_trace() drops entries left by the
 * set-up. Settings usually go in first and the input last, because writing the input runs the
 * block. A good run must leave kRun in the trace, a refused one the text built by failed(). Arrays
 * are built by helpers such as grid and texts and compared as text through show. The last two
 * tests cover property pages and registered identities.
 */
#include <gtest/gtest.h>

#include <functional>

#include "math/blocks/ArrayCtrls.h"
#include "math/blocks/ArrayPages.h"
#include "math/blocks/ArrayValues.h"
#include "math/blocks/tests/MathBlockScene.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/ole/Stream.h"
#include "platform/registry/Registry.h"
#include "testing/Deliverables.h"

namespace {

using namespace fmmath;
using namespace fmmath::testing;

// Builds the trace expected of a refused run. Code and text appear twice, once for ErrorOut and
// once for ErrorOccurred, and the run still ends with ControlOut, so a refusal doesn't stop the
// control flow.
std::string failed(LONG code, const std::string& text) {
  const std::string c = std::to_string(code);
  return "ValidateGroup(1), ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text +
         "\"), ControlOut";
}
// Takes code and text from the block itself, so comparing with this only proves that the events
// agree with the stored status. Whether the code is the right one needs its own check on
// status_code().
template <class T>
std::string failed(Scene<T>& s) {
  return failed(s.block->status_code(), s.block->status_text());
}

// rows x cols of R8 with value 100 * row + index.
fm::Variant grid(ULONG rows, ULONG cols, LONG row_lb = 0, LONG col_lb = 0) {
  // Each bound is given as the element count first and the lower bound second.
  fm::SafeArray a = fm::SafeArray::create(VT_R8, {{rows, row_lb}, {cols, col_lb}});
  // The counts are unsigned and the bounds signed. Without the casts a negative lower bound would
  // be compared as a huge unsigned number. The values use the real indexes, not offsets: in
  // grid(8, 4, 0, 1) the first element of row 3 is at index 1 and holds 301.
  for (LONG r = row_lb; r < row_lb + static_cast<LONG>(rows); ++r)
    for (LONG j = col_lb; j < col_lb + static_cast<LONG>(cols); ++j) *a.at<double>({r, j}) = 100.0 * r + j;
  return fm::Variant(std::move(a));
}

fm::Variant texts(const std::vector<std::string>& values, LONG lb = 0) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_BSTR, static_cast<ULONG>(values.size()), lb);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SAFEARRAY indexes start at the array's lower bound, so value i goes to lb + i.
    const LONG at = lb + static_cast<LONG>(i);
    fm::Variant v(values[i]);
    write_element(a.get(), VT_BSTR, &at, v);
  }
  return fm::Variant(std::move(a));
}

// "I4 [0..2] 3 2 0" style: type, bounds of each dimension, then the elements in index order.
std::string show(const VARIANT& v) {
  // Anything that isn't an array goes to describe, so a block output that was never set compares
  // equal to "EMPTY".
  SAFEARRAY* psa = (v.vt & VT_ARRAY) ? v.parray : nullptr;
  if (!psa) return fm::describe(v);
  const VARTYPE vt = static_cast<VARTYPE>(v.vt & ~VT_ARRAY);
  std::string out = fm::vartype_name(vt);
  const UINT dims = SafeArrayGetDim(psa);
  std::vector<DimBounds> b;
  // Dimensions are counted from 1 in the SAFEARRAY calls but from 0 in b, which is why walk looks
  // up b[at.size()].
  for (UINT d = 1; d <= dims; ++d) {
    b.push_back(bounds_of(psa, d));
    out += " [" + std::to_string(b.back().lower) + ".." + std::to_string(b.back().upper()) + "]";
  }
  // Visits the elements by recursion, adding one index per level, so the last dimension runs
  // fastest: (0,0), (0,1), then (1,0). It is a std::function because a lambda can't call itself by
  // name; the index list is passed by value so that sibling branches don't disturb each other.
  std::function<void(std::vector<LONG>)> walk = [&](std::vector<LONG> at) {
    if (at.size() == dims) {
      fm::Variant e;
      read_element(psa, vt, at.data(), e);
      // Drops the type in front of the value, so "R8 302" adds just 302. For a description without
      // a space, find returns npos, adding 1 wraps to 0 and the whole text is kept.
      const std::string d = fm::describe(e);
      out += " " + d.substr(d.find(' ') + 1);
      return;
    }
    const DimBounds& db = b[at.size()];
    for (LONG i = db.lower; i <= db.upper(); ++i) {
      std::vector<LONG> next = at;
      next.push_back(i);
      walk(next);
    }
  };
  walk({});
  return out;
}

// Tells the block through FlowmeshInfo that its control input is in use. After this FMCollector
// and FMPack gather values until ControlIn is written, instead of giving an output at each one.
template <class T>
void wire_control_in(Scene<T>& s) {
  const fm::Variant five(5), yes(true);
  // FlowmeshInfo takes an argument, passed here as a span of one VARIANT over the local five,
  // which lives until put returns.
  s.driver.put("FlowmeshInfo", yes, std::span<const VARIANT>(static_cast<const VARIANT*>(&five), 1));
  s.box.clear_trace();
}

// ---- FMUnpack and FMGetElement as the trend review window uses them -----------------------------------------------

// A recorded trend is [8 x n]: row 0 is the time, rows 1 to 7 the quantities.
TEST(ArrayBlocks, TrendReviewUnpackAndGetElement) {
  Scene<CFMUnpackCtrl> unpack;
  unpack.wire();
  Scene<CFMGetElementCtrl> get;
  get.wire();
  for (LONG row = 1; row <= 7; ++row) {
    SCOPED_TRACE(row);
    // Writing the row number may leave entries too, so the trace is cleared before the write whose
    // run is checked.
    unpack.put("ArrayNumber", fm::Variant(row));
    unpack.box.clear_trace();
    ASSERT_EQ(unpack.put("InputArray", grid(8, 4, 0, 1)), S_OK);
    EXPECT_EQ(unpack.trace(), kRun);
    // The output keeps the column bounds of the input. For row 3 the text is "R8 [1..4] 301 302
    // 303 304".
    std::string expected = "R8 [1..4]";
    for (LONG j = 1; j <= 4; ++j) expected += " " + std::to_string(100 * row + j);
    EXPECT_EQ(show(unpack.get("OutputArray")), expected);
  }
  // Row 3 and index 2 are in place before the array arrives, so its single run picks 100 * 3 + 2 =
  // 302.
  get.put("ArrayNumber", fm::Variant(3));
  get.put("ArrayIndex", fm::Variant(2));
  get.box.clear_trace();
  get.put("Array", grid(8, 4, 0, 1));
  EXPECT_EQ(get.trace(), kRun);
  EXPECT_EQ(fm::describe(get.get("Element")), "R8 302");
  // On a one-dimensional array the array number is ignored.
  get.put("Array", unpack.get("OutputArray"));
  // The loop ended at row 7, so OutputArray holds 701 to 704 at indexes 1 to 4, and index 2 gives
  // 702 although ArrayNumber is still 3.
  EXPECT_EQ(fm::describe(get.get("Element")), "R8 702");
  // Operate hands the element back as its own result, without a read of the Element property.
  EXPECT_EQ(fm::describe(get.call("Operate")), "R8 702");
}

TEST(ArrayBlocks, GetElementRefusals) {
  struct Case {
    const char* what;
    std::function<fm::Variant()> array;
    LONG number, index;
    HRESULT code;
    const char* element;  // Element afterwards
  };
  // The elements of a new variant array are empty. This is the one refusal in the table that
  // changes Element: it becomes EMPTY, while the others keep the old 7.
  auto vars = [] {
    fm::SafeArray a = fm::SafeArray::create_vector(VT_VARIANT, 3, 0);
    return fm::Variant(std::move(a));
  };
  auto cube = [] { return fm::Variant(fm::SafeArray::create(VT_R8, {{2}, {2}, {2}})); };
  // Limits are the array's own bounds, not 0 and the count. grid(2, 5) has columns 0 to 4, so
  // index 5 is outside; with a lower bound of 1 the columns are 1 to 5 and index 0 is outside.
  const Case cases[] = {
      {"index one above", [] { return grid(2, 5); }, 1, 5, TYPE_E_OUTOFBOUNDS, "R8 7"},
      {"index below", [] { return grid(2, 5, 0, 1); }, 1, 0, TYPE_E_OUTOFBOUNDS, "R8 7"},
      {"number outside", [] { return grid(2, 5); }, 2, 1, TYPE_E_OUTOFBOUNDS, "R8 7"},
      {"not an array", [] { return fm::Variant(3); }, 0, 0, TYPE_E_TYPEMISMATCH, "R8 7"},
      {"three dimensions", cube, 0, 0, TYPE_E_TYPEMISMATCH, "R8 7"},
      {"array of variants", vars, 0, 1, TYPE_E_TYPEMISMATCH, "EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<CFMGetElementCtrl> s;
    s.wire();
    // A known earlier value, so that a refusal which overwrites Element shows up.
    s.put("Element", fm::Variant(7.0));
    s.put("ArrayNumber", fm::Variant(c.number));
    s.put("ArrayIndex", fm::Variant(c.index));
    s.box.clear_trace();
    s.put("Array", c.array());
    EXPECT_EQ(s.block->status_code(), c.code);
    EXPECT_EQ(s.trace(), failed(s));
    EXPECT_EQ(fm::describe(s.get("Element")), c.element);
  }
}

TEST(ArrayBlocks, TextAndDecimalElements) {
  Scene<CFMGetElementCtrl> s;
  s.wire();
  s.put("ArrayIndex", fm::Variant(1));
  s.put("Array", texts({"a", "bc", "d"}, 0));
  EXPECT_EQ(fm::describe(s.get("Element")), "BSTR \"bc\"");

  fm::Variant d(12.5);
  ASSERT_EQ(d.change_type(VT_DECIMAL), S_OK);
  fm::SafeArray a = fm::SafeArray::create_vector(VT_DECIMAL, 2, 0);
  // Only element 1 is filled, and ArrayIndex is still 1 from the text check above.
  const LONG one = 1;
  ASSERT_EQ(write_element(a.get(), VT_DECIMAL, &one, d), S_OK);
  s.put("Array", fm::Variant(std::move(a)));
  fm::Variant e = s.get("Element");
  // A DECIMAL fills the whole VARIANT and its reserved word lies on vt. Code that copies one out
  // of an array has to set vt afterwards, or the type is lost; this check covers that.
  ASSERT_EQ(e.vt, VT_DECIMAL);
  EXPECT_EQ(e.to_r8().value_or(0), 12.5);

  Scene<CFMSetElementCtrl> set;
  set.wire();
  set.put("Array", texts({"x", "y"}));
  // Index 3 lies two above the end of [0..1]. GrowArray isn't written here and the array still
  // grows: index 2 is filled with an empty text, and the number 42 is stored as text because the
  // array's type wins.
  set.put("ArrayIndex", fm::Variant(3));
  set.box.clear_trace();
  set.put("Element", fm::Variant(42));
  EXPECT_EQ(set.trace(), kRun);
  EXPECT_EQ(show(set.get("Array")), "BSTR [0..3] \"x\" \"y\" \"\" \"42\"");
}

// ---- FMSubArray, FMUnpack ----------------------------------------------------------------------------------------

TEST(ArrayBlocks, SubArray) {
  // One run on a new block. stored_start and stored_end are the indexes read back afterwards,
  // because the block writes the clamped range into its own properties, even when it then refuses
  // the run.
  struct Case {
    const char* what;
    std::function<fm::Variant()> input;
    LONG number, start, end;
    HRESULT code;
    std::string output;  // after the run ("" = unchanged, still empty)
    LONG stored_start, stored_end;
  };
  // Each value equals its index, so the output shows directly which indexes were taken.
  auto ten = [] { return vector_of<double>(VT_R8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); };
  // The start is raised to the lower bound and the end lowered to the upper bound, and the start
  // must then be below the end. For 20 to 30 on [0..9] only the end moves, giving 20 and 9, which
  // is refused. In the row case the columns are 1 to 5, so 0 to 2 becomes 1 to 2 and yields 201
  // and 202. The output is numbered from 0 whatever the input's bounds.
  const Case cases[] = {
      {"clamped", ten, 0, -5, 100, S_OK, "R8 [0..9] 0 1 2 3 4 5 6 7 8 9", 0, 9},
      {"inside", ten, 0, 2, 4, S_OK, "R8 [0..2] 2 3 4", 2, 4},
      {"start equals end", ten, 0, 3, 3, E_INVALID_DATA, "EMPTY", 3, 3},
      {"number 1 on one dimension", ten, 1, 8, 9, S_OK, "R8 [0..1] 8 9", 8, 9},
      {"number 2 on one dimension", ten, 2, 8, 9, E_INVALID_DATA, "EMPTY", 8, 9},
      {"negative number", ten, -1, 0, 1, E_INVALID_DATA, "EMPTY", 0, 1},
      {"wholly above", ten, 0, 20, 30, E_INVALID_DATA, "EMPTY", 20, 9},
      {"wholly below", ten, 0, -9, -3, E_INVALID_DATA, "EMPTY", 0, -3},
      {"row of two dimensions", [] { return grid(3, 5, 0, 1); }, 2, 0, 2, S_OK, "R8 [0..1] 201 202", 1, 2},
      {"row outside", [] { return grid(3, 5); }, 3, 0, 2, E_INVALID_DATA, "EMPTY", 0, 2},
      {"three dimensions", [] { return fm::Variant(fm::SafeArray::create(VT_R8, {{2}, {2}, {2}})); }, 0, 0, 1,
       TYPE_E_TYPEMISMATCH, "EMPTY", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<CFMSubArrayCtrl> s;
    s.wire();
    s.put("ArrayNumber", fm::Variant(c.number));
    s.put("EndIndex", fm::Variant(c.end));
    s.put("StartIndex", fm::Variant(c.start));
    s.box.clear_trace();
    // Number and range are already set, so this write runs the block with the values of the case.
    s.put("InputArray", c.input());
    EXPECT_EQ(s.block->status_code(), c.code);
    EXPECT_EQ(s.trace(), c.code == S_OK ? std::string(kRun) : failed(s));
    EXPECT_EQ(show(s.get("OutputArray")), c.output);
    // The properties must hold the clamped range, not the one that was written.
    EXPECT_EQ(s.get("StartIndex").lVal, c.stored_start);
    EXPECT_EQ(s.get("EndIndex").lVal, c.stored_end);
  }
}

TEST(ArrayBlocks, UnpackKeepsBoundsAndRefuses) {
  Scene<CFMUnpackCtrl> s;
  s.wire();
  s.put("ArrayNumber", fm::Variant(1));
  s.put("InputArray", grid(2, 100, 0, 1));
  const fm::Variant out = s.get("OutputArray");
  // Unlike FMSubArray, which numbers its output from 0, this block carries the lower bound 1 over.
  EXPECT_EQ(bounds_of(out.parray, 1).lower, 1);
  EXPECT_EQ(bounds_of(out.parray, 1).upper(), 100);
  s.box.clear_trace();
  // A one-dimensional array has no rows to unpack. The type mismatch leaves the row from the
  // earlier run in OutputArray.
  s.put("InputArray", floats({1, 2}));
  EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  EXPECT_EQ(s.trace(), failed(s));
  EXPECT_EQ(bounds_of(s.get("OutputArray").parray, 1).upper(), 100);  // kept
  // grid(2, 3) has rows 0 and 1, so row 2 is outside. FMUnpack reports that as invalid data, where
  // FMGetElement answers out of bounds.
  s.put("ArrayNumber", fm::Variant(2));
  s.put("InputArray", grid(2, 3));
  EXPECT_EQ(s.block->status_code(), E_INVALID_DATA);
}

// ---- FMConcatArray -----------------------------------------------------------------------------------------------

TEST(ArrayBlocks, ConcatTypes) {
  struct Case {
    VARTYPE t1, t2, result;  // VT_EMPTY: refused
  };
  // Text joins only text, and the date and boolean pairs listed are refused. Currency joins R8 and
  // UI1 but not I2 or R4, so the rule isn't simply that the wider type wins. The result needn't
  // hold every input value: I4 with R4 gives R4, which can round large integers, and UI4 with I4
  // gives UI4.
  const Case cases[] = {
      {VT_I2, VT_R4, VT_R4},     {VT_R4, VT_I2, VT_R4},     {VT_BSTR, VT_I4, VT_EMPTY}, {VT_BSTR, VT_BSTR, VT_BSTR},
      {VT_I4, VT_BSTR, VT_EMPTY}, {VT_BOOL, VT_R8, VT_EMPTY}, {VT_DATE, VT_I1, VT_EMPTY}, {VT_CY, VT_R8, VT_R8},
      {VT_CY, VT_UI1, VT_CY},    {VT_I1, VT_I2, VT_I2},     {VT_R8, VT_I2, VT_R8},      {VT_CY, VT_I2, VT_EMPTY},
      {VT_I2, VT_I4, VT_I4},     {VT_R4, VT_UI4, VT_R4},    {VT_I4, VT_R4, VT_R4},      {VT_CY, VT_R4, VT_EMPTY},
      {VT_UI1, VT_UI2, VT_UI2},  {VT_I4, VT_BOOL, VT_EMPTY}, {VT_UI4, VT_I4, VT_UI4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fm::vartype_name(c.t1) + " + " + fm::vartype_name(c.t2));
    EXPECT_EQ(CFMConcatArrayCtrl::result_type(c.t1, c.t2), c.result);
  }

  Scene<CFMConcatArrayCtrl> s;
  s.wire();
  // The lower bound 5 isn't carried over: the output starts at 0 with the elements of both inputs
  // in turn.
  s.put("InputArray1", vector_of<std::int16_t>(VT_I2, {1, 2}, 5));
  s.box.clear_trace();
  s.put("InputArray2", floats({2.5f}));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(show(s.get("OutputArray")), "R4 [0..2] 1 2 2.5");
  s.put("InputArray1", texts({"a"}));
  s.put("InputArray2", texts({"b", "c"}, 3));
  // Checked only after both inputs were replaced, since text next to the earlier floats is no pair
  // to compare.
  EXPECT_EQ(show(s.get("OutputArray")), "BSTR [0..2] \"a\" \"b\" \"c\"");
  s.box.clear_trace();
  s.put("InputArray2", vector_of<std::int32_t>(VT_I4, {1}));
  EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  EXPECT_EQ(s.trace(), failed(s));
  // A negative value doesn't join an unsigned array: refused, not stored with its bits.
  s.put("InputArray1", vector_of<std::uint32_t>(VT_UI4, {7}));
  // Writing the first input runs the block as well. The refused {1} is still held as InputArray2,
  // so it joins now that the types fit.
  EXPECT_EQ(show(s.get("OutputArray")), "UI4 [0..1] 7 1");
  // The type pair itself is accepted, as just shown, so here the refusal depends on the value. The
  // earlier output must survive it.
  s.put("InputArray2", vector_of<std::int32_t>(VT_I4, {-1}));
  EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
  EXPECT_EQ(show(s.get("OutputArray")), "UI4 [0..1] 7 1");
  s.put("InputArray1", grid(2, 2));
  EXPECT_EQ(s.block->status_code(), TYPE_E_TYPEMISMATCH);
}

// ---- FMSetElement ------------------------------------------------------------------------------------------------

TEST(ArrayBlocks, SetElement) {
  // element_after matters because the block writes the converted value back to Element. After a
  // refusal Element holds what was written, such as "abc".
  struct Case {
    const char* what;
    std::function<fm::Variant()> array;
    LONG index;
    fm::Variant element;
    bool grow;
    HRESULT code;
    std::string array_after;
    std::string element_after;
  };
  // Starts at 2, so that a mix-up of indexes and offsets shows.
  auto three = [] { return vector_of<std::int32_t>(VT_I4, {1, 2, 3}, 2); };
  // In the first case 2.5 converts to 2, since a tie rounds to the even number, and index 3
  // already held 2; the conversion is seen in Element only. Growing fills the gap with 0: index 6
  // adds 5 and 6, while index 0 lowers the bound and leaves 1 2 3 at 2 to 4. With no array yet, a
  // new one starts at 0 and takes the element's type.
  const Case cases[] = {
      {"inside, converted", three, 3, fm::Variant(2.5), true, S_OK, "I4 [2..4] 1 2 3", "I4 2"},
      {"grow above", three, 6, fm::Variant(9), true, S_OK, "I4 [2..6] 1 2 3 0 9", "I4 9"},
      {"grow below keeps indexes", three, 0, fm::Variant(9), true, S_OK, "I4 [0..4] 9 0 1 2 3", "I4 9"},
      {"no grow", three, 5, fm::Variant(9), false, TYPE_E_OUTOFBOUNDS, "I4 [2..4] 1 2 3", "I4 9"},
      {"empty element", three, 2, fm::Variant(), true, TYPE_E_TYPEMISMATCH, "I4 [2..4] 1 2 3", "EMPTY"},
      {"no conversion", three, 2, fm::Variant("abc"), true, TYPE_E_TYPEMISMATCH, "I4 [2..4] 1 2 3", "BSTR \"abc\""},
      {"new array", [] { return fm::Variant(); }, 2, fm::Variant(4.5), true, S_OK, "R8 [0..2] 0 0 4.5", "R8 4.5"},
      {"two dimensions", [] { return grid(2, 2); }, 0, fm::Variant(1.0), true, TYPE_E_TYPEMISMATCH,
       "R8 [0..1] [0..1] 0 1 100 101", "R8 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene<CFMSetElementCtrl> s;
    s.put("Array", c.array());
    s.put("ArrayIndex", fm::Variant(c.index));
    s.put("GrowArray", fm::Variant(c.grow));
    // Wired only after the settings, so the trace holds just the run caused by Element and needs
    // no clearing.
    s.wire();
    s.put("Element", c.element);
    EXPECT_EQ(s.block->status_code(), c.code);
    EXPECT_EQ(s.trace(), c.code == S_OK ? std::string(kRun) : failed(s));
    EXPECT_EQ(show(s.get("Array")), c.array_after);
    EXPECT_EQ(fm::describe(s.get("Element")), c.element_after);
  }
}

TEST(ArrayBlocks, ClearArrayHandsOnAnEmptyArray) {
  Scene<CFMSetElementCtrl> s;
  s.wire();
  s.put("ArrayIndex", fm::Variant(2));
  s.put("Element", fm::Variant(1));
  s.box.clear_trace();
  // The write itself clears, whatever the value: 0 does it here, an empty value and 1 do it in
  // later tests. The block also runs, so the next block receives the empty array.
  s.put("ClearArray", fm::Variant(0));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(fm::describe(s.get("Array")), "EMPTY");
  // The index stays where it was set, while FMPack's ClearArray takes its ArrayNumber back to 0.
  EXPECT_EQ(s.get("ArrayIndex").lVal, 2);
}

// ---- FMCollector -------------------------------------------------------------------------------------------------

TEST(GatheringBlocks, CollectorWithControlInWired) {
  Scene<CFMCollectorCtrl> s;
  s.wire();
  wire_control_in(s);
  std::vector<std::string> outputs;
  // The array is read at the moment of the output, because the next New starts a fresh one.
  s.on("StatusReady", [&] { outputs.push_back(show(s.get("Array"))); });
  // The start index for gathering: 1.5 and 2.5 land at 5 and 6.
  s.put("ArrayIndex", fm::Variant(5));
  s.put("New", fm::Variant(1.5));
  s.put("New", fm::Variant(2.5));
  s.box.clear_trace();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  // The first value after an output drops the old array and goes back to index 5, not on to 7.
  s.put("New", fm::Variant(3.5));
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(outputs, (std::vector<std::string>{"R8 [5..6] 1.5 2.5", "R8 [5..5] 3.5"}));
}

TEST(GatheringBlocks, CollectorSequences) {
  {
    SCOPED_TRACE("type of the first value");
    Scene<CFMCollectorCtrl> s;
    s.put("ClearOnOutput", fm::Variant(false));
    s.wire();
    s.put("New", fm::Variant(3));
    // The array took its type from the 3, so 2.5 is converted to I4 and stored as 2.
    s.put("New", fm::Variant(2.5));
    EXPECT_EQ(show(s.get("Array")), "I4 [0..1] 3 2");
    // ControlIn isn't in use here, so both values caused a run of their own.
    EXPECT_EQ(s.trace(), std::string(kRun) + ", " + kRun);
    s.put("New", fm::Variant("x"));  // doesn't convert: ignored without a status
    EXPECT_EQ(show(s.get("Array")), "I4 [0..1] 3 2");
    EXPECT_EQ(s.block->status_code(), S_OK);
  }
  {
    SCOPED_TRACE("ControlIn not wired: one value per output");
    Scene<CFMCollectorCtrl> s;
    s.wire();
    std::vector<std::string> outputs;
    s.on("StatusReady", [&] { outputs.push_back(show(s.get("Array"))); });
    // ClearOnOutput isn't written, and each value starts over at index 0 instead of appending.
    s.put("New", fm::Variant(1.0));
    s.put("New", fm::Variant(2.0));
    EXPECT_EQ(outputs, (std::vector<std::string>{"R8 [0..0] 1", "R8 [0..0] 2"}));
  }
  {
    SCOPED_TRACE("ClearArray");
    Scene<CFMCollectorCtrl> s;
    s.put("ClearOnOutput", fm::Variant(false));
    s.wire();
    for (int v : {1, 2, 3}) s.put("New", fm::Variant(v));
    s.box.clear_trace();
    s.put("ClearArray", fm::Variant());
    EXPECT_EQ(s.trace(), kRun);
    EXPECT_EQ(fm::describe(s.get("Array")), "EMPTY");
    // Gathering resumes at index 0, not at 3 where the cleared values ended.
    s.put("New", fm::Variant(7));
    EXPECT_EQ(show(s.get("Array")), "I4 [0..0] 7");
  }
}

TEST(GatheringBlocks, CollectorStoresItsSettings) {
  Scene<CFMCollectorCtrl> s(false);
  // Text is converted on the way in: New is saved below as the number 2.25.
  s.put("New", fm::Variant("2.25"));
  s.put("ClearOnOutput", fm::Variant(false));
  auto bag = fm::ole::PropertyBag::create();
  fm::ComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(s.block->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(persist.put())), S_OK);
  // The last argument asks for all properties, including those still at their defaults.
  ASSERT_EQ(persist->Save(bag.get(), TRUE, TRUE), S_OK);
  EXPECT_EQ(fm::describe(bag->ReadProperty("New")), "R8 2.25");
  EXPECT_EQ(bag->ReadProperty("ArrayIndex").to_i4(), 1);  // moved on by the value gathered at design time
  EXPECT_EQ(bag->ReadProperty("ClearOnOutput").to_bool(), false);

  auto empty = fm::ole::PropertyBag::create();
  Scene<CFMCollectorCtrl> loaded(true, empty.get());
  // Loading from a bag without ArrayIndex gives -1, while the page test below finds 0 on a new
  // block. Gathering still begins at index 0, as the end of this test shows.
  EXPECT_EQ(loaded.get("ArrayIndex").lVal, -1);
  EXPECT_EQ(fm::describe(loaded.get("New")), "R8 0");
  loaded.wire();
  loaded.put("New", fm::Variant(4));
  EXPECT_EQ(show(loaded.get("Array")), "I4 [0..0] 4");
}

// ---- FMPack ------------------------------------------------------------------------------------------------------

TEST(GatheringBlocks, PackEnlargesRows) {
  Scene<CFMPackCtrl> s;
  s.put("ClearOnOutput", fm::Variant(false));
  s.wire();
  wire_control_in(s);
  // Each input array becomes one row, and the rows wait until ControlIn is written.
  s.put("InputArray", vector_of<double>(VT_R8, {1, 2, 3}));
  s.put("InputArray", vector_of<double>(VT_R8, {4, 5, 6}));
  s.box.clear_trace();
  s.put("ControlIn", fm::Variant(true));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(show(s.get("Array")), "R8 [0..1] [0..2] 1 2 3 4 5 6");
  // ClearOnOutput is off, so this becomes a third row. Its five elements widen the array, the
  // shorter rows are filled up with 0, and the integers are converted to R8.
  s.put("InputArray", vector_of<std::int32_t>(VT_I4, {7, 8, 9, 10, 11}));
  EXPECT_EQ(show(s.get("Array")), "R8 [0..2] [0..4] 1 2 3 0 0 4 5 6 0 0 7 8 9 10 11");
  // A row starting above keeps every element at its (row, index).
  s.put("InputArray", vector_of<double>(VT_R8, {1, 2}, 4));
  // The new row has indexes 4 and 5 only, so all rows widen to six columns and its own columns 0
  // to 3 are 0.
  EXPECT_EQ(show(s.get("Array")),
            "R8 [0..3] [0..5] 1 2 3 0 0 0 4 5 6 0 0 0 7 8 9 10 11 0 0 0 0 0 1 2");
  // Ignored without a status: empty, two dimensions, a text that doesn't convert.
  const std::string before = show(s.get("Array"));
  for (const fm::Variant& row : {fm::Variant(), grid(1, 1), texts({"a"}), fm::Variant(vector_of<double>(VT_R8, {}))})
    s.put("InputArray", row);
  EXPECT_EQ(show(s.get("Array")), before);
  // Four rows were stored, 0 to 3. The ignored inputs must not move the row number on.
  EXPECT_EQ(s.get("ArrayNumber").lVal, 4);
  EXPECT_EQ(s.block->status_code(), S_OK);
  s.box.clear_trace();
  s.put("ClearArray", fm::Variant(1));
  EXPECT_EQ(s.trace(), kRun);
  EXPECT_EQ(fm::describe(s.get("Array")), "EMPTY");
  EXPECT_EQ(s.get("ArrayNumber").lVal, 0);
}

TEST(GatheringBlocks, PackClearsOnOutputAtTheNextRow) {
  Scene<CFMPackCtrl> s;
  // Gathering starts at row 1, so row 0 exists in the output but holds only zeros.
  s.put("ArrayNumber", fm::Variant(1));
  s.wire();
  std::vector<std::string> outputs;
  s.on("StatusReady", [&] { outputs.push_back(show(s.get("Array"))); });
  // A single value counts as a row with one element.
  s.put("InputArray", fm::Variant(5.0));
  EXPECT_EQ(s.get("ArrayNumber").lVal, 2);  // goes back to the start row only at the next row
  s.put("InputArray", fm::Variant(6.0));
  EXPECT_EQ(outputs, (std::vector<std::string>{"R8 [0..1] [0..0] 0 5", "R8 [0..1] [0..0] 0 6"}));
}

// ---- Pages -------------------------------------------------------------------------------------------------------

TEST(ArrayPages, ApplyWritesTheBoundProperties) {
  Scene<CFMCollectorCtrl> s(false);
  auto page = fm::make_object<CFMCollectorPropPage>();
  IUnknown* objects[] = {s.block->unknown()};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  // The page shows the block's current value once the object is set.
  EXPECT_EQ(page->text(CFMCollectorPropPage::IDC_ARRAYINDEX), "0");
  page->type(CFMCollectorPropPage::IDC_ARRAYINDEX, "4");
  page->check(CFMCollectorPropPage::IDC_CLEARONOUTPUT, false);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(s.get("ArrayIndex").lVal, 4);
  EXPECT_EQ(s.get("ClearOnOutput").boolVal, VARIANT_FALSE);

  Scene<CFMSubArrayCtrl> sub(false);
  auto sub_page = fm::make_object<CFMSubArrayPropPage>();
  IUnknown* sub_objects[] = {sub.block->unknown()};
  ASSERT_EQ(sub_page->SetObjects(1, sub_objects), S_OK);
  // The range is stored as typed. Clamping needs an array and happens when the block runs.
  sub_page->type(CFMSubArrayPropPage::IDC_STARTINDEX, "-3");
  sub_page->type(CFMSubArrayPropPage::IDC_ENDINDEX, "12");
  sub_page->type(CFMSubArrayPropPage::IDC_ARRAYNUMBER, "2");
  ASSERT_EQ(sub_page->Apply(), S_OK);
  EXPECT_EQ(sub.get("StartIndex").lVal, -3);
  EXPECT_EQ(sub.get("EndIndex").lVal, 12);
  EXPECT_EQ(sub.get("ArrayNumber").lVal, 2);
}

// ---- Registration ------------------------------------------------------------------------------------------------

TEST(ArrayBlocks, Registration) {
  ASSERT_EQ(fm::testing::register_deliverables({"FmMathCtrl"}), S_OK);
  // clsid and page are just the two hex digits in which these identities differ; guid below
  // completes them.
  struct Case {
    const char* name;
    const char* clsid;
    const char* page;
    LONG help;
  };
  const Case cases[] = {
      {"FMGetElement", "73", "74", 57}, {"FMSetElement", "6F", "70", 64}, {"FMSubArray", "7B", "7C", 65},
      {"FMUnpack", "83", "84", 68},     {"FMConcatArray", "77", "78", 54}, {"FMCollector", "6B", "6C", 53},
      {"FMPack", "7F", "80", 62},       {"FMMux", "17", "18", 60},         {"FMDemux", "1B", "1C", 55},
      {"FMAlarm", "13", "14", 52},
  };
  // For example, "73" gives an identity whose first field is 46482E73.
  auto guid = [](const char* x) { return "{46482E" + std::string(x) + "-5C9E-11D3-ABF8-0050DA0D35AC}"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    CLSID clsid{}, page{};
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16("FMMATHCTRL." + name + "Ctrl.1").c_str(), &clsid), S_OK);
    EXPECT_EQ(fm::guid_string(clsid), guid(c.clsid));
    ASSERT_EQ(CLSIDFromProgID(fm::utf8_to_utf16("FMMATHCTRL." + name + "PropPage.1").c_str(), &page), S_OK);
    EXPECT_EQ(fm::guid_string(page), guid(c.page));
    const std::string key = "CLSID\\" + guid(c.clsid);
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", ""), "132497");
    EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, key, ""), name + " Control");
    const fm::ctl::ControlClass k = fmmath_classes().control_class(name);
    // The page read through its registered name must be the only one in the class table, which
    // ties the registry and the table together.
    EXPECT_EQ(k.pages, std::vector<CLSID>{page});
    EXPECT_EQ(fmmath_classes().find(name)->help_context, c.help);
  }
}

}  // namespace
