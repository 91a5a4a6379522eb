// The trend tick and the analog re-output.
#include "monitor/engine/TrendTick.h"

#include <algorithm>
#include <vector>

namespace pulsara {

namespace {
// The value that gives 5 V on each output, in the order of ReOutputLevels: marker, saturation,
// heart rate, pulse distention, breath rate, error code, breath distention.
constexpr double kFullScale[] = {50, 120, 1000, 1800, 600, 20, 900};

// The error code the slider chooses: the raw code at 1, the smoothed one above, none below.
std::optional<float> chosen_error_code(float slider, const EngineValues& v, const Globals& g) {
  if (slider == 1.0f) return static_cast<float>(v.bad_pulse);
  if (slider > 1.0f) return static_cast<float>(g.SmoothErrorCode);
  return std::nullopt;
}

// All seven buffers are tested before the first write, so a record goes in whole or not at all.
bool slot_fits(const Globals& g, std::size_t k) {
  for (const std::vector<float>* b : {&g.RecordMarkers, &g.RecordSpO2, &g.RecordHeartRate, &g.RecordPulseDistention,
                                      &g.RecordBreathRate, &g.RecordErrorCode, &g.RecordBreathDistention})
    if (k >= b->size()) return false;
  return true;
}

void record(EngineState& s, Globals& g, EngineControls& controls) {
  ReOutputState& r = s.re_output;
  // Counted on each tick of a running recording, even before a rate is chosen, so the first record
  // may follow at once when the rate arrives.
  ++r.TicksSinceRecord;
  // A recording without a rate chosen has no buffers to fill.
  if (g.RecordsPerWrite < 1 || r.TicksSinceRecord < g.BlocksPerRecord) return;
  // RecordsPerWrite may have become smaller since the last record; an index outside the new range
  // starts again at 0.
  if (g.RecordIndex < 0 || g.RecordIndex >= g.RecordsPerWrite) g.RecordIndex = 0;
  const auto k = static_cast<std::size_t>(g.RecordIndex);
  // Leaving here keeps the index and the tick count, so the next tick tries the same slot again.
  if (!slot_fits(g, k)) return;
  g.RecordMarkers[k] = g.FileMarkerNumber;
  // A vital sign that has not been calculated yet is recorded as 0, whatever its smoothed member
  // holds.
  g.RecordSpO2[k] = s.firstcalcSpO2 ? g.SmoothSpO2 : 0;
  g.RecordHeartRate[k] = s.firstcalcHR ? g.SmoothHeartRate : 0;
  g.RecordPulseDistention[k] = s.firstcalcPD ? g.SmoothPulseDistention : 0;
  g.RecordBreathRate[k] = s.firstcalcRR ? g.SmoothBreathRate : 0;
  // With the slider below 1 the slot is not written and keeps its earlier content.
  if (const auto code = chosen_error_code(controls.averaging(), s, g)) g.RecordErrorCode[k] = *code;
  g.RecordBreathDistention[k] = g.LimbSensor && s.firstcalcBD ? g.SmoothBreathDistention : 0;
  ++g.RecordIndex;
  r.TicksSinceRecord = 0;
  // The index is reset only after the writers have run, so they see it equal to RecordsPerWrite.
  // Both may run for the same full buffers.
  if (g.RecordIndex >= g.RecordsPerWrite) {
    if (g.TextRecording && g.WriteTextTrendRecord) g.WriteTextTrendRecord();
    if (g.RecorderRecording && g.WriteRecorderTrendRecord) g.WriteRecorderTrendRecord();
    g.RecordIndex = 0;
  }
}

void re_output(EngineState& s, Globals& g, EngineControls& controls) {
  std::array<float, 7>& levels = s.re_output.ReOutputLevels;
  // Scales linearly to 5 V at full scale: a saturation of 60 gives 5 / 120 * 60 = 2.5 V.
  const auto volts = [](int element, float value) {
    return static_cast<float>(5.0 / kFullScale[element]) * value;
  };
  levels[0] = volts(0, g.FileMarkerNumber);
  // Unlike in a record, a sign not yet calculated leaves its level as it was, and that level is
  // still put out below.
  if (s.firstcalcSpO2) levels[1] = volts(1, g.SmoothSpO2);
  if (s.firstcalcHR) levels[2] = volts(2, g.SmoothHeartRate);
  if (s.firstcalcPD) levels[3] = volts(3, g.SmoothPulseDistention);
  if (s.firstcalcRR) levels[4] = volts(4, g.SmoothBreathRate);
  if (const auto code = chosen_error_code(controls.averaging(), s, g)) levels[5] = volts(5, *code);
  if (s.firstcalcBD) levels[6] = volts(6, g.SmoothBreathDistention);
  // The outputs take 0 to 5 V; a level outside would be refused by the block.
  for (float& level : levels) level = std::clamp(level, 0.0f, 5.0f);
  for (std::size_t i = 0; i < levels.size(); ++i) controls.put_value(pulsara::controls::ReOutputs[i], fm::Variant(levels[i]));
}
}  // namespace

void trend_tick(EngineState& engine, Globals& g, EngineControls& controls) {
  // The first 19 calls only count; the twentieth does the work and sets the count back to 0.
  if (++engine.re_output.TickSampleCount < kSamplesPerTick) return;
  if (g.TextRecording || g.RecorderRecording) record(engine, g, controls);
  if (g.OutputUnitFound) re_output(engine, g, controls);
  engine.re_output.TickSampleCount = 0;
}

}  // namespace pulsara
