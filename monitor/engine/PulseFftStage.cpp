// The pulse spectrum stage's run, step by step in the order the engine has always taken them.
#include "monitor/engine/PulseFftStage.h"

#include <algorithm>
#include <cmath>

#include "monitor/engine/FftHeartRate.h"
#include "platform/com/SafeArray.h"

namespace pulsara {

namespace {

constexpr std::size_t kPoints = 1024;
// The short transforms take the newest half and the newest quarter of the history, before any rail option.
constexpr std::size_t kHalfPoints = 512, kQuarterPoints = 256;

// The history's samples as doubles, elements 0 to 1024; the bins the walk reads need all of them.
std::vector<double> take_history(const fm::Variant& history) {
  SAFEARRAY* a = history.vt == (VT_ARRAY | VT_R4) ? history.parray : nullptr;
  LONG low = 0, high = -1;
  if (a && SafeArrayGetDim(a) == 1) {
    SafeArrayGetLBound(a, 1, &low);
    SafeArrayGetUBound(a, 1, &high);
  }
  if (!a || SafeArrayGetDim(a) != 1 || low != 0 || high != LONG(kPoints))
    throw fm::DispatchException(DISP_E_TYPEMISMATCH, "The pulse history is no array of single values 0 to 1024");
  const auto* values = static_cast<const float*>(a->pvData);
  return std::vector<double>(values, values + kPoints + 1);
}

template <class T>
fm::Variant vector_variant(VARTYPE type, std::span<const T> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(type, static_cast<ULONG>(values.size()));
  std::ranges::copy(values, a.elements<T>().begin());
  return fm::Variant(std::move(a));
}

}  // namespace

void zero_rails(std::span<double> d) {
  for (double& x : d) {
    if (x >= kSpectrumRail) x = 0;
    if (x < -kSpectrumRail) x = 0;
  }
}

ColumnTable compensate_sine(std::span<double> d, float divisor, double pi) {
  const std::size_t n = d.size();
  ColumnTable r(3, n);
  if (n == 0) return r;
  // Positions: a change from one rail straight to the other starts a new run.
  float c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (d[i] >= kSpectrumRail) {
      if (c < 0) c = 0;
      c = c + 1;
    } else if (d[i] < -kSpectrumRail) {
      if (c > 0) c = 0;
      c = c - 1;
    } else {
      c = 0;
    }
    r.at(0, i) = c;
    r.at(1, i) = c;
  }
  // Each run's length carried back from its last sample.
  for (std::size_t i = n - 1; i-- > 0;) {
    if (r.at(1, i) > 0 && r.at(1, i + 1) > r.at(1, i)) r.at(1, i) = r.at(1, i + 1);
    if (r.at(1, i) < 0 && r.at(1, i + 1) < r.at(1, i)) r.at(1, i) = r.at(1, i + 1);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double length = r.at(1, i);
    if (length != 0) r.at(2, i) = (length / divisor) * std::sin(std::abs(r.at(0, i)) * pi / std::abs(length));
    d[i] = r.at(2, i) + d[i];
  }
  return r;
}

std::vector<float> amplitude_spectrum(std::span<const double> re, std::span<const double> im, std::size_t n) {
  std::vector<float> s(n / 2 + 1, 0.0f);
  const double half = double(n) / 2;
  for (std::size_t k = 0; k < s.size() && k < re.size() && k < im.size(); ++k)
    s[k] = static_cast<float>(std::sqrt(re[k] * re[k] + im[k] * im[k]) / half);
  return s;
}

std::optional<fm::Variant> run_pulse_spectrum(EngineState& state, Globals& g, EngineControls& controls,
                                              const fm::Variant& history) {
  std::vector<double> d = take_history(history);
  g.HarmonicRateLock = false;
  std::vector<double> z(kPoints + 1, 0.0);
  std::vector<double> a(d.begin() + kHalfPoints, d.end()), az(a.size(), 0.0);
  std::vector<double> b(d.begin() + (kPoints - kQuarterPoints), d.end()), bz(b.size(), 0.0);

  if (controls.zeroing_rails()) zero_rails(d);
  if (controls.sin_compensation()) {
    // Without a usable divisor every rail sample, and every spectrum after it, would turn infinite or NaN.
    const std::optional<float> divisor = controls.compensation_divisor();
    if (divisor && std::isfinite(*divisor) && *divisor != 0) compensate_sine(d, *divisor, g.Pi);
  }
  controls.put_scope_data(controls::CompensatedScope, vector_variant<double>(VT_R8, d));

  const Transforms& transforms = controls.transforms();
  transforms.forward(d, z, kPoints);
  transforms.forward(a, az, kHalfPoints);
  transforms.forward(b, bz, kQuarterPoints);

  const PulseSpectra spectra{amplitude_spectrum(d, z, kPoints), amplitude_spectrum(a, az, kHalfPoints),
                             amplitude_spectrum(b, bz, kQuarterPoints)};
  controls.put_scope_data(controls::RailSpectrumScopes[0], vector_variant<float>(VT_R4, spectra.S));
  controls.put_scope_data(controls::RailSpectrumScopes[1], vector_variant<float>(VT_R4, spectra.M2));
  controls.put_scope_data(controls::RailSpectrumScopes[2], vector_variant<float>(VT_R4, spectra.M3));

  estimate_heart_rate(spectra, state, g, controls);
  return std::nullopt;
}

}  // namespace pulsara
