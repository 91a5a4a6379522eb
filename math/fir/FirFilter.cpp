// Windowed-sinc design and the chunk-to-chunk FIR filter.
#include "math/fir/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace fm::math {

namespace {

// The design's constants, rounded to single precision.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Samples are filtered through the window in slices of this many, so FilterData never allocates.
constexpr std::size_t kSlice = 256;
// Outputs computed side by side; each keeps its own sum in tap order, so the result is the plain loop's.
constexpr std::size_t kLanes = 8;

float sinc(float w, float x) {
  return static_cast<float>(std::sin(static_cast<double>(w * x)) / static_cast<double>(kPi * x));
}

bool inCutoffRange(float v) { return v >= 0.0f && v <= 0.5f; }

}  // namespace

std::vector<float> designFirCoefficients(const FirSettings& s) {
  const SHORT n = std::clamp(s.numOfCoeff, kMinCoefficients, kMaxCoefficients);
  std::vector<float> h(static_cast<std::size_t>(n));
  const float m = static_cast<float>(n - 1) / 2.0f;  // a half-integer for even N: then there is no centre tap
  const float wl = kTwoPi * s.lowFrequencyCutoff;
  const float wh = kTwoPi * s.highFrequencyCutoff;
  for (SHORT k = 0; k < n; ++k) {
    const float x = static_cast<float>(k) - m;
    const bool centre = x == 0.0f;
    float v;
    switch (s.filterType) {
      case FIR_FILTER_HIGH_PASS:  // spectral inversion of the low-pass at LowFrequencyCutoff
        v = centre ? 1.0f - wl / kPi : -sinc(wl, x);
        break;
      case FIR_FILTER_BAND_PASS:
        v = centre ? (wh - wl) / kPi
                   : static_cast<float>((std::sin(static_cast<double>(wh * x)) - std::sin(static_cast<double>(wl * x))) /
                                        static_cast<double>(kPi * x));
        break;
      case FIR_FILTER_BAND_STOP:
        v = centre ? (wl - wh) / kPi + 1.0f
                   : static_cast<float>((std::sin(static_cast<double>(wl * x)) - std::sin(static_cast<double>(wh * x))) /
                                        static_cast<double>(kPi * x));
        break;
      default:  // low-pass, also for a stored type outside the known ones
        v = centre ? wh / kPi : sinc(wh, x);
        break;
    }
    h[static_cast<std::size_t>(k)] = v;
  }
  fmWindowData(n, s.windowType, h.data());
  return h;
}

// ---- Settings -------------------------------------------------------------------------------------------

FirFilter::PutResult FirFilter::putFilterType(SHORT value, PutContext context) {
  if (!context.wired && value == m_settings.filterType) return {};
  if (value < FIR_FILTER_LOW_PASS || value > FIR_FILTER_BAND_STOP) return refuse();
  m_settings.filterType = value;
  bool reset = false;
  const bool band = value == FIR_FILTER_BAND_PASS || value == FIR_FILTER_BAND_STOP;
  if (band && !(m_settings.lowFrequencyCutoff < m_settings.highFrequencyCutoff)) {
    m_settings.lowFrequencyCutoff = 0.0f;
    reset = true;
  }
  PutResult r = store(context);
  r.lowCutoffReset = reset;
  return r;
}

FirFilter::PutResult FirFilter::putNumOfCoeff(SHORT value, PutContext context) {
  if (!context.wired && value == m_settings.numOfCoeff) return {};
  if (value < kMinCoefficients || value > kMaxCoefficients) return refuse();
  m_settings.numOfCoeff = value;
  return store(context);
}

FirFilter::PutResult FirFilter::putLowFrequencyCutoff(float value, PutContext context) {
  // A block that is not wired takes no LowFrequencyCutoff while it is a low-pass filter. A wired one checks
  // it against HighFrequencyCutoff even then.
  if (!context.wired && (value == m_settings.lowFrequencyCutoff || m_settings.filterType == FIR_FILTER_LOW_PASS))
    return {};
  const bool ordered = m_settings.filterType == FIR_FILTER_HIGH_PASS || value < m_settings.highFrequencyCutoff;
  if (!inCutoffRange(value) || !ordered) return refuse();
  m_settings.lowFrequencyCutoff = value;
  return store(context);
}

