// The front end's spectral filters.
#include "monitor/engine/FrequencyFilters.h"

#include <cmath>

#include "monitor/engine/WindowedSinc.h"

namespace pulsara {

// Shapes 1024-point spectra by dividing out a channel's response or multiplying by the spectrum of
// a filter kernel. Rates per minute become fractions of the sample rate, from which windowed-sinc
// taps are built; kernel_spectrum transforms these once and multiply_spectrum applies the result
// as often as wanted. Nothing is kept between calls, so a new rate or lock needs a new kernel.
double rate_fraction(double per_minute) { return (0.5 / (300.0 / 2)) * (per_minute / 60); }

// ---- Response compensation ---------------------------------------------------------------------------------

ResponseModel response_model(std::int16_t, std::int16_t second_bit) {
  return second_bit != 0 ? ResponseModel{1.45, 0.45} : ResponseModel{1.47, 0.47};
}

double response_divisor(const ResponseModel& model, std::size_t k) {
  return response_divisor_at(model, static_cast<double>(k) * (300.0 / 1024));
}

// With c = 1 and f = 0 the fraction is 2 / (1 + a - b) = 1, so the divisor is 0; for large f both
// exponentials vanish and it nears 1. At 1 Hz with a = 1.47 and b = 0.47 it is about 0.27, which
// amplifies that bin some 3.7 times.
double response_divisor_at(const ResponseModel& model, double f, double c) {
  return 2 / (model.a * c * std::exp(-0.91 * f) + 1 - model.b * std::exp(-3.3 * f)) - 1;
}

void compensate_response(Spectrum& s, const ResponseModel& model) {
  // Bin 0 must stay out, as its divisor is 0; bin 512 is its own mirror. The conjugate in bin 1024
  // - k keeps the inverse transform real.
  for (std::size_t k = 1; k <= kSpectrumPoints / 2 - 1; ++k) {
    const double h = response_divisor(model, k);
    s.re[k] = s.re[k] / h;
    s.im[k] = s.im[k] / h;
    s.re[kSpectrumPoints - k] = s.re[k];
    s.im[kSpectrumPoints - k] = -s.im[k];
  }
}

// ---- Heart-rate band limiting --------------------------------------------------------------------------------

float band_half_width(float heart_rate) {
  const float a = static_cast<float>(72000.0 / 1024);
  const float b = static_cast<float>(115.0 / 780);
  const float c = static_cast<float>(13500.0 / 780);
  const float d = static_cast<float>(double(heart_rate) * b + c);
  return static_cast<float>((double(a) + d) / 2);
}

namespace {
// A band edge: the rate times a factor, widened by the half-width, as a 32-bit float, then as a fraction.
double edge(double factor, float heart_rate, double half_width) {
  return rate_fraction(static_cast<float>(factor * heart_rate + half_width));
}
}  // namespace

// At 120 per minute the half-width is about 52.7: the unlocked band runs from 37.3 to 682.7, the
// locked ones from 67.3 to 172.7, 187.3 to 292.7 and 307.3 to 412.7, still apart. Below about 65
// per minute the unlocked lower edge would turn negative.
std::vector<double> heart_rate_kernel(float heart_rate, bool harmonic_lock, double pi) {
  const float bw = band_half_width(heart_rate);
  if (!harmonic_lock) {
    const double low = edge(0.75, heart_rate, -double(bw));
    const double high = heart_rate > 200.0f ? edge(3.25, heart_rate, bw) : edge(5.25, heart_rate, bw);
    return windowed_sinc_kernel(static_cast<std::int32_t>(kSpectrumPoints), low, high, pi);
  }
  // Six kernels in one pass: high-passes at the lower edges (even j), low-passes at the upper ones (odd j).
  const double f[6] = {edge(1, heart_rate, -double(bw)), edge(1, heart_rate, bw), edge(2, heart_rate, -double(bw)),
                       edge(2, heart_rate, bw),          edge(3, heart_rate, -double(bw)), edge(3, heart_rate, bw)};
  std::vector<double> l[6];
  windowed_sinc_taps(static_cast<std::int32_t>(kSpectrumPoints), f, pi, l);
  for (int j = 0; j < 6; j += 2) {
    scale_to_low_pass(l[j + 1]);
    scale_to_high_pass(l[j]);
    for (std::size_t i = 0; i < l[j].size(); ++i) l[j][i] = l[j + 1][i] + l[j][i];  // band stop
    invert_kernel(l[j]);  // the band-pass, negated
  }
  std::vector<double> k(kSpectrumPoints + 1);
  // Filtering is linear, so the summed taps pass all three bands in one kernel; the factor -1
  // undoes the negation.
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = (l[2][i] + l[4][i] + l[0][i]) * -1;
  return k;
}

std::vector<double> dc_kernel(double pi) {
  return windowed_sinc_kernel(static_cast<std::int32_t>(kSpectrumPoints), 0, rate_fraction(50), pi);
}

Spectrum kernel_spectrum(const std::vector<double>& taps, const Transforms& transforms) {
  Spectrum k;
  for (std::size_t i = 0; i < k.re.size() && i < taps.size(); ++i) k.re[i] = taps[i];
  transforms.forward(k.re, k.im, kSpectrumPoints);
  return k;
}

void multiply_spectrum(Spectrum& s, const Spectrum& kernel) { multiply_spectrum(s.re, s.im, kernel.re, kernel.im); }

void multiply_spectrum(std::span<double> re, std::span<double> im, std::span<const double> kernel_re,
                       std::span<const double> kernel_im) {
  // The length comes from re alone; the other three spans must be at least as long.
  for (std::size_t k = 0; k < re.size(); ++k) {
    const double x = re[k], y = im[k], u = kernel_re[k], v = kernel_im[k];
    re[k] = x * u - y * v;
    im[k] = y * u + x * v;
  }
}

float scaled_magnitude(double re, double im, double divisor) {
  const float power = static_cast<float>(re * re + im * im);
  return static_cast<float>(std::sqrt(double(power)) / divisor);
}

}  // namespace pulsara
