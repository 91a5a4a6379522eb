// VariantChangeType. Every source becomes a number (exact decimal, a double, or text digits), a text, a BOOL or
// an object, and every target is built from that, so each rule is written once.
#include "platform/com/Convert.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

using int128 = __int128;

namespace fm {

// ---- Number locale ---------------------------------------------------------------------------------------------

NumberLocale NumberLocale::c_locale() { return NumberLocale{}; }

// Fields not assigned here, such as the words for true and false, keep the defaults that
// NumberLocale is constructed with.
NumberLocale NumberLocale::decimal_comma() {
  NumberLocale l;
  l.decimal = u',';
  l.grouping = u'.';
  l.currency = u"\u20AC";
  return l;
}

NumberLocale NumberLocale::english() {
  NumberLocale l;
  l.grouping = u',';
  return l;
}

namespace {
// The name is compared exactly, case included. An unset variable or an unknown name gives the C
// locale, not an error.
NumberLocale locale_from_setting() {
  const char* name = std::getenv("FLOWMESH_LOCALE");
  if (name && std::strcmp(name, "decimal-comma") == 0) return NumberLocale::decimal_comma();
  if (name && std::strcmp(name, "english") == 0) return NumberLocale::english();
  return NumberLocale::c_locale();
}

// Holds the one locale of the process. The setting is read on the first call, and number_locale()
// hands out a reference to this same object, so a later set_number_locale shows through references
// already held.
NumberLocale& current_locale() {
  static NumberLocale locale = locale_from_setting();
  return locale;
}
}  // namespace

const NumberLocale& number_locale() { return current_locale(); }
void set_number_locale(const NumberLocale& locale) { current_locale() = locale; }
// Reads the environment again instead of restoring a saved copy, so a variable changed since the
// first use takes effect here.
void reset_number_locale() { current_locale() = locale_from_setting(); }

// ---- The text-number grammar -----------------------------------------------------------------------------------

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// An empty prefix counts as not found. A locale without a currency sign therefore never sets the
// currency flag in parse_number_text, which would otherwise shut out the "&H" and "&O" forms.
bool take_prefix(std::u16string_view& s, std::u16string_view prefix) {
  if (prefix.empty() || s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// "&H"/"&O" digits read as a 32-bit whole number.
TextNumber parse_radix(std::u16string_view s, int radix) {
  // The early returns below leave r as it was constructed; a status is set once the digits prove
  // readable or too large.
  TextNumber r;
  if (s.empty()) return r;
  std::uint64_t v = 0;
  for (char16_t c : s) {
    int d;
    if (is_digit(c)) d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return r;
    if (d >= radix) return r;
    // Checked after each digit: v is at most 0xFFFFFFFF before this step, so the 64-bit product
    // cannot wrap. Leading zeros cost nothing, because the value is tested and not the number of
    // digits.
    v = v * radix + d;
    if (v > 0xFFFFFFFFu) {
      r.status = TextNumber::Status::Overflow;
      return r;
    }
  }
  // The 32 bits are read as two's complement: &HFFFFFFFF is -1, while &HFFFF stays 65535.
  const auto as_signed = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  r.status = TextNumber::Status::Ok;
  r.negative = as_signed < 0;
  // Widened to 64 bits before negating, since &H80000000 is -2147483648 and its magnitude does not
  // fit in 32 bits.
  const std::int64_t mag = as_signed < 0 ? -std::int64_t(as_signed) : as_signed;
  // Zero is stored as an empty digit string, the same form parse_number_text gives. The
  // conversions below test for empty digits to recognise zero.
  r.digits = mag == 0 ? std::string() : std::to_string(mag);
  return r;
}

}  // namespace

// Reads blanks, currency sign, plus or minus sign, whole part, fraction and exponent in turn, and
// accepts the text only if nothing is left over. The result is digits x 10^exponent: with the
// english locale "-1,234.50" first gives digits 123450 and exponent -2, then 12345 and -1 once the
// trailing zero has moved.
TextNumber parse_number_text(std::u16string_view text, const NumberLocale& locale) {
  TextNumber r;
  std::u16string_view s = trim(text);
  bool currency = take_prefix(s, locale.currency);
  // Blanks are allowed between a leading currency sign and what follows, but not after a plus or
  // minus sign: "- 5" is not a number.
  if (currency) s = trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  // The currency sign may stand before or after the plus or minus sign, but is taken once at most.
  if (!currency && take_prefix(s, locale.currency)) currency = true;
  // After a minus or a currency sign the "&" falls through to the decimal grammar, finds no digit
  // there and is rejected. A plus sign is accepted in front of it.
  if (s.size() >= 2 && s[0] == u'&' && !negative && !currency) {
    if (s[1] == u'H' || s[1] == u'h') return parse_radix(s.substr(2), 16);
    if (s[1] == u'O' || s[1] == u'o') return parse_radix(s.substr(2), 8);
    return r;
  }
  std::string digits;
  int exponent = 0;
  // Kept apart from digits because leading zeros are dropped: "0" and "" both leave digits empty,
  // but the first is a number.
  bool any_digit = false;
  std::size_t i = 0;
  // Whole part, grouping separators only between digits.
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!digits.empty() || c != u'0') digits += static_cast<char>(c);
    } else if (locale.grouping && c == locale.grouping && any_digit && i + 1 < s.size() && is_digit(s[i + 1])) {
      // The size of the groups is not checked, so "1,2,34" reads as 1234. A separator without a
      // digit after it ends the whole part, and the leftover then fails the text.
      continue;
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] == locale.decimal) {
    for (++i; i < s.size() && is_digit(s[i]); ++i) {
      any_digit = true;
      if (!digits.empty() || s[i] != u'0') digits += static_cast<char>(s[i]);
      // Counts each fraction digit, also the leading zeros that are not stored: "0.05" gives
      // digits 5 and exponent -2.
      --exponent;
    }
  }
  // Either side of the decimal separator may be missing, as in "5." or ".5", but not both.
  if (!any_digit) return r;
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) exp_negative = s[i++] == u'-';
    if (i >= s.size() || !is_digit(s[i])) return r;
    std::int64_t e = 0;
    // The exponent is capped while its remaining digits are still consumed, so a very long one
    // cannot overflow and the check for leftovers still works. The clamp on the next line keeps
    // the sum within int.
    for (; i < s.size() && is_digit(s[i]); ++i) e = std::min<std::int64_t>(e * 10 + (s[i] - u'0'), 100000000);
    exponent = static_cast<int>(std::clamp<std::int64_t>(exponent + (exp_negative ? -e : e), -200000000, 200000000));
  }
  if (i != s.size()) return r;
  // Trailing zeros of the digits move into the exponent.
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  r.status = TextNumber::Status::Ok;
  // "-0" loses its sign, so zero has a single form.
  r.negative = negative && !digits.empty();
  r.digits = std::move(digits);
  r.exponent = r.digits.empty() ? 0 : exponent;
  // The sum is the number of digits before the decimal point. 1E400 has 401 and overflows here;
  // 1E399 passes and is refused later by to_double. The digits stay filled in on overflow, which
  // from_text needs for a BOOL target. Tiny values are not an overflow.
  if (!r.digits.empty() && r.exponent + int(r.digits.size()) > 400) r.status = TextNumber::Status::Overflow;
  return r;
}

