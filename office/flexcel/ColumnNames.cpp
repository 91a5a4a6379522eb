/*
 * Converts between column letters and numbers and cleans up what a user enters as a column. The
 * conversions do not report errors: unusable input comes back as column 1, as an empty text or
 * unchanged, depending on the function.
 */
#include "office/flexcel/ColumnNames.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace fmexcel {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upper(c);
  return s;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Two letters as the blocks build them: the first 'A' - 1 + (n - 1) / 26, the second 'A' + (n - 1) mod 26.
std::string two_letters(LONG n) {
  // For 52, (52 - 1) / 26 = 1 gives A and 51 mod 26 = 25 gives Z: "AZ". The highest n that still
  // yields letters is 702, "ZZ".
  return {static_cast<char>('A' - 1 + (n - 1) / 26), static_cast<char>('A' + (n - 1) % 26)};
}

}  // namespace

std::string CellAddress(std::string_view column, LONG row) { return std::string(column) + std::to_string(row); }

LONG ColumnNumber(std::string_view text) {
  const std::string t = upper_text(text);
  if (t.empty()) return 1;
  const LONG first = static_cast<unsigned char>(t[0]) - 64;
  // "IV" is 9 * 26 + 22 = 256, the last column accepted. Characters after the second are ignored.
  const LONG n = t.size() == 1 ? first : first * 26 + (static_cast<unsigned char>(t[1]) - 64);
  return n < 1 || n > 256 ? 1 : n;
}

std::string ColumnLetters(LONG n) {
  // Only the low 16 bits count, so 65537 is read as 1 and gives "A".
  const auto m = static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF));
  if (m >= 1 && m <= 26) return std::string(1, static_cast<char>('A' + m - 1));
  if (m >= 27 && m <= 256) return two_letters(m);
  return {};
}

bool is_decimal_number(std::string_view text, char decimal) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == decimal) {
    ++i;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && digit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

std::string NormalizeColumn(std::string_view text) {
  std::size_t from = 0, to = text.size();
  while (from < to && text[from] == ' ') ++from;
  while (to > from && text[to - 1] == ' ') --to;
  const std::string t = upper_text(text.substr(from, to - from));
  if (!is_decimal_number(t)) return t;
  double value = 0;
  // from_chars does not accept a leading plus sign, so it is skipped. t is not empty here, since a
  // decimal number has at least one digit.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size() || value == 0 || !std::isfinite(value)) return t;
  // The fraction is cut off, not rounded: "27.9" is 27 and gives "AA", while "0.5" becomes 0 and
  // stays as typed.
  const double whole = std::trunc(value);
  if (whole < 1 || whole > 702) return t;
  const auto n = static_cast<LONG>(whole);
  if (n <= 26) return std::string(1, static_cast<char>('A' + n - 1));
  return two_letters(n);
}

}  // namespace fmexcel
