/*
 * Exercises the SAFEARRAY functions and the owning fm::SafeArray wrapper over them: element order,
 * bounds, element types, copying, resizing, locking and allocation failure. Many tests write
 * through the plain functions and read back through the wrapper or the raw data, so both views
 * must agree on layout. Ownership is checked by destroying the original before reading the copy,
 * or by watching an object's reference count.
 */
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

#include <gtest/gtest.h>

namespace {

// These two helpers use EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value; a failed call is reported and gives 0.
LONG ubound(SAFEARRAY* a, UINT d) { LONG u = 0; EXPECT_EQ(SafeArrayGetUBound(a, d, &u), S_OK); return u; }
LONG lbound(SAFEARRAY* a, UINT d) { LONG l = 0; EXPECT_EQ(SafeArrayGetLBound(a, d, &l), S_OK); return l; }

TEST(SafeArray, FirstIndexVariesFastest) {
  // [channel, sample] with bounds that are not 0, so an index mix-up shows.
  const SAFEARRAYBOUND b[] = {{4, 1}, {217, 5}};
  // Each bound is a count and a lower bound, so channels run from 1 to 4 and samples from 5 to
  // 221.
  SAFEARRAY* a = SafeArrayCreate(VT_R4, 2, b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 2u);
  EXPECT_EQ(lbound(a, 1), 1);
  EXPECT_EQ(ubound(a, 1), 4);
  EXPECT_EQ(lbound(a, 2), 5);
  EXPECT_EQ(ubound(a, 2), 221);
  // The descriptor keeps the last dimension first.
  EXPECT_EQ(a->rgsabound[0].cElements, 217u);
  EXPECT_EQ(a->rgsabound[0].lLbound, 5);

  for (LONG s = 5; s <= 221; ++s)
    for (LONG c = 1; c <= 4; ++c) {
      const LONG idx[] = {c, s};
      // The value encodes both indices, for example channel 2 of sample 5 gives 2005. These whole
      // numbers are exact in a float, so plain equality works.
      const float value = static_cast<float>(c * 1000 + s);
      ASSERT_EQ(SafeArrayPutElement(a, idx, &value), S_OK);
    }
  float* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 1005.0f);
  EXPECT_EQ(data[1], 2005.0f);  // the next channel of the same sample
  EXPECT_EQ(data[4], 1006.0f);
  // The last sample and channel land at 216 * 4 + 3 = 867, the end of the 868 elements.
  EXPECT_EQ(data[(221 - 5) * 4 + 3], 4221.0f);
  // SafeArrayAccessData holds a lock, so destroying is refused until the matching
  // SafeArrayUnaccessData.
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(a);

  // Each pair steps one past a single bound: channel 0 and 5, then sample 4 and 222.
  const LONG outside[][2] = {{0, 5}, {5, 5}, {1, 4}, {1, 222}};
  for (const auto& idx : outside) {
    float f;
    EXPECT_EQ(SafeArrayGetElement(a, idx, &f), DISP_E_BADINDEX);
  }
  LONG u;
  // Dimensions are numbered from 1, so both 0 and 3 are out of range for two dimensions.
  EXPECT_EQ(SafeArrayGetUBound(a, 3, &u), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(a, 0, &u), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, OneDimensionalArrayHasNoSecondBound) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_I4, 10, 0);
  // The preset value shows that a failed call leaves its output untouched.
  LONG u = 123;
  EXPECT_EQ(SafeArrayGetUBound(a.get(), 2, &u), DISP_E_BADINDEX);
  EXPECT_EQ(u, 123);
  EXPECT_EQ(a.ubound(1), 9);
  // The wrapper answers a count of 0 for a dimension that does not exist, where the plain function
  // returns an error.
  EXPECT_EQ(a.count(2), 0u);
}

