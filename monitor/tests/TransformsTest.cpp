// The stages' transform and sorts on the engine's own arrays, through the outside controls.
#include "monitor/engine/Transforms.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"

namespace pulsara {
namespace {

using Helpers = testing::PulsaraTest;

// Forward does not divide, so the inverse has to carry the whole factor 1/1024 for the values to
// come back. The arrays have one element more than the transform length, and that element must
// keep its value.
TEST_F(Helpers, ForwardThenInverseGivesAWindowBackAndNeverTouchesElementN) {
  const Transforms t = Transforms::created();
  std::vector<double> re(1025), im(1025);
  // A fixed seed repeats the same input on each run, so a failure can be reproduced.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(-5, 5);
  double sum = 0;
  for (std::size_t i = 0; i < 1024; ++i) sum += re[i] = d(gen);
  re[1024] = 42;
  im[1024] = -7;
  const std::vector<double> original = re;

  t.forward(re, im, 1024);
  EXPECT_EQ(re[1024], 42.0);
  EXPECT_EQ(im[1024], -7.0);
  EXPECT_NEAR(re[0], sum, 1e-9);  // unscaled
  EXPECT_NEAR(im[0], 0, 1e-9);
  // The input is real, so bin 1024 - k is the conjugate of bin k: same real part, opposite
  // imaginary part. Bin 512 is its own mirror and is left out.
  for (std::size_t k = 1; k < 512; ++k) {
    EXPECT_NEAR(re[1024 - k], re[k], 1e-9) << k;
    EXPECT_NEAR(im[1024 - k], -im[k], 1e-9) << k;
  }

  t.inverse(re, im, 1024);
  EXPECT_EQ(re[1024], 42.0);
  EXPECT_EQ(im[1024], -7.0);
  for (std::size_t i = 0; i < 1024; ++i) {
    EXPECT_NEAR(re[i], original[i], 1e-12) << i;
    EXPECT_NEAR(im[i], 0, 1e-12) << i;
  }
}

TEST_F(Helpers, ADescendingSortOfTheFirstEntriesPutsEveryPositiveBeforeEveryZero) {
  const Transforms t = Transforms::created();
  std::vector<float> list(1802, 0.0f);
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> d(0.5f, 400);
  // Fills indices 0, 3, ... 1800, which makes 1800 / 3 + 1 = 601 positives, the number counted
  // below. The lower bound of 0.5 keeps a drawn value from being mistaken for a zero.
  for (std::size_t i = 0; i < 1801; i += 3) list[i] = d(gen);
  list[1801] = 1000;  // beyond the count: stays, though it is the largest
  t.sort_descending(list, 1801);
  EXPECT_EQ(list[1801], 1000.0f);
  std::size_t positives = 0;
  while (positives < 1801 && list[positives] > 0) ++positives;
  EXPECT_EQ(positives, 601u);
  for (std::size_t i = 1; i < positives; ++i) EXPECT_GE(list[i - 1], list[i]) << i;
  for (std::size_t i = positives; i < 1801; ++i) EXPECT_EQ(list[i], 0.0f) << i;
}

// Column 1 is ten times the key and column 2 the original row number, so a sort that moved only
// the keys would show.
TEST_F(Helpers, ATableSortMovesItsRowsWholeByTheFirstColumn) {
  const Transforms t = Transforms::created();
  const double keys[6] = {3, -1, 7, 0.5, 6, 2};
  ColumnTable table(6, 3);
  for (std::size_t r = 0; r < 6; ++r) {
    table.at(r, 0) = keys[r];
    table.at(r, 1) = keys[r] * 10;
    table.at(r, 2) = double(r);
  }
  // The key is printed times ten, so the first two numbers of a whole row agree and 0.5 appears as
  // 5 instead of being cut to 0.
  auto rows_text = [&table] {
    std::string s;
    for (std::size_t r = 0; r < table.rows(); ++r)
      s += "(" + std::to_string(int(table.at(r, 0) * 10)) + " " + std::to_string(int(table.at(r, 1))) + " " +
           std::to_string(int(table.at(r, 2))) + ")";
    return s;
  };
  // The second argument is the index of the last row, so 4 sorts five rows, whereas
  // sort_descending takes a count. The third is 1 for largest first and 0 for smallest first.
  t.sort_rows(table, 4, 1);  // largest first, rows 0 to 4; row 5 stays
  EXPECT_EQ(rows_text(), "(70 70 2)(60 60 4)(30 30 0)(5 5 3)(-10 -10 1)(20 20 5)");
  t.sort_rows(table, 5, 0);
  EXPECT_EQ(rows_text(), "(-10 -10 1)(5 5 3)(20 20 5)(30 30 0)(60 60 4)(70 70 2)");
}

TEST_F(Helpers, ARefusedCallIsAnErrorAndChangesNothing) {
  const Transforms t = Transforms::created();
  std::vector<double> re(1025, 1.0), im(1025, 0.0);
  EXPECT_THROW(t.forward(re, im, 1000), fm::DispatchException);  // no power of two
  EXPECT_THROW(t.inverse(re, im, 2048), fm::DispatchException);  // beyond the arrays
  EXPECT_EQ(re, std::vector<double>(1025, 1.0));
  std::vector<float> list(4, 1.0f);
  EXPECT_THROW(t.sort_descending(list, 5), fm::DispatchException);
  ColumnTable table(3, 3);
  // Three rows end at index 2, so 3 is already outside the table.
  EXPECT_THROW(t.sort_rows(table, 3, 1), fm::DispatchException);
  // Without the controls nothing runs.
  const Transforms none;
  EXPECT_THROW(none.forward(re, im, 1024), fm::DispatchException);
  EXPECT_THROW(none.sort_descending(list, 4), fm::DispatchException);
}

}  // namespace
}  // namespace pulsara
