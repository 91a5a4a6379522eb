/*
 * Checks how VARIANT values are copied, cleared, dereferenced and described, through the plain
 * functions and through the fm::Variant wrapper. The recurring question is ownership: copies of
 * text, arrays and objects must stand alone, while references are neither followed by a plain copy
 * nor freed by a clear. Failures are forced by refusing allocations or locking arrays, and the
 * destination must then still hold its old value. make_block supplies the two-dimensional float
 * array many tests use, and Counted exposes a reference count.
 */
#include "platform/com/Memory.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The numbering is a stored and wire format: tag loads read a VARTYPE from text.
static_assert(VT_EMPTY == 0 && VT_NULL == 1 && VT_I2 == 2 && VT_I4 == 3 && VT_R4 == 4 && VT_R8 == 5 && VT_CY == 6 &&
              VT_DATE == 7 && VT_BSTR == 8 && VT_DISPATCH == 9 && VT_ERROR == 10 && VT_BOOL == 11 &&
              VT_VARIANT == 12 && VT_UNKNOWN == 13 && VT_DECIMAL == 14 && VT_I1 == 16 && VT_UI1 == 17 &&
              VT_UI2 == 18 && VT_UI4 == 19 && VT_I8 == 20 && VT_INT == 22 && VT_UINT == 23 && VT_VOID == 24 &&
              VT_ARRAY == 0x2000 && VT_BYREF == 0x4000);

class Counted final : public fm::ComObject<IUnknown> {
 public:
  // Release returns the remaining count, so the pair reads it without changing it.
  ULONG refs() { AddRef(); return Release(); }
};

// Fills 868 floats with base plus position, so make_block(7.0f) holds 10 at index 3. Two blocks
// with different bases differ in each element.
fm::SafeArray make_block(float base) {
  auto a = fm::SafeArray::create(VT_R4, {{4}, {217}});
  auto data = a.elements<float>();
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = base + static_cast<float>(i);
  return a;
}

TEST(Variant, DecimalFillsTheWholeVariant) {
  // This size goes with 64-bit pointers.
  EXPECT_EQ(sizeof(VARIANT), 24u);
  VARIANT v;
  VariantInit(&v);
  DECIMAL d{};
  d.scale = 3;
  d.sign = DECIMAL_NEG;
  d.Hi32 = 7;
  d.Lo64 = 0x1122334455667788ull;
  v.decVal = d;
  v.vt = VT_DECIMAL;  // written after: vt shares its bytes with wReserved
  VARIANT copy;
  VariantInit(&copy);
  // A DECIMAL spreads over the type field's neighbours: scale, sign and Hi32 lie before the usual
  // 8-byte value. Copying only the type and that value would lose them, so each part is given a
  // nonzero value and checked.
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_EQ(copy.vt, VT_DECIMAL);
  EXPECT_EQ(copy.decVal.scale, 3);
  EXPECT_EQ(copy.decVal.sign, DECIMAL_NEG);
  EXPECT_EQ(copy.decVal.Hi32, 7u);
  EXPECT_EQ(copy.decVal.Lo64, 0x1122334455667788ull);
}

TEST(Variant, BoolKeepsAnySixteenBitValueThroughACopy) {
  // VARIANT_TRUE is -1, so 1 is neither of the two standard values, and a copy that normalised it
  // would change it.
  fm::Variant one = fm::Variant::boolean_raw(1);
  fm::Variant copy = one;
  EXPECT_EQ(copy.vt, VT_BOOL);
  EXPECT_EQ(copy.boolVal, 1);
  VARIANT raw;
  VariantInit(&raw);
  ASSERT_EQ(VariantCopy(&raw, &one), S_OK);
  EXPECT_EQ(raw.boolVal, 1);
  EXPECT_EQ(fm::Variant(true).boolVal, VARIANT_TRUE);
}