// Text whose value is too large still counts as numeric.
bool is_numeric_text(std::u16string_view text, const NumberLocale& locale) {
  return parse_number_text(text, locale).status != TextNumber::Status::NotANumber;
}

// ---- Number to text ---------------------------------------------------------------------------------------------

namespace {

// Widens char by char, which is right for ASCII only.
std::u16string ascii16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// digits d1 d2 ... with the value 0.d1d2... x 10^(point): laid out fixed or "1.5E+20", appended to out (UTF-16 or
// UTF-8; `decimal` is the separator in out's encoding).
template <class Out>
void layout_number(Out& out, bool negative, std::string_view digits, int point, int precision,
                   std::basic_string_view<typename Out::value_type> decimal) {
  using Char = typename Out::value_type;
  // For UTF-16 the iterator form widens each ASCII char; a char string takes the bytes in one
  // piece.
  const auto append = [&out](std::string_view ascii) {
    if constexpr (std::is_same_v<Char, char>) out.append(ascii.data(), ascii.size());
    else out.append(ascii.begin(), ascii.end());
  };
  if (negative) out += Char('-');
  const int x = point - 1;  // decimal exponent of the first digit
  // Fixed layout covers first-digit exponents from -4 to precision - 1. With 15 digits 0.0001
  // stays fixed, while 0.00001 becomes 1E-05. digits must hold at least one digit, which
  // format_float ensures.
  if (x < -4 || x >= precision) {
    out += static_cast<Char>(digits[0]);
    if (digits.size() > 1) {
      out += decimal;
      append(digits.substr(1));
    }
    char e[16];
    // The exponent has at least two digits and grows when it needs more: E+05, E+100.
    std::snprintf(e, sizeof e, "E%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
    append(e);
  } else if (point <= 0) {
    out += Char('0');
    out += decimal;
    // Zeros between the separator and the first digit: digits 5 with point -2 give 0.005.
    out.append(static_cast<std::size_t>(-point), Char('0'));
    append(digits);
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    append(digits);
    // Fills up to the units place: digits 12 with point 4 give 1200.
    out.append(point - digits.size(), Char('0'));
  } else {
    append(digits.substr(0, point));
    out += decimal;
    append(digits.substr(point));
  }
}

// Parses into the same type as x, so a float is compared at float precision and needs fewer digits
// than a double would.
template <class Float>
bool reads_back(const char* first, const char* last, Float x) {
  Float y{};
  const auto r = std::from_chars(first, last, y);
  return r.ec == std::errc() && y == x;
}

// Prints the shortest digits that read back as x, cut to at most precision digits, and leaves
// their arrangement to layout_number. A sum such as 0.1 + 0.2, stored as 0.30000000000000004,
// needs 17 digits; rounded to 15 it is 3.00000000000000e-01, and without the trailing zeros 0.3.
template <class Out, class Float>
void format_float(Out& out, Float x, int precision, std::basic_string_view<typename Out::value_type> decimal) {
  const auto append = [&out](std::string_view ascii) { out.append(ascii.begin(), ascii.end()); };
  // These words do not depend on the locale, and parse_number_text does not read them back.
  if (std::isnan(x)) return append("NaN");
  if (std::isinf(x)) return append(x < 0 ? "-Infinity" : "Infinity");
  // Negative zero compares equal to 0 as well, so it prints without a sign.
  if (x == 0) return append("0");
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific).ptr;
  int shortest = 0;
  // Counts the mantissa digits alone, stepping over the minus sign and the point.
  for (const char* c = buf; c < end && *c != 'e'; ++c) shortest += *c >= '0' && *c <= '9';
  // Within the precision, the shortest text that reads back is also the correctly rounded one of its length:
  // the values that read back lie evenly around x, so the nearest text of that length is among them. Not so
  // at a power of two, whose lower neighbour is closer; there, and beyond the precision, round and check. No
  // correctly rounded text shorter than the shortest round trip reads back, so the search starts there.
  int exponent2 = 0;
  if (shortest > precision || std::fabs(std::frexp(x, &exponent2)) == Float(0.5)) {
    for (int p = std::max(1, std::min(shortest, precision));; ++p) {
      // p digits means p - 1 after the point. Widening a float to double is exact, so the rounding
      // works from the true value. At p == precision the text is accepted even if it does not read
      // back.
      end = std::to_chars(buf, buf + sizeof buf - 1, double(x), std::chars_format::scientific, p - 1).ptr;
      if (p >= precision || reads_back(buf, end, x)) break;
    }
  }
  // buf: [-]d[.ddd]e[+-]xx
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t epos = s.find('e');
  char digits[64];
  std::size_t n = 0;
  // Gathers the digits without the point; the loop after it drops trailing zeros but keeps at
  // least one digit.
  for (char c : s.substr(0, epos))
    if (c != '.') digits[n++] = c;
  while (n > 1 && digits[n - 1] == '0') --n;
  // The exponent: a sign and at least two digits.
  int exp10 = 0;
  for (char c : s.substr(epos + 2)) exp10 = exp10 * 10 + (c - '0');
  if (s[epos + 1] == '-') exp10 = -exp10;
  // buf has its point after the first digit, layout_number expects it before, hence the + 1:
  // 1.5e+20 becomes digits 15 with point 21.
  layout_number(out, negative, std::string_view(digits, n), exp10 + 1, precision, decimal);
}

template <class Float>
std::u16string format_utf16(Float x, int precision, const NumberLocale& locale) {
  std::u16string out;
  out.reserve(32);
  format_float(out, x, precision, std::u16string_view(&locale.decimal, 1));
  return out;
}

template <class Float>
void format_utf8(Float x, int precision, const NumberLocale& locale, std::string& out) {
  // Clearing instead of building a new string lets a caller reuse one buffer for many numbers.
  out.clear();
  const char dot = static_cast<char>(locale.decimal);
  // An ASCII separator is a single UTF-8 byte and needs no conversion. Others take several bytes,
  // which is why layout_number accepts the separator as a string.
  if (locale.decimal < 0x80) return format_float(out, x, precision, std::string_view(&dot, 1));
  const std::string decimal = utf16_to_utf8(std::u16string_view(&locale.decimal, 1));
  format_float(out, x, precision, std::string_view(decimal));
}

}  // namespace

