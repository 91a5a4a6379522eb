#include "math/stats/BlockStatistics.h"

#include "math/analysis/Analysis.h"

#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <new>
#include <string>
#include <vector>

namespace fm::math {

HRESULT computeStatistics(std::size_t count, const StatisticsElementReader& read, StatisticsResults& results) {
  // No elements: there is no first element to start the extremes from and nothing to divide by.
  if (count == 0 || count > 0x7FFFFFFF || !read) return TYPE_E_TYPEMISMATCH;
  std::vector<float> values;
  try {
    values.reserve(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<float> v = read(i);
    if (!v) return TYPE_E_TYPEMISMATCH;
    if (i == 0 || *v < results.minValue) results.minValue = *v;
    if (i == 0 || *v > results.maxValue) results.maxValue = *v;
    values.push_back(*v);
  }
  fmStatistics(static_cast<LONG>(count), values.data(), &results.mean, &results.variance, &results.stdDeviation,
               &results.avgDeviation);
  return S_OK;
}

namespace {

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Length of the decimal number at the start of s (sign, digits, point, digits, exponent), 0 when none.
std::size_t numberLength(std::u16string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      while (j < s.size() && isDigit(s[j])) ++j;
      i = j;  // an exponent without digits is not part of the number
    }
  }
  return i;
}

locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::optional<float> parseStatisticsText(std::u16string_view text) {
  if (text.empty()) return 0.0f;
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  const std::size_t len = numberLength(text.substr(start));
  // Nothing converted (white space only) or something left over: the text is not a number.
  if (len == 0 || start + len != text.size()) return std::nullopt;
  std::string ascii(len, '\0');
  for (std::size_t i = 0; i < len; ++i) ascii[i] = static_cast<char>(text[start + i]);
  // Out-of-range numbers become +-HUGE_VAL or 0, as the runtime's conversion gives them; beyond the float
  // range they are infinite.
  const double d = strtod_l(ascii.c_str(), nullptr, cLocale());
  if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

}  // namespace fm::math
