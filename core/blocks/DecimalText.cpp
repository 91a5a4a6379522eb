// Locale-independent number reading for the value blocks.
#include "core/blocks/DecimalText.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace fmcore {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The C locale, made once: strtod_l with it reads a point decimal whatever the process's locale is.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

DecimalRead read_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  // An exponent counts only when it has digits; "2e" is the number 2 followed by text.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  const std::string number(text.substr(start, i - start));
  errno = 0;
  const double value = strtod_l(number.c_str(), nullptr, c_locale());
  DecimalRead r;
  r.consumed = i;
  r.value = value;
  r.overflow = !std::isfinite(value) || (errno == ERANGE && std::fabs(value) > 1.0);
  return r;
}

fm::Variant ParseConstantText(std::string_view text) {
  if (equals_ignoring_case(text, "True")) return fm::Variant(true);
  if (equals_ignoring_case(text, "False")) return fm::Variant(false);
  const DecimalRead r = read_decimal(text);
  if (r.consumed != text.size() || r.overflow) return fm::Variant(text);
  // Truncated to 32 bits only when the number lies in range: a whole number beyond it stays a double.
  if (r.value >= static_cast<double>(INT32_MIN) && r.value <= static_cast<double>(INT32_MAX)) {
    const auto i = static_cast<std::int32_t>(r.value);
    if (static_cast<double>(i) == r.value) return fm::Variant(i);
  }
  return fm::Variant(r.value);
}

fm::Variant ParseVariableText(std::string_view text) {
  const DecimalRead r = read_decimal(text);
  if (r.consumed == 0 || r.consumed != text.size() || r.overflow) return fm::Variant(text);
  return fm::Variant(r.value);
}

}  // namespace fmcore
