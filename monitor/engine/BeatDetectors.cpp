// The beat detectors.
#include "monitor/engine/BeatDetectors.h"

#include <cmath>

#include "monitor/engine/BeatShape.h"
#include "monitor/engine/ChannelStatistics.h"

namespace pulsara {

namespace {
constexpr float kRail = 4.9f;
// Chart marks: in the chunk's array, and in the two-chunk array for a sample of the previous chunk.
constexpr float kPeakMark = 5.0f, kValleyMark = -5.0f, kPairPeakMark = 4.0f, kPairValleyMark = -4.0f;
// A beat's intervals lie within 90 to 900 beats a minute, and it took less than a chunk.
constexpr std::int32_t kShortestBeat = 20, kLongestBeat = 200, kSamplesPerChunk = 217;
constexpr float kAsymmetric = 10.0f;
constexpr double kSymmetryLimit = 0.1;
constexpr double kRateBand = 0.3;
constexpr std::int32_t kSlopeSpan = 3;

// Rounded to 3 decimals, halves to the even digit.
float rounded(float x) { return static_cast<float>(std::nearbyint(double(x) * 1000.0) / 1000.0); }

// A mark that would lie outside the array (a chunk of another length) is left out.
void mark(FloatTable& chart, std::int64_t column, float value) {
  if (column >= 0 && static_cast<std::size_t>(column) < chart.columns())
    chart.at(1, static_cast<std::size_t>(column)) = value;
}

bool out_of_range(std::int32_t interval) { return interval < kShortestBeat || interval > kLongestBeat; }

// The end of a zone whose extreme lay at sample p, the previous one at last: the interval between them and the
// mark of the extreme. An extreme beyond the current sample is of the previous chunk, still the second half of
// the two-chunk array, which then goes to the chart at once. An extreme at the previous one's place gives none.
void end_zone(PulseContext& c, const BeatDetector& d, std::int32_t p, std::int32_t last, std::int32_t& interval,
              float chunk_mark, float pair_mark) {
  const auto i = static_cast<std::int32_t>(c.i);
  const auto samples = static_cast<std::int32_t>(c.block.last) + 1;
  if (i > p && p > last) {
    interval = p - last;
    mark(d.Chart, p, chunk_mark);
  } else if (p < last) {
    interval = samples + p - last;
    mark(d.Chart, p, chunk_mark);
  } else if (i < p && p > last) {
    interval = p - last;
    mark(d.ChartPair, std::int64_t{samples} + p, pair_mark);
    c.controls.put_scope_data(d.strip_chart, d.ChartPair.variant());
  }
}

// The slope capture, infrared only: a zone's first sample after an evaluated beat gives the first point of its
// pair and starts the countdown, the zone's third sample the second point.
void capture_slope(PeakDetectionState& s, float a, bool& zone_captured, std::size_t first_point) {
  if (!s.SlopeCaptureArmed) return;
  if (!zone_captured) {
    zone_captured = true;
    s.PulseDetectorSettleCount = kSlopeSpan;
    s.SlopePoints[first_point] = rounded(a);
  }
  if (s.PulseDetectorSettleCount > 0 && --s.PulseDetectorSettleCount == 0) {
    s.SlopePoints[first_point + 1] = rounded(a);
    // The valley's pair ends the capture.
    if (first_point == 2) s.SlopeCaptureArmed = false;
  }
}

// Zero when both intervals agree; 10 for a beat out of range.
float symmetry(const BeatDetector& d) {
  if (out_of_range(d.PeakInterval) || out_of_range(d.BeatInterval) || d.SamplesSinceBeat >= kSamplesPerChunk)
    return kAsymmetric;
  if (d.PeakInterval == d.BeatInterval) return 0;
  return static_cast<float>(double(d.PeakInterval - d.BeatInterval) / d.PeakInterval);
}

bool rate_fits_average(const BeatDetector& d) {
  const double m = d.rate.average, r = d.rate.rate;
  return static_cast<float>(m * kRateBand + m) > r && static_cast<float>(m - m * kRateBand) < r;
}

// The valley zone has ended: the beat closes, is tested, counted and reset.
void close_beat(PulseContext& c, const BeatDetector& d) {
  EngineState& e = c.engine;
  end_zone(c, d, d.ValleyIndex, d.LastValleyIndex, d.BeatInterval, kValleyMark, kPairValleyMark);
  d.LastValleyIndex = d.ValleyIndex;
  d.SamplesAtBeat = d.SamplesSinceBeat;
  const float s = symmetry(d);
  if (s >= kSymmetryLimit || s <= -kSymmetryLimit) {
    c.controls.show_beat_rejected(true);
    d.rate.accepted = false;
  } else {
    c.controls.show_beat_rejected(false);
    update_beat_rate(d.rate, c.g.ResetBeatHistory);
    if (rate_fits_average(d) && e.control.GainBlankCount == 0) {
      if (d.infrared) {
        PeakDetectionState& p = e.peaks;
        IERatioError(e.beat_shape, p.IRBeatInterval, p.IRPeakIndex, p.IRValleyIndex, p.SlopePoints);
        p.SlopeCaptureArmed = true;
        p.SlopePeakCaptured = p.SlopeValleyCaptured = false;
        IRChannelStatistics(e, c.controls);
      } else {
        RedChannelStatistics(e, c.controls);
      }
      d.StatPeakIndex = static_cast<std::int16_t>(d.PeakIndex);
      d.StatValleyIndex = static_cast<std::int16_t>(d.ValleyIndex);
    }
  }
  d.PeakIndex = d.ValleyIndex = 0;
  d.Peak = d.Valley = d.PeakDC = d.ValleyDC = 0;
  d.PeakInterval = d.BeatInterval = 0;
  d.SamplesSinceBeat = 0;
}
}  // namespace

BeatDetector red_detector(PulseContext& c) {
  EngineState& e = c.engine;
  PeakDetectionState& p = e.peaks;
  ChannelStatisticsState& s = e.statistics;
  return {false,
          c.block.red,
          c.block.red_dc,
          c.block.red_upper,
          c.block.red_lower,
          p.RedPeakState,
          p.RedPeak,
          p.RedPeakDC,
          p.RedValley,
          p.RedValleyDC,
          p.RedPeakIndex,
          p.RedValleyIndex,
          p.RedLastPeakIndex,
          p.RedLastValleyIndex,
          p.RedPeakInterval,
          p.RedBeatInterval,
          p.RedSamplesSinceBeat,
          p.RedSamplesAtBeat,
          red_beat_rate(e),
          s.RedStatPeakIndex,
          s.RedStatValleyIndex,
          c.block.RedChart,
          e.pulse.RedChartPair,
          controls::RedBeatChart,
          controls::RedRailLamp};
}

BeatDetector ir_detector(PulseContext& c) {
  EngineState& e = c.engine;
  PeakDetectionState& p = e.peaks;
  ChannelStatisticsState& s = e.statistics;
  return {true,
          c.block.ir,
          c.block.ir_dc,
          c.block.ir_upper,
          c.block.ir_lower,
          p.IRPeakState,
          p.IRPeak,
          p.IRPeakDC,
          p.IRValley,
          p.IRValleyDC,
          p.IRPeakIndex,
          p.IRValleyIndex,
          p.IRLastPeakIndex,
          p.IRLastValleyIndex,
          p.IRPeakInterval,
          p.IRBeatInterval,
          p.IRSamplesSinceBeat,
          p.IRSamplesAtBeat,
          ir_beat_rate(e),
          s.IRStatPeakIndex,
          s.IRStatValleyIndex,
          c.block.IRChart,
          e.pulse.IRChartPair,
          controls::IRBeatChart,
          controls::IRRailLamp};
}

void run_beat_detector(PulseContext& c, const BeatDetector& d) {
  const std::size_t i = c.i;
  // A chunk shorter than its sample (never from the scan) has nothing to detect.
  if (i >= d.pulse.size() || i >= d.dc.size()) return;
  const float a = d.pulse[i], dc = d.dc[i];
  PeakDetectionState& slope = c.engine.peaks;
  c.controls.clear_rail_lamp(d.rail_lamp);
  if (a < kRail && a > d.upper) {
    d.PeakState = kPeakZone;
    if (d.infrared) capture_slope(slope, a, slope.SlopePeakCaptured, 0);
    if (a >= d.Peak) {
      d.Peak = rounded(a);
      d.PeakDC = rounded(dc);
      d.PeakIndex = static_cast<std::int32_t>(i);
    }
    return;
  }
  if (a > -kRail && a < d.lower) {
    d.PeakState = kValleyZone;
    if (d.infrared) capture_slope(slope, a, slope.SlopeValleyCaptured, 2);
    if (a <= d.Valley) {
      d.Valley = rounded(a);
      d.ValleyDC = rounded(dc);
      d.ValleyIndex = static_cast<std::int32_t>(i);
    }
    return;
  }
  if (d.PeakState == kPeakZone) {
    end_zone(c, d, d.PeakIndex, d.LastPeakIndex, d.PeakInterval, kPeakMark, kPairPeakMark);
    d.LastPeakIndex = d.PeakIndex;
  } else if (d.PeakState == kValleyZone) {
    close_beat(c, d);
  }
  d.PeakState = kBetweenZones;
}

void run_beat_detectors(PulseContext& c) {
  run_beat_detector(c, red_detector(c));
  run_beat_detector(c, ir_detector(c));
}

}  // namespace pulsara
