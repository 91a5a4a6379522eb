// The infrared beats' shape, for the evaluation's error code: the share of the beat interval from the peak to the
// following valley, averaged over the last three beats, and whether the rise into the peak was steeper than the
// fall into the valley.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/engine/EngineState.h"

namespace pulsara {

// One evaluated beat: its interval, the samples of its peak and valley, and two slope points on the rise (0, 1)
// and two on the fall (2, 3), each pair two samples apart.
void IERatioError(BeatShapeState& shape, std::int32_t mintomin, std::int32_t maxlocation, std::int32_t minlocation,
                  const std::array<float, 4>& SlopeArrayPoints);

}  // namespace pulsara