TEST(Variant, BlockArrayDeepCopiesIndependently) {
  fm::Variant original(make_block(0.5f));
  ASSERT_EQ(original.vt, VT_ARRAY | VT_R4);
  fm::Variant copy;
  ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
  ASSERT_NE(copy.parray, original.parray);
  ASSERT_NE(copy.parray->pvData, original.parray->pvData);

  // Writing to the original first catches shared data even if the freed memory happened to keep
  // its contents.
  static_cast<float*>(original.parray->pvData)[5] = -1.0f;
  original.clear();  // the copy must not depend on the original's storage

  EXPECT_EQ(fm::describe(copy), "ARRAY|R4 [4x217]");
  const auto* data = static_cast<const float*>(copy.parray->pvData);
  for (int i = 0; i < 4 * 217; ++i) ASSERT_EQ(data[i], 0.5f + static_cast<float>(i)) << i;
}

TEST(Variant, CopyGivesOwnTextAndCountsReferences) {
  auto obj = fm::make_object<Counted>();
  const ULONG before = obj->refs();
  {
    fm::Variant v(static_cast<IUnknown*>(obj.get()));
    EXPECT_EQ(obj->refs(), before + 1);
    fm::Variant c = v;
    EXPECT_EQ(obj->refs(), before + 2);
    // A move hands over the reference, so the count stays the same and the source ends empty.
    fm::Variant moved = std::move(c);
    EXPECT_EQ(obj->refs(), before + 2);
    EXPECT_TRUE(c.is_empty());
  }
  EXPECT_EQ(obj->refs(), before);

  fm::Variant text("Value");
  fm::Variant text_copy = text;
  // Each VARIANT frees its own string, so sharing one pointer would free it twice.
  EXPECT_NE(text_copy.bstrVal, text.bstrVal);
  EXPECT_EQ(fm::describe(text_copy), "BSTR \"Value\"");

  // A copy onto itself keeps the value.
  ASSERT_EQ(VariantCopy(&text, &text), S_OK);
  EXPECT_EQ(fm::describe(text), "BSTR \"Value\"");
}

TEST(Variant, FailedCopyLeavesTheDestinationAsItWas) {
  fm::Variant source(make_block(1.0f));
  fm::Variant dest(std::int32_t(42));
  // Copying an array allocates a descriptor and then the data; the two rounds refuse each in turn.
  // The old value may therefore be dropped only once the new copy is complete.
  for (int skip = 0; skip < 2; ++skip) {
    fm::AllocationFailure fail(skip);
    EXPECT_EQ(VariantCopy(&dest, &source), E_OUTOFMEMORY) << skip;
  }
  EXPECT_EQ(fm::describe(dest), "I4 42");
  fm::Variant text("abc");
  {
    fm::AllocationFailure fail;
    EXPECT_EQ(VariantCopy(&dest, &text), E_OUTOFMEMORY);
  }
  EXPECT_EQ(fm::describe(dest), "I4 42");
}

