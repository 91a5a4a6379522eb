// The runtime's functions on numbers, dates and lines. Digits go to and from doubles through from_chars and
// to_chars, which never follow the process's C locale.
#include "platform/services/RuntimeFunctions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/Convert.h"
#include "platform/com/Dispatch.h"
#include "platform/services/TimeText.h"

namespace fm {

// ---- Val ---------------------------------------------------------------------------------------------------------

namespace {

// Reads numbers out of text and writes numbers and dates as text. Parsing gathers the accepted
// characters into a plain string for from_chars and reports overflow as an HRESULT, which Val
// turns into an exception. Format takes one of two paths. A date format is split into tokens that
// print fields of a tm; a number format is chosen by sign, cut into tokens, and filled with
// decimal digits that were scaled and rounded beforehand. The functions keep no state between
// calls: the locale comes from number_locale(), and LineInput keeps its position in the caller's
// `at`.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Answers -1 for a character that is no hex digit. For octal the caller also compares with the
// base, so "8" ends an "&O" number.
int digit_value(char c) {
  if (is_digit(c)) return c - '0';
  const char l = lower(c);
  return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// "&H" / "&O" digits up to the first other character, as a 32-bit whole number.
HRESULT radix_value(std::string_view s, int base, double* value) {
  std::uint64_t v = 0;
  for (char c : s) {
    const int d = digit_value(c);
    if (d < 0 || d >= base) break;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit accumulator cannot wrap however long the text is.
    if (v > 0xFFFFFFFFu) return CTL_E_OVERFLOW;
  }
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return S_OK;
}

}  // namespace

// The result is set to 0 first, so the early S_OK returns below mean "no number here". The one
// failure code is CTL_E_OVERFLOW.
HRESULT try_Val(std::string_view text, double* value) {
  *value = 0;
  std::string s;
  // Blanks vanish before parsing, so "1 2" reads as 12. A carriage return is kept and therefore
  // ends the number.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  if (s.size() >= 2 && s[0] == '&') {
    if (lower(s[1]) == 'h') return radix_value(std::string_view(s).substr(2), 16, value);
    if (lower(s[1]) == 'o') return radix_value(std::string_view(s).substr(2), 8, value);
    return S_OK;
  }
  std::string number;  // what from_chars reads: [-]digits[.digits][e[-]digits]
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    // A plus sign is dropped because from_chars accepts only a leading minus.
    if (s[i] == '-') number += '-';
    ++i;
  }
  bool point = false, any_digit = false, nonzero = false;
  // Needed because from_chars reports overflow and underflow with the same code. "123" gives 3 and
  // "0.05" gives -1; the written exponent is added later.
  long long magnitude = 0;  // decimal exponent of the first significant digit, plus one
  for (; i < s.size(); ++i) {
    if (is_digit(s[i])) {
      any_digit = true;
      if (s[i] != '0') nonzero = true;
      if (!point && nonzero) ++magnitude;
      if (point && !nonzero) --magnitude;
      number += s[i];
    } else if (s[i] == '.' && !point) {
      point = true;
      number += '.';
    } else {
      break;
    }
  }
  // A zero mantissa ends here, so "0e999" is 0 and its exponent cannot be taken for an overflow.
  if (!any_digit || !nonzero) return S_OK;
  if (i < s.size() && lower(s[i]) == 'e') {
    std::size_t j = i + 1;
    const bool negative = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // The exponent joins the number only if a digit follows. "1e" and "1e+" therefore read as 1
    // instead of making from_chars stop early.
    if (j < s.size() && is_digit(s[j])) {
      long long e = 0;
      number += negative ? "e-" : "e";
      for (; j < s.size() && is_digit(s[j]); ++j) {
        number += s[j];
        // The cap keeps a very long exponent from overflowing e. Only the sign of magnitude
        // matters later, and `number` still receives the digits in full.
        e = std::min(e * 10 + (s[j] - '0'), 1000000000LL);
      }
      magnitude += negative ? -e : e;
    }
  }
  double d = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
  if (ec == std::errc::result_out_of_range) {
    // "1e400" has magnitude 401 and overflows; "1e-400" has -399 and becomes 0.
    if (magnitude > 0) return CTL_E_OVERFLOW;
    d = 0;  // below the smallest double
  } else if (ec != std::errc() || end != number.data() + number.size()) {
    return S_OK;
  }
  *value = d == 0 ? 0.0 : d;  // no negative zero
  return S_OK;
}

