// Windowed-sinc kernels, every step a 64-bit operation in the order the formulas give.
#include "monitor/engine/WindowedSinc.h"

#include <cmath>
#include <string>

#include "platform/com/Dispatch.h"
#include "platform/com/HResult.h"

namespace pulsara {

namespace {
// The lower limit also protects the division by filtersize in the window formula.
void check_size(std::int32_t filtersize) {
  if (filtersize < 1 || filtersize > kMaxFilterSize)
    throw fm::DispatchException(CTL_E_ILLEGALFUNCTIONCALL,
                                "Invalid procedure call or argument: filtersize " + std::to_string(filtersize));
}
}  // namespace

void windowed_sinc_taps(std::int32_t filtersize, std::span<const double> frequencies, double pi,
                        std::span<std::vector<double>> out) {
  check_size(filtersize);
  // The centre of the filtersize + 1 taps. It falls on a tap only for an even filtersize; for an
  // odd one offset is never 0.
  const double m = filtersize / 2.0;
  // out must hold at least as many vectors as there are frequencies; earlier contents are
  // replaced.
  for (std::size_t j = 0; j < frequencies.size(); ++j) out[j].assign(static_cast<std::size_t>(filtersize) + 1, 0.0);
  for (std::int32_t i = 0; i <= filtersize; ++i) {
    const double offset = i - m;
    // A Hamming window: 0.08 at both ends and 1 at the centre, when pi is passed as the usual
    // constant.
    const double window = 0.54 - 0.46 * std::cos(2 * pi * i / filtersize);
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
      const double f = frequencies[j];
      double t = std::sin(2 * pi * f * offset);
      // At the centre sin(2 pi f x) / x would be 0 / 0, so its limit 2 pi f is used.
      t = offset == 0 ? 2 * pi * f : t / offset;
      out[j][static_cast<std::size_t>(i)] = t * window;
    }
  }
}

namespace {
double tap_sum(std::span<const double> taps) {
  double s = 0;
  for (double t : taps) s += t;
  return s;
}

void add_at_centre(std::span<double> taps) {
  // Only an odd number of taps has a centre: with 5 taps it is index 2. An even number is left
  // unchanged.
  if ((taps.size() - 1) % 2 == 0) taps[(taps.size() - 1) / 2] += 1;
}
}  // namespace

void scale_to_low_pass(std::span<double> taps) {
  // The sum is taken before any tap changes. Dividing by it makes the taps add up to 1, so a
  // constant signal passes unchanged.
  const double s = tap_sum(taps);
  for (double& t : taps) t = t / s;
}

void scale_to_high_pass(std::span<double> taps) {
  const double s = tap_sum(taps);
  // The negated taps add up to -1, and the 1 added at the centre brings the sum to 0, which
  // removes a constant signal.
  for (double& t : taps) t = (t / s) * -1;
  add_at_centre(taps);
}

void invert_kernel(std::span<double> taps) {
  for (double& t : taps) t = -t;
  add_at_centre(taps);
}

std::vector<double> windowed_sinc_kernel(std::int32_t filtersize, double Fc, double LPFc, double pi) {
  check_size(filtersize);
  std::vector<double> k[2];
  if (Fc > 0 && LPFc > 0) {
    const double f[2] = {Fc, LPFc};
    windowed_sinc_taps(filtersize, f, pi, k);
    scale_to_low_pass(k[0]);
    scale_to_high_pass(k[1]);
    for (std::size_t i = 0; i < k[0].size(); ++i) k[0][i] = k[1][i] + k[0][i];  // band stop
    // The low pass at Fc sums to 1 and the high pass at LPFc to 0, so the band stop sums to 1.
    // Inverting it gives a sum of 0 and a pass band between the two frequencies; this relies on a
    // centre tap, thus an even filtersize.
    invert_kernel(k[0]);
    // An array element is not moved implicitly on return, so without std::move the vector would be
    // copied.
    return std::move(k[0]);
  }
  // Both 0 would divide a zero sum; no caller passes it.
  const bool high_pass = LPFc == 0 && Fc != 0, low_pass = Fc == 0 && LPFc != 0;
  if (high_pass || low_pass) {
    const double f = high_pass ? Fc : LPFc;
    windowed_sinc_taps(filtersize, std::span(&f, 1), pi, std::span(k, 1));
    if (high_pass) scale_to_high_pass(k[0]);
    else scale_to_low_pass(k[0]);
    return std::move(k[0]);
  }
  // With both frequencies 0 the result keeps the full length of filtersize + 1, with every tap 0.
  return std::vector<double>(static_cast<std::size_t>(filtersize) + 1, 0.0);
}

}  // namespace pulsara
