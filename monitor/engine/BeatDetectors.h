// The pulse stage's two beat detectors, red and infrared, on each sample of the chunk that the detection gate lets
// through: the sample falls in a peak zone (above the chunk's upper threshold), a valley zone (below the lower
// one) or between; the zone keeps its extreme, the DC level there and its sample; the end of a peak zone gives the
// peak interval, the end of a valley zone closes the beat. A symmetric beat feeds the colour's rate tracker, and
// one whose rate fits the colour's average its channel statistics. The infrared detector also takes the slope
// points of the beat shape after each beat it has taken the statistics of.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "monitor/engine/BeatRateTracker.h"
#include "monitor/engine/PulseStage.h"

namespace pulsara {

inline constexpr const char* kPeakZone = "Peak";
inline constexpr const char* kValleyZone = "Valley";
inline constexpr const char* kBetweenZones = "between thresholds";

// One colour's detector members; the sample indices are of the chunk they fell in.
struct BeatDetector {
  bool infrared;
  std::span<const float> pulse, dc;  // of the chunk
  float upper, lower;                // thresholds
  std::string& PeakState;
  float &Peak, &PeakDC, &Valley, &ValleyDC;
  std::int32_t &PeakIndex, &ValleyIndex, &LastPeakIndex, &LastValleyIndex;
  std::int32_t &PeakInterval, &BeatInterval, &SamplesSinceBeat, &SamplesAtBeat;
  BeatRateTrack rate;
  std::int16_t &StatPeakIndex, &StatValleyIndex;
  FloatTable &Chart, &ChartPair;
  const ControlName& strip_chart;
  const ControlName& rail_lamp;
};

BeatDetector red_detector(PulseContext& c);
BeatDetector ir_detector(PulseContext& c);

// Sample c.i through one detector.
void run_beat_detector(PulseContext& c, const BeatDetector& d);

// Red, then infrared.
void run_beat_detectors(PulseContext& c);

}  // namespace pulsara
