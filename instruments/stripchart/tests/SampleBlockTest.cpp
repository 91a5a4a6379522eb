// Data values of the scope and the strip chart read as traces of samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/base/SampleBlock.h"
#include "platform/com/SafeArray.h"

namespace fmvi {
namespace {

// ---- Data values --------------------------------------------------------------------------------------------

// A (traces x samples) array whose element (t, s) is 100 t + s, of element type vt, lower bounds lb.
fm::Variant grid(VARTYPE vt, ULONG traces, ULONG samples, LONG lb_trace = 0, LONG lb_sample = 0) {
  fm::SafeArray a = fm::SafeArray::create(vt, {{traces, lb_trace}, {samples, lb_sample}});
  for (ULONG t = 0; t < traces; ++t)
    for (ULONG s = 0; s < samples; ++s) {
      // Indices count from the lower bounds, so with bounds of 1 the first element is at {1, 1}.
      // The value written depends on t and s alone, which lets arrays with different bounds share
      // one expected text.
      LONG idx[] = {LONG(t) + lb_trace, LONG(s) + lb_sample};
      fm::Variant x(double(100 * t + s));
      if (vt != VT_VARIANT) x.change_type(vt);
      // For VARIANT elements SafeArrayPutElement takes the address of the variant itself. For
      // numbers it takes the address of the value, and since the members of a VARIANT's union
      // start at the same address, &cVal serves whatever type change_type left there.
      SafeArrayPutElement(a.get(), idx, vt == VT_VARIANT ? static_cast<void*>(&x) : &x.cVal);
    }
  return fm::Variant(std::move(a));
}

// Builds a 1-D array by converting each double to vt. An empty list gives an array with an element
// type but no elements, which the refusal test uses.
fm::Variant vector_of(VARTYPE vt, std::vector<double> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(vt, ULONG(values.size()));
  for (LONG i = 0; i < LONG(values.size()); ++i) {
    fm::Variant x(values[std::size_t(i)]);
    x.change_type(vt);
    // A BSTR element is passed as the string pointer itself, not as the address of that pointer;
    // SafeArrayPutElement copies the string, so x still owns its own.
    SafeArrayPutElement(a.get(), &i, vt == VT_BSTR ? static_cast<void*>(x.bstrVal) : &x.cVal);
  }
  return fm::Variant(std::move(a));
}

// Puts a space before each sample and " |" between traces, so two traces without samples read " |"
// and no traces at all read "". Samples are cut to int, so the cases use whole numbers.
std::string text_of(const SampleBlock& b) {
  std::string s;
  for (std::size_t t = 0; t < b.traces; ++t) {
    s += t ? " |" : "";
    for (float x : b.trace(t)) s += " " + std::to_string(int(x));
  }
  return s;
}

// Reads each value with a limit of `keep` samples per trace and 32 traces. The limit drops samples
// from the front: 0 1 2 with keep 2 reads 1 2, in both traces alike. The odd lengths and starts
// are there to reach the tails left over after whole groups of samples.
TEST(SampleBlock, ReadsTracesOfEveryNumericShape) {
  fm::Variant by_ref_target = grid(VT_R4, 2, 2);
  fm::Variant null_array;
  null_array.vt = VT_ARRAY | VT_R8;
  fm::Variant by_ref;
  by_ref.vt = VT_BYREF | VT_VARIANT;
  // The reference holds just an address, so by_ref_target has to stay alive until the loop below
  // has read the case.
  by_ref.pvarVal = &by_ref_target;
  struct Case {
    const char* what;
    fm::Variant value;
    std::size_t keep;
    std::string expected;
  } cases[] = {
      {"2 x 3 R4", grid(VT_R4, 2, 3), 10, " 0 1 2 | 100 101 102"},
      {"2 x 3 R4, newest 2", grid(VT_R4, 2, 3), 2, " 1 2 | 101 102"},
      {"2 x 3 R8 from 1", grid(VT_R8, 2, 3, 1, 1), 10, " 0 1 2 | 100 101 102"},
      {"3 x 2 I2", grid(VT_I2, 3, 2), 10, " 0 1 | 100 101 | 200 201"},
      // Two R4 traces are split four samples at a time: a run of whole fours and a tail, from an odd start.
      {"2 x 11 R4, newest 9", grid(VT_R4, 2, 11), 9,
       " 2 3 4 5 6 7 8 9 10 | 102 103 104 105 106 107 108 109 110"},
      {"2 x 5 R8, newest 4", grid(VT_R8, 2, 5), 4, " 1 2 3 4 | 101 102 103 104"},
      {"3 x 3 R4, newest 2", grid(VT_R4, 3, 3), 2, " 1 2 | 101 102 | 201 202"},
      // Eight at a time for two R4 traces, four at a time for more traces and for 1-D R8, each with a tail.
      {"2 x 21 R4, newest 19", grid(VT_R4, 2, 21), 19,
       " 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 |"
       " 102 103 104 105 106 107 108 109 110 111 112 113 114 115 116 117 118 119 120"},
      {"3 x 8 R8, newest 7", grid(VT_R8, 3, 8), 7, " 1 2 3 4 5 6 7 | 101 102 103 104 105 106 107 | 201 202 203 204 205 206 207"},
      {"1-D R8 of 7, newest 6", vector_of(VT_R8, {1, 2, 3, 4, 5, 6, 7}), 6, " 2 3 4 5 6 7"},
      {"2 x 2 VARIANT", grid(VT_VARIANT, 2, 2), 10, " 0 1 | 100 101"},
      {"1-D R8 is trace 0", vector_of(VT_R8, {3, 4, 5}), 10, " 3 4 5"},
      {"1-D I4, newest 1", vector_of(VT_I4, {3, 4, 5}), 1, " 5"},
      {"a number", fm::Variant(std::int16_t(7)), 10, " 7"},
      {"a double", fm::Variant(2.0), 10, " 2"},
      {"by reference", std::move(by_ref), 10, " 0 1 | 100 101"},
      {"32 traces", grid(VT_R4, 32, 1), 10, " 0 | 100 | 200 | 300 | 400 | 500 | 600 | 700 | 800 | 900 | 1000 |"
                                            " 1100 | 1200 | 1300 | 1400 | 1500 | 1600 | 1700 | 1800 | 1900 |"
                                            " 2000 | 2100 | 2200 | 2300 | 2400 | 2500 | 2600 | 2700 | 2800 |"
                                            " 2900 | 3000 | 3100"},
      {"no samples", grid(VT_R4, 2, 0), 10, " |"},
      {"a null array", null_array, 10, ""},
  };
  for (const Case& c : cases) {
    SampleBlock b;
    // An assertion rather than an expectation, because the text of a block that failed to read
    // would mean nothing. The block is new for each case, so no samples carry over from the one
    // before.
    ASSERT_EQ(read_samples(c.value, c.keep, 32, b), SampleError::None) << c.what;
    EXPECT_EQ(text_of(b), c.expected) << c.what;
  }
}

// Checks which error each kind of bad value gives. The empty text array has no element to look at,
// so its element type alone must be enough to refuse it, and 33 traces is one more than the limit
// of 32 passed below.
TEST(SampleBlock, RefusesWhatIsNotTraces) {
  fm::SafeArray cube = fm::SafeArray::create(VT_R4, {{2, 0}, {2, 0}, {2, 0}});
  fm::Variant with_text = grid(VT_VARIANT, 1, 3);
  // The middle one of three elements becomes text, so a number comes before it and a check of the
  // first element alone would miss it.
  LONG at[] = {0, 1};
  fm::Variant word("x");
  SafeArrayPutElement(with_text.parray, at, &word);
  struct Case {
    const char* what;
    fm::Variant value;
    SampleError expected;
  } cases[] = {
      {"text", fm::Variant("1.5"), SampleError::NotNumber},
      {"empty", fm::Variant(), SampleError::NotNumber},
      {"boolean", fm::Variant(true), SampleError::NotNumber},
      {"text array", vector_of(VT_BSTR, {1, 2}), SampleError::NotNumber},
      {"empty text array", vector_of(VT_BSTR, {}), SampleError::NotNumber},
      {"a text element", std::move(with_text), SampleError::NotNumber},
      {"33 traces", grid(VT_R4, 33, 2), SampleError::TooManyTraces},
      {"3 dimensions", fm::Variant(std::move(cube)), SampleError::TooManyDimensions},
  };
  for (const Case& c : cases) {
    SampleBlock b;
    EXPECT_EQ(read_samples(c.value, 100, 32, b), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace fmvi
