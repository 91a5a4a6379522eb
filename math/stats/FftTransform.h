// The FFT block's computation: the packed real spectrum of the largest power-of-two run of samples.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

#include <span>
#include <vector>

namespace fm::math {

// The largest power of two not above n (0 for n < 1): 100 gives 64, 1024 gives 1024.
std::size_t largestPowerOfTwo(std::size_t n);

// Transforms the first N = largestPowerOfTwo(samples.size()) samples with fmRealFFT (forward, unscaled, no
// window): spectrum[0] = X[0], [1] = X[N/2], then Re and Im of X[1] .. X[N/2-1]. Fewer than two samples
// give TYPE_E_TYPEMISMATCH and leave spectrum untouched.
HRESULT transformSpectrum(std::span<const float> samples, std::vector<float>& spectrum);

}  // namespace fm::math