TEST(Variant, CopyFromWritesASameShapeArrayOfNumbersInPlace) {
  // In place, the copy needs no memory: it succeeds with every allocation refused. Any other array is a new
  // copy, as VariantCopy makes it; either way the result is the source's own copy.
  auto text_vector = [](const char16_t* a) {
    fm::SafeArray v = fm::SafeArray::create_vector(VT_BSTR, 2);
    // New BSTR elements are null, so strings can be stored straight into the slots; the array then
    // owns and frees them.
    auto e = v.elements<BSTR>();
    e[0] = SysAllocString(a);
    e[1] = SysAllocString(u"b");
    return fm::Variant(std::move(v));
  };
  // in_place says whether copy_from can reuse the destination's array, which takes the same
  // element type, counts and lower bounds, and elements that are plain numbers.
  struct Case {
    const char* name;
    fm::Variant dest, source;
    bool in_place;
    const char* described;
  };
  Case cases[] = {
      {"same shape", fm::Variant(make_block(0.0f)), fm::Variant(make_block(7.0f)), true, "ARRAY|R4 [4x217]"},
      {"other lower bound", fm::Variant(make_block(0.0f)),
       fm::Variant(fm::SafeArray::create(VT_R4, {{4, 1}, {217}})), false, "ARRAY|R4 [4@1x217]"},
      {"other length", fm::Variant(fm::SafeArray::create_vector(VT_R4, 3)),
       fm::Variant(fm::SafeArray::create_vector(VT_R4, 4)), false, "ARRAY|R4 [4]"},
      {"other type", fm::Variant(fm::SafeArray::create_vector(VT_R4, 2)),
       fm::Variant(fm::SafeArray::create_vector(VT_I4, 2)), false, "ARRAY|I4 [2]"},
      {"texts", text_vector(u"x"), text_vector(u"a"), false, "ARRAY|BSTR [2]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Refuses the next 1000 allocations from the first on, so E_OUTOFMEMORY shows that a new
      // array was attempted and S_OK that the old one was reused.
      fm::AllocationFailure refuse(0, 1000);
      EXPECT_EQ(c.dest.copy_from(c.source), c.in_place ? S_OK : E_OUTOFMEMORY);
    }
    ASSERT_EQ(c.dest.copy_from(c.source), S_OK);
    EXPECT_EQ(fm::describe(c.dest), c.described);
    // Even when written in place, the two must remain separate arrays, or both would free the same
    // one.
    ASSERT_NE(c.dest.parray, c.source.parray);
    // Text elements are pointers, so comparing bytes would compare addresses, which have to
    // differ.
    if (c.source.parray->fFeatures & FADF_BSTR) continue;  // texts: their own strings, below
    // For the block this is 868 elements of 4 bytes, 3472 in all.
    const std::size_t bytes = fm::safearray_count(c.source.parray) * c.source.parray->cbElements;
    ASSERT_EQ(std::memcmp(c.dest.parray->pvData, c.source.parray->pvData, bytes), 0);
  }
  // The source stays the source's: changing it afterwards changes nothing in the copy.
  Case& same = cases[0];
  static_cast<float*>(same.source.parray->pvData)[3] = -1.0f;
  // The source held 7 + 3 = 10 here when it was copied.
  EXPECT_EQ(static_cast<const float*>(same.dest.parray->pvData)[3], 10.0f);
  EXPECT_EQ(std::u16string_view(static_cast<BSTR*>(cases[4].dest.parray->pvData)[0]), u"a");
  EXPECT_NE(static_cast<BSTR*>(cases[4].dest.parray->pvData)[0], static_cast<BSTR*>(cases[4].source.parray->pvData)[0]);
}

TEST(Variant, CopyFromLeavesALockedArrayAlone) {
  // Whoever locked the array reads it meanwhile: it is neither overwritten nor released.
  fm::Variant dest(make_block(0.0f));
  const fm::Variant source(make_block(7.0f));
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(dest.parray, &data), S_OK);
  // Type and shape match, so only the lock stands in the way of an in-place copy.
  EXPECT_EQ(dest.copy_from(source), DISP_E_ARRAYISLOCKED);
  // The pointer obtained under the lock must still be valid and show the old value, 0 + 3.
  EXPECT_EQ(static_cast<const float*>(data)[3], 3.0f);
  ASSERT_EQ(SafeArrayUnaccessData(dest.parray), S_OK);
  // The same call succeeds once the lock is gone, so the refusal left the destination usable.
  ASSERT_EQ(dest.copy_from(source), S_OK);
  EXPECT_EQ(static_cast<const float*>(dest.parray->pvData)[3], 10.0f);
}

TEST(Variant, ClearReleasesOwnedValuesButNotReferredOnes) {
  auto obj = fm::make_object<Counted>();
  const ULONG before = obj->refs();
  IUnknown* p = obj.get();
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BYREF | VT_UNKNOWN;
  byref.ppunkVal = &p;
  // Clearing a by-reference VARIANT only forgets the pointer. Releasing the object would take away
  // a reference that belongs to obj.
  EXPECT_EQ(VariantClear(&byref), S_OK);
  EXPECT_EQ(byref.vt, VT_EMPTY);
  EXPECT_EQ(obj->refs(), before);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  bad.vt = VT_VARIANT;  // a VARIANT holds another only by reference or in an array
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);

  // A locked array cannot be destroyed, so the VARIANT keeps it.
  fm::Variant locked(make_block(0));
  SafeArrayLock(locked.parray);
  EXPECT_EQ(VariantClear(&locked), DISP_E_ARRAYISLOCKED);
  // After the refusal the VARIANT still owns the array, so its destructor can free it once it is
  // unlocked.
  EXPECT_TRUE(locked.is_array());
  SafeArrayUnlock(locked.parray);
}

