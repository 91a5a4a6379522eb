// The caller-buffer rule: which variants give a buffer, and the element count a given array must hold.
#include "recorder/common/CallerBuffer.h"

#include "platform/com/SafeArray.h"

#include <gtest/gtest.h>

namespace {

// An array of `element` with 2 x 3 elements, so the whole count (not one dimension) is what is checked.
struct Fixture {
  fm::SafeArray words = fm::SafeArray::create(VT_I2, {{2}, {3}});
  fm::SafeArray doubles = fm::SafeArray::create(VT_R8, {{6}});
  // Kept as members because a by-reference variant stores the address of the array pointer, which
  // has to stay valid as long as the variant is used.
  SAFEARRAY* words_ref = words.get();
  SAFEARRAY* null_ref = nullptr;
  SHORT first = 0;
  double first_double = 0;

  // The variants made here only borrow their pointers: the fixture owns the arrays and must
  // outlive them.
  VARIANT direct(SAFEARRAY* psa, VARTYPE element) {
    VARIANT v{};
    v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v.parray = psa;
    return v;
  }
  VARIANT by_ref(SAFEARRAY** ppsa, VARTYPE element) {
    VARIANT v{};
    v.vt = static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | element);
    v.pparray = ppsa;
    return v;
  }
  VARIANT first_of(void* p, VARTYPE element) {
    VARIANT v{};
    v.vt = static_cast<VARTYPE>(VT_BYREF | element);
    v.byref = p;
    return v;
  }
};

TEST(CallerBuffer, WhichVariantsGiveABufferOfWords) {
  Fixture f;
  ASSERT_TRUE(f.words && f.doubles);
  // Results are compared with the array's own data pointer, so returning a copy would fail.
  void* data = f.words.get()->pvData;
  struct Case {
    const char* what;
    VARIANT v;
    LONG wanted;
    void* expected;
  };
  // A reference to one element says nothing about its length, so a count of 1000000 is accepted;
  // the pointer is compared and never read through. The count -5 is raised to 0, which each real
  // array meets. The null rows ask for 0 elements, so the null check and not the count has to
  // refuse them.
  const Case cases[] = {
      {"first element, any count", f.first_of(&f.first, VT_I2), 1000000, &f.first},
      {"array, exactly its count", f.direct(f.words.get(), VT_I2), 6, data},
      {"array, fewer than its count", f.direct(f.words.get(), VT_I2), 1, data},
      {"array, one too many", f.direct(f.words.get(), VT_I2), 7, nullptr},
      {"array by reference", f.by_ref(&f.words_ref, VT_I2), 6, data},
      {"array by reference, one too many", f.by_ref(&f.words_ref, VT_I2), 7, nullptr},
      {"negative count needs nothing", f.direct(f.words.get(), VT_I2), -5, data},
      {"null array", f.direct(nullptr, VT_I2), 0, nullptr},
      {"reference to a null array", f.by_ref(&f.null_ref, VT_I2), 0, nullptr},
      {"null reference", f.by_ref(nullptr, VT_I2), 0, nullptr},
      {"array of another type", f.direct(f.doubles.get(), VT_R8), 1, nullptr},
      {"first element of another type", f.first_of(&f.first_double, VT_R8), 1, nullptr},
      {"a plain short", fm::Variant(static_cast<SHORT>(4)), 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<void*>(recorder::caller_words(c.v, c.wanted)), c.expected) << c.what;
  }
}

TEST(CallerBuffer, TheElementTypeIsTheCallersChoice) {
  Fixture f;
  ASSERT_TRUE(f.doubles);
  const VARIANT v = f.direct(f.doubles.get(), VT_R8);
  EXPECT_EQ(recorder::caller_buffer<double>(v, VT_R8, 6), f.doubles.get()->pvData);
  EXPECT_EQ(recorder::caller_buffer<double>(v, VT_R8, 7), nullptr);
  // Refused for its type alone: six doubles would have more than enough elements.
  EXPECT_EQ(recorder::caller_buffer<std::int16_t>(v, VT_I2, 1), nullptr);
  const VARIANT first = f.first_of(&f.first_double, VT_R8);
  // 2^31 does not fit a LONG; the template takes its count as 64 bits unsigned, and a
  // first-element reference passes whatever the count.
  EXPECT_EQ(recorder::caller_buffer<double>(first, VT_R8, 1u << 31), &f.first_double);
}

}  // namespace