// 15 significant digits for a double and 7 for a float, so that the inexact tail of the binary
// value does not show.
std::u16string format_r8(double x, const NumberLocale& locale) { return format_utf16(x, 15, locale); }
std::u16string format_r4(float x, const NumberLocale& locale) { return format_utf16(x, 7, locale); }
void format_r8_utf8(double x, const NumberLocale& locale, std::string& out) { format_utf8(x, 15, locale, out); }
void format_r4_utf8(float x, const NumberLocale& locale, std::string& out) { format_utf8(x, 7, locale, out); }

// ---- Dates ----------------------------------------------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the end.
  y -= m <= 2;
  // Rounds towards minus infinity, since plain division would put negative years into the wrong
  // 400-year block.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
  // gives 155 / 5 = 31. The day is not checked, so February 30 lands in March; parse_date_text
  // relies on this.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The exact inverse of days_from_civil, with the same March-based year.
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days first, so that the division by 365 does not run over into the next
  // year on the last days of a block.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year they belong to.
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// Day 0 of a DATE, as a count from 1970-01-01: -25569. Subtracting it turns a civil day number
// into a DATE's whole part.
const long long kDateEpoch = days_from_civil(1899, 12, 30);

// Takes at most digits_max digits and leaves any further ones in s, where the caller's next
// separator check fails on them. On failure s is unchanged, but value may already have been
// written.
bool read_int(std::u16string_view& s, int digits_min, int digits_max, int& value) {
  int n = 0;
  value = 0;
  while (n < digits_max && n < static_cast<int>(s.size()) && is_digit(s[n])) value = value * 10 + (s[n++] - u'0');
  if (n < digits_min) return false;
  s.remove_prefix(n);
  return true;
}

// Accepts h:mm and hh:mm:ss in 24-hour form. On failure s may be partly consumed, while seconds is
// written on success alone.
bool read_time(std::u16string_view& s, int& seconds) {
  int h, m, sec = 0;
  if (!read_int(s, 1, 2, h) || !take_prefix(s, u":") || !read_int(s, 2, 2, m)) return false;
  if (take_prefix(s, u":") && !read_int(s, 2, 2, sec)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

}  // namespace

std::u16string format_date(DATE d) {
  // Outside the years 100..9999 a date has no text that reads back (nor a day that fits): it shows as its number.
  if (!std::isfinite(d) || d <= -657435.0 || d >= 2958466.0) return format_r8(d, NumberLocale::c_locale());
  // The fraction is a time counted forward from midnight even when the day is negative: -1.25 is
  // day -1 at a quarter of a day, 1899-12-29 06:00:00.
  const double whole = std::trunc(d);
  long long secs = std::llround(std::fabs(d - whole) * 86400.0);
  long long day = kDateEpoch + static_cast<long long>(whole);
  // Rounding to whole seconds can reach a full day, which would print as 24:00:00, so it carries
  // into the next date.
  if (secs >= 86400) {
    // The last second of 9999-12-31 has no next day to round to.
    if (day == kDateEpoch + 2958465) {
      secs = 86399;
    } else {
      secs -= 86400;
      ++day;
    }
  }
  const long long shown = day - kDateEpoch;  // the day after rounding: 0.999999 is 1899-12-31
  char buf[64];
  std::string out;
  // A date at midnight shows no time, and day 0 shows no date: 1 gives 1899-12-31, 0.5 gives
  // 12:00:00, 1.5 gives both.
  if (shown != 0 || secs == 0) {
    long long y;
    unsigned m, dd;
    civil_from_days(day, y, m, dd);
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, dd);
    out = buf;
  }
  if (secs != 0 || shown == 0) {
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
    if (!out.empty()) out += ' ';
    out += buf;
    if (shown == 0 && secs == 0) out = buf;  // day 0 at midnight reads as the time
  }
  return ascii16(out);
}

