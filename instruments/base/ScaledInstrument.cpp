// The scale rules of the slider and the knob.
#include "instruments/base/ScaledInstrument.h"

#include <algorithm>

namespace fmvi {

float clamp_to_scale(float v, float min_value, float max_value) {
  const float lo = std::min(min_value, max_value);
  const float hi = std::max(min_value, max_value);
  return std::clamp(v, lo, hi);
}

float round_to_digits(float v, SHORT digits) {
  const double scale = std::pow(10.0, digits);
  const double r = std::round(static_cast<double>(v) * scale) / scale;  // std::round: half away from zero
  return static_cast<float>(r);
}

}  // namespace fmvi
