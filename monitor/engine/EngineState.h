// The engine's state, declared once: the public variables, then one plain struct per piece of the engine that
// owns the rest. Everything is zero, False or empty when made; the start-up and the Start/Reset give the values
// the engine starts from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/engine/EngineValues.h"
#include "monitor/engine/FloatTable.h"

namespace pulsara {

// Board detection at start-up.
struct BoardDetectionState {
  std::int32_t InputBoardNumber = 0;
  std::int32_t OutputBoardNumber = 0;
  std::string BoardNameBuffer;
};

// The pulse stage's own state: the histories it hands on, its evaluation window, the chunk's flags and DC means,
// the two-chunk chart arrays and the pairing hold-off.
struct PulseStageState {
  static constexpr std::size_t kBatch = 257, kHistory = 1025;
  // The raw infrared pulse for the pulse spectrum and the breath stage; element 1024 is never written.
  std::array<float, kBatch> PulseBatch{};
  std::int32_t PulseBatchCount = 0;
  std::array<float, kHistory> PulseHistory{};
  std::array<float, kBatch> BreathBatch{};
  std::int32_t BreathBatchCount = 0;
  std::array<float, kHistory> BreathHistory{};
  // Per sample: infrared DC, 0.0, SamplesSinceRail.
  using AuxEntry = std::array<float, 3>;
  std::array<AuxEntry, kBatch> BreathAuxBatch{};
  std::array<AuxEntry, kHistory> BreathAuxHistory{};

  // The evaluation window: rows 0 (infrared) and 4 (red), a column per sample.
  FloatTable BeatWave{5, 0};
  float BeatIntervalLimit = 0;
  std::int32_t BeatSampleCount = 0;
  float BeatIRMax = 0, BeatRedAtMax = 0, BeatIRDCAtMax = 0, BeatRedDCAtMax = 0;
  float BeatIRMin = 0, BeatRedAtMin = 0, BeatIRDCAtMin = 0, BeatRedDCAtMin = 0;

  // Set on every chunk.
  bool RedACTooBig = false, RedACTooSmall = false, IRACTooBig = false, IRACTooSmall = false;
  float RedDCMean = 0, IRDCMean = 0;
  std::array<float, 8> RedDCMeanRing{}, IRDCMeanRing{};  // oldest first
  bool RedDCSwing = false, IRDCSwing = false;

