// A Data put read through the instruments' shared reader: the scope refuses what is not an array, and keeps
// every point of every plot.
#include "instruments/scope/ScopePlots.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace fmvi {

float to_single(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);  // NaN stays NaN
}

namespace {
bool holds_array(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return holds_array(*v.pvarVal);
  return (v.vt & VT_ARRAY) != 0;
}
}  // namespace

DataRefusal ScopePlots::assign(const VARIANT& value) {
  if (!holds_array(value)) return DataRefusal::NotAnArray;  // a single number is no plot
  switch (read_samples(value, SIZE_MAX, kMaxPlots, m_incoming)) {
    case SampleError::None: break;
    case SampleError::NotNumber: return DataRefusal::NotNumeric;
    case SampleError::TooManyTraces: return DataRefusal::TooManyPlots;
    case SampleError::TooManyDimensions: return DataRefusal::TooManyDimensions;
  }
  std::swap(m_plots, m_incoming);
  if (m_plots.samples == 0) clear();
  return DataRefusal::None;
}

void ScopePlots::clear() {
  m_plots.traces = 0;
  m_plots.samples = 0;
  m_plots.values.clear();
}

}  // namespace fmvi
