// The shape of a sample array as the recorder controls take it: [channel, scan], one dimension for one channel.
#pragma once

#include "platform/com/SafeArray.h"

#include <cstdint>

namespace recorder {

// Element count of dimension d (from 1), whatever its lower bound.
inline std::uint64_t dimension_count(SAFEARRAY* psa, UINT d) {
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(psa, d, &lower)) || FAILED(SafeArrayGetUBound(psa, d, &upper))) return 0;
  const std::int64_t n = std::int64_t{upper} - lower + 1;
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

struct SampleShape {
  std::uint64_t channels = 0;
  std::uint64_t scans = 0;
};

// The channels and scans of an array of one or two dimensions; nothing for another number.
inline SampleShape sample_shape(SAFEARRAY* psa) {
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  if (dims != 1 && dims != 2) return {};
  return {dims == 1 ? 1 : dimension_count(psa, 1), dimension_count(psa, dims)};
}

}  // namespace recorder