double Val(std::string_view text) {
  double value = 0;
  if (FAILED(try_Val(text, &value))) throw DispatchException(CTL_E_OVERFLOW, "Overflow");
  return value;
}

bool IsNumeric(std::string_view text) { return is_numeric_text(utf8_to_utf16(text), number_locale()); }

// ---- Round -------------------------------------------------------------------------------------------------------

double Round(double x, int decimals) {
  if (decimals < 0) throw DispatchException(CTL_E_ILLEGALFUNCTIONCALL, "Invalid procedure call or argument");
  if (!std::isfinite(x)) return x;
  double r;
  if (decimals == 0) {
    r = std::nearbyint(x);  // a half to even
  } else {
    if (decimals > 22) return x;  // 10^22 is the largest exact power
    const double scale = std::pow(10.0, decimals);
    const double scaled = x * scale;
    // From this size on a double holds whole numbers only, so rounding could change nothing and
    // the division might disturb the value. An infinite product is caught here too.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;  // no fraction left there
    r = std::nearbyint(scaled) / scale;
  }
  // Turns a negative zero, such as the result for -0.4, into plain zero.
  return r == 0 ? 0.0 : r;
}

// ---- Format$ of numbers --------------------------------------------------------------------------------------------

namespace {

// A magnitude as decimal digits: 0.digits x 10^point; no digits for zero.
struct Decimal {
  // Significant digits without trailing zeros: 1234.5 is "12345" with point 4, and 0.05 is "5"
  // with point -1. round_to restores this form, and callers test for an empty string to recognise
  // zero.
  std::string digits;
  int point = 0;
};

// At most 15 significant digits, as the runtime prints a double.
Decimal decimal_of(double magnitude) {
  Decimal d;
  if (magnitude == 0 || !std::isfinite(magnitude)) return d;
  char buf[64];
  // One digit before the point and 14 after it make 15. Rounding to that length first hides binary
  // noise, so 1.005 becomes exactly "1005" and later rounds as a written decimal would.
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));  // d.dddddddddddddde[+-]xx
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  int exponent = 0;
  // from_chars rejects a leading plus, so it is stepped over; a minus is left for it to read.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
  d.point = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds to `decimals` places after the point, a half away from zero.
void round_to(Decimal& d, int decimals) {
  // The number of leading digits that survive. It can be negative: 0.04 to no places has point -1,
  // lies below a tenth of the last kept unit, and becomes zero.
  const long long keep = static_cast<long long>(d.point) + decimals;
  if (keep >= static_cast<long long>(d.digits.size())) return;
  if (keep < 0) {
    d = Decimal{};
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    // The carry ran off the front, or no digit was kept. 9.99 to one place goes from "99" to "00"
    // to "100" with point 2, which is 10; 0.6 to no places becomes "1" with point 1.
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

// Positions outside the stored digits read as '0'. This supplies the zeros stripped from the end
// and, through negative indexes, those between the point and the first digit of a number like
// 0.05.
char digit_at(const Decimal& d, long long index) {
  return index >= 0 && index < static_cast<long long>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)]
                                                                        : '0';
}

// Empty for magnitudes below one. A "0" before the point therefore comes from a Zero placeholder,
// not from here.
std::string whole_digits(const Decimal& d) {
  std::string s;
  for (long long i = 0; i < d.point; ++i) s += digit_at(d, i);
  return s;
}

