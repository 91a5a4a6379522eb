// The Statistics block's computation: mean, variance, deviations, minimum and maximum of an array's values.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

#include <functional>
#include <optional>
#include <string_view>

namespace fm::math {

struct StatisticsResults {
  float mean = 0.0f;
  float variance = 0.0f;
  float stdDeviation = 0.0f;
  float avgDeviation = 0.0f;
  float minValue = 0.0f;
  float maxValue = 0.0f;
};

// Reads element i (from the array's lower bound on) in single precision; nullopt when it is not a number.
using StatisticsElementReader = std::function<std::optional<float>(std::size_t index)>;

// Reads the count elements in order and computes the results with fmStatistics. TYPE_E_TYPEMISMATCH when
// there are no elements (nothing changes) or an element can't be read: then the statistics keep their
// values and only MinValue and MaxValue have followed the elements read before it.
HRESULT computeStatistics(std::size_t count, const StatisticsElementReader& read, StatisticsResults& results);

// A text element as a number: leading white space, then a decimal number that must take the whole rest of the
// text ("2 " is refused, " 2" is 2). An empty text is 0. Returns nullopt when refused.
std::optional<float> parseStatisticsText(std::u16string_view text);

}  // namespace fm::math
