// The runtime's functions: Val and IsNumeric in every locale, Round, Format$, the list-item numbers, Line Input.
#include "platform/services/RuntimeFunctions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"

namespace {

// The order matters: the tables for IsNumeric and the number formats hold their expected values in
// this order and are read by the same index.
const fm::NumberLocale kLocales[] = {fm::NumberLocale::c_locale(), fm::NumberLocale::decimal_comma(),
                                     fm::NumberLocale::english()};

DATE at(std::u16string_view text) { return fm::parse_date_text(text).value(); }

// Uses the form that returns the overflow as a code instead of raising it. The text has six
// decimals and would show a negative zero as "-0.000000", so the "-0" case also demands a plain
// zero.
std::string val_text(std::string_view text) {
  double v = 0;
  const HRESULT hr = fm::try_Val(text, &v);
  return hr == CTL_E_OVERFLOW ? "Overflow" : std::to_string(v);
}

TEST(Val, ReadsThePointInEveryLocale) {
  // Blanks inside a number are passed over, so "1 000" is 1000, while a comma ends it and "1,000"
  // is 1. An exponent without digits is dropped. "&O17" is 8 + 7 = 15, and "&o8" has no octal
  // digit and gives 0. Hexadecimal fills a signed 32-bit number: eight F are -1, and a ninth digit
  // overflows. Too small a number becomes 0 without an error.
  struct Case { const char* text; const char* value; } cases[] = {
      {"1 000", "1000.000000"},
      {"1,000", "1.000000"},
      {"&H10", "16.000000"},
      {"2.5x", "2.500000"},
      {"1\n2", "12.000000"},
      {"x", "0.000000"},
      {"", "0.000000"},
      {" -\t2 . 5", "-2.500000"},
      {"+.5", "0.500000"},
      {"-0", "0.000000"},
      {"1,5", "1.000000"},
      {"1.2.3", "1.200000"},
      {"1e3", "1000.000000"},
      {"1E-2x", "0.010000"},
      {"2e", "2.000000"},
      {"2e+", "2.000000"},
      {"1\r2", "1.000000"},  // only blanks, tabs and line feeds are skipped
      {"&hff", "255.000000"},
      {"&O17", "15.000000"},
      {"&o8", "0.000000"},
      {"&HFFFFFFFF", "-1.000000"},
      {"&H1G", "1.000000"},
      {"&H", "0.000000"},
      {"&", "0.000000"},
      {"-&H10", "0.000000"},
      {"$5", "0.000000"},
      {"1e309", "Overflow"},
      {"-1e99999999999", "Overflow"},
      {"&H100000000", "Overflow"},
      {"1e-400", "0.000000"},
  };
  for (const auto& locale : kLocales) {
    fm::ScopedNumberLocale scoped(locale);
    for (const Case& c : cases)
      EXPECT_EQ(val_text(c.text), c.value) << '"' << c.text << "\" (" << char(locale.decimal) << ")";
  }
  // The greatest finite double must still be read and not be taken for an overflow.
  EXPECT_EQ(fm::Val("1.7976931348623157e308"), 1.7976931348623157e308);
}

TEST(Val, IgnoresTheProcessNumericLocale) {
  // Copied into a string because a later setlocale call may overwrite the text its pointer refers
  // to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // A setlocale that fails changes nothing, so the skip has no locale to put back.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no decimal-comma system locale on this machine";
  const double v = fm::Val("2.5");
  // Put back before the check, so that a failure cannot leave the comma in force for later tests.
  // A reader that followed this locale would stop at the point and give 2.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(v, 2.5);
}

// Val raises what try_Val returns as a code. If it returns normally, FAIL reports it, and an
// exception of another type is not caught here and fails the test too.
TEST(Val, RaisesOverflowPastTheDoubleRange) {
  try {
    fm::Val("9e999");
    FAIL() << "no error";
  } catch (const fm::DispatchException& e) {
    EXPECT_EQ(e.scode(), CTL_E_OVERFLOW);
    EXPECT_EQ(e.description(), "Overflow");
  }
}

// Val reads the point whatever the locale; IsNumeric follows the locale.
TEST(IsNumeric, FollowsTheLocaleUnlikeVal) {
  // The group sign is accepted without counting digits: "2,5" is numeric in the English locale,
  // where the comma groups. The C locale takes no comma at all, and "$5" fails only where the
  // decimal sign is a comma.
  struct Case { const char* text; bool c, comma, english; } cases[] = {
      {"2.5", true, true, true},  // "." groups in the decimal-comma locale
      {"2,5", false, true, true},
      {"1,000.5", false, false, true},
      {"1.000,5", false, true, false},
      {"$5", true, false, true},
      {"2.5x", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    const bool expected[] = {c.c, c.comma, c.english};
    for (int i = 0; i < 3; ++i) {
      fm::ScopedNumberLocale scoped(kLocales[i]);
      EXPECT_EQ(fm::IsNumeric(c.text), expected[i]) << c.text << " in locale " << i;
    }
  }
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());
  // IsNumeric accepts "2,5" in this locale, yet Val stops at the comma and gives 2: a text that
  // passes the one is not read whole by the other.
  EXPECT_EQ(fm::Val("2,5"), 2);
  EXPECT_EQ(fm::Val("2.5"), 2.5);
}

TEST(Round, HalvesGoToTheEvenNeighbour) {
  // The halves that binary holds exactly show the rule: 2.25 lies midway between 2.2 and 2.3 and
  // goes to 2.2, 0.375 goes to 0.38. 2.5001 is past the half and goes up. Very large numbers and
  // very many decimals must give the number back unchanged.
  struct Case { double x; int decimals; double rounded; } cases[] = {
      {12.5, 0, 12}, {13.5, 0, 14}, {-2.5, 0, -2}, {2.5001, 0, 3}, {-0.4, 0, 0},
      {2.25, 1, 2.2}, {0.125, 2, 0.12}, {0.375, 2, 0.38}, {-2.35, 1, -2.4}, {3.14159, 3, 3.142},
      {1e300, 2, 1e300}, {1.5, 30, 1.5},
  };
  for (const Case& c : cases) EXPECT_EQ(fm::Round(c.x, c.decimals), c.rounded) << c.x << ", " << c.decimals;
  // Checked apart because 0.0 and -0.0 compare equal, so the table would let a negative zero
  // through.
  EXPECT_FALSE(std::signbit(fm::Round(-0.4)));
  try {
    fm::Round(1.5, -1);
    FAIL() << "no error";
  } catch (const fm::DispatchException& e) {
    EXPECT_EQ(e.scode(), CTL_E_ILLEGALFUNCTIONCALL);
  }
}

TEST(Format, NumberFormats) {
  // A comma after the last digit place divides by 1000, so 1234567 becomes 1235, and a percent
  // sign multiplies by 100. Sections split by semicolons serve positive, negative and zero; the
  // negative one gets no sign of its own, hence "(5.0)". In 99.96 with one decimal the mantissa
  // 9.996 rounds to 10.0, so it must become 1.0 with the exponent raised to 2. The C locale has no
  // group sign and leaves it out.
  struct Case { double x; const char* format; const char* c; const char* comma; const char* english; } cases[] = {
      {3.14159, "0.0", "3.1", "3,1", "3.1"},
      {3.14159, "0.00", "3.14", "3,14", "3.14"},
      {2.5, "0", "3", "3", "3"},         // a half away from zero, unlike Round
      {0.125, "0.00", "0.13", "0,13", "0.13"},
      {-0.125, "0.00", "-0.13", "-0,13", "-0.13"},
      {-0.04, "0.0", "0.0", "0,0", "0.0"},  // no sign when every digit shown is 0
      {0.5, "#.00", ".50", ",50", ".50"},
      {7, "000", "007", "007", "007"},
      {1.5, "#.##", "1.5", "1,5", "1.5"},
      {2, "#.##", "2.", "2,", "2."},
      {1234567.891, "#,##0.00", "1234567.89", "1.234.567,89", "1,234,567.89"},
      {1234567, "#,##0,", "1235", "1.235", "1,235"},
      {0.256, "0%", "26%", "26%", "26%"},
      {12345, "000-00", "123-45", "123-45", "123-45"},
      {5, "$0.00", "$5.00", "$5,00", "$5.00"},
      {-5, "0.0;(0.0)", "(5.0)", "(5,0)", "(5.0)"},
      {0, "0.0;(0.0);\"zero\"", "zero", "zero", "zero"},
      {-5, "0\\s", "-5s", "-5s", "-5s"},
      {1234.5, "0.00E+00", "1.23E+03", "1,23E+03", "1.23E+03"},
      {0.000123, "0.0E-0", "1.2E-4", "1,2E-4", "1.2E-4"},
      {99.96, "0.0E+00", "1.0E+02", "1,0E+02", "1.0E+02"},
      {2.5, "", "2.5", "2,5", "2.5"},
  };
  for (int i = 0; i < 3; ++i) {
    fm::ScopedNumberLocale scoped(kLocales[i]);
    for (const Case& c : cases) {
      const char* expected[] = {c.c, c.comma, c.english};
      EXPECT_EQ(fm::Format(c.x, c.format), expected[i]) << c.x << " \"" << c.format << "\" in locale " << i;
    }
  }
}

TEST(Format, DateFormats) {
  const DATE when = at(u"2026-12-27 14:03:07");  // a Sunday
  const DATE morning = at(u"2026-01-05 09:04:02");
  // "mm" is the month unless it follows an hour or precedes a second: "mmddyyhhmmss" uses it both
  // ways. "c" leaves out the time at midnight and the date on day 0. In -1.25 the whole part goes
  // back to 1899-12-29 while the fraction still counts forward to 06:00. Times round to the
  // nearest second, and that may carry through minute, day and year, as at the end of 2026.
  struct Case { DATE d; const char* format; const char* text; } cases[] = {
      {when, "Hh:Mm:Ss", "14:03:07"},
      {when, "mmddyyhhmmss", "122726140307"},
      {when, "dddddd ttttt", "Sunday, December 27, 2026 14:03:07"},
      {morning, "d/m/yyyy h:n:s", "5/1/2026 9:4:2"},
      {morning, "ddd dd mmm mmmm", "Mon 05 Jan January"},
      {morning, "ddddd", "01/05/26"},
      {when, "h:mm AM/PM", "2:03 PM"},
      {morning, "hh:mm am/pm a/p", "09:04 am a"},
      {when, "mm:ss", "03:07"},  // before a second: the minute
      {when, "q w ww y", "4 1 53 361"},
      {when, "\"at\" hh\\h", "at 14h"},
      {when, "c", "12/27/26 14:03:07"},
      {at(u"2026-12-27 00:00:00"), "c", "12/27/26"},
      {0.75, "c", "18:00:00"},
      {-1.25, "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
      {when + 0.4 / 86400, "ss", "07"},
      {when + 0.6 / 86400, "ss", "08"},
      {at(u"2026-12-31 23:59:59") + 0.6 / 86400, "yyyy-mm-dd hh:nn:ss", "2027-01-01 00:00:00"},
  };
  // One expected text serves the three locales: names, order and separators of dates do not follow
  // the number locale.
  for (const auto& locale : kLocales) {
    fm::ScopedNumberLocale scoped(locale);
    for (const Case& c : cases) EXPECT_EQ(fm::Format(c.d, c.format), c.text) << c.format;
  }
}

TEST(Format, ListItemNumbers) {
  fm::ScopedNumberLocale comma(fm::NumberLocale::decimal_comma());  // the point whatever the locale
  EXPECT_EQ(fm::list_number_text(650.5), "650.5");
  EXPECT_EQ(fm::list_number_text(5.0), "5");
  EXPECT_EQ(fm::list_number_text(0.07), ".07");
  EXPECT_EQ(fm::list_number_text(-0.5), "-.5");
  // A float argument: 98.7f widened to a double is about 98.69999695, so the text must stop at the
  // digits a float can hold.
  EXPECT_EQ(fm::list_number_text(456.7891f), "456.7891");
  EXPECT_EQ(fm::list_number_text(98.7f), "98.7");
  EXPECT_EQ(fm::list_number_text(-12.0), "-12");
  EXPECT_EQ(fm::list_number_text(0.0), "0");
}

// LineInput moves the position on at each call and returns false at the end. The check after the
// loop holds it to leaving the line empty then, not with the last line's text.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  std::string line;
  while (fm::LineInput(text, at, line)) out.push_back(line);
  EXPECT_EQ(line, "");
  return out;
}

TEST(LineInput, EndsLinesAtCrLfCrAndLf) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(lines_of("a\r\n"), (Lines{"a"}));
  // Only CR followed by LF is one ending. Here LF ends "a", CR LF ends an empty line and the lone
  // CR another, so two empty lines stand before "b".
  EXPECT_EQ(lines_of("a\n\r\n\rb"), (Lines{"a", "", "", "b"}));
  EXPECT_EQ(lines_of("\r"), (Lines{""}));
  // An ending closes a line and does not begin another: a lone CR is one empty line, and an empty
  // text has none.
  EXPECT_EQ(lines_of(""), Lines{});
  EXPECT_EQ(lines_of(" x ,1\r\n"), (Lines{" x ,1"}));
}

}  // namespace
