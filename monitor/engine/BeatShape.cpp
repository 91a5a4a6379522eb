// The infrared beats' shape.
#include "monitor/engine/BeatShape.h"

namespace pulsara {

void IERatioError(BeatShapeState& shape, std::int32_t mintomin, std::int32_t maxlocation, std::int32_t minlocation,
                  const std::array<float, 4>& SlopeArrayPoints) {
  std::array<float, 3>& h = shape.IERatioHistory;
  // Only a peak before its valley has a share; a beat without an interval has none either.
  if (maxlocation < minlocation && mintomin > 0) {
    h[0] = h[1];
    h[1] = h[2];
    h[2] = static_cast<float>(double(minlocation - maxlocation) / mintomin);
    const float sum = h[0] + h[1] + h[2];
    shape.IERatioMean = h[0] > 0 ? sum / 3 : 0;
  }
  const std::array<float, 4>& s = SlopeArrayPoints;
  const float rise = s[1] > s[0] ? (s[1] - s[0]) / 3 : 0;
  const float fall = s[3] < s[2] ? (s[3] - s[2]) / 3 * -1 : 0;
  shape.IERiseFaster = rise > fall;
}

}  // namespace pulsara
