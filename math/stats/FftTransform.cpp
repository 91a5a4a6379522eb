#include "math/stats/FftTransform.h"

#include "math/analysis/Analysis.h"

#include <bit>
#include <new>

namespace fm::math {

std::size_t largestPowerOfTwo(std::size_t n) { return n == 0 ? 0 : std::bit_floor(n); }

HRESULT transformSpectrum(std::span<const float> samples, std::vector<float>& spectrum) {
  // The real transform needs two points at least; more than 2^30 would not fit its size argument.
  const std::size_t n = std::min<std::size_t>(largestPowerOfTwo(samples.size()), std::size_t{1} << 30);
  if (n < 2) return TYPE_E_TYPEMISMATCH;
  std::vector<float> work;
  try {
    work.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));  // no zero padding
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  fmRealFFT(static_cast<LONG>(n), FALSE, work.data());
  spectrum.swap(work);
  return S_OK;
}

}  // namespace fm::math
