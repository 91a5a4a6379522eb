/*
 * Turns numbers and times into fixed-width fields with one blank behind them. FormatFixed is the
 * usual way in and falls back to FormatE when a value does not fit, while FormatE hands values
 * that are not finite to Overflow. FormatTime uses FormatFixed or its own minutes form, with
 * TimeDecimalsFor giving a number of decimals that suits the scan interval. FormatDateTime stands
 * apart: it has no padding and no trailing blank.
 */
#include "browser/text/NumberText.h"

#include "browser/resources/StringTable.h"
#include "platform/win/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestraex {

namespace {

// Pads but never cuts: a text longer than the width comes back whole, so 1.5E+100 at width 10
// takes 11 characters and the blank.
std::string RightAligned(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string Overflow(int width) {
  std::string text = BuiltInString(307);
  // Unlike a number, the overflow text is cut to the field, so width 5 keeps its first five
  // characters.
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(std::max(width, 0)));
  return RightAligned(text, width) + ' ';
}

}  // namespace

std::string FormatE(double value, int width) {
  if (!std::isfinite(value)) return Overflow(width);
  // Sign, first digit, point, 'E', exponent sign and two exponent digits take 7 places, which
  // leaves 3 decimals at width 10.
  const int decimals = std::max(width - 7, 0);
  char sign = value < 0 ? '-' : ' ';
  std::string mantissa;
  long exponent = 0;
  // The test comes before rounding, so 9.9996e-100 prints as zero although it would round up to
  // 1.000E-99.
  if (std::fabs(value) < 1e-99) {
    sign = ' ';
    mantissa = decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
  } else {
    char buf[64];
    // Printing the magnitude keeps the sign apart, and printf carries a rounding into the
    // exponent: 9.9996 with 3 decimals gives 1.000e+01.
    std::snprintf(buf, sizeof buf, "%.*e", decimals, std::fabs(value));
    std::string digits = buf;
    const std::size_t e = digits.find('e');
    mantissa = digits.substr(0, e);
    exponent = std::strtol(digits.c_str() + e + 1, nullptr, 10);
  }
  const long magnitude = std::labs(exponent);
  std::string exponentDigits = std::to_string(magnitude);
  if (exponentDigits.size() < 2) exponentDigits.insert(0, 1, '0');
  std::string text = std::string(1, sign) + mantissa + 'E' + (exponent < 0 ? '-' : '+') + exponentDigits;
  return RightAligned(text, width) + ' ';
}

std::string FormatFixed(int decimals, double value, int width) {
  if (!std::isfinite(value) || decimals >= width) return FormatE(value, width);
  decimals = std::max(decimals, 0);
  // Far too many integer digits: no need to print them first.
  if (width < 300 && std::fabs(value) >= std::pow(10.0, width)) return FormatE(value, width);
  std::vector<char> printed(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, value)) + 1);
  std::snprintf(printed.data(), printed.size(), "%.*f", decimals, value);
  const std::string text(printed.data());

  bool negative = text[0] == '-';
  std::string body = negative ? text.substr(1) : text;
  // A value that rounds to zero loses its sign: -0.001 with 2 decimals prints as .00.
  if (body.find_first_of("123456789") == std::string::npos) negative = false;
  const std::size_t point = body.find('.');
  std::string integer = point == std::string::npos ? body : body.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : body.substr(point + 1);
  // The lone zero goes only when decimals follow; with none, 0.2 still prints as "0." and not as a
  // bare point.
  if (integer == "0" && !fraction.empty()) integer.clear();

  const int integerWidth = static_cast<int>(integer.size()) + (negative ? 1 : 0);
  if (integerWidth > width) return FormatE(value, width);
  std::string out = (negative ? "-" : "") + integer;
  if (integerWidth < width) {
    out += '.';
    // Decimals that do not fit are cut, not rounded again: 1234567.456 with 3 decimals has room
    // for two after the point and prints 1234567.45. Ten integer digits fill the field and leave
    // out even the point.
    const std::size_t room = static_cast<std::size_t>(width) - out.size();
    out += fraction.substr(0, room);
  }
  return RightAligned(out, width) + ' ';
}

std::string FormatTime(double seconds, const TimeTextOptions& options) {
  if (!options.MinutesSeconds) return FormatFixed10(options.TimeDecimals, seconds);
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15) return FormatE(seconds, 10);
  // Tenths first, so that 119.96 becomes 2:00.0 and never 1:60.0.
  const long long tenths = std::llround(std::fabs(seconds) * 10.0);
  const long long minutes = tenths / 600;
  const long long rest = tenths % 600;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", minutes, rest / 10, rest % 10);
  std::string text = buf;
  // The sign depends on the rounded tenths, so -0.04 prints as 0:00.0.
  if (seconds < 0 && tenths != 0) text.insert(0, 1, '-');
  return RightAligned(text, 10) + ' ';
}

std::string FormatDateTime(std::uint32_t seconds) {
  const std::tm t = fm::clock_local_tm(static_cast<std::int64_t>(seconds));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

int TimeDecimalsFor(double sampleInterval, bool milliseconds) {
  const double span = 32.0 * sampleInterval * (milliseconds ? 1000.0 : 1.0);
  // Written as a negated comparison so that NaN also takes this exit, along with zero and negative
  // intervals.
  if (!(span > 0) || !std::isfinite(span)) return 3;
  // The span of 32 scans sets the precision: 0.01 s gives 0.32, whose logarithm floors to -1,
  // hence 2 decimals; 1 s gives 32 and hence 0.
  const double decimals = 1.0 - std::floor(std::log10(span));
  return static_cast<int>(std::clamp(decimals, 0.0, 3.0));
}

}  // namespace kestraex