TEST(SafeArray, ElementTypesAndSizes) {
  struct Case { VARTYPE vt; UINT size; };
  const Case cases[] = {{VT_R4, 4}, {VT_R8, 8}, {VT_I2, 2}, {VT_I4, 4}, {VT_UI2, 2}, {VT_UI1, 1}, {VT_BOOL, 2},
                        {VT_BSTR, sizeof(BSTR)}, {VT_VARIANT, sizeof(VARIANT)}, {VT_DECIMAL, 16}, {VT_CY, 8},
                        {VT_DATE, 8}, {VT_UNKNOWN, sizeof(void*)}, {VT_ERROR, 4}, {VT_I8, 8}};
  for (const auto& c : cases) {
    fm::SafeArray a = fm::SafeArray::create_vector(c.vt, 3);
    ASSERT_TRUE(a) << fm::vartype_name(c.vt);
    EXPECT_EQ(SafeArrayGetElemsize(a.get()), c.size);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
  }
  // Types that cannot be elements are refused at creation, VT_ARRAY combined with an element type
  // among them.
  for (VARTYPE bad : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_VOID), VARTYPE(VT_ARRAY | VT_I4)})
    EXPECT_EQ(SafeArrayCreateVector(bad, 0, 3), nullptr) << bad;
}

TEST(SafeArray, TextAndVariantElementsAreCopiedInAndOut) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_BSTR, 2, 1);
  BSTR put = SysAllocString(u"cell");
  const LONG one[] = {1};
  // A BSTR is passed as the pointer itself, unlike numbers, which are passed by address. Reading
  // it back below does take the address of a BSTR.
  ASSERT_EQ(SafeArrayPutElement(a.get(), one, put), S_OK);
  SysFreeString(put);  // the array holds its own copy
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(a.get(), one, &got), S_OK);
  EXPECT_EQ(fm::bstr_view(got), u"cell");
  // The caller gets a string of its own; were it the array's, freeing it here would leave a
  // dangling element.
  EXPECT_NE(got, *a.at<BSTR>({1}));
  SysFreeString(got);

  fm::SafeArray v = fm::SafeArray::create(VT_VARIANT, {{2}, {2}});
  fm::Variant text("x");
  const LONG idx[] = {1, 1};
  ASSERT_EQ(SafeArrayPutElement(v.get(), idx, &text), S_OK);
  fm::Variant out;
  // raw goes in uninitialised, so the call must fill it without clearing old contents. The wrapper
  // then adopts it and frees the text.
  VARIANT raw;
  ASSERT_EQ(SafeArrayGetElement(v.get(), idx, &raw), S_OK);
  out = fm::Variant::adopt(raw);
  EXPECT_EQ(fm::describe(out), "BSTR \"x\"");
  EXPECT_EQ(fm::describe(*v.at<VARIANT>({1, 1})), "BSTR \"x\"");

  fm::SafeArray d = fm::SafeArray::create_vector(VT_DECIMAL, 1);
  DECIMAL dec{};
  dec.scale = 2;
  dec.Lo64 = 12345;
  // Hi32 is set as well as Lo64, so a copy that moved only 64 bits of the number would be caught.
  dec.Hi32 = 9;
  const LONG zero[] = {0};
  ASSERT_EQ(SafeArrayPutElement(d.get(), zero, &dec), S_OK);
  HRESULT hr;
  fm::SafeArray dc = fm::SafeArray::copy_of(d.get(), &hr);
  DECIMAL back{};
  ASSERT_EQ(SafeArrayGetElement(dc.get(), zero, &back), S_OK);
  EXPECT_EQ(back.scale, 2);
  EXPECT_EQ(back.Lo64, 12345u);
  EXPECT_EQ(back.Hi32, 9u);
}

TEST(SafeArray, CopyIsDeep) {
  // Columns run from 0 to 1 and rows from 1 to 3; each text names its own indices, so a misplaced
  // element shows.
  fm::SafeArray a = fm::SafeArray::create(VT_BSTR, {{2, 0}, {3, 1}});
  for (LONG r = 1; r <= 3; ++r)
    for (LONG c = 0; c <= 1; ++c) {
      const LONG idx[] = {c, r};
      fm::Bstr text(std::to_string(c) + "," + std::to_string(r));
      SafeArrayPutElement(a.get(), idx, text.get());
    }
  fm::SafeArray copy = fm::SafeArray::copy_of(a.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.dims(), 2u);
  EXPECT_EQ(copy.lbound(2), 1);
  // The original is destroyed first, so a copy that shared its strings would now read freed
  // memory.
  a.reset();
  EXPECT_EQ(fm::bstr_view(*copy.at<BSTR>({1, 3})), u"1,3");
}