TEST(Variant, CopyIndCopiesTheReferredValue) {
  LONG l = 7;
  BSTR text = SysAllocString(u"referred");
  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_R8;
  inner.dblVal = 2.5;
  // Detached from its wrapper because the reference below needs the address of a SAFEARRAY
  // pointer; the test destroys the array itself.
  SAFEARRAY* arr = make_block(3.0f).detach();
  VARIANT_BOOL flag = 1;
  struct Case { VARTYPE vt; void* ref; const char* expected; };
  // Each reference points at a variable of the named type, so text and arrays are reached through
  // a pointer to their pointer. The VARIANT case is followed to the value inside it, giving R8 and
  // not a nested VARIANT.
  const Case cases[] = {
      {VT_BYREF | VT_I4, &l, "I4 7"},
      {VT_BYREF | VT_BSTR, &text, "BSTR \"referred\""},
      {VT_BYREF | VT_VARIANT, &inner, "R8 2.5"},
      {VT_BYREF | VT_BOOL, &flag, "BOOL 1"},
      {VT_BYREF | VT_ARRAY | VT_R4, &arr, "ARRAY|R4 [4x217]"},
  };
  for (const auto& c : cases) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = c.vt;
    ref.byref = c.ref;
    fm::Variant out;
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK) << fm::vartype_name(c.vt);
    EXPECT_EQ(fm::describe(out), c.expected);
    fm::Variant shallow;
    // shallow borrows the variable it refers to, so its destruction at the end of the round frees
    // neither the text nor the array.
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.vt, c.vt);  // a plain copy keeps the reference
    EXPECT_EQ(shallow.byref, c.ref);
  }
  fm::Variant text_copy;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  VariantCopyInd(&text_copy, &ref);
  // The copy has its own string, so text can be freed here and text_copy frees its own later.
  EXPECT_NE(text_copy.bstrVal, text);
  SysFreeString(text);
  SafeArrayDestroy(arr);
  // A reference with no target is refused as an invalid argument instead of being followed.
  ref.byref = nullptr;
  EXPECT_EQ(VariantCopyInd(&text_copy, &ref), E_INVALIDARG);
}

TEST(Variant, WrapperConstructorsAndDescriptions) {
  struct Case { fm::Variant v; const char* expected; };
  // Descriptions show the type and then the value. The 64-bit case is 2^40, too large for 32 bits;
  // the bytes C2 B5 are one UTF-8 character that must survive conversion to a wide string and
  // back; 3@1 means three elements starting at index 1.
  const Case cases[] = {
      {fm::Variant(), "EMPTY"},
      {fm::Variant::null(), "NULL"},
      {fm::Variant(std::int16_t(-3)), "I2 -3"},
      {fm::Variant(5), "I4 5"},
      {fm::Variant(std::uint8_t(200)), "UI1 200"},
      {fm::Variant(std::int64_t(1) << 40), "I8 1099511627776"},
      {fm::Variant(2.5f), "R4 2.5"},
      {fm::Variant(0.1), "R8 0.1"},
      {fm::Variant(false), "BOOL 0"},
      {fm::Variant(u"wide"), "BSTR \"wide\""},
      {fm::Variant(std::string("\xC2\xB5V")), "BSTR \"\xC2\xB5V\""},
      {fm::Variant::missing(), "ERROR 0x80020004"},
      {fm::Variant(fm::SafeArray::create(VT_BSTR, {{3, 1}})), "ARRAY|BSTR [3@1]"},
      {fm::Variant(static_cast<IUnknown*>(nullptr)), "UNKNOWN nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(fm::describe(c.v), c.expected);
  EXPECT_TRUE(fm::is_missing_arg(fm::Variant::missing()));
  // A missing argument is one particular error code, so a VARIANT holding some other error does
  // not count as missing.
  EXPECT_FALSE(fm::is_missing_arg(fm::Variant::error(E_FAIL)));

  VARIANT raw = fm::Variant("handed over").detach();
  // adopt empties raw as it takes the string, which leaves a single owner to free it.
  fm::Variant back = fm::Variant::adopt(raw);
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(back.to_text(), "handed over");
}

}  // namespace
