// The pulse stage: the chunk's own quantities first, then the loop over its samples, then the charts.
#include "monitor/engine/PulseStage.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "monitor/engine/TrendTick.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/forms/Runtime.h"
#include "platform/services/RuntimeFunctions.h"

namespace pulsara {

namespace {

using Pulse = PulseStageState;

// Rows 0 to 3 are the infrared pulse, red pulse, infrared DC and red DC; rows 4 to 7 repeat that
// order for the filtered signal. A block may have more rows, which are ignored.
constexpr std::size_t kRowsUsed = 8;
// The diagnostic texts read sample 1; the original's sample index was 16-bit.
constexpr long kMinSamples = 2, kMaxSamples = 32767;
// A window that never closes (a signal at exactly 0 V) is dropped at this length, far beyond the longest beat
// interval the spectrum sets.
constexpr std::int32_t kMaxWindowColumns = 2048;
// The two samples-since-beat counters stop at this value, so a long stretch without a beat cannot
// overflow them.
constexpr std::int32_t kSamplesSinceBeatLimit = 217;
// Counted in samples that reach pair_beats; samples under a drive or gain hold, or before the rail
// count has settled, do not shorten it.
constexpr std::int32_t kPairHoldoff = 10;
// From a SamplesSinceRail of 0, 255 ungated samples pass with counting alone, and the detectors
// run from the 256th.
constexpr std::int16_t kRailSettled = 255;

// The block's rows, checked: 64-bit floats (row, sample), both bounds from 0.
PulseBlock take_block(const fm::Variant& input) {
  // The type must match exactly, so an array passed by reference or with other elements leaves a
  // null here and is refused below.
  SAFEARRAY* a = input.vt == (VT_ARRAY | VT_R8) ? input.parray : nullptr;
  if (!a || SafeArrayGetDim(a) != 2)
    throw fm::DispatchException(DISP_E_TYPEMISMATCH, "The block is no two-dimensional array of double values");
  // The upper bounds start at -1, so a bound that could not be read gives a count of 0 and fails
  // the size check.
  LONG low[2] = {0, 0}, high[2] = {-1, -1};
  for (UINT d = 0; d < 2; ++d) {
    SafeArrayGetLBound(a, d + 1, &low[d]);
    SafeArrayGetUBound(a, d + 1, &high[d]);
  }
  const long rows = high[0] + 1L, samples = high[1] + 1L;
  if (low[0] != 0 || low[1] != 0 || rows < long(kRowsUsed) || samples < kMinSamples || samples > kMaxSamples)
    throw fm::DispatchException(DISP_E_BADINDEX, "The block needs " + std::to_string(kRowsUsed) + " rows of " +
                                                     std::to_string(kMinSamples) + " to " +
                                                     std::to_string(kMaxSamples) + " samples from 0, not (" +
                                                     std::to_string(low[0]) + " to " + std::to_string(high[0]) +
                                                     ", " + std::to_string(low[1]) + " to " +
                                                     std::to_string(high[1]) + ")");
  const auto* values = static_cast<const double*>(a->pvData);
  const auto n = static_cast<std::size_t>(samples);
  PulseBlock b;
  b.last = n - 1;
  b.rows.assign(kRowsUsed, std::vector<double>(n));
  // A SAFEARRAY stores its first dimension contiguously, so the stride is the array's real row
  // count, not kRowsUsed: with 14 rows, row 2 of sample 3 is element 2 + 14 * 3 = 44.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t r = 0; r < kRowsUsed; ++r) b.rows[r][j] = values[r + std::size_t(rows) * j];
  for (std::vector<float>* w : {&b.red, &b.ir, &b.red_dc, &b.ir_dc}) w->assign(n, 0.0f);
  b.RawChart = FloatTable(2, n);
  b.RedChart = FloatTable(4, n);
  b.IRChart = FloatTable(4, n);
  return b;
}

fm::Variant float_vector(std::span<const float> values) {
  fm::SafeArray a = fm::SafeArray::create_vector(VT_R4, static_cast<ULONG>(values.size()));
  std::ranges::copy(values, a.elements<float>().begin());
  return fm::Variant(std::move(a));
}

// The 256 oldest entries go; the batch's first 256 take the end. The last element is never written.
template <class T>
void take_batch(std::array<T, Pulse::kHistory>& history, const std::array<T, Pulse::kBatch>& batch) {
  // With a batch of 257 and a history of 1025, kMoved is 256 and kKept 768: elements 256 to 1023
  // slide down to 0 to 767, then the batch fills 768 to 1023. The copy overlaps itself, which
  // copy_n allows here because it runs forward to a lower place.
  constexpr std::size_t kMoved = Pulse::kBatch - 1, kKept = Pulse::kHistory - 1 - kMoved;
  std::copy_n(history.begin() + kMoved, kKept, history.begin());
  std::copy_n(batch.begin(), kMoved, history.begin() + kKept);
}

// A count that is not a batch index (state written from outside) starts the batch again.
void keep_in_batch(std::int32_t& count) {
  if (count < 0 || count >= std::int32_t(Pulse::kBatch)) count = 0;
}

// ---- Block start ------------------------------------------------------------------------------------------------

void sound_alarms(const Globals& g) {
  // One beep for each group with an alarm on (low limits, high limits, comparisons), so a chunk
  // sounds at most three however many alarms are set.
  if (g.AlarmSilenced) return;
  if (g.LowPulseDistentionAlarm || g.LowHeartRateAlarm || g.LowSpO2Alarm || g.LowBreathRateAlarm) fm::forms::Beep();
  if (g.HighPulseDistentionAlarm || g.HighHeartRateAlarm || g.HighSpO2Alarm || g.HighBreathRateAlarm)
    fm::forms::Beep();
  if (g.DistentionCompareAlarm || g.RateCompareAlarm) fm::forms::Beep();
}

// The work arrays from the raw or the spectrally filtered rows; the pulse batch from the raw infrared pulse.
std::optional<fm::Variant> first_pass(Pulse& p, PulseBlock& b, EngineControls& controls) {
  std::optional<fm::Variant> handed_on;
  for (std::size_t j = 0; j <= b.last; ++j) {
    // Base 4 picks the filtered rows for motion rejection. Red is row base + 1 and infrared row
    // base + 0, so the two must not be read in the order of the work arrays.
    const std::size_t base = controls.motion_rejection() ? 4 : 0;
    b.red[j] = static_cast<float>(b.rows[base + 1][j]);
    b.ir[j] = static_cast<float>(b.rows[base + 0][j]);
    b.red_dc[j] = static_cast<float>(b.rows[base + 3][j]);
    b.ir_dc[j] = static_cast<float>(b.rows[base + 2][j]);
    keep_in_batch(p.PulseBatchCount);
    p.PulseBatch[std::size_t(p.PulseBatchCount)] = static_cast<float>(b.rows[0][j]);
    // The batch runs on across chunks, so a hand-over can fall at any sample. If a long chunk
    // fills it more than once, the last history is the one returned.
    if (++p.PulseBatchCount == std::int32_t(Pulse::kBatch)) {
      take_batch(p.PulseHistory, p.PulseBatch);
      handed_on = float_vector(p.PulseHistory);
      p.PulseBatchCount = 0;
    }
  }
  return handed_on;
}

void read_filtered(EngineControls& controls, const ControlName& filter, std::vector<float>& into) {
  // The array read below belongs to this variant, which therefore has to stay alive until the
  // samples are copied.
  const fm::Variant out = controls.filter_output(filter);
  SAFEARRAY* a = (out.vt & VT_ARRAY) && !(out.vt & VT_BYREF) ? out.parray : nullptr;
  const VARTYPE type = a ? VARTYPE(out.vt & VT_TYPEMASK) : VARTYPE(VT_EMPTY);
  // The length must equal the work array's, as the copy takes exactly that many elements. Singles
  // and doubles are both accepted; doubles are narrowed.
  if (!a || SafeArrayGetDim(a) != 1 || fm::safearray_count(a) != into.size() || (type != VT_R4 && type != VT_R8))
    throw fm::DispatchException(DISP_E_TYPEMISMATCH, filter.text() + ".ValueOut is no array of " +
                                                         std::to_string(into.size()) + " numbers");
  if (type == VT_R4) std::copy_n(static_cast<const float*>(a->pvData), into.size(), into.begin());
  else
    std::transform(static_cast<const double*>(a->pvData), static_cast<const double*>(a->pvData) + into.size(),
                   into.begin(), [](double x) { return static_cast<float>(x); });
}

// Each filter keeps its delay line, so the chunks are filtered as one stream.
void low_pass(PulseBlock& b, EngineControls& controls) {
  const auto pair = [&](const ControlName& first, std::vector<float>& a, const ControlName& second,
                        std::vector<float>& c) {
    // The filtered samples overwrite the work arrays in place, so the thresholds, windows and
    // strip charts that follow use them, while b.rows keeps the input.
    controls.put_filter_input(first, float_vector(a));
    controls.put_filter_input(second, float_vector(c));
    read_filtered(controls, first, a);
    read_filtered(controls, second, c);
  };
  // Each channel must stay with its own filter from chunk to chunk; exchanging two would run one
  // channel's samples into the other's delay line.
  pair(controls::FIRFilters[2], b.red, controls::FIRFilters[3], b.ir);
  pair(controls::FIRFilters[0], b.red_dc, controls::FIRFilters[1], b.ir_dc);
}

// The start values count. From the default 0 the range takes in the zero line, so samples between
// 2 and 3 V give a range of 3, not 1. The DC channels start from their first sample instead, which
// leaves the swing alone.
struct Extremes {
  float max = 0, min = 0;
  void take(float x) {
    if (x > max) max = x;
    if (x < min) min = x;
  }
  float range() const { return max - min; }
};

// x + f (max - min), the factor a Double, stored as a Single.
float threshold(const Extremes& e, double f) { return static_cast<float>(e.min + f * e.range()); }

// Flags a swing above three times the last accepted one and otherwise accepts it as the new
// reference. With a reference of 0.05 the limit is 0.15: a swing of 0.2 sets the flag and leaves
// 0.05 in place, one of 0.1 clears the flag and becomes the reference. An exact tie changes
// nothing. As the swing is raised to the floor first, a reference at or below a third of the floor
// could never be replaced, so it must start higher.
void follow_dc_swing(float swing, float floor, float& delta_threshold, bool& swinging) {
  swing = std::max(swing, floor);
  const float limit = 3 * delta_threshold;
  if (limit < swing) swinging = true;
  if (limit > swing) {
    swinging = false;
    delta_threshold = swing;
  }
}

// Extremes, flags, DC means, thresholds and DC swing of the work arrays.
void block_quantities(EngineState& s, const Globals& g, PulseBlock& b, EngineControls& controls) {
  Pulse& p = s.pulse;
  Extremes red, ir, red_dc{b.red_dc[0], b.red_dc[0]}, ir_dc{b.ir_dc[0], b.ir_dc[0]};
  for (std::size_t j = 0; j <= b.last; ++j) {
    red.take(b.red[j]);
    ir.take(b.ir[j]);
    red_dc.take(b.red_dc[j]);
    ir_dc.take(b.ir_dc[j]);
    // The DC means are of the block's own DC rows, not of the work arrays.
    p.RedDCMean = static_cast<float>(p.RedDCMean + b.rows[3][j]);
    // Both mean fields serve as running sums here and rely on run_pulse_stage having set them to 0
    // for this block; the division follows below.
    p.IRDCMean = static_cast<float>(p.IRDCMean + b.rows[2][j]);
  }
  p.RedACTooBig = red.range() > 9.0f;
  p.RedACTooSmall = red.range() < 0.5f;
  p.IRACTooBig = ir.range() > 9.0f;
  p.IRACTooSmall = ir.range() < 0.5f;
  // This is box 11, which diagnostic_texts leaves out and pair_beats writes during its hold-off;
  // clearing it removes an index left from an earlier block.
  controls.set_text(controls::EngineTexts[10], "");

  const auto samples = static_cast<float>(b.last + 1);
  // The ring takes the block's own mean at its end, not the smoothed one. While its oldest entry
  // is 0 it counts as unfilled and the block's mean stands; from a ring of zeros, the eighth block
  // is the first to give the average of eight.
  for (auto [mean, ring] : {std::pair{&p.RedDCMean, &p.RedDCMeanRing}, std::pair{&p.IRDCMean, &p.IRDCMeanRing}}) {
    std::copy(ring->begin() + 1, ring->end(), ring->begin());
    *mean = *mean / samples;
    ring->back() = *mean;
    if ((*ring)[0] != 0) {
      float sum = 0;
      for (const float m : *ring) sum += m;
      *mean = sum / 8;
    }
  }

  // With extremes of -1 and 2 the upper threshold is -1 + 0.6 * 3 = 0.8 and the lower -1 + 0.3 * 3
  // = -0.1.
  b.red_upper = threshold(red, 0.6);
  b.red_lower = threshold(red, 0.3);
  b.ir_upper = threshold(ir, 0.6);
  b.ir_lower = threshold(ir, 0.3);

  // Without an awake subject the swing flags and their references keep the values of the last
  // block that updated them.
  if (!g.SubjectAwake) return;
  follow_dc_swing(red_dc.range(), 0.009f, s.redDCdeltaThres, p.RedDCSwing);
  follow_dc_swing(ir_dc.range(), 0.015f, s.IrDCdeltaThres, p.IRDCSwing);
}

// ---- The sample loop ----------------------------------------------------------------------------------------------

void feed_breath(PulseContext& c) {
  Pulse& p = c.engine.pulse;
  keep_in_batch(p.BreathBatchCount);
  const auto k = std::size_t(p.BreathBatchCount);
  p.BreathBatch[k] = static_cast<float>(c.block.rows[0][c.i]);
  // The middle value stands for no quantity of this stage.
  p.BreathAuxBatch[k] = {static_cast<float>(c.block.rows[2][c.i]), 0.0f,
                         static_cast<float>(c.engine.control.SamplesSinceRail)};
  if (++p.BreathBatchCount < std::int32_t(Pulse::kBatch)) return;
  take_batch(p.BreathHistory, p.BreathBatch);
  take_batch(p.BreathAuxHistory, p.BreathAuxBatch);
  // The count is reset after the hand-over. If put_value throws, it is left at kBatch, and
  // keep_in_batch starts the batch again at the next sample.
  c.controls.put_value(controls::User4, float_vector(p.BreathHistory));
  p.BreathBatchCount = 0;
}

// As after an evaluation: the next sample starts column 0 of a new window.
void restart_window(Pulse& p) {
  p.BeatSampleCount = -1;
  // The extremes start at the far side, so the first searched sample between -5 and 5 replaces
  // both the maximum and the minimum.
  p.BeatIRMax = p.BeatRedAtMax = p.BeatIRDCAtMax = p.BeatRedDCAtMax = -5.0f;
  p.BeatIRMin = p.BeatRedAtMin = p.BeatIRDCAtMin = p.BeatRedDCAtMin = 5.0f;
}

void evaluation_window(PulseContext& c, const PulseLoopSteps& steps) {
  Pulse& p = c.engine.pulse;
  const PulseBlock& b = c.block;
  p.BeatSampleCount = std::max(p.BeatSampleCount, 0);
  const auto column = std::size_t(p.BeatSampleCount);
  // The wave has one column per sample of the window, so its width follows the beat interval; a
  // new window takes it back to one column.
  p.BeatWave.resize_columns(column + 1);
  p.BeatWave.at(0, column) = b.ir[c.i];
  p.BeatWave.at(4, column) = b.red[c.i];

  // The comparison is strict and the count starts at 0: a limit of 100 closes the window at count
  // 101, its 102nd sample. That sample is in the wave but not in the extremes, which are searched
  // further down. A limit of 0 or less, or an extreme of exactly 0, keeps the window open.
  if (double(p.BeatIntervalLimit) < p.BeatSampleCount && p.BeatIntervalLimit > 0 && p.BeatIRMax != 0 &&
      p.BeatIRMin != 0) {
    const fm::Variant wave = p.BeatWave.variant();
    c.controls.put_chart_data(controls::MonitorPleth, wave);
    c.controls.put_chart_data(controls::LargePleth, wave);
    const ControlLoopState& bits = c.engine.control;
    // Filled by position with many members of one type, so a swapped pair would still compile. The
    // values are copied before restart_window overwrites them, and the gain bits are those in
    // force at the close.
    const VitalsWindow w{p.BeatRedAtMax,  p.BeatRedAtMin,  p.BeatRedDCAtMax, p.BeatRedDCAtMin,
                         bits.GainBit0,   bits.GainBit1,   p.BeatIRMax,      p.BeatIRMin,
                         p.BeatIRDCAtMax, p.BeatIRDCAtMin, bits.GainBit2,    bits.GainBit3};
    if (steps.evaluate_vitals) steps.evaluate_vitals(c, w);
    restart_window(p);
  } else if (p.BeatSampleCount + 1 >= kMaxWindowColumns) {
    restart_window(p);
  }

  // The first four samples of a window are not searched; ties move the extremes on.
  if (p.BeatSampleCount > 3) {
    const float ir = b.ir[c.i];
    // The red and DC values are taken at the infrared extremes, not at their own, so all four
    // channels describe the same instant.
    if (ir >= p.BeatIRMax) {
      p.BeatIRMax = ir;
      p.BeatRedAtMax = b.red[c.i];
      p.BeatIRDCAtMax = b.ir_dc[c.i];
      p.BeatRedDCAtMax = b.red_dc[c.i];
    }
    if (ir <= p.BeatIRMin) {
      p.BeatIRMin = ir;
      p.BeatRedAtMin = b.red[c.i];
      p.BeatIRDCAtMin = b.ir_dc[c.i];
      p.BeatRedDCAtMin = b.red_dc[c.i];
    }
  }
  ++p.BeatSampleCount;
}

template <class Number>
std::string number_text(Number x) {
  return fm::Variant(x).to_text().value_or("");
}
const char* bool_text(bool b) { return b ? "True" : "False"; }

// The diagnostic texts of a block by their box's number: a number's text is made again only when it changes,
// since most of them stay the same for the whole block.
class DiagnosticTexts {
 public:
  template <class Make>
  const std::string& of(int box, double value, Make make) {
    Entry& e = m_entries[std::size_t(box)];
    // The text is cached on the value alone, so make must depend on nothing else. A NaN equals
    // nothing, itself included, and is converted afresh each time.
    if (!e.made || !(e.value == value)) e = {value, make(value), true};
    return e.text;
  }

