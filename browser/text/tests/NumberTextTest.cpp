/*
 * Pins the exact characters of each text, padding and trailing blank included, mostly through
 * tables of values at the edges of a rule. The cases cover rounding, lost signs, the change from
 * fixed point to scientific notation and the overflow text. The date test also changes the clock's
 * zone, so the order of its steps matters.
 */
#include "browser/text/NumberText.h"

#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestraex {
namespace {

TEST(NumberText, ScientificNotation) {
  struct Case { double value; int width; const char* text; };
  // The pair 9.9996e-100 and 1e-99 holds the zero threshold from both sides, and 1.5e100 shows a
  // third exponent digit pushing the text one character past the width.
  const Case cases[] = {
      {1.5e-120, 10, " 0.000E+00 "},  {-1.5e-120, 10, " 0.000E+00 "}, {2.5e7, 10, " 2.500E+07 "},
      {1.5e100, 10, " 1.500E+100 "},  {-2.5e-7, 10, "-2.500E-07 "},   {0.0, 10, " 0.000E+00 "},
      {9.9996e-100, 10, " 0.000E+00 "}, {1e-99, 10, " 1.000E-99 "},   {1.5e-120, 12, " 0.00000E+00 "},
      {12345.678, 12, " 1.23457E+04 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatE(c.value, c.width), c.text) << c.value;
}

TEST(NumberText, ValuesThatAreNotFinitePrintTheOverflowText) {
  EXPECT_EQ(FormatE(std::numeric_limits<double>::infinity(), 10), "OVERFLOWED ");
  EXPECT_EQ(FormatE(std::nan(""), 5), "OVERF ");
  EXPECT_EQ(FormatFixed(2, -std::numeric_limits<double>::infinity(), 10), "OVERFLOWED ");
}

TEST(NumberText, FixedPoint) {
  struct Case { int decimals; double value; const char* text; };
  // -9999999999 has ten digits, but its sign makes eleven, so it turns to scientific notation and
  // rounds to -1.000E+10. 2.25 is an exact binary tie and goes to the even digit, 2.2.
  const Case cases[] = {
      {3, 0.5, "      .500 "},       {3, -0.05, "     -.050 "},      {3, 1234567.5, "1234567.50 "},
      {2, -0.001, "       .00 "},    {0, 42, "       42. "},        {2, 12345678901.0, " 1.235E+10 "},
      {0, 1234567890, "1234567890 "}, {3, -1234567.5, "-1234567.5 "}, {3, 1234567.456, "1234567.45 "},
      {10, 1.0, " 1.000E+00 "},      {1, 2.25, "       2.2 "},      {0, -9999999999.0, "-1.000E+10 "},
      {4, -1.5, "   -1.5000 "},      {0, 0.2, "        0. "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed10(c.decimals, c.value), c.text) << c.decimals << " " << c.value;
}

TEST(NumberText, MinutesAndSeconds) {
  const TimeTextOptions minutes{true, 3};
  struct Case { double seconds; const char* text; };
  // 0.05 s is half a tenth and rounds away from zero to 0:00.1, while 59.94 s is 599.4 tenths and
  // stays below the minute.
  const Case cases[] = {
      {-75.5, "   -1:15.5 "}, {-0.04, "    0:00.0 "}, {119.96, "    2:00.0 "}, {59.94, "    0:59.9 "},
      {3600.0, "   60:00.0 "}, {0.05, "    0:00.1 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.seconds, minutes), c.text) << c.seconds;
  EXPECT_EQ(FormatTime(1.25, TimeTextOptions{false, 2}), "      1.25 ");
}

TEST(NumberText, DateAndTimeInLocalTime) {
  EXPECT_EQ(FormatDateTime(1798380187), "12-27-26 14:03:07");
  // The largest 32-bit count lies in 2106; read as a signed number it would be -1 and fall just
  // before 1970.
  EXPECT_EQ(FormatDateTime(4294967295u), "02-07-06 06:28:15");
  // Set only after the first two expectations, which need the earlier zone; the same instant then
  // reads one hour earlier.
  fm::clock_set_fixed_zone(-60);
  EXPECT_EQ(FormatDateTime(1798380187), "12-27-26 13:03:07");
}

TEST(NumberText, TimeDecimalsFollowTheScanInterval) {
  EXPECT_EQ(TimeDecimalsFor(0.001, false), 3);
  EXPECT_EQ(TimeDecimalsFor(0.01, false), 2);
  EXPECT_EQ(TimeDecimalsFor(1.0, false), 0);
  // In milliseconds the span is 32 x 0.001 x 1000 = 32, so the interval that needs 3 decimals in
  // seconds needs none here.
  EXPECT_EQ(TimeDecimalsFor(0.001, true), 0);
  EXPECT_EQ(TimeDecimalsFor(0.00001, true), 2);
}

}  // namespace
}  // namespace kestraex