// Reads what format_date writes for dates and times, independent of the locale: a time alone, or
// year-month-day with an optional time after a space or "T". Its number form is not read here;
// from_text falls back to the number grammar for that.
std::optional<DATE> parse_date_text(std::u16string_view text) {
  std::u16string_view s = trim(text);
  int seconds = 0;
  {
    // Tried on a copy because read_time may consume part of the text before it fails. When it
    // fails, seconds is still 0, which a date without a time needs.
    std::u16string_view t = s;
    if (read_time(t, seconds) && t.empty()) return seconds / 86400.0;
  }
  int y, m, d;
  if (!read_int(s, 4, 4, y) || !take_prefix(s, u"-") || !read_int(s, 1, 2, m) || !take_prefix(s, u"-") ||
      !read_int(s, 1, 2, d))
    return std::nullopt;
  // Years start at 100, the lower end of the DATE range, and four digits cap them at 9999. The
  // upper limit of the day is left to the round trip below.
  if (y < 100 || m < 1 || m > 12 || d < 1) return std::nullopt;
  long long cy;
  unsigned cm, cd;
  const long long day = days_from_civil(y, m, d);
  civil_from_days(day, cy, cm, cd);
  if (cm != unsigned(m) || cd != unsigned(d)) return std::nullopt;  // 2026-02-30 and the like
  if (!s.empty()) {
    if (s.front() != u' ' && s.front() != u'T') return std::nullopt;
    s.remove_prefix(1);
    s = trim(s);
    if (!read_time(s, seconds) || !s.empty()) return std::nullopt;
  }
  const double days = static_cast<double>(day - kDateEpoch);
  // Before day 0 the time is subtracted, the mirror of format_date: 1899-12-29 06:00 is day -1 and
  // gives -1.25.
  return days >= 0 ? days + seconds / 86400.0 : days - seconds / 86400.0;
}

// ---- Numbers inside the conversion ------------------------------------------------------------------------------

