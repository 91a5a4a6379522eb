// fmWindowData: the seven window types, applied pairwise from both ends towards the centre.
#include "math/analysis/Analysis.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

// Window weight for step i, given s = 2/(n-1) and t = s*pi, both already single precision.
double closedFormWeight(LONG type, LONG i, float s, float t) {
  const float it = static_cast<float>(i) * t;
  switch (type) {
    case DIGITAL_WINDOW_HANNING: return 0.5 - 0.5 * std::cos(it);
    case DIGITAL_WINDOW_WELCH: {
      const float x = static_cast<float>(i) * s;
      return static_cast<double>(x) * (2.0 - x);
    }
    case DIGITAL_WINDOW_HAMMING: return 0.54 - 0.46 * std::cos(it);
    case DIGITAL_WINDOW_BLACKMAN: return 0.42 - 0.5 * std::cos(it) + 0.08 * std::cos(2.0f * it);
    default: return 1.0;
  }
}

}  // namespace

extern "C" void fmWindowData(LONG nPoint, LONG nWindowType, float* pData) {
  if (nPoint < 2 || pData == nullptr) return;
  if (nWindowType < DIGITAL_WINDOW_PARZEN || nWindowType > DIGITAL_WINDOW_BLACKMAN) return;
  const float s = 2.0f / static_cast<float>(nPoint - 1);
  const float t = s * kPi;
  const LONG half = nPoint / 2;
  const bool triangle = nWindowType == DIGITAL_WINDOW_PARZEN || nWindowType == DIGITAL_WINDOW_BARTLETT;
  // The triangle is built by adding s once per step, as the stored filters were designed that way.
  float ramp = 0.0f;
  for (LONG i = 0; i < half; ++i) {
    const double w = triangle ? static_cast<double>(ramp) : closedFormWeight(nWindowType, i, s, t);
    pData[i] = static_cast<float>(pData[i] * w);
    pData[nPoint - 1 - i] = static_cast<float>(pData[nPoint - 1 - i] * w);
    ramp += s;
  }
}
