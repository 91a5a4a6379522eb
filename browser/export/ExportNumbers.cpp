/*
 * Formats the numbers that the text writers and the note line use, and squeezes a timing ratio
 * into the limited integer pair of an older header. WriteFieldE builds on WriteValueE, so a value
 * looks the same with or without its separator. No state is kept between calls.
 */
#include "browser/export/ExportNumbers.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace kestraex {

std::string WriteValueE(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "% 11.4E", value);
  std::string s = text;
  const std::size_t e = s.find('E');
  // INF and NAN contain no 'E' and come back as printed.
  if (e == std::string::npos || s.size() < e + 2) return s;
  const std::string digits = s.substr(e + 2);
  if (digits.size() == 3) {
    if (s[e + 1] == '-') return " 0.0000E+00";
    if (digits[0] == '0') s = s.substr(0, e + 2) + digits.substr(1);
  }
  return s;
}

std::string WriteFieldE(double value, bool blank_separator) { return WriteValueE(value) + (blank_separator ? ' ' : ','); }

std::string SampleRateText(int channels, double sample_interval, int samples_per_column) {
  char rate[40];
  std::snprintf(rate, sizeof rate, "%.9G", sample_interval > 0 ? channels / sample_interval : 0.0);
  return std::string("Samples per sec. = ") + rate + "/" + std::to_string(samples_per_column);
}

std::string OldSampleRateText(int channels, int file_channels, std::uint32_t time_numerator,
                              std::uint32_t time_denominator, int samples_per_column) {
  std::uint64_t top = static_cast<std::uint64_t>(channels) * time_denominator;
  std::uint64_t bottom = static_cast<std::uint64_t>(file_channels) * time_numerator * static_cast<unsigned>(samples_per_column);
  // The gcd is 0 only when both products are 0; the test then avoids a division by zero.
  if (const std::uint64_t g = std::gcd(top, bottom)) {
    top /= g;
    bottom /= g;
  }
  return "Samples per sec. = " + std::to_string(top) + "/" + std::to_string(bottom);
}

std::int32_t FitTimingFraction(std::uint32_t& denominator, std::uint32_t numerator, int slots) {
  const std::uint32_t numerator_limit = slots <= 29 ? 1023 : 127;
  constexpr std::uint32_t kDenominatorLimit = 131071;
  std::uint64_t n = numerator, d = denominator;
  if (const std::uint64_t g = std::gcd(n, d)) {
    n /= g;
    d /= g;
  }
  bool exact = true;
  if (n > numerator_limit || d > kDenominatorLimit) {
    // One scale for both terms keeps the ratio. With 16 slots, 2000/3 has scale 2000/1023, giving
    // 1023/2; 1023 * 3 differs from 2000 * 2, so the result is -1023.
    const double scale = std::max(static_cast<double>(n) / numerator_limit, static_cast<double>(d) / kDenominatorLimit);
    const auto fn = static_cast<std::uint64_t>(std::llround(static_cast<double>(n) / scale));
    const auto fd = static_cast<std::uint64_t>(std::llround(static_cast<double>(d) / scale));
    exact = fn * d == n * fd;
    n = std::min<std::uint64_t>(fn, numerator_limit);
    d = std::min<std::uint64_t>(fd, kDenominatorLimit);
  }
  // Reached for a zero denominator, or when scaling rounds it away: 5000/1 scales by 4.89 and 0.2
  // rounds to 0.
  if (d == 0) {
    denominator = 0x3FFFF;
    return -1;
  }
  denominator = static_cast<std::uint32_t>(d);
  const auto result = static_cast<std::int32_t>(n);
  return exact ? result : -result;
}

}  // namespace kestraex