std::string utf8_of(char16_t c) { return c ? utf16_to_utf8(std::u16string(1, c)) : std::string(); }

enum class NumTok { Zero, Hash, Point, Comma, Percent, Exp, Literal };
struct NumToken {
  NumTok kind;
  std::string text;       // Literal
  bool exp_plus = false;  // Exp: "E+" always shows the sign
  bool consumed = false;  // a scaling comma
};

// Characters without a meaning become literals, including a second point and an "E" with no sign
// after it. An unclosed quote runs to the end of the format.
std::vector<NumToken> number_tokens(std::string_view f) {
  std::vector<NumToken> out;
  bool point = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '0') out.push_back({NumTok::Zero, {}});
    else if (c == '#') out.push_back({NumTok::Hash, {}});
    else if (c == '.' && !point) { out.push_back({NumTok::Point, {}}); point = true; }
    else if (c == ',') out.push_back({NumTok::Comma, {}});
    else if (c == '%') out.push_back({NumTok::Percent, {}});
    else if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
      out.push_back({NumTok::Exp, std::string(1, c), f[i + 1] == '+'});
      ++i;
    } else if (c == '"') {
      const std::size_t close = f.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? f.size() : close;
      out.push_back({NumTok::Literal, std::string(f.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == '\\' && i + 1 < f.size()) {
      out.push_back({NumTok::Literal, std::string(1, f[++i])});
    } else {
      out.push_back({NumTok::Literal, std::string(1, c)});
    }
  }
  return out;
}

bool is_placeholder(const NumToken& t) { return t.kind == NumTok::Zero || t.kind == NumTok::Hash; }

// One section of a number format applied to a magnitude; `minus` asks for a sign before a nonzero result.
std::string format_number_section(double magnitude, std::string_view section, bool minus,
                                  const NumberLocale& locale) {
  std::vector<NumToken> toks = number_tokens(section);
  const std::size_t n = toks.size();
  const std::size_t exp_at = std::find_if(toks.begin(), toks.end(), [](auto& t) { return t.kind == NumTok::Exp; }) -
                             toks.begin();
  const std::size_t point_at =
      std::min<std::size_t>(exp_at, std::find_if(toks.begin(), toks.end(), [](auto& t) {
                                      return t.kind == NumTok::Point;
                                    }) - toks.begin());
  // Commas right before the point (or the end of the whole part) after a placeholder scale by a thousand each;
  // a comma between placeholders of the whole part groups.
  std::size_t k = point_at;
  while (k > 0 && toks[k - 1].kind == NumTok::Comma) --k;
  // With "0,", 12345 becomes 12.345 and prints as "12". Consumed commas are marked so that the
  // grouping test below ignores them.
  if (k < point_at && k > 0 && is_placeholder(toks[k - 1])) {
    for (std::size_t i = k; i < point_at; ++i) {
      toks[i].consumed = true;
      magnitude /= 1000;
    }
  }
  bool grouping = false;
  std::vector<std::size_t> whole, fraction, exponent;  // placeholder positions
  for (std::size_t i = 0; i < n; ++i) {
    // Scaling by 100 happens before the digits are taken, so rounding applies to the percentage:
    // 0.256 under "0%" gives "26%".
    if (toks[i].kind == NumTok::Percent) magnitude *= 100;
    if (!is_placeholder(toks[i])) continue;
    (i < point_at ? whole : i < exp_at ? fraction : exponent).push_back(i);
  }
  for (std::size_t i = 0; i < point_at; ++i)
    if (toks[i].kind == NumTok::Comma && !toks[i].consumed && !whole.empty() && whole.front() < i &&
        whole.back() > i)
      grouping = true;

  Decimal d = decimal_of(magnitude);
  int exp10 = 0;
  if (exp_at < n && !d.digits.empty()) {
    // The mantissa gets as many whole digits as there are whole placeholders. For 12345 under
    // "0.00E+00", point 5 less one placeholder gives exponent 4, and the result is "1.23E+04".
    exp10 = d.point - static_cast<int>(whole.size());
    d.point = static_cast<int>(whole.size());
    round_to(d, static_cast<int>(fraction.size()));
    if (d.point > static_cast<int>(whole.size())) {  // 9.99 -> 10.0: one more place in the exponent
      ++exp10;
      d.point = static_cast<int>(whole.size());
    }
  } else {
    round_to(d, static_cast<int>(fraction.size()));
  }

  // The whole part: digits right to left into the placeholders, the leftmost taking what is left over.
  std::vector<std::string> filled(n);
  std::string whole_text = whole_digits(d);
  // A grouped number is built as one string and put into the first whole placeholder, because
  // separators would not fit one digit per slot. The other whole slots stay empty.
  if (grouping || whole.empty()) {
    std::size_t min_digits = 0;
    for (std::size_t j = 0; j < whole.size(); ++j)
      if (toks[whole[j]].kind == NumTok::Zero) {
        // Digits are forced from the first "0" rightwards: "#,##0" needs one and "0,000" needs
        // four, so 5 prints as "0,005" with a comma separator.
        min_digits = whole.size() - j;
        break;
      }
    if (whole_text.size() < min_digits) whole_text.insert(0, min_digits - whole_text.size(), '0');
    if (grouping && locale.grouping) {
      const std::string sep = utf8_of(locale.grouping);
      // Working from the right keeps the positions further left valid while separators are
      // inserted: 1234567 is split at 4 and then at 1.
      for (std::size_t at = whole_text.size(); at > 3; at -= 3) whole_text.insert(at - 3, sep);
    }
    if (!whole.empty()) filled[whole.front()] = whole_text;
  } else {
    std::size_t left = whole_text.size();
    // One digit per placeholder lets literals stand between them: 5551234 under "000-0000" gives
    // "555-1234". Under "00", 1234 leaves "12" over, which goes in front of the "3" in the first
    // slot.
    for (std::size_t j = whole.size(); j-- > 0;) {
      std::string& slot = filled[whole[j]];
      if (left > 0) slot = whole_text[--left];
      else if (toks[whole[j]].kind == NumTok::Zero) slot = "0";
      if (j == 0 && left > 0) slot.insert(0, whole_text.substr(0, left));
    }
  }
  // The fraction: left to right; trailing zeros under "#" are left out.
  std::size_t shown = fraction.size();
  // The loop stops at a "0" placeholder or a nonzero digit, so 1.5 under "0.0#" prints "1.5" while
  // 1 prints "1.0".
  while (shown > 0 && toks[fraction[shown - 1]].kind == NumTok::Hash &&
         digit_at(d, static_cast<long long>(d.point) + static_cast<long long>(shown) - 1) == '0')
    --shown;
  for (std::size_t j = 0; j < shown; ++j)
    filled[fraction[j]] = digit_at(d, static_cast<long long>(d.point) + static_cast<long long>(j));
  // The exponent: as many digits as it has "0"s, at least one.
  if (exp_at < n) {
    std::size_t zeros = 0;
    for (std::size_t i : exponent) zeros += toks[i].kind == NumTok::Zero;
    std::string digits = std::to_string(exp10 < 0 ? -exp10 : exp10);
    if (digits.size() < std::max<std::size_t>(zeros, 1)) digits.insert(0, std::max<std::size_t>(zeros, 1) - digits.size(), '0');
    filled[exp_at] = toks[exp_at].text + (exp10 < 0 ? "-" : toks[exp_at].exp_plus ? "+" : "") + digits;
  }

  // The digits are checked after rounding, so -0.001 under "0.00" prints without a sign.
  std::string out = minus && !d.digits.empty() ? "-" : "";
  for (std::size_t i = 0; i < n; ++i) {
    const NumToken& t = toks[i];
    switch (t.kind) {
      case NumTok::Zero:
      case NumTok::Hash:
      case NumTok::Exp: out += filled[i]; break;
      case NumTok::Point:
        // With no placeholder before the point the whole digits still appear: 12.5 under ".0"
        // gives "12.5". The separator also stays when every "#" after it is left out, so 5 under
        // "0.#" gives "5.".
        if (whole.empty()) out += whole_text == "0" ? "" : whole_text;
        out += utf8_of(locale.decimal);
        break;
      case NumTok::Comma: break;
      case NumTok::Percent: out += '%'; break;
      case NumTok::Literal: out += t.text; break;
    }
  }
  if (whole.empty() && point_at == n && exp_at == n) out += whole_text;  // no placeholder at all
  return out;
}

// The format's sections, split at ";" outside quotes.
std::vector<std::string_view> sections_of(std::string_view f) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"') quoted = !quoted;
    else if (f[i] == '\\' && !quoted) ++i;
    else if (f[i] == ';' && !quoted) {
      // The pieces are views into the format, which must outlive them. Quotes and backslashes
      // remain for number_tokens to interpret.
      out.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(f.substr(std::min(start, f.size())));
  return out;
}

// A negative section receives the magnitude without a sign, since it writes its own, such as
// parentheses. An empty or absent section falls back to the first one, where a minus is added.
// Sections past the third are ignored.
std::string format_number(double x, std::string_view format, const NumberLocale& locale) {
  const std::vector<std::string_view> sections = sections_of(format);
  if (x == 0 && sections.size() >= 3 && !sections[2].empty())
    return format_number_section(0, sections[2], false, locale);
  if (x < 0 && sections.size() >= 2 && !sections[1].empty())
    return format_number_section(-x, sections[1], false, locale);
  return format_number_section(std::fabs(x), sections[0], x < 0, locale);
}

// ---- Format$ of dates --------------------------------------------------------------------------------------------

enum class DateTok { Literal, Day, Weekday, Week, Month, Minute, Quarter, Year, Hour, Second, LongTime, General, AmPm };
struct DateToken {
  DateTok kind;
  int length = 0;    // how many letters ("dddd" 4)
  std::string text;  // Literal; AmPm: the two answers "AM/PM"
};

// The letters of the date and time codes with the run lengths they know, longest first.
std::vector<int> code_lengths(char c) {
  switch (c) {
    // The order matters: date_tokens takes the first length that fits the run. "yyy" therefore
    // splits into "yy" and "y", the two-digit year followed by the day of the year.
    case 'd': return {6, 5, 4, 3, 2, 1};
    case 'm': return {4, 3, 2, 1};
    case 'y': return {4, 2, 1};
    case 'w': case 'h': case 'n': case 's': return {2, 1};
    case 'q': case 'c': return {1};
    case 't': return {5};
    default: return {};
  }
}

DateTok code_kind(char c) {
  switch (c) {
    case 'd': return DateTok::Day;
    case 'm': return DateTok::Month;
    case 'y': return DateTok::Year;
    case 'w': return DateTok::Weekday;
    case 'h': return DateTok::Hour;
    case 'n': return DateTok::Minute;
    case 's': return DateTok::Second;
    case 'q': return DateTok::Quarter;
    case 'c': return DateTok::General;
    default: return DateTok::LongTime;
  }
}

// The prefix must be given in lower case, because only the text is folded.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// Works in two passes: the first cuts the format into codes and literals, the second settles
// whether a short "m" is a month or a minute, which needs the neighbours on both sides.
std::vector<DateToken> date_tokens(std::string_view f) {
  std::vector<DateToken> out;
  for (std::size_t i = 0; i < f.size();) {
    const char c = lower(f[i]);
    if (f[i] == '"') {
      const std::size_t close = f.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? f.size() : close;
      out.push_back({DateTok::Literal, 0, std::string(f.substr(i + 1, end - i - 1))});
      i = end + 1;
      continue;
    }
    if (f[i] == '\\' && i + 1 < f.size()) {
      out.push_back({DateTok::Literal, 0, std::string(1, f[i + 1])});
      i += 2;
      continue;
    }
    if (c == 'a') {
      const std::string_view rest = f.substr(i);
      if (starts_with_nocase(rest, "am/pm")) {
        out.push_back({DateTok::AmPm, 5, std::string(rest.substr(0, 5))});
        i += 5;
        continue;
      }
      if (starts_with_nocase(rest, "a/p")) {
        out.push_back({DateTok::AmPm, 3, std::string(rest.substr(0, 3))});
        i += 3;
        continue;
      }
      if (starts_with_nocase(rest, "ampm")) {
        // Stored with a slash although the format has none, because the output step splits the two
        // answers there.
        out.push_back({DateTok::AmPm, 4, "AM/PM"});
        i += 4;
        continue;
      }
    }
    const std::vector<int> lengths = code_lengths(c);
    std::size_t run = 0;
    while (i + run < f.size() && lower(f[i + run]) == c) ++run;
    const auto fits = std::find_if(lengths.begin(), lengths.end(), [&](int l) { return std::size_t(l) <= run; });
    // No code of this length exists, as with ":" or a "t" run shorter than five. One character is
    // copied in its original case and scanning resumes at the next.
    if (fits == lengths.end()) {
      out.push_back({DateTok::Literal, 0, std::string(1, f[i])});
      ++i;
      continue;
    }
    out.push_back({code_kind(c), *fits, {}});
    if (c == 'w' && *fits == 2) out.back().kind = DateTok::Week;
    i += static_cast<std::size_t>(*fits);
  }
  // "m" and "mm" right after an hour or right before a second are the minute.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].kind != DateTok::Month || out[i].length > 2) continue;
    auto code = [&](std::size_t j) { return out[j].kind != DateTok::Literal; };
    // Literals are skipped on both sides, so in "hh:mm" the hour is found across the colon, while
    // "mm/dd" stays a month.
    std::size_t before = i, after = i + 1;
    while (before > 0 && !code(before - 1)) --before;
    while (after < out.size() && !code(after)) ++after;
    if ((before > 0 && out[before - 1].kind == DateTok::Hour) ||
        (after < out.size() && out[after].kind == DateTok::Second))
      out[i].kind = DateTok::Minute;
  }
  return out;
}

