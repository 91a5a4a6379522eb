/*
 * Computes the largest display gain for a plot height and limits gains to it.
 */
#include "browser/state/ChannelScaling.h"

#include <cmath>
#include <limits>

namespace kestraex {

double MaxDisplayScale(int plotHeight) {
  if (plotHeight < 2) return std::numeric_limits<float>::max();
  // The division drops the fraction: height 100 gives 32668 / 99 = 329.
  return static_cast<double>((32768 - plotHeight) / (plotHeight - 1));
}

double ClampDisplayScale(double scale, int plotHeight) {
  const double limit = MaxDisplayScale(plotHeight);
  const double sign = scale < 0 ? -1.0 : 1.0;
  const double magnitude = std::fabs(scale);
  if (magnitude > limit) return sign * limit;
  // A zero scale becomes 0.2.
  if (magnitude < 0.2) return sign * 0.2;
  return scale;
}

}  // namespace kestraex