namespace {

// The limits of a DECIMAL are 28 decimal places and a 96-bit magnitude. kInt128Max is written as
// all bits but the sign bit.
constexpr int kMaxScale = 28;
const int128 kMax96 = (int128(1) << 96) - 1;
const int128 kInt128Max = static_cast<int128>(~static_cast<unsigned __int128>(0) >> 1);

// 10^38 is the largest power of ten that fits in int128; scaled_whole checks its exponent before
// calling.
int128 pow10_128(int n) {
  int128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

// A number on its way from source to target.
struct Number {
  // Integers, BOOL, CY and DECIMAL are held exactly, so no digit is lost on the way through a
  // double. Text keeps its decimal digits for the same reason.
  enum class Kind { Exact, Real, Text } kind = Kind::Exact;
  int128 mant = 0;  // Exact: mant / 10^scale
  int scale = 0;
  double real = 0;  // Real
  // The TextNumber must outlive the Number, as the local variables in from_text and to_decimal do.
  const TextNumber* text = nullptr;  // Text: digits x 10^exponent (owned by the caller)
};

Number exact(int128 m, int scale = 0) { Number n; n.mant = m; n.scale = scale; return n; }
Number real(double d) { Number n; n.kind = Number::Kind::Real; n.real = d; return n; }

// DECIMAL keeps sign and magnitude apart; 96 bits leave room in int128 for either sign.
int128 decimal_mantissa(const DECIMAL& d) {
  const int128 m = (int128(d.Hi32) << 64) | int128(d.Lo64);
  return (d.sign & DECIMAL_NEG) ? -m : m;
}

// Rounds q + rest/divisor (0 <= rest < divisor) to the nearest whole number, a half to even.
int128 round_half_even(int128 q, int128 rest, int128 divisor, bool negative) {
  // q is a magnitude and gets its sign at the end, so both signs round alike. 2.5 arrives as q 2,
  // rest 5, divisor 10: an exact half with q even, giving 2. 3.5 gives 4.
  const int128 twice = rest * 2;
  bool up = twice > divisor || (twice == divisor && (q & 1) != 0);
  if (!up) return negative ? -q : q;
  return negative ? -(q + 1) : q + 1;
}

// value x 10^shift as a whole number, a half to even; nullopt on overflow of 127 bits.
std::optional<int128> scaled_whole(const Number& n, int shift) {
  // The shift is 0 for integer targets, 4 for CY and the wanted scale for DECIMAL, so all of them
  // share this one rounding rule.
  switch (n.kind) {
    case Number::Kind::Exact: {
      const int s = n.scale - shift;  // result = mant / 10^s
      const bool negative = n.mant < 0;
      int128 m = negative ? -n.mant : n.mant;
      if (s <= 0) {
        for (int i = 0; i < -s; ++i) {
          // Tested before multiplying, because signed overflow could not be detected reliably
          // afterwards.
          if (m > kInt128Max / 10) return std::nullopt;
          m *= 10;
        }
        return negative ? -m : m;
      }
      // An int128 is below 1.8 x 10^38, so divided by 10^39 or more it is less than a half and
      // rounds to 0. 10^39 itself could not be represented.
      if (s > 38) return int128(0);
      const int128 div = pow10_128(s);
      return round_half_even(m / div, m % div, div, negative);
    }
    case Number::Kind::Real: {
      if (!std::isfinite(n.real)) return std::nullopt;
      // nearbyint follows the current rounding mode, which by default takes a half to even like
      // the other branches.
      const double v = std::nearbyint(n.real * std::pow(10.0, shift));
      // Slightly below 2^127, so the cast that follows is defined.
      if (std::fabs(v) >= 1.7e38) return std::nullopt;
      return static_cast<int128>(v);
    }
    case Number::Kind::Text: {
      const TextNumber& t = *n.text;
      if (t.digits.empty()) return int128(0);
      // How many digits stand before the decimal point after the shift. "2.5" is digits 25 with
      // exponent -1: with shift 0 the point is 1, with shift 4 it is 5.
      const long long point = static_cast<long long>(t.digits.size()) + t.exponent + shift;  // whole digits
      if (point > 38) return std::nullopt;
      int128 q = 0;
      // Places past the stored digits are zeros: 1E3 has the single digit 1 and point 4, giving
      // 1000.
      for (long long i = 0; i < point; ++i) q = q * 10 + (i < (long long)t.digits.size() ? t.digits[i] - '0' : 0);
      // The first dropped digit and whether anything follows it decide the rounding.
      const long long first = point < 0 ? -1 : point;
      int dropped = 0;
      bool sticky = false;
      if (point >= 0) {
        if (first < (long long)t.digits.size()) dropped = t.digits[first] - '0';
        // No scan for non-zero digits is needed: parse_number_text strips trailing zeros, so any
        // further digit means the rest is above zero. "2.5" is thus an exact half and gives 2,
        // while "2.51" gives 3.
        sticky = first + 1 < (long long)t.digits.size();
      } else {
        sticky = true;  // all digits lie below the first dropped place, which is 0
      }
      bool up = dropped > 5 || (dropped == 5 && (sticky || (q & 1) != 0));
      if (up) ++q;
      return t.negative ? -q : q;
    }
  }
  return std::nullopt;
}

// The value as a double; nullopt when it is beyond the double range.
std::optional<double> to_double(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Real:
      // NaN and infinities pass through; each target decides what to do with them.
      return n.real;
    case Number::Kind::Exact: {
      if (n.scale == 0) return static_cast<double>(n.mant);
      const bool negative = n.mant < 0;
      // Goes through text such as 12345e-4 so that strtod rounds once. Converting the mantissa and
      // dividing by a power of ten could round twice. The text has no decimal point, so the C
      // library's locale cannot affect it.
      int128 m = negative ? -n.mant : n.mant;
      std::string s;
      do { s.insert(s.begin(), char('0' + int(m % 10))); m /= 10; } while (m);
      s = (negative ? "-" : "") + s + "e-" + std::to_string(n.scale);
      return std::strtod(s.c_str(), nullptr);
    }
    case Number::Kind::Text: {
      const TextNumber& t = *n.text;
      if (t.digits.empty()) return 0.0;
      const std::string s = (t.negative ? "-" : "") + t.digits + "e" + std::to_string(t.exponent);
      errno = 0;
      const double d = std::strtod(s.c_str(), nullptr);
      // Too large a value comes back as infinity and is refused. Too small a value becomes zero or
      // a denormal and is accepted.
      if (std::isinf(d)) return std::nullopt;
      return d;
    }
  }
  return std::nullopt;
}

// The value as a DECIMAL: as many places as it has (at most 28), fewer when the 96 bits need it.
std::optional<DECIMAL> to_decimal(const Number& source) {
  // Works on a copy, because a Real is turned into Text first. printed is declared outside that
  // branch since n.text points to it until the end.
  Number n = source;
  int scale = 0;
  TextNumber printed;
  if (n.kind == Number::Kind::Real) {
    // A double is taken at its 15 significant digits, as it prints.
    if (!std::isfinite(n.real)) return std::nullopt;
    char buf[64];
    // One digit before the point and 14 after it. 0.1 prints as 1.00000000000000e-01 and parses to
    // digit 1, exponent -1, so the DECIMAL is exactly 0.1 instead of the longer binary value.
    std::snprintf(buf, sizeof buf, "%.14e", n.real);
    n.kind = Number::Kind::Text;
    printed = parse_number_text(ascii16(buf), NumberLocale::c_locale());
    n.text = &printed;
  }
  if (n.kind == Number::Kind::Exact) scale = n.scale;
  else scale = std::clamp(-n.text->exponent, 0, kMaxScale);
  // Each pass rounds again from the source, not from the previous result, so nothing is rounded
  // twice. Text with 20 whole digits starting 1234 and 13 places ends with 9 places: the 29-digit
  // mantissa fits in 96 bits, the 30-digit one does not.
  for (;; --scale) {
    const auto m = scaled_whole(n, scale);
    if (m && (*m <= kMax96 && *m >= -kMax96)) {
      DECIMAL d{};
      const int128 mag = *m < 0 ? -*m : *m;
      d.scale = static_cast<BYTE>(scale);
      d.sign = *m < 0 ? DECIMAL_NEG : 0;
      // The magnitude is at most 96 bits here, so the upper 32 and the lower 64 bits hold all of
      // it.
      d.Hi32 = static_cast<ULONG>(mag >> 64);
      d.Lo64 = static_cast<ULONGLONG>(mag);
      return d;
    }
    // Even the whole part alone needs more than 96 bits, so no scale can help.
    if (scale == 0) return std::nullopt;
  }
}

std::u16string exact_text(int128 mant, int scale, char16_t decimal) {
  const bool negative = mant < 0;
  int128 m = negative ? -mant : mant;
  std::string s;
  do { s.insert(s.begin(), char('0' + int(m % 10))); m /= 10; } while (m);
  if (scale > 0) {
    // Pads so that at least one digit stands before the separator: mantissa 5 with scale 4 becomes
    // 00005 and prints as 0.0005. Trailing zeros of the fraction are dropped next, so 12500 with
    // scale 4 prints as 1.25.
    if (static_cast<int>(s.size()) <= scale) s.insert(0, scale - s.size() + 1, '0');
    std::string whole = s.substr(0, s.size() - scale), frac = s.substr(s.size() - scale);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::u16string out = (negative ? u"-" : u"") + ascii16(whole);
    if (!frac.empty()) out += decimal + ascii16(frac);
    return out == u"-0" ? u"0" : out;
  }
  return (negative ? u"-" : u"") + ascii16(s);
}

// ---- The conversion -----------------------------------------------------------------------------------------------

struct IntRange { int128 min, max; };

// Also serves as the test for an integer type: number_to takes the whole-number path exactly when
// a range comes back. BOOL has none, because it stores a truth value and not a rounded number.
std::optional<IntRange> int_range(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return IntRange{INT8_MIN, INT8_MAX};
    case VT_UI1: return IntRange{0, UINT8_MAX};
    case VT_I2: return IntRange{INT16_MIN, INT16_MAX};
    case VT_UI2: return IntRange{0, UINT16_MAX};
    case VT_I4: case VT_INT: return IntRange{INT32_MIN, INT32_MAX};
    case VT_UI4: case VT_UINT: return IntRange{0, UINT32_MAX};
    case VT_I8: return IntRange{INT64_MIN, INT64_MAX};
    case VT_UI8: return IntRange{0, int128(UINT64_MAX)};
    default: return std::nullopt;
  }
}

