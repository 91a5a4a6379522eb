// Linear-phase FIR kernels by the windowed-sinc method (Hamming window): a low-pass, a high-pass or a band-pass,
// chosen by which cut-off is 0. Cut-offs are fractions of the sample rate (0.5 is the Nyquist frequency).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pulsara {

// The largest filtersize the engine window's public function builds (no caller comes near it).
inline constexpr std::int32_t kMaxFilterSize = 1 << 20;

// The taps before any scaling, for several frequencies in one pass (the window is the same for all): out[j](i) =
// tap(frequencies[j], i), i = 0..filtersize. The centre M = filtersize / 2 gets 2 pi f when filtersize is even;
// the window divides by filtersize (not filtersize + 1), so both end taps carry 0.08.
void windowed_sinc_taps(std::int32_t filtersize, std::span<const double> frequencies, double pi,
                        std::span<std::vector<double>> out);

// Raw taps to a low-pass with unit gain at DC: each divided by their sum (taken in index order).
void scale_to_low_pass(std::span<double> taps);
// Raw taps to a high-pass: each divided by their sum and negated, then +1 at the centre.
void scale_to_high_pass(std::span<double> taps);
// X(i) = -X(i), then +1 at the centre. Nothing is added when filtersize is odd: there is no centre tap.
void invert_kernel(std::span<double> taps);

// The kernel, filtersize + 1 taps: Fc > 0 and LPFc > 0 the band-pass between them (negated when Fc > LPFc),
// LPFc = 0 the high-pass at Fc, Fc = 0 the low-pass at LPFc with unit gain at DC; any other pair, and Fc = LPFc
// = 0 (whose sums would be 0), all zeros. filtersize from 1 to kMaxFilterSize, else a DispatchException.
std::vector<double> windowed_sinc_kernel(std::int32_t filtersize, double Fc, double LPFc, double pi);

}  // namespace pulsara
