// The beat-rate trackers, one per colour: each closed beat's interval becomes a rate in beats per minute, and a
// history of the last five accepted rates gives the colour's average, against which a single beat that disagrees
// with the recent ones is held back.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// One colour's tracker members. The history is newest first; a 0 is an empty place, and the history is full once
// its oldest place is not 0.
struct BeatRateTrack {
  const std::int32_t& interval;  // samples
  float& average;
  float& rate;
  std::array<float, 5>& history;
  std::int32_t& outliers;  // consecutive
  bool& accepted;
};

BeatRateTrack red_beat_rate(EngineState& engine);
BeatRateTrack ir_beat_rate(EngineState& engine);

// One closed beat. With reset_history the history restarts on this beat's rate.
void update_beat_rate(const BeatRateTrack& t, bool reset_history);

inline void UpdateRedBeatRate(EngineState& engine, const Globals& g) {
  update_beat_rate(red_beat_rate(engine), g.ResetBeatHistory);
}
inline void UpdateIRBeatRate(EngineState& engine, const Globals& g) {
  update_beat_rate(ir_beat_rate(engine), g.ResetBeatHistory);
}

}  // namespace pulsara