// The source scalar as a number, if it is one. BOOL counts as its 16-bit value.
std::optional<Number> number_of(const VARIANT& v) {
  // An empty variant counts as 0, and a true BOOL as -1 when it holds VARIANT_TRUE. Text, NULL,
  // errors and objects give nullopt and are dealt with by the callers.
  switch (v.vt) {
    case VT_EMPTY: return exact(0);
    case VT_I1: return exact(v.cVal);
    case VT_UI1: return exact(v.bVal);
    case VT_I2: return exact(v.iVal);
    case VT_UI2: return exact(v.uiVal);
    case VT_BOOL: return exact(v.boolVal);
    case VT_I4: case VT_INT: return exact(v.lVal);
    case VT_UI4: case VT_UINT: return exact(v.ulVal);
    case VT_I8: return exact(v.llVal);
    case VT_UI8: return exact(v.ullVal);
    case VT_R4: return real(v.fltVal);
    case VT_R8: case VT_DATE: return real(v.dblVal);
    // CY is a 64-bit integer counting ten-thousandths: 12345 is 1.2345.
    case VT_CY: return exact(v.cyVal.int64, 4);
    case VT_DECIMAL:
      // A scale beyond 28 is not a valid DECIMAL; the callers report it as a type mismatch.
      if (v.decVal.scale > kMaxScale) return std::nullopt;
      return exact(decimal_mantissa(v.decVal), v.decVal.scale);
    default: return std::nullopt;
  }
}

// Puts a whole number into out as the integer type vt, if it is in range.
HRESULT store_whole(int128 m, VARTYPE vt, VARIANT& out) {
  // The range is checked before any cast, and out is not touched on failure. What reaches the
  // default case below can then only be VT_UI8.
  const auto range = int_range(vt);
  if (!range || m < range->min || m > range->max) return DISP_E_OVERFLOW;
  out.vt = vt;
  switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(m); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(m); break;
    case VT_I2: out.iVal = static_cast<SHORT>(m); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(m); break;
    case VT_I4: case VT_INT: out.lVal = static_cast<LONG>(m); break;
    case VT_UI4: case VT_UINT: out.ulVal = static_cast<ULONG>(m); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(m); break;
    default: out.ullVal = static_cast<ULONGLONG>(m); break;
  }
  return S_OK;
}

