// The breath detection, once per run of the breath stage: two thresholds per sample find the breaths in the breath
// signal, each breath's peak and valley are marked and their intervals compared, an agreeing breath's valley
// interval goes to the breath rate, and, once enough settled signal has been seen, the largest peaks and deepest
// valleys of the distention signal give the breath distention. The signal, its thresholds and the marks go to the
// pleth window's breath scope, a zoomed view to the breath pleth window.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/engine/Transforms.h"
#include "monitor/globals/Globals.h"

namespace pulsara {

// The three time signals of a run, elements 0 to n; samples 0 to n - 1 are scanned.
struct BreathSignals {
  std::vector<double> BreathSignal, WOBSignal, extradisplay;
};

// Per sample: Upper and Lower, from the window's mean (a single) and its largest and smallest samples (from 0),
// over the whole window for an anesthetized subject and over three stretches of it for an awake one.
struct BreathThresholds {
  std::vector<float> Upper, Lower;
  float mean = 0;
};
BreathThresholds breath_thresholds(std::span<const double> breath, bool awake);

// At a valley's exit: whether the last peak and valley intervals are both in range (at least 18000 /
// PeakThreshold, at most 900 samples) and differ by less than half the peak interval; BreathIntervalMismatch is
// 10 when out of range.
bool breath_intervals_agree(BreathStageState& b, float PeakThreshold);

// The mean levels of the distention signal's largest peaks and deepest valleys (at most `accepted` of each, a
// third of a breath apart) and the mean infrared DC at them; nothing when either kind has none.
struct BreathLevels {
  double peak = 0, valley = 0;
  float peak_dc = 0, valley_dc = 0;
};
std::optional<BreathLevels> breath_levels(std::span<const double> wob, std::span<const PulseStageState::AuxEntry> aux,
                                          std::size_t accepted, float BreathRate, const Transforms& transforms);

// One call: nothing at all until the breath stage has made the detection ready.
void peak_and_valley_detection(EngineState& engine, const Globals& g, EngineControls& controls,
                               const BreathSignals& signals);

}  // namespace pulsara