 private:
  struct Entry {
    double value = 0;
    std::string text;
    bool made = false;
  };
  // Indexed directly by box number, 1 to 13; entry 0 is unused.
  std::array<Entry, 14> m_entries;
};

void diagnostic_texts(PulseContext& c, DiagnosticTexts& texts) {
  const EngineState& s = c.engine;
  const auto text = [&](int k, std::string_view t) { c.controls.set_text(controls::EngineTexts[k - 1], t); };
  // The cache holds doubles; narrowing again gives the text of the Single, where 0.1 widened would
  // be 0.10000000149.
  const auto single = [](double x) { return number_text(static_cast<float>(x)); };
  const auto four_places = [](double x) { return number_text(fm::Round(x, 4)); };
  text(1, texts.of(1, s.RedDCGoal, single));
  text(2, texts.of(2, s.IRDCGoal, single));
  text(4, bool_text(s.pulse.RedACTooBig));
  text(5, bool_text(s.pulse.RedACTooSmall));
  text(6, bool_text(s.pulse.IRACTooBig));
  text(7, bool_text(s.pulse.IRACTooSmall));
  text(8, texts.of(8, s.control.RedGainHold, [](double x) { return std::to_string(std::int32_t(x)); }));
  text(9, texts.of(9, s.control.RedCycleAmplitude, single));
  text(10, texts.of(10, s.control.IRCycleAmplitude, single));
  text(12, texts.of(12, c.block.rows[2][1], four_places));
  text(13, texts.of(13, c.block.rows[3][1], four_places));
}

void pair_beats(PulseContext& c, const PulseLoopSteps& steps) {
  Pulse& p = c.engine.pulse;
  ChannelStatisticsState& st = c.engine.statistics;
  const auto clear_statistics = [&] {
    st.RedStatLogRatio = st.RedStatPeakLogRatio = st.RedStatACDC = 0;
    st.IRStatLogRatio = st.IRStatPeakLogRatio = st.IRStatACDC = 0;
  };
  // During the hold-off whatever the detectors have stored is discarded, so the remainder of a
  // beat just handled cannot form a second pair.
  if (p.SpO2PairHoldoff > 0) {
    --p.SpO2PairHoldoff;
    clear_statistics();
    const std::int16_t indexes[] = {st.RedStatPeakIndex, st.RedStatValleyIndex, st.IRStatPeakIndex,
                                    st.IRStatValleyIndex};
    // Boxes 10 to 13 show the four indexes, replacing what diagnostic_texts put in 10, 12 and 13
    // earlier at this sample.
    for (int k = 0; k < 4; ++k) c.controls.set_text(controls::EngineTexts[9 + k], std::to_string(indexes[k]));
    return;
  }
  // Both colours have a fresh beat: the same beat when its peaks and valleys are within 2 samples.
  if (st.RedStatLogRatio == 0 || st.IRStatLogRatio == 0) return;
  // Red peak 40 and valley 52 pair with infrared peak 42 and valley 51, 2 and 1 samples apart; an
  // infrared peak at 43 would not.
  if (std::abs(st.IRStatValleyIndex - st.RedStatValleyIndex) <= 2 &&
      std::abs(st.IRStatPeakIndex - st.RedStatPeakIndex) <= 2 && steps.spo2_from_extinction)
    steps.spo2_from_extinction(c);
  // Reached whether or not the beats matched: both are used up and the hold-off starts, so a
  // mismatched beat does not wait for a later partner.
  clear_statistics();
  st.RedStatPeakIndex = st.RedStatValleyIndex = st.IRStatPeakIndex = st.IRStatValleyIndex = 0;
  p.SpO2PairHoldoff = kPairHoldoff;
}

void fill_charts(PulseContext& c) {
  PulseBlock& b = c.block;
  const std::size_t i = c.i;
  // The raw chart has red in row 0 and infrared in row 1, the reverse of the input. It shows the
  // input itself, the other two charts the work arrays, with the block's thresholds as level
  // lines.
  b.RawChart.at(0, i) = static_cast<float>(b.rows[1][i]);
  b.RawChart.at(1, i) = static_cast<float>(b.rows[0][i]);
  b.RedChart.at(0, i) = b.red[i];
  b.RedChart.at(2, i) = b.red_upper;
  b.RedChart.at(3, i) = b.red_lower;
  b.IRChart.at(0, i) = b.ir[i];
  b.IRChart.at(2, i) = b.ir_upper;
  b.IRChart.at(3, i) = b.ir_lower;
}

void run_sample(PulseContext& c, const PulseLoopSteps& steps, DiagnosticTexts& texts) {
  EngineState& s = c.engine;
  feed_breath(c);
  evaluation_window(c, steps);
  diagnostic_texts(c, texts);
  if (steps.control_first) steps.control_first(c);
  // The sliders are read after control_first and before control_rest, so a drive moved by the
  // former already counts at this sample and one moved by the latter at the next.
  const float ir_drive = c.controls.slider_value(controls::IRRefSlider);
  const float red_drive = c.controls.slider_value(controls::RedRefSlider);
  if (steps.comp_coeff) steps.comp_coeff(c, ir_drive, red_drive);
  if (steps.control_rest) steps.control_rest(c);
  if (s.control.ChunkDropped) return;  // the engine window went during a pump
  // Detection only while no drive or gain change is settling.
  const ControlLoopState& hold = s.control;
  if (hold.TransampHold == 0 && hold.RedDriveHold == 0 && hold.IRDriveHold == 0) {
    if (steps.rail_watch) steps.rail_watch(c);
    // Rail_watch comes first, so a count it sets back holds off the detectors at this same sample.
    // The count stands still while a hold is running.
    if (s.control.SamplesSinceRail < kRailSettled) {
      ++s.control.SamplesSinceRail;
    } else {
      if (steps.detectors) steps.detectors(c);
      pair_beats(c, steps);
    }
  }
  fill_charts(c);
  // These advance even while detection is held off, so they measure time since the beat, not
  // searched samples.
  for (std::int32_t* since : {&s.peaks.RedSamplesSinceBeat, &s.peaks.IRSamplesSinceBeat})
    if (*since < kSamplesSinceBeatLimit) ++*since;
  trend_tick(s, c.g, c.controls);
}

// ---- After the loop -----------------------------------------------------------------------------------------------

// The previous block moves to the first half, this one takes the second.
void pair_charts(FloatTable& pair, const FloatTable& chart, std::size_t samples) {
  pair.resize_columns(2 * samples);
  for (std::size_t i = 0; i < samples; ++i)
    for (std::size_t r = 0; r < pair.rows(); ++r) {
      // The old second half must be moved before the next line overwrites it: with 250 samples,
      // column 250 goes to column 0 and then takes the new sample 0.
      pair.at(r, i) = pair.at(r, samples + i);
      pair.at(r, samples + i) = chart.at(r, i);
    }
}

double rounded(double x) { return fm::Round(x); }

void show_rates(const EngineState& s, EngineControls& controls) {
  const float red = s.beat_rate.RedPulse, ir = s.IRPulse;
  controls.put_input_text(controls::RedRateText, rounded(red));
  controls.put_input_text(controls::IRRateText, rounded(ir));
  // A rate of 0 stands for no reading, so the other colour is shown alone; 72 and 76 give 74. The
  // mean is formed before rounding.
  const float both = red == 0 ? ir : ir == 0 ? red : (ir + red) / 2;
  controls.put_input_text(controls::PulseRateText, rounded(both));
}

}  // namespace

std::optional<fm::Variant> run_pulse_stage(EngineState& engine, Globals& g, EngineControls& controls,
                                           const fm::Variant& input, const PulseLoopSteps& steps) {
  // Comes before anything else, since a refused block throws here and must leave the engine state
  // as it was.
  PulseBlock block = take_block(input);
  Pulse& p = engine.pulse;
  p.RedDCMean = p.IRDCMean = 0;  // the sums of the block
  controls.set_text(controls::MonitorClock, time_of_day_text());
  sound_alarms(g);
  // The batch and work arrays are formed before low_pass changes the latter in place;
  // block_quantities comes last so that its extremes and thresholds fit the signal the loop will
  // see.
  std::optional<fm::Variant> handed_on = first_pass(p, block, controls);
  if (controls.flowmesh_filter()) low_pass(block, controls);
  block_quantities(engine, g, block, controls);

  PulseContext c{engine, g, controls, block, 0};
  DiagnosticTexts texts;
  // Cleared before the loop, as a flag still set from an earlier chunk would end this one before
  // its first sample.
  engine.control.ChunkDropped = false;
  for (c.i = 0; c.i <= block.last && !engine.control.ChunkDropped; ++c.i) run_sample(c, steps, texts);
  // A dropped chunk leaves the strip charts and rates as they were and returns nothing, even if a
  // pulse history was completed in first_pass.
  if (engine.control.ChunkDropped) return std::nullopt;

  const std::size_t samples = block.last + 1;
  pair_charts(p.RedChartPair, block.RedChart, samples);
  pair_charts(p.IRChartPair, block.IRChart, samples);
  controls.put_chart_data(controls::RawChart, block.RawChart.variant());
  controls.put_chart_data(controls::RedChart, block.RedChart.variant());
  controls.put_chart_data(controls::IRChart, block.IRChart.variant());
  show_rates(engine, controls);
  return handed_on;
}

}  // namespace pulsara
