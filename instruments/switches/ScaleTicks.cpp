// Scale ticks on a 1-2-5 step.
#include "instruments/switches/ScaleTicks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fmvi {
namespace {

// decimals < 0: the shortest text that reads back as the value.
std::string format_tick(double value, int decimals) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[400];
  auto [end, ec] = decimals < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc{}) return "?";
  return std::string(buffer, end);
}

}  // namespace

std::vector<ScaleTick> scale_ticks(double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  std::vector<ScaleTick> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 0) || !std::isfinite(hi - lo)) {
    if (std::isfinite(lo)) ticks.push_back({lo, format_tick(lo, -1)});
    else if (std::isfinite(hi)) ticks.push_back({hi, format_tick(hi, -1)});
    return ticks;
  }
  const double span = hi - lo;
  // The smallest 1-2-5 step that keeps the count at 10 or below; it then gives at least 5 (or 4 at a 5 step,
  // where the next smaller step would give more than 10).
  int exponent = static_cast<int>(std::floor(std::log10(span / 10)));
  static constexpr int kMantissas[] = {1, 2, 5};
  double step = 0;
  int decimals = 0;
  for (int tries = 0; tries < 8 && step == 0; ++tries, ++exponent) {
    for (int m : kMantissas) {
      const double candidate = m * std::pow(10.0, exponent);
      const double first = std::ceil(lo / candidate - 1e-9);
      const double last = std::floor(hi / candidate + 1e-9);
      if (last - first + 1 <= 10) {
        step = candidate;
        decimals = std::max(0, -exponent);
        break;
      }
    }
  }
  if (step == 0) return ticks;
  const double first = std::ceil(lo / step - 1e-9);
  const double last = std::floor(hi / step + 1e-9);
  for (double n = first; n <= last; ++n) {
    const double value = n * step;
    ticks.push_back({value, format_tick(value, decimals)});
  }
  return ticks;
}

}  // namespace fmvi