  // The previous chunk in columns 0 to n, this one in n + 1 to 2n + 1; rows as the chunk's chart arrays.
  FloatTable RedChartPair{4, 0}, IRChartPair{4, 0};
  std::int32_t SpO2PairHoldoff = 0;
};

// The beat-rate trackers of both colours.
struct BeatRateState {
  float RedPulse = 0;
  float RedBeatRate = 0;
  std::array<float, 5> RedRateHistory{};
  float IRBeatRate = 0;
  std::array<float, 5> IRRateHistory{};
  std::int32_t RedOutlierCount = 0;
  std::int32_t IROutlierCount = 0;
  bool RedBeatAccepted = false;
  bool IRBeatAccepted = false;
};

// The per-beat channel statistics and the gain histories they read.
struct ChannelStatisticsState {
  float RedStatLogRatio = 0, RedStatPeakLogRatio = 0, RedStatACDC = 0;
  float IRStatLogRatio = 0, IRStatPeakLogRatio = 0, IRStatACDC = 0;
  // The beat whose statistics were taken.
  std::int16_t RedStatPeakIndex = 0, RedStatValleyIndex = 0, IRStatPeakIndex = 0, IRStatValleyIndex = 0;
  std::vector<float> IRGainHistory;
  std::vector<float> RedGainHistory;
  // The infrared beat's lower over upper light level, 0 when it was not formed.
  float IRLevelRatio = 0;
};

// The peak-and-valley detectors of both colours.
struct PeakDetectionState {
  std::string RedPeakState;
  std::string IRPeakState;
  float RedPeak = 0, RedPeakDC = 0, RedValley = 0, RedValleyDC = 0;
  float IRPeak = 0, IRPeakDC = 0, IRValley = 0, IRValleyDC = 0;
  std::int32_t RedPeakIndex = 0, IRPeakIndex = 0, RedValleyIndex = 0, IRValleyIndex = 0;
  std::int32_t RedLastPeakIndex = 0, IRLastPeakIndex = 0, RedLastValleyIndex = 0, IRLastValleyIndex = 0;
  std::int32_t RedPeakInterval = 0, IRPeakInterval = 0, RedBeatInterval = 0, IRBeatInterval = 0;
  // Counted by the pulse stage up to 217.
  std::int32_t RedSamplesSinceBeat = 0, IRSamplesSinceBeat = 0;
  std::int32_t PulseDetectorSettleCount = 0;
  // That count when the last beat closed.
  std::int32_t RedSamplesAtBeat = 0, IRSamplesAtBeat = 0;
  // Two samples of the infrared rise into a peak zone and two of the fall into the next valley zone, taken after
  // each evaluated beat for the beat shape.
  std::array<float, 4> SlopePoints{};
  bool SlopeCaptureArmed = false, SlopePeakCaptured = false, SlopeValleyCaptured = false;
};

// The results re-output on the output unit: file marker, saturation, heart rate, pulse distention, breath rate,
// error code, breath distention.
struct ReOutputState {
  std::array<float, 7> ReOutputLevels{};
  // Samples since the last trend tick; ticks since the last buffered record.
  std::int32_t TickSampleCount = 0;
  std::int32_t TicksSinceRecord = 0;
};

// The LED-drive and gain control loop.
struct ControlLoopState {
  // The AC gain bits as last set, 1 or 0: 0 and 1 red, 2 and 3 infrared.
  std::int16_t GainBit0 = 0, GainBit1 = 0, GainBit2 = 0, GainBit3 = 0;
  std::array<float, 8> UnitGainTable{};
  std::int32_t GainSettleCount = 0;
  std::int32_t TransampHold = 0;
  std::int32_t RedDriveHold = 0;
  std::int32_t IRDriveHold = 0;
  std::int32_t RedGainHold = 0;
  std::int16_t SamplesSinceRail = 0;
  // Peak minus valley of the last evaluated cycle.
  float RedCycleAmplitude = 0, IRCycleAmplitude = 0;
  // Hold-offs in samples, besides the three above.
  std::int32_t RedGoalHold = 0, IRGoalHold = 0, IRGainHold = 0;
  // The AC cycle being watched: its extremes carry over from chunk to chunk, its state does not.
  enum class Cycle { None, Peak, Valley, Between };
  float RedCyclePeak = 0, RedCycleValley = 0, IRCyclePeak = 0, IRCycleValley = 0;
  Cycle RedCycle = Cycle::None, IRCycle = Cycle::None;
  // The gain bits at their last change, and the blanking of the detectors that follows the settle time.
  std::int16_t LastGainBit0 = 0, LastGainBit1 = 0, LastGainBit2 = 0, LastGainBit3 = 0;
  std::int32_t GainBlankCount = 0;
  // The walk of a drive down from the rail: started once per program run and colour, never reset.
  std::int32_t RedRailStarted = 0, IRRailStarted = 0;
  float RedRailDCLast = 0, RedRailDCNow = 0, IRRailDCLast = 0, IRRailDCNow = 0;
  // The engine window began to unload during a pump: the rest of the chunk is dropped.
  bool ChunkDropped = false;
};

// The vital-sign evaluation and its hold-offs.
struct EvaluationState {
  float RawPulseDistention = 0;
  std::int32_t PDOutlierCount = 0;
  float RedLogRatio = 0;
  float IRLogRatio = 0;
  std::array<float, 10> RatioSpO2History{};
  std::array<float, 10> NewSpO2History{};
  std::int32_t PulseLostCountdown = 0;
  std::int32_t BlSpO2HoldCountdown = 0;
  std::int32_t NewSpO2HoldCountdown = 0;
  std::int32_t BreathRateStaleCount = 0;
  std::int32_t BreathRateStaleLimit = 0;
  // Accepted pulse distentions, newest at 0.
  std::array<float, 10> RecentPDValues{};
  // The values seen at their last change.
  float LastBlSpO2 = 0, LastNewSpO2 = 0, LastBreathRate = 0;
  // The code being worked out; the breath stage reads it too.
  std::int32_t SignalErrorCode = 0;
  // The last beat's red over infrared log ratio, only shown.
  float BeatLogRatio = 0;
  // The sensor curve last applied: A, k, p, x0 and, for the small neck sensors, m, b, c.
  float CalScale = 0, CalRate = 0, CalPower = 0, CalOffset = 0, CalSlope = 0, CalIntercept = 0, CalShift = 0;
};

// The breath stage, its detector and its rate and distention.
struct BreathStageState {
  // The last 4096 breath samples, oldest first; element 4096 is never written. Start/Reset leaves it.
  std::array<double, 4097> BreathBuffer{};
  bool BreathDetectionReady = false;
  // The detector, its indices positions in the window of the call that set them.
  std::string BreathState;
  float BreathPeakValue = 0, BreathValleyValue = 0;
  std::int32_t BreathPeakIndex = 0, BreathValleyIndex = 0, LastBreathPeakIndex = 0, LastBreathValleyIndex = 0;
  std::int32_t BreathPeakInterval = 0, BreathValleyInterval = 0;
  float BreathIntervalMismatch = 0;
  FloatTable BreathTraces{7, 0};
  std::int32_t BreathHoldOff = 0;
  float BreathRateCandidate = 0, PreviousBreathRate = 0, RawBreathRate = 0;
  std::array<float, 10> RecentBreathRates{};
  std::int32_t BreathRateRejects = 0;
  std::int32_t BreathDistentionRejects = 0;
  float BreathDistentionCandidate = 0, PreviousBreathDistention = 0, RawBreathDistention = 0;
  std::array<float, 10> RecentBreathDistentions{};
};

// The front end: the current chunk [channel][sample] (its DC rows with the gain-step offset) and the last 1024
// samples of each channel, oldest first; element 1024 is never written.
struct FrontEndState {
  static constexpr std::size_t kWindowPoints = 1024;
  using Window = std::array<double, kWindowPoints + 1>;
  std::vector<std::vector<float>> RawBlock;
  Window IRPulseWindow{}, RedPulseWindow{}, IRDCWindow{}, RedDCWindow{};
};

// The spectral heart-rate estimate: the heart frequency (Hz) of the last estimate it accepted.
struct PulseSpectrumState {
  float SpectralHeartHz = 0;
};

// The infrared beats' shape: the share of the beat from peak to valley over the last three beats, oldest first,
// their mean, and whether the last rise was steeper than its fall. Never reset.
struct BeatShapeState {
  std::array<float, 3> IERatioHistory{};
  float IERatioMean = 0;
  bool IERiseFaster = false;
};

struct EngineState : EngineValues {
  BoardDetectionState boards;
  FrontEndState front_end;
  PulseStageState pulse;
  BeatRateState beat_rate;
  ChannelStatisticsState statistics;
  PeakDetectionState peaks;
  ReOutputState re_output;
  ControlLoopState control;
  EvaluationState evaluation;
  BreathStageState breath;
  PulseSpectrumState pulse_spectrum;
  BeatShapeState beat_shape;
};

}  // namespace pulsara