// Puts n into out as the numeric type vt.
HRESULT number_to(const Number& n, VARTYPE vt, VARIANT& out) {
  if (int_range(vt)) {
    const auto m = scaled_whole(n, 0);
    if (!m) return DISP_E_OVERFLOW;
    return store_whole(*m, vt, out);
  }
  switch (vt) {
    case VT_R4: {
      const auto d = to_double(n);
      if (!d) return DISP_E_OVERFLOW;
      const auto f = static_cast<float>(*d);
      // A finite value too large for a float is an overflow, but a source that is already infinite
      // stays infinite.
      if (std::isinf(f) && std::isfinite(*d)) return DISP_E_OVERFLOW;
      out.vt = VT_R4;
      out.fltVal = f;
      return S_OK;
    }
    case VT_R8: case VT_DATE: {
      const auto d = to_double(n);
      if (!d) return DISP_E_OVERFLOW;
      // Dates run from year 100 to 9999.
      if (vt == VT_DATE && !(*d >= -657434.0 && *d < 2958466.0)) return DISP_E_OVERFLOW;
      out.vt = vt;
      out.dblVal = *d;
      return S_OK;
    }
    case VT_CY: {
      // Rounded to four places: 1.23456 becomes 12346, that is 1.2346.
      const auto m = scaled_whole(n, 4);
      if (!m || *m < INT64_MIN || *m > INT64_MAX) return DISP_E_OVERFLOW;
      out.vt = VT_CY;
      out.cyVal.int64 = static_cast<LONGLONG>(*m);
      return S_OK;
    }
    case VT_DECIMAL: {
      const auto d = to_decimal(n);
      if (!d) return DISP_E_OVERFLOW;
      out.decVal = *d;
      // Set after decVal: in the standard VARIANT layout the DECIMAL lies over the vt field, so
      // the assignment above overwrites it.
      out.vt = VT_DECIMAL;
      return S_OK;
    }
    case VT_BOOL: {
      // Tested on the unrounded value, so 0.4 is true although it would convert to the integer 0.
      bool nonzero;
      if (n.kind == Number::Kind::Real) nonzero = n.real != 0;
      else if (n.kind == Number::Kind::Exact) nonzero = n.mant != 0;
      else nonzero = !n.text->digits.empty();
      out.vt = VT_BOOL;
      out.boolVal = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT text_out(std::u16string_view text, VARIANT& out) {
  BSTR b = alloc_bstr(text);
  if (!b) return E_OUTOFMEMORY;
  // Set once the allocation has succeeded, so a failure leaves out empty. From here out owns the
  // string.
  out.vt = VT_BSTR;
  out.bstrVal = b;
  return S_OK;
}

// A scalar's text.
HRESULT to_text(const VARIANT& s, USHORT flags, const NumberLocale& locale, VARIANT& out) {
  // Floats are printed here and not through number_of, which would widen them: 0.1f prints as 0.1,
  // without the digits a double would add.
  switch (s.vt) {
    case VT_EMPTY: return text_out(u"", out);
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return text_out(s.boolVal ? locale.true_word : locale.false_word, out);
      return text_out(s.boolVal ? u"-1" : u"0", out);
    case VT_R4: return text_out(format_r4(s.fltVal, locale), out);
    case VT_R8: return text_out(format_r8(s.dblVal, locale), out);
    case VT_DATE: return text_out(format_date(s.date), out);
    default: break;
  }
  // R4, R8 and DATE have returned above, so n is of the Exact kind and its mantissa and scale are
  // valid.
  const auto n = number_of(s);
  if (!n) return DISP_E_TYPEMISMATCH;
  return text_out(exact_text(n->mant, n->scale, locale.decimal), out);
}

HRESULT from_text(BSTR b, VARTYPE vt, const NumberLocale& locale, VARIANT& out) {
  const std::u16string_view text = bstr_view(b);
  // Text that is no date goes on to the number grammar, so "2" becomes day 2.
  if (vt == VT_DATE) {
    if (const auto d = parse_date_text(text)) {
      out.vt = VT_DATE;
      out.date = *d;
      return S_OK;
    }
  }
  if (vt == VT_BOOL) {
    const std::u16string_view t = trim(text);
    // The locale's own word and the English one are both accepted. Any other text must be a
    // number: "2" is true, "0" is false.
    if (equals_ignore_case(t, locale.true_word) || equals_ignore_case(t, u"True")) {
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (equals_ignore_case(t, locale.false_word) || equals_ignore_case(t, u"False")) {
      out.vt = VT_BOOL;
      out.boolVal = VARIANT_FALSE;
      return S_OK;
    }
  }
  Number n;
  n.kind = Number::Kind::Text;
  const TextNumber parsed = parse_number_text(text, locale);
  n.text = &parsed;
  if (parsed.status == TextNumber::Status::NotANumber) return DISP_E_TYPEMISMATCH;
  // For a BOOL it is enough that the value is not zero, and the parsed digits still tell that.
  // Every other target has no room for it.
  if (parsed.status == TextNumber::Status::Overflow) return vt == VT_BOOL ? number_to(n, vt, out) : DISP_E_OVERFLOW;
  return number_to(n, vt, out);
}

bool is_object(VARTYPE vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// Scalars that own nothing and convert to each other by arithmetic alone.
bool is_plain_number(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL:
      return true;
    default:
      return false;
  }
}

HRESULT object_to(const VARIANT& s, VARTYPE vt, VARIANT& out) {
  // A null object pointer converts to a null pointer of the other object type.
  if (!s.punkVal) {
    out.vt = vt;
    out.punkVal = nullptr;
    return S_OK;
  }
  IUnknown* unk = reinterpret_cast<IUnknown*>(s.punkVal);  // a dispatch pointer is an IUnknown pointer too
  void* p = nullptr;
  // QueryInterface returns a counted reference, which passes to out; the source keeps its own.
  const HRESULT hr = unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  if (FAILED(hr) || !p) return DISP_E_TYPEMISMATCH;
  out.vt = vt;
  out.byref = p;
  return S_OK;
}

HRESULT convert(const VARIANT& s, VARTYPE vt, USHORT flags, const NumberLocale& locale, VARIANT& out);

// An object converts as its default value (DISPID 0, property get); objects without one have no scalar form.
HRESULT default_value_to(const VARIANT& s, VARTYPE vt, USHORT flags, const NumberLocale& locale, VARIANT& out) {
  // The flag is also how the nested convert call below is kept from asking for a default value
  // again.
  if ((flags & VARIANT_NOVALUEPROP) || !s.punkVal) return DISP_E_TYPEMISMATCH;
  ComPtr<IDispatch> disp;
  if (FAILED(reinterpret_cast<IUnknown*>(s.punkVal)->QueryInterface(IID_IDispatch, disp.put_void())) || !disp)
    return DISP_E_TYPEMISMATCH;
  // A property get without arguments. A failing Invoke is reported as a type mismatch, and its own
  // error code is not passed on.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant value;
  if (FAILED(disp->Invoke(DISPID_VALUE, IID_NULL, 0x0400, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
    return DISP_E_TYPEMISMATCH;
  if (is_object(value.vt) || (value.vt & VT_BYREF)) return DISP_E_TYPEMISMATCH;  // one level only
  return convert(value, vt, flags | VARIANT_NOVALUEPROP, locale, out);
}

// Between plain numbers: the same rules as number_to, by arithmetic alone.
HRESULT plain_number_to(const VARIANT& s, VARTYPE vt, VARIANT& out) {
  // Mirrors number_to for the types in is_plain_number without building a Number. A change to a
  // rounding or overflow rule has to be made in both, or the result would depend on which path a
  // call takes.
  bool is_real = false;
  double real = 0;
  int128 whole = 0;
  switch (s.vt) {
    case VT_R4: is_real = true; real = s.fltVal; break;
    case VT_R8: is_real = true; real = s.dblVal; break;
    case VT_I1: whole = s.cVal; break;
    case VT_UI1: whole = s.bVal; break;
    case VT_I2: whole = s.iVal; break;
    case VT_UI2: whole = s.uiVal; break;
    case VT_BOOL: whole = s.boolVal; break;
    case VT_I4: case VT_INT: whole = s.lVal; break;
    case VT_UI4: case VT_UINT: whole = s.ulVal; break;
    case VT_I8: whole = s.llVal; break;
    // VT_UI8, the one plain number type left over.
    default: whole = s.ullVal; break;
  }
  switch (vt) {
    case VT_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = (is_real ? real != 0 : whole != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    case VT_R8:
      out.vt = VT_R8;
      out.dblVal = is_real ? real : static_cast<double>(whole);
      return S_OK;
    case VT_R4: {
      // Integers go through double first, as in number_to, so both paths give the same float.
      const double d = is_real ? real : static_cast<double>(whole);
      const auto f = static_cast<float>(d);
      if (std::isinf(f) && std::isfinite(d)) return DISP_E_OVERFLOW;
      out.vt = VT_R4;
      out.fltVal = f;
      return S_OK;
    }
    default:
      break;
  }
  if (is_real) {
    // NaN and infinities have no whole number, and casting them to int128 would be undefined.
    if (!std::isfinite(real)) return DISP_E_OVERFLOW;
    const double r = std::nearbyint(real);  // a half to even
    if (std::fabs(r) >= 1.7e38) return DISP_E_OVERFLOW;  // beyond every integer type, and beyond int128
    whole = static_cast<int128>(r);
  }
  return store_whole(whole, vt, out);
}

// s is a value (not BYREF) of a valid type; out is empty.
HRESULT convert(const VARIANT& s, VARTYPE vt, USHORT flags, const NumberLocale& locale, VARIANT& out) {
  // The order of the checks matters: equal types are copied first, which is how arrays and NULL
  // get through, since the tests below refuse them.
  if (s.vt == vt) return VariantCopy(&out, &s);
  if ((s.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  // Any source that is not an array converts to VT_EMPTY; out is already empty.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out.vt = VT_NULL;
    return S_OK;
  }
  if (s.vt == VT_NULL || s.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  // Object targets accept an empty source or another object; numbers and text are not wrapped.
  if (is_object(vt)) {
    if (s.vt == VT_EMPTY) {
      out.vt = vt;
      return S_OK;
    }
    if (!is_object(s.vt)) return DISP_E_TYPEMISMATCH;
    return object_to(s, vt, out);
  }
  // Has to come before the text and number branches, which have no case for objects and would
  // report a mismatch instead of using the default value.
  if (is_object(s.vt)) return default_value_to(s, vt, flags, locale, out);
  if (vt == VT_BSTR) return to_text(s, flags, locale, out);
  if (s.vt == VT_BSTR) return from_text(s.bstrVal, vt, locale, out);
  const auto n = number_of(s);
  if (!n) return DISP_E_TYPEMISMATCH;
  return number_to(*n, vt, out);
}

}  // namespace
}  // namespace fm

HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  // Number to number between plain values, the coercion every dispatched put does: nothing to free or copy.
  if (fm::is_plain_number(pvarSrc->vt) && fm::is_plain_number(vt) &&
      (fm::is_plain_number(pvargDest->vt) || pvargDest->vt == VT_EMPTY)) {
    // Built apart from the destination, so a failed conversion leaves it unchanged and source and
    // destination may be the same variant. Overwriting is enough because the old value is a plain
    // number or empty.
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = pvarSrc->vt == vt ? (out = *pvarSrc, S_OK) : fm::plain_number_to(*pvarSrc, vt, out);
    if (SUCCEEDED(hr)) *pvargDest = out;
    return hr;
  }
  // The target must be a value type; a result by reference would have nothing to point to.
  if (!fm::is_valid_vartype(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  if (!fm::is_valid_vartype(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  static const fm::NumberLocale invariant = fm::NumberLocale::c_locale();
  // The LCID decides only between the invariant locale and the process locale; every other value
  // takes the latter.
  const fm::NumberLocale& locale = lcid == LOCALE_INVARIANT ? invariant : fm::number_locale();

  VARIANT value;  // the source, dereferenced when it is BYREF
  VariantInit(&value);
  const VARIANT* s = pvarSrc;
  if (pvarSrc->vt & VT_BYREF) {
    // Copies the referenced value, so convert never sees a BYREF source. The copy is cleared right
    // after the conversion, on success and failure alike.
    const HRESULT hr = VariantCopyInd(&value, pvarSrc);
    if (FAILED(hr)) return hr;
    s = &value;
  }
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = fm::convert(*s, vt, wFlags, locale, out);
  VariantClear(&value);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  // The destination is released only after the conversion has succeeded: it may be the source
  // itself, and on failure it must keep its old value. If it cannot be cleared, the new result is
  // freed instead. The plain assignment afterwards hands over ownership, so out is not cleared on
  // success.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  *pvargDest = out;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0x0400, wFlags, vt);  // the user default locale
}