FirFilter::PutResult FirFilter::putHighFrequencyCutoff(float value, PutContext context) {
  if (!context.wired && (value == m_settings.highFrequencyCutoff || m_settings.filterType == FIR_FILTER_HIGH_PASS))
    return {};
  const bool ordered = m_settings.filterType == FIR_FILTER_LOW_PASS || value > m_settings.lowFrequencyCutoff;
  if (!inCutoffRange(value) || !ordered) return refuse();
  m_settings.highFrequencyCutoff = value;
  return store(context);
}

FirFilter::PutResult FirFilter::putWindowType(SHORT value, PutContext context) {
  if (!context.wired && value == m_settings.windowType) return {};
  if (value < DIGITAL_WINDOW_RECTANGLE || value > DIGITAL_WINDOW_BLACKMAN) return refuse();
  m_settings.windowType = value;
  return store(context);
}

FirFilter::PutResult FirFilter::store(PutContext context) {
  PutResult r;
  r.outcome = Put::Stored;
  if (context.userMode) r.designStatus = design();
  return r;
}

FirFilter::PutResult FirFilter::refuse() {
  release();
  PutResult r;
  r.outcome = Put::Refused;
  return r;
}

HRESULT FirFilter::load(const FirSettings& settings, bool userMode) {
  m_settings = settings;
  m_settings.numOfCoeff = std::clamp(m_settings.numOfCoeff, kMinCoefficients, kMaxCoefficients);
  return userMode ? design() : S_OK;
}

// ---- Design ---------------------------------------------------------------------------------------------

HRESULT FirFilter::design() {
  release();
  try {
    std::vector<float> h = designFirCoefficients(m_settings);
    std::vector<float> window(h.size() - 1 + kSlice, 0.0f);
    m_coefficients.swap(h);
    m_window.swap(window);
  } catch (const std::bad_alloc&) {
    release();
    return E_OUTOFMEMORY;
  }
  return S_OK;  // a new design starts a new stream: the history is all zeros
}

void FirFilter::release() {
  m_coefficients.clear();
  m_coefficients.shrink_to_fit();
  m_window.clear();
  m_window.shrink_to_fit();
}

// ---- Filtering ------------------------------------------------------------------------------------------

BOOL FirFilter::FilterData(LONG lNumOfPoint, const float* pfData, float* pfFilteredData) {
  if (lNumOfPoint <= 0 || pfData == nullptr || pfFilteredData == nullptr || !canFilter()) return FALSE;
  const std::size_t taps = m_coefficients.size();
  const std::size_t history = taps - 1;
  const float* h = m_coefficients.data();
  float* window = m_window.data();
  auto remaining = static_cast<std::size_t>(lNumOfPoint);
  while (remaining > 0) {
    const std::size_t len = std::min(remaining, kSlice);
    // Copy the slice in before any output is written, so the input may be the output array.
    std::memcpy(window + history, pfData, len * sizeof(float));
    // Output i reads window[history + i - j] for tap j.
    std::size_t i = 0;
    for (; i + kLanes <= len; i += kLanes) {
      float acc[kLanes] = {};
      const float* newest = window + history + i;
      for (std::size_t j = 0; j < taps; ++j) {
        const float hj = h[j];
        const float* x = newest - j;
        for (std::size_t l = 0; l < kLanes; ++l) acc[l] += hj * x[l];
      }
      std::memcpy(pfFilteredData + i, acc, sizeof acc);
    }
    for (; i < len; ++i) {
      float acc = 0.0f;
      const float* newest = window + history + i;
      for (std::size_t j = 0; j < taps; ++j) acc += h[j] * newest[-static_cast<std::ptrdiff_t>(j)];
      pfFilteredData[i] = acc;
    }
    // Keep the newest N-1 inputs as the history of the next slice.
    std::memmove(window, window + len, history * sizeof(float));
    pfData += len;
    pfFilteredData += len;
    remaining -= len;
  }
  return TRUE;
}

HRESULT FirFilter::filterSamples(std::span<const float> in, std::vector<float>& out) {
  if (in.empty() || in.size() > 0x7FFFFFFF || !canFilter()) return TYPE_E_TYPEMISMATCH;
  std::vector<float> result;
  try {
    result.resize(in.size());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  FilterData(static_cast<LONG>(in.size()), in.data(), result.data());
  out.swap(result);
  return S_OK;
}

}  // namespace fm::math
