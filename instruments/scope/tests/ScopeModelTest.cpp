// The scope's state: axes and scales through their dispatch interfaces, auto-scaling, the cursor rule.
#include <gtest/gtest.h>

#include <cmath>

#include "instruments/scope/ScopeModel.h"
#include "platform/com/TypeInfo.h"
#include "instruments/scope/tests/ScopeArrays.h"

namespace fmvi {
namespace {

using test::plot_array;

// Exercises a ScopeModel from two sides: through the IDispatch objects it hands out, as a script
// would, and through its own C++ methods. The axis tests fetch a scale with scale_of, put and read
// values by name, and compare them with what scope.scale() stores. The auto-scale and cursor tests
// configure the model first, then put an array, then look at the range or the cursor, because
// those results depend on the settings and data already in place. Each table case builds a fresh
// ScopeModel, so no range, data or cursor carries over.
fm::DispatchDriver scale_of(ScopeModel& scope, int index) {
  fm::DispatchDriver axis(fm::ComPtr<IDispatch>(scope.axis(index)));
  fm::Variant scale;
  EXPECT_EQ(axis.get("LinearScale", &scale), S_OK);
  return fm::DispatchDriver(fm::ComPtr<IDispatch>(scale.pdispVal));
}

// Starts at NaN, which equals no number, so a value that was never filled in cannot pass a later
// comparison by chance.
float read(fm::DispatchDriver& scale, const char* name) {
  float v = NAN;
  EXPECT_EQ(scale.get_as<VT_R4>(std::string_view(name), &v), S_OK);
  return v;
}

TEST(ScopeAxes, SameObjectsOnEveryGetAndEightAxes) {
  ScopeModel scope;
  for (int i = 0; i < ScopeModel::kAxisCount; ++i) EXPECT_NE(scope.axis(i), nullptr);
  // Index 8 is one past the last axis and -1 is before the first; both give null rather than a
  // neighbouring axis.
  EXPECT_EQ(scope.axis(8), nullptr);
  EXPECT_EQ(scope.axis(-1), nullptr);
  EXPECT_EQ(scope.axis(0), scope.axis(0));
  fm::DispatchDriver a = scale_of(scope, 0), b = scale_of(scope, 0);
  // Identity is checked on the COM objects, so two gets of LinearScale must lead to one scale,
  // while axis 1 must have its own.
  EXPECT_TRUE(fm::same_object(a.object(), b.object()));
  EXPECT_FALSE(fm::same_object(a.object(), scale_of(scope, 1).object()));
  UINT count = 0;
  ASSERT_EQ(a.object()->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(a.object()->GetTypeInfo(0, 0, &info), S_OK);
  // GetTypeInfo hands its caller a reference, which has to be released here.
  info->Release();
}

TEST(ScopeAxes, WholeNumbersArriveAsSingles) {
  ScopeModel scope;
  int notices = 0;
  scope.on_change([&] { ++notices; });
  fm::DispatchDriver scale = scale_of(scope, 0);
  // A 16-bit integer goes in and a VT_R4 comes out: the property keeps its own type, not the type
  // of the last put.
  ASSERT_EQ(scale.put("MaxValue", fm::Variant(std::int16_t{600})), S_OK);
  fm::Variant got;
  ASSERT_EQ(scale.get("MaxValue", &got), S_OK);
  EXPECT_EQ(got.vt, VT_R4);
  EXPECT_EQ(got.fltVal, 600.0f);
  // The lower-case name must reach the same property as MinValue, and a 32-bit integer is
  // converted too.
  ASSERT_EQ(scale.put("minvalue", fm::Variant(0)), S_OK);
  EXPECT_EQ(scope.scale(0).min_value(), 0.0f);
  EXPECT_EQ(notices, 2);  // every put redraws
}

// The windows' scale buttons, done as they do them: get, compute in the caller, put back.
TEST(ScopeAxes, RangesMoveAndCompoundWithoutBounds) {
  // A want_max of 0 marks a case whose maximum is worked out in the loop below, so no case can
  // really expect 0.
  struct Case {
    const char* what;
    float min, max;
    std::function<void(fm::DispatchDriver&)> press;
    float want_min, want_max;
  } cases[] = {
      {"Up by 2 on 60..100", 60, 100,
       [](fm::DispatchDriver& s) {
         // The two ends are put one at a time, each computed from the value read just before: 100
         // becomes 102, then 60 becomes 62.
         s.put("MaxValue", fm::Variant(read(s, "MaxValue") + 2));
         s.put("MinValue", fm::Variant(read(s, "MinValue") + 2));
       },
       62, 102},
      {"ten Down by 10 on 0..200", 0, 200,
       [](fm::DispatchDriver& s) {
         for (int i = 0; i < 10; ++i) {
           s.put("MaxValue", fm::Variant(read(s, "MaxValue") - 10));
           s.put("MinValue", fm::Variant(read(s, "MinValue") - 10));
         }
       },
       -100, 100},
      {"2 X on 300..700", 300, 700,
       [](fm::DispatchDriver& s) {
         const float lo = read(s, "MinValue");
         // The factor 0.5 makes this a double, so the put also covers narrowing to single: 300 +
         // 0.5 * 400 = 500.
         s.put("MaxValue", fm::Variant(lo + 0.5 * (read(s, "MaxValue") - lo)));
       },
       300, 500},
      {"ten times 1.1 on 0..10", 0, 10,
       [](fm::DispatchDriver& s) {
         for (int i = 0; i < 10; ++i) s.put("MaxValue", fm::Variant(read(s, "MaxValue") * 1.1));
       },
       0, 0},  // computed below
      {"maximum below minimum", 60, 100, [](fm::DispatchDriver& s) { s.put("MaxValue", fm::Variant(10)); }, 60, 10},
  };
  for (Case& c : cases) {
    ScopeModel scope;
    scope.scale(0).set_range(c.min, c.max);
    fm::DispatchDriver scale = scale_of(scope, 0);
    c.press(scale);
    float want_max = c.want_max;
    // Each put narrows the product to single before the next read, so the expected value must
    // round ten times as well. A single multiplication by 1.1 to the tenth power could differ in
    // the last digits, and the comparison is exact.
    if (c.want_max == 0) {
      want_max = 10;
      for (int i = 0; i < 10; ++i) want_max = static_cast<float>(want_max * 1.1);
    }
    EXPECT_EQ(scope.scale(0).min_value(), c.want_min) << c.what;
    EXPECT_EQ(scope.scale(0).max_value(), want_max) << c.what;
  }
}

TEST(ScopeAxes, KeptObjectsFailOnceTheScopeIsGone) {
  // Declared outside the block so that they outlive the scope. Kept objects must then answer with
  // E_UNEXPECTED instead of reaching into the destroyed model.
  fm::DispatchDriver scale, axis;
  {
    ScopeModel scope;
    axis = fm::DispatchDriver(fm::ComPtr<IDispatch>(scope.axis(3)));
    scale = scale_of(scope, 3);
  }
  fm::Variant out;
  EXPECT_EQ(scale.get("MaxValue", &out), E_UNEXPECTED);
  EXPECT_EQ(scale.put("MaxValue", fm::Variant(5.0f)), E_UNEXPECTED);
  EXPECT_EQ(scale.put("MinValue", fm::Variant(5.0f)), E_UNEXPECTED);
  EXPECT_EQ(axis.get("LinearScale", &out), E_UNEXPECTED);
}

TEST(ScopeAutoScale, RangeFollowsTheFiniteData) {
  const float inf = INFINITY;
  // The percentage is a margin of the finite span, added at both ends: 0..10 at 10 % gives -1..11,
  // and 2..6 at 50 % gives 0..8. Flat data has no span to take a share of, so 4 widens by 1 each
  // way to 3..5.
  struct Case {
    const char* what;
    std::vector<float> values;
    LONG percent;
    float want_min, want_max;
  } cases[] = {
      {"10 %", {0, 5, 10}, 10, -1, 11},
      {"0 %", {-3, 7}, 0, -3, 7},
      {"flat", {4, 4, 4}, 10, 3, 5},
      {"non-finite left out", {NAN, 2, inf, 6, -inf}, 50, 0, 8},
      {"nothing finite keeps the range", {NAN, inf}, 10, -10, 500},
  };
  for (Case& c : cases) {
    ScopeModel scope;
    // A range unlike the computed results shows that the put moved it, and it is the very range
    // that must survive when no value is finite.
    scope.scale(0).set_range(-10, 500);
    scope.set_auto_scale(true);
    scope.set_auto_scale_percent(c.percent);
    const std::vector<float> v = c.values;
    // A plot count of 0 asks for a one-dimensional array, which the scope takes as a single plot.
    ASSERT_EQ(scope.put_data(plot_array(0, ULONG(v.size()), [&](long, long i) { return v[std::size_t(i)]; })),
              DataRefusal::None);
    EXPECT_FLOAT_EQ(scope.scale(0).min_value(), c.want_min) << c.what;
    EXPECT_FLOAT_EQ(scope.scale(0).max_value(), c.want_max) << c.what;
  }
  // Off: the range stays as stored.
  ScopeModel fixed;
  fixed.scale(0).set_range(0, 10);
  // The values reach 200, well above the stored maximum of 10, so a range that followed the data
  // would show.
  fixed.put_data(plot_array(1, 3, [](long, long i) { return i * 100.0; }));
  EXPECT_EQ(fixed.scale(0).max_value(), 10.0f);
}

// A plot area 1001 pixels wide: pixel column j of the area is X = j * 0.1 for 1001 points at spacing 0.1.
constexpr RECT kArea{50, 20, 1051, 220};

TEST(ScopeCursor, HitRule) {
  // A press is rounded to the nearest point and refused if that point does not exist. With 500
  // points over 1001 pixels, the last column lies at 1000 * 500 / 1001 = 499.5005, which rounds to
  // 500, one past the last index 499. The right and bottom edges of the area are exclusive, so y =
  // 220 is already outside.
  struct Case {
    const char* what;
    ULONG points;
    float spacing, xmin;
    int x, y;
    int want;  // -1: nothing placed
    RECT area = kArea;
  } cases[] = {
      {"X 37.23 lands on 372", 1001, 0.1f, 0, 50 + 372, 100, 372},
      {"first pixel", 1001, 0.1f, 0, 50, 100, 0},
      {"last pixel is point 1000", 1001, 0.1f, 0, 1050, 25, 1000},
      {"half-way ties upward", 10, 1, 0, 50 + 50, 100, 1, {50, 20, 1050, 220}},  // column 50 is X 0.5
      {"past the last point", 500, 0.1f, 0, 1050, 100, -1},
      {"left of the area", 1001, 0.1f, 0, 49, 100, -1},
      {"below the area", 1001, 0.1f, 0, 400, 220, -1},
      {"X minimum moves nothing in pixels", 1001, 0.1f, 5, 50 + 372, 100, 372},
      {"no data", 0, 0.1f, 0, 400, 100, -1},
  };
  for (Case& c : cases) {
    ScopeModel scope;
    scope.set_x_spacing(c.spacing);
    scope.set_x_min(c.xmin);
    if (c.points) scope.put_data(plot_array(2, c.points, [](long p, long i) { return p * 1000.0 + i; }));
    const bool placed = scope.place_cursor(c.area, c.x, c.y);
    EXPECT_EQ(placed, c.want >= 0) << c.what;
    if (!placed) {
      EXPECT_TRUE(scope.cursors().empty()) << c.what;
      continue;
    }
    EXPECT_EQ(scope.cursor(), std::size_t(c.want)) << c.what;
    // Computed in double and narrowed once at the end, because the comparison is exact. Point 372
    // gives 37.2, or 42.2 with an X minimum of 5.
    const float x = static_cast<float>(c.want * double(c.spacing) + c.xmin);
    // The array holds an X, Y pair for each plot: 37.2, 372, 37.2, 1372 for point 372.
    const std::vector<float> want{x, float(c.want), x, float(1000 + c.want)};
    EXPECT_EQ(scope.cursors(), want) << c.what;
  }
}

TEST(ScopeCursor, NewDataKeepsTheIndexAndTheArray) {
  ScopeModel scope;
  scope.set_x_spacing(0.1f);
  scope.put_data(plot_array(2, 1001, [](long p, long i) { return p + i; }));
  ASSERT_TRUE(scope.place_cursor(kArea, 50 + 372, 100));
  const std::vector<float> before = scope.cursors();
  EXPECT_EQ(before[0], static_cast<float>(372 * double(0.1f)));
  // The new array has one plot and negative values, so a recomputed cursor array would differ in
  // both length and content.
  scope.put_data(plot_array(0, 1001, [](long, long i) { return -i; }));
  EXPECT_EQ(scope.cursor(), 372u);
  EXPECT_EQ(scope.cursors(), before);
}

TEST(ScopeXAxis, SpacingAndMinimumRefuseWhatCannotBeDrawn) {
  ScopeModel scope;
  // A refused value leaves the earlier one in force, so the spacing is still 1 after three
  // refusals.
  EXPECT_FALSE(scope.set_x_spacing(0));
  EXPECT_FALSE(scope.set_x_spacing(-1));
  EXPECT_FALSE(scope.set_x_spacing(NAN));
  EXPECT_FALSE(scope.set_x_min(INFINITY));
  EXPECT_EQ(scope.x_spacing(), 1.0f);
  EXPECT_TRUE(scope.set_x_spacing(0.1f));
  scope.put_data(plot_array(2, 1001, [](long, long) { return 0; }));
  EXPECT_NEAR(scope.x_axis().span(), 100.1, 1e-4);  // number of points x spacing
}

}  // namespace
}  // namespace fmvi
