/*
 * Table-driven checks of the conversions between column letters and numbers, and of the syntax
 * accepted as a decimal number. Each table row prints its own input when it fails.
 */
#include "office/flexcel/ColumnNames.h"

#include <gtest/gtest.h>

namespace {

using namespace fmexcel;

TEST(ColumnNames, NumbersLettersAndColumnProperties) {
  const std::pair<const char*, LONG> numbers[] = {{"AA", 27}, {"IV", 256}, {"IW", 1}, {"", 1},
                                                  {"b", 2},   {"A1", 11},  {"Z", 26}, {"ZZ", 1}};
  for (const auto& [text, n] : numbers) EXPECT_EQ(ColumnNumber(text), n) << text;
  // 65563 is 65536 + 27 and gives the letters of 27, so only the low 16 bits count. 257 is one
  // past IV and gives no letters, as 0 and -1 do.
  const std::pair<LONG, const char*> letters[] = {{27, "AA"}, {256, "IV"}, {257, ""},  {0, ""},
                                                  {65563, "AA"}, {1, "A"},  {-1, ""}};
  for (const auto& [n, text] : letters) EXPECT_EQ(ColumnLetters(n), text) << n;
  // Numbers outside 1..702 stay text, so the address they make is refused.
  const std::pair<const char*, const char*> normal[] = {
      {" 3 ", "C"}, {"28", "AB"},   {"702", "ZZ"}, {"2.9", "B"},  {"0", "0"},    {"703", "703"},
      {"0.5", "0.5"}, {"-3", "-3"}, {"0x1A", "0X1A"}, {"inf", "INF"}, {"nan", "NAN"}, {" ab ", "AB"},
      {"1e1", "J"}, {"1e999", "1E999"}, {"", ""}};
  // Fractions are cut, not rounded: 2.9 becomes 2, B. An exponent is read as a number, so 1e1 is
  // 10, J.
  for (const auto& [text, column] : normal) EXPECT_EQ(NormalizeColumn(text), column) << text;
  EXPECT_EQ(CellAddress("B", 7), "B7");
}

TEST(ColumnNames, DecimalNumbers) {
  const std::pair<const char*, bool> cases[] = {{"1.5", true},  {"-2e3", true}, {"+.5", true}, {"5.", true},
                                                {"1e", false},  {".", false},   {"", false},   {"1.5.", false},
                                                {"0x1", false}, {"inf", false}, {" 1", false}, {"1,5", false}};
  for (const auto& [text, yes] : cases) EXPECT_EQ(is_decimal_number(text), yes) << text;
  // The separator replaces the point instead of joining it, so 1.5 is refused once the comma is
  // chosen.
  EXPECT_TRUE(is_decimal_number("1,5", ','));
  EXPECT_FALSE(is_decimal_number("1.5", ','));
}

}  // namespace
