// A Data value of the scope or the strip chart read as traces x samples: a 2-D array (trace, sample), a 1-D
// array (trace 0) or a single number (one sample of trace 0).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/com/Variant.h"

namespace fmvi {

enum class SampleError { None, NotNumber, TooManyTraces, TooManyDimensions };

struct SampleBlock {
  std::size_t traces = 0;
  std::size_t samples = 0;    // per trace
  std::vector<float> values;  // trace-major: trace t is values[t * samples .. (t + 1) * samples)

  std::span<const float> trace(std::size_t t) const { return {values.data() + t * samples, samples}; }
};

// Reads the newest `keep` samples of each trace of value (directly or by reference) into out, whose storage is
// reused. The array's element type must be numeric (integers, floats, currency, decimal, or VARIANT), even when
// it holds no elements, and every VARIANT element read a number; at most max_traces traces, two dimensions. A
// null array reads as no traces. On an error out is left unusable.
SampleError read_samples(const VARIANT& value, std::size_t keep, std::size_t max_traces, SampleBlock& out);

}  // namespace fmvi
