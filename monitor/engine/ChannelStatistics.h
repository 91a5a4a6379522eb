// The channel statistics of one accepted beat: its swing referred back to the light at the detector through the
// AC gain in force when the beat was sampled, the logarithmic light ratios the saturation is paired from, the
// AC-to-DC ratio, and the beat shown on the engine window's diagnostic controls.
#pragma once

#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"

namespace pulsara {

// One colour's inputs, outputs and displays. An output the beat cannot give keeps its value.
struct StatisticsChannel {
  float P, V, Dp, Dv;  // peak and valley of the pulse, the DC level at each
  float& L;            // ln(lower / upper light level)
  float& Lp;           // the same, the levels taken from the mean DC and the peak and valley themselves
  float& R;            // AC over DC
  const std::vector<float>& gain_history;  // oldest first
  float* level_ratio;  // lower over upper light level, infrared only
  const ControlName& gain_box;
  const ControlName& dc_meter;
  const ControlName (&texts)[5];  // P, V, upper level, lower level, L
};

void channel_statistics(const StatisticsChannel& c, EngineControls& controls);

// On the colour's beat values of the detector, into its statistics outputs.
void RedChannelStatistics(EngineState& engine, EngineControls& controls);
void IRChannelStatistics(EngineState& engine, EngineControls& controls);

}  // namespace pulsara