class Counted final : public fm::ComObject<IUnknown> {
 public:
  // Release returns the count that remains, so this pair reads the current count and leaves it
  // unchanged.
  ULONG refs() { AddRef(); return Release(); }
};

TEST(SafeArray, InterfacesAndNestedArraysAreOwnedByEachCopy) {
  auto obj = fm::make_object<Counted>();
  const ULONG before = obj->refs();
  {
    fm::SafeArray objects = fm::SafeArray::create_vector(VT_UNKNOWN, 2);
    const LONG idx[] = {1};
    // As with a BSTR, the interface pointer itself is passed; the array takes its own reference.
    ASSERT_EQ(SafeArrayPutElement(objects.get(), idx, static_cast<IUnknown*>(obj.get())), S_OK);
    EXPECT_EQ(obj->refs(), before + 1);
    fm::SafeArray copy = fm::SafeArray::copy_of(objects.get());
    EXPECT_EQ(obj->refs(), before + 2);
    IUnknown* got = nullptr;
    // The pointer read out carries a reference that the caller must release.
    ASSERT_EQ(SafeArrayGetElement(copy.get(), idx, &got), S_OK);
    EXPECT_EQ(got, obj.get());
    got->Release();
    ASSERT_EQ(copy.redim_last(1, 0), S_OK);  // cutting the element releases it
    EXPECT_EQ(obj->refs(), before + 1);
  }
  EXPECT_EQ(obj->refs(), before);

  // A VARIANT array holding text and a block array: the copy owns everything it reaches.
  fm::SafeArray outer = fm::SafeArray::create_vector(VT_VARIANT, 2);
  *outer.at<VARIANT>({0}) = fm::Variant("label").detach();
  fm::SafeArray inner = fm::SafeArray::create(VT_R4, {{4}, {217}});
  // Index 867 is the last of the 4 * 217 elements, so the nested block must be copied to its end.
  inner.elements<float>()[867] = 9.5f;
  *outer.at<VARIANT>({1}) = fm::Variant(std::move(inner)).detach();
  fm::Variant whole(std::move(outer));
  fm::Variant copy = whole;
  // Clearing the original frees its text and its nested array, so the checks below read only what
  // the copy owns.
  whole.clear();
  SAFEARRAY* copied = copy.parray;
  EXPECT_EQ(fm::describe(*static_cast<VARIANT*>(copied->pvData)), "BSTR \"label\"");
  const VARIANT& block = static_cast<VARIANT*>(copied->pvData)[1];
  EXPECT_EQ(fm::describe(block), "ARRAY|R4 [4x217]");
  EXPECT_EQ(static_cast<float*>(block.parray->pvData)[867], 9.5f);
}

TEST(SafeArray, RedimOfTheLastDimensionKeepsContents) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_BSTR, 3);
  for (LONG i = 0; i < 3; ++i) {
    fm::Bstr t(std::to_string(i));
    const LONG idx[] = {i};
    SafeArrayPutElement(a.get(), idx, t.get());
  }
  // redim_last takes the new element count and the new lower bound of the last dimension.
  ASSERT_EQ(a.redim_last(5, 0), S_OK);
  EXPECT_EQ(a.ubound(1), 4);
  EXPECT_EQ(fm::bstr_view(*a.at<BSTR>({2})), u"2");
  EXPECT_EQ(*a.at<BSTR>({4}), nullptr);  // grown elements start empty
  ASSERT_EQ(a.redim_last(1, 0), S_OK);   // the cut elements are freed (the sanitizer build checks)
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(fm::bstr_view(*a.at<BSTR>({0})), u"0");

  // Rows of a [column, row] array: whole rows come and go.
  fm::SafeArray g = fm::SafeArray::create(VT_I4, {{3}, {2, 1}});
  auto cells = g.elements<LONG>();
  // Each cell holds its own position. Rows start at 1, so [2, 2] is cell 2 + (2 - 1) * 3 = 5, and
  // that value must stay put when rows are added.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<LONG>(i);
  ASSERT_EQ(g.redim_last(4, 1), S_OK);
  EXPECT_EQ(g.ubound(2), 4);
  EXPECT_EQ(*g.at<LONG>({2, 2}), 5);
  EXPECT_EQ(*g.at<LONG>({0, 4}), 0);
  ASSERT_EQ(g.redim_last(1, 1), S_OK);
  EXPECT_EQ(g.size(), 3u);
  EXPECT_EQ(*g.at<LONG>({2, 1}), 2);
  // An array may shrink to no rows and grow again; the new rows start at zero, and the lower bound
  // may change in the same call.
  ASSERT_EQ(g.redim_last(0, 1), S_OK);
  EXPECT_EQ(g.size(), 0u);
  ASSERT_EQ(g.redim_last(2, 0), S_OK);
  EXPECT_EQ(*g.at<LONG>({2, 1}), 0);

  // Resizing may move or free the data, so it is refused while a lock is held.
  SafeArrayLock(g.get());
  EXPECT_EQ(g.redim_last(9, 0), DISP_E_ARRAYISLOCKED);
  SafeArrayUnlock(g.get());
}