std::string two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string format_date_value(DATE date, std::string_view format) {
  const std::tm t = tm_of(date);
  const std::vector<DateToken> toks = date_tokens(format);
  // Decided for the whole format beforehand, because an hour code may come before the AM/PM mark.
  const bool twelve = std::any_of(toks.begin(), toks.end(), [](auto& k) { return k.kind == DateTok::AmPm; });
  static const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  for (const DateToken& k : toks) {
    const int l = k.length;
    switch (k.kind) {
      case DateTok::Literal: out += k.text; break;
      case DateTok::Day:
        if (l == 1) out += std::to_string(t.tm_mday);
        else if (l == 2) out += two(t.tm_mday);
        else if (l == 3) out += kShortDays[t.tm_wday % 7];
        else if (l == 4) out += crt_strftime("%A", t);
        else if (l == 5) out += crt_strftime("%x", t);
        else out += crt_strftime("%#x", t);
        break;
      case DateTok::Weekday: out += std::to_string(t.tm_wday + 1); break;
      case DateTok::Week: {
        // The added 7 corrects the negative remainder C++ can give. If January 5 is a Sunday, (0 -
        // 4) % 7 is -4, which becomes 3, a Wednesday; (4 + 3) / 7 + 1 then puts that Sunday in
        // week 2.
        const int jan1 = ((t.tm_wday - t.tm_yday) % 7 + 7) % 7;  // the weekday of January 1
        out += std::to_string((t.tm_yday + jan1) / 7 + 1);
        break;
      }
      case DateTok::Month:
        if (l == 1) out += std::to_string(t.tm_mon + 1);
        else if (l == 2) out += two(t.tm_mon + 1);
        else out += crt_strftime(l == 3 ? "%b" : "%B", t);
        break;
      case DateTok::Minute: out += l == 1 ? std::to_string(t.tm_min) : two(t.tm_min); break;
      case DateTok::Second: out += l == 1 ? std::to_string(t.tm_sec) : two(t.tm_sec); break;
      case DateTok::Quarter: out += std::to_string(t.tm_mon / 3 + 1); break;
      case DateTok::Year:
        if (l == 1) out += std::to_string(t.tm_yday + 1);
        else if (l == 2) out += two((t.tm_year + 1900) % 100);
        else out += std::to_string(t.tm_year + 1900);
        break;
      case DateTok::Hour: {
        // Hours 0 and 12 both show as 12 on the twelve-hour clock, and 13 shows as 1.
        const int h = twelve ? (t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12) : t.tm_hour;
        out += l == 1 ? std::to_string(h) : two(h);
        break;
      }
      case DateTok::LongTime: out += crt_strftime("%X", t); break;
      case DateTok::General: {
        // A whole value prints the date alone and a value between -1 and 1 with a fraction prints
        // the time alone. Zero has neither part and prints as a date.
        const bool has_day = std::trunc(date) != 0, has_time = date != std::trunc(date);
        if (has_day || !has_time) out += crt_strftime("%x", t);
        if (has_day && has_time) out += ' ';
        if (has_time) out += crt_strftime("%X", t);
        break;
      }
      case DateTok::AmPm: {
        const std::size_t slash = k.text.find('/');
        out += t.tm_hour < 12 ? k.text.substr(0, slash) : k.text.substr(slash + 1);
        break;
      }
    }
  }
  return out;
}

