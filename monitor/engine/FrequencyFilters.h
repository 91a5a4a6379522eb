// The front end's filters on the spectra of its 1024-sample windows: the response compensation and the
// heart-rate band limiting of the two pulse channels, and the low-pass of the two DC channels. Bin k stands for
// k * 300/1024 Hz; bin 1024 - k is the mirror of bin k; element 1024 lies outside the transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "monitor/engine/Transforms.h"

namespace pulsara {

inline constexpr std::size_t kSpectrumPoints = 1024;

// One channel's transform: elements 0..1024.
struct Spectrum {
  std::array<double, kSpectrumPoints + 1> re{}, im{};
};

// A rate per minute as a fraction of the 300 samples/s scan: (0.5 / (300/2)) * (x / 60).
double rate_fraction(double per_minute);

// ---- Response compensation ---------------------------------------------------------------------------------

// The model of the unit's AC-coupled pulse channel, chosen by its two gain bits (the second decides).
struct ResponseModel {
  double a, b;
};
ResponseModel response_model(std::int16_t first_bit, std::int16_t second_bit);
// H(k) = 2 / (a e^(-0.91 f) + 1 - b e^(-3.3 f)) - 1, f = k * 300/1024 Hz.
double response_divisor(const ResponseModel& model, std::size_t k);
// The same at f Hz, the first term times c (a narrower response, as for an anesthetized subject's breath).
double response_divisor_at(const ResponseModel& model, double f, double c = 1);
// Bins 1 to 511 divided by H, each with its mirror; bins 0 and 512 keep their values.
void compensate_response(Spectrum& s, const ResponseModel& model);

// ---- Heart-rate band limiting --------------------------------------------------------------------------------

// The band half-width (per minute) for a heart rate, each step a 32-bit float.
float band_half_width(float heart_rate);
// The band kernel, 1025 taps: with the harmonic lock the comb of the band-passes around 1, 2 and 3 times the
// rate; without it one band from 3/4 of the rate to 5.25 times it (3.25 times above 200), each edge widened by
// the half-width.
std::vector<double> heart_rate_kernel(float heart_rate, bool harmonic_lock, double pi);
// The DC channels' kernel: a low-pass at 50 per minute.
std::vector<double> dc_kernel(double pi);

// A kernel's spectrum: its taps transformed in place (real part) with a zero imaginary part.
Spectrum kernel_spectrum(const std::vector<double>& taps, const Transforms& transforms);
// Every element 0..1024 multiplied by the kernel's: (x, y) x (u, v) = (xu - yv, yu + xv), both parts from the
// values before the product.
void multiply_spectrum(Spectrum& s, const Spectrum& kernel);
// The same over spans of one length.
void multiply_spectrum(std::span<double> re, std::span<double> im, std::span<const double> kernel_re,
                       std::span<const double> kernel_im);

// A bin's magnitude as the scopes show it: the root of its squared magnitude taken as a single, over a divisor.
float scaled_magnitude(double re, double im, double divisor);

}  // namespace pulsara
