// What a Data put becomes: shapes, element types, lower bounds, refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/scope/ScopePlots.h"
#include "instruments/scope/tests/ScopeArrays.h"

namespace fmvi {
namespace {

using test::plot_array;

// Puts arrays of many shapes and element types into ScopePlots::assign, then checks the answer and
// the stored singles. This function gives each element a value that tells its position, so 10003
// can only be plot 1, point 3, and swapped dimensions show at once. shape sums up the counts as
// plots x points. The refusal tests load a good array first, to see that it survives the bad one.
double code(long p, long i) { return p * 10000.0 + i; }

std::string shape(const ScopePlots& plots) {
  return std::to_string(plots.plot_count()) + "x" + std::to_string(plots.point_count());
}

TEST(ScopePlots, AcceptedShapesAndTypes) {
  // The 32 plots of the I4 case are the most that are accepted, since 33 are refused further down.
  // The I2 case stays within 16 bits: its largest element is 20004.
  struct Case {
    const char* what;
    fm::Variant value;
    std::string shape;
  } cases[] = {
      {"2 x 1001 R4", plot_array(VT_R4, 2, 1001, code), "2x1001"},
      {"1-D R8", plot_array(VT_R8, 0, 300, code), "1x300"},
      {"I2", plot_array(VT_I2, 3, 5, code), "3x5"},
      {"I4", plot_array(VT_I4, 32, 4, code), "32x4"},
      {"CY", plot_array(VT_CY, 1, 4, code), "1x4"},
      {"VARIANT of R8", plot_array(VT_VARIANT, 2, 3, code), "2x3"},
      {"lower bound 5", plot_array(VT_R4, 2, 7, code, 5), "2x7"},
  };
  for (Case& c : cases) {
    ScopePlots plots;
    ASSERT_EQ(plots.assign(c.value), DataRefusal::None) << c.what;
    EXPECT_EQ(shape(plots), c.shape) << c.what;
    // Plot p, point i holds element (p, i) counted from each dimension's lower bound.
    const std::size_t last = plots.point_count() - 1;
    const std::size_t top = plots.plot_count() - 1;
    EXPECT_EQ(plots.plot(top)[last], static_cast<float>(code(plots.plot_count() == 1 ? 0 : long(top), long(last))))
        << c.what;
    // Element (0, 1) is 1, whereas reading the two dimensions the wrong way round would give 10000
    // here.
    EXPECT_EQ(plots.plot(0)[1], 1.0f) << c.what;
  }
}

TEST(ScopePlots, ByReferenceArrayIsRead) {
  // Two references have to be followed: outer points to ref, and ref points to the array pointer
  // inside a. Only a owns the array, so it must outlive the assign, and the two plain VARIANTs
  // need no clearing.
  fm::Variant a = plot_array(2, 4, code);
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_ARRAY | VT_R4;
  ref.pparray = &a.parray;
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &ref;
  ScopePlots plots;
  ASSERT_EQ(plots.assign(outer), DataRefusal::None);
  EXPECT_EQ(plots.plot(1)[3], 10003.0f);
}

TEST(ScopePlots, RefusalsLeaveThePlots) {
  fm::Variant texts(fm::SafeArray::create(VT_BSTR, {{3}}));
  fm::Variant mixed = plot_array(VT_VARIANT, 0, 3, code);
  {
    fm::Variant word("x");
    // VariantCopy makes its own copy of the string, so word may go at the end of the block. The
    // text is the last element, so the refusal comes after two good numbers and must still leave
    // the earlier plots whole.
    VariantCopy(&static_cast<VARIANT*>(mixed.parray->pvData)[2], &word);
  }
  struct Case {
    const char* what;
    fm::Variant value;
    DataRefusal refusal;
  } cases[] = {
      {"a scalar", fm::Variant(5.0), DataRefusal::NotAnArray},
      {"empty", fm::Variant(), DataRefusal::NotAnArray},
      {"33 plots", plot_array(33, 4, code), DataRefusal::TooManyPlots},
      {"3-D", fm::Variant(fm::SafeArray::create(VT_R4, {{2}, {2}, {2}})), DataRefusal::TooManyDimensions},
      {"texts", std::move(texts), DataRefusal::NotNumeric},
      {"a text among numbers", std::move(mixed), DataRefusal::NotNumeric},
  };
  for (Case& c : cases) {
    ScopePlots plots;
    // Every case starts from known 2x5 plots, so a refusal that cleared or partly overwrote them
    // would show in the shape or in the last element.
    ASSERT_EQ(plots.assign(plot_array(2, 5, code)), DataRefusal::None);
    EXPECT_EQ(plots.assign(c.value), c.refusal) << c.what;
    EXPECT_EQ(shape(plots), "2x5") << c.what;
    EXPECT_EQ(plots.plot(1)[4], 10004.0f) << c.what;
  }
}

TEST(ScopePlots, EachPutReplacesEveryPlot) {
  ScopePlots plots;
  ASSERT_EQ(plots.assign(plot_array(7, 50, code)), DataRefusal::None);
  // Fewer plots and fewer points than before, so anything left over from the 7x50 put would show
  // in the shape.
  ASSERT_EQ(plots.assign(plot_array(VT_R8, 0, 20, [](long, long i) { return -i; })), DataRefusal::None);
  EXPECT_EQ(shape(plots), "1x20");
  EXPECT_EQ(plots.plot(0)[19], -19.0f);
  // An array without elements clears them.
  ASSERT_EQ(plots.assign(fm::Variant(fm::SafeArray::create_vector(VT_R4, 0))), DataRefusal::None);
  EXPECT_TRUE(plots.empty());
  EXPECT_EQ(plots.plot_count(), 0u);
}

TEST(ScopePlots, DoublesBeyondSinglePrecisionBecomeInfinities) {
  const double big = 1e300;
  ScopePlots plots;
  // 1e300 is far above the largest single, about 3.4e38, so it becomes an infinity of the same
  // sign and is not refused. Auto-scaling then leaves such points out.
  ASSERT_EQ(plots.assign(plot_array(VT_R8, 0, 4, [&](long, long i) { return i == 1 ? big : i == 2 ? -big : 1.5; })),
            DataRefusal::None);
  EXPECT_EQ(plots.plot(0)[0], 1.5f);
  EXPECT_EQ(plots.plot(0)[1], INFINITY);
  EXPECT_EQ(plots.plot(0)[2], -INFINITY);
}

}  // namespace
}  // namespace fmvi
