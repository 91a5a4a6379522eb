// The vertical scale: the puts, the range limits (also after a load), the mouse's changes and the row of a value,
// near the ends of the 32-bit range too.
#include "recorder/vxchart/ChartScale.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using vxchart::ChartScale;

constexpr LONG kLeast = std::numeric_limits<LONG>::min();
constexpr LONG kGreatest = std::numeric_limits<LONG>::max();

// Each case starts from the defaults, -32768 to 32768, so its numbers follow from its own change
// alone. For the drags, 50 rows at a half height of 50 move the centre by 50 * 32768 / 50 = 32768,
// which shifts both limits and leaves the half range as it was.
TEST(ChartScale, PutsLoadsAndMouseChanges) {
  struct Case {
    const char* what;
    std::function<void(ChartScale&)> change;
    LONG ymin, ymax;
    std::int64_t half_range, centre;
  } cases[] = {
      {"the defaults", [](ChartScale&) {}, -32768, 32768, 32768, 0},
      {"a half range of 5 is raised to 16 around the centre as it was",
       [](ChartScale& s) {
         // The first put gives centre (-32768 + 30010) / 2 = -1379. The second would leave a half
         // range of 5, so 16 is taken around that earlier centre: -1395 to -1363.
         s.put_max(30010);
         s.put_min(30000);
       },
       -1395, -1363, 16, -1379},
      {"equal limits", [](ChartScale& s) { s.put_min(32768); }, -16, 16, 16, 0},
      {"the lowest Ymin", [](ChartScale& s) { s.put_min(kLeast); }, -262144, 262144, 262144, 0},
      {"the highest Ymax", [](ChartScale& s) { s.put_max(kGreatest); }, -262144, 262144, 262144, 0},
      {"limits the wrong way round stay as put", [](ChartScale& s) { s.put_min(40000); }, 40000, 32768, -3616,
       36384},
      {"a loaded pair of equal limits", [](ChartScale& s) { s.load(5, 5); }, -11, 21, 16, 5},
      {"a loaded pair at the top of the range", [](ChartScale& s) { s.load(kGreatest, kGreatest); },
       kGreatest - 16, kGreatest, 16, kGreatest - 8},
      {"the widest loaded pair", [](ChartScale& s) { s.load(kLeast, kGreatest); }, -262144, 262144, 262144, 0},
      {"doubling stops at 262144",
       [](ChartScale& s) {
         // Three doublings take 32768 to 262144; the fourth must change nothing.
         for (int i = 0; i < 4; ++i) s.double_range();
       },
       -262144, 262144, 262144, 0},
      {"halving stops at 16",
       [](ChartScale& s) {
         // Eleven halvings take 32768 to 16; the other nine must leave it there.
         for (int i = 0; i < 20; ++i) s.halve_range();
       },
       -16, 16, 16, 0},
      {"back to the defaults",
       [](ChartScale& s) {
         // This put also moves the centre, to -16334, so the case shows that the reset restores
         // the centre as well as the range.
         s.put_max(100);
         s.double_range();
         s.reset_range();
       },
       -32768, 32768, 32768, 0},
      {"a drag down by 50 rows of a half height of 50", [](ChartScale& s) { s.drag(50, 50); }, 0, 65536, 32768,
       32768},
      {"a drag goes no further than 262144", [](ChartScale& s) { s.drag(1000, 50); }, 229376, 294912, 32768,
       262144},
      {"nor up", [](ChartScale& s) { s.drag(-1000, 50); }, -294912, -229376, 32768, -262144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChartScale s;
    c.change(s);
    EXPECT_EQ(s.ymin(), c.ymin);
    EXPECT_EQ(s.ymax(), c.ymax);
    EXPECT_EQ(s.half_range(), c.half_range);
    EXPECT_EQ(s.centre(), c.centre);
  }
}

TEST(ChartScale, RowsOfValues) {
  ChartScale s;
  // The two puts give centre 2000 and half range 1000. With a half height of 50, the centre falls
  // on row 50 and greater values on smaller rows.
  s.put_min(1000);
  s.put_max(3000);
  EXPECT_EQ(s.row_of(2000, 50), 50);
  EXPECT_EQ(s.row_of(3000, 50), 0);
  EXPECT_EQ(s.row_of(1000, 50), 100);
  EXPECT_EQ(s.row_of(2999, 50), 1);   // 50 - 999 * 50 / 1000, toward zero
  // 50 + 999 * 50 / 1000 is 50 + 49, since the quotient is cut toward zero on this side of the
  // centre too.
  EXPECT_EQ(s.row_of(1001, 50), 99);
  // Far from the centre the product needs more than 32 bits.
  s.load(kGreatest, kGreatest);
  // The centre is kGreatest - 8 and the half range 16. The row itself comes to about 6.7 thousand
  // million, so the result has to be wider than 32 bits as well as the product.
  EXPECT_EQ(s.row_of(-32768, 50), 50 + (std::int64_t{kGreatest} - 8 + 32768) * 50 / 16);
}

}  // namespace