// A format with no digit placeholder and some date or time code formats a date.
bool is_date_format(std::string_view format) {
  bool date_code = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = lower(format[i]);
    if (format[i] == '"') {
      const std::size_t close = format.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (format[i] == '\\') {
      ++i;
    } else if (c == '0' || c == '#') {
      // One digit placeholder outside quotes settles it, even after date letters were seen, so
      // "d0" formats a number.
      return false;
    } else if (std::string_view("dmywhnsqct").find(c) != std::string_view::npos ||
               starts_with_nocase(format.substr(i), "am/pm") || starts_with_nocase(format.substr(i), "a/p")) {
      date_code = true;
    }
  }
  return date_code;
}

}  // namespace

std::string Format(double value, std::string_view format) {
  const NumberLocale& locale = number_locale();
  // Infinities and NaN leave here, so the digit and date code below receives finite values.
  if (format.empty() || !std::isfinite(value)) return utf16_to_utf8(format_r8(value, locale));
  if (is_date_format(format)) return format_date_value(value, format);
  return format_number(value, format, locale);
}

// ---- List-item numbers ---------------------------------------------------------------------------------------------

namespace {
// The tests look for a point, so the text must come from the C locale. "0.07" becomes ".07" and
// "-0.5" becomes "-.5", while "0" and "10.5" stay unchanged.
std::string without_leading_zero(std::u16string text) {
  std::string s = utf16_to_utf8(text);
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return s;
}
}  // namespace

std::string list_number_text(double x) { return without_leading_zero(format_r8(x, NumberLocale::c_locale())); }
std::string list_number_text(float x) { return without_leading_zero(format_r4(x, NumberLocale::c_locale())); }

// ---- Line Input ----------------------------------------------------------------------------------------------------

bool LineInput(std::string_view text, std::size_t& at, std::string& line) {
  line.clear();
  // A text ending in a line end yields no extra empty line: after "a\n" has been read, `at` equals
  // the size.
  if (at >= text.size()) return false;
  const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
  line.assign(text.substr(at, end - at));
  at = end;
  if (at < text.size()) {
    ++at;
    // CR LF counts as one end, whereas LF CR counts as two and gives an empty line between them.
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
  return true;
}

}  // namespace fm