TEST(SafeArray, ThreeAndZeroDimensions) {
  fm::SafeArray cube = fm::SafeArray::create(VT_R8, {{2}, {3}, {4, -1}});
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube.dims(), 3u);
  EXPECT_EQ(cube.size(), 24u);
  double* first = cube.at<double>({0, 0, -1});
  // With sizes 2, 3 and 4 and a last lower bound of -1, this is 1 + 2 * 2 + 3 * 6 = 23, the last
  // of 24 elements.
  EXPECT_EQ(cube.at<double>({1, 2, 2}) - first, 23);
  EXPECT_EQ(cube.at<double>({0, 1, -1}) - first, 2);

  // An array without dimensions is valid but holds no elements. It can be copied, but it has no
  // last dimension to resize.
  fm::SafeArray none = fm::SafeArray::adopt(SafeArrayCreate(VT_VARIANT, 0, nullptr));
  ASSERT_TRUE(none);
  EXPECT_EQ(SafeArrayGetDim(none.get()), 0u);
  EXPECT_EQ(none.size(), 0u);
  LONG l;
  EXPECT_EQ(SafeArrayGetLBound(none.get(), 1, &l), DISP_E_BADINDEX);
  const SAFEARRAYBOUND b{1, 0};
  EXPECT_EQ(SafeArrayRedim(none.get(), &b), E_INVALIDARG);
  fm::SafeArray copy = fm::SafeArray::copy_of(none.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.dims(), 0u);
}

TEST(SafeArray, AllocationFailureIsReportedAndLeaksNothing) {
  {
    // The number is how many allocations succeed before one is refused, so 0 fails the very first.
    fm::AllocationFailure fail(0);
    EXPECT_EQ(SafeArrayCreateVector(VT_R4, 0, 868), nullptr);
  }
  {
    fm::AllocationFailure fail(1);  // descriptor succeeds, data fails
    EXPECT_EQ(SafeArrayCreateVector(VT_R4, 0, 868), nullptr);
  }
  fm::SafeArray texts = fm::SafeArray::create_vector(VT_BSTR, 4);
  for (LONG i = 0; i < 4; ++i) {
    fm::Bstr t("t");
    const LONG idx[] = {i};
    SafeArrayPutElement(texts.get(), idx, t.get());
  }
  // Raising skip moves the failure from the descriptor to the data and on into the string copies,
  // where the strings already copied must be freed again.
  for (int skip = 0; skip < 5; ++skip) {
    // The non-null start value shows that a failed copy sets its output to null.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(1);
    fm::AllocationFailure fail(skip);
    EXPECT_EQ(SafeArrayCopy(texts.get(), &out), E_OUTOFMEMORY) << skip;
    EXPECT_EQ(out, nullptr);
  }
  {
    fm::AllocationFailure fail;
    EXPECT_EQ(texts.redim_last(100, 0), E_OUTOFMEMORY);
  }
  // A failed resize must leave the old elements in place and readable.
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_EQ(fm::bstr_view(*texts.at<BSTR>({3})), u"t");
}

}  // namespace
