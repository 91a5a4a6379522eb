// The pulse stage on hand-made blocks and recorded controls: the histories it hands on, the block's quantities,
// the evaluation windows, the loop's steps in their order, the beat pairing, the charts and the displays.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "monitor/engine/EngineReset.h"
#include "monitor/engine/PulseStage.h"
#include "monitor/engine/TrendTick.h"
#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"
#include "platform/win/MessageBox.h"

namespace pulsara {
namespace {

using fm::SafeArray;
using fm::Variant;
using Cell = std::function<double(std::size_t row, std::size_t j)>;

// A block as the front end gives it: 14 rows of doubles (row, sample).
Variant block(std::size_t samples, const Cell& value, ULONG rows = 14, VARTYPE type = VT_R8) {
  SafeArray a = SafeArray::create(type, {{rows, 0}, {ULONG(samples), 0}});
  if (type == VT_R8) {
    std::span<double> cells = a.elements<double>();
    for (std::size_t j = 0; j < samples; ++j)
      for (std::size_t r = 0; r < rows; ++r) cells[r + rows * j] = value(r, j);
  }
  return Variant(std::move(a));
}

Variant constant_vector(std::size_t n, float value) {
  SafeArray a = SafeArray::create_vector(VT_R4, ULONG(n));
  for (float& x : a.elements<float>()) x = value;
  return Variant(std::move(a));
}

std::vector<float> floats_of(const Variant& v) {
  const SafeArray a = SafeArray::copy_of(v.parray);
  const std::span<float> e = a.elements<float>();
  return {e.begin(), e.end()};
}

std::string num(double x) { return Variant(x).to_text().value_or("?"); }

struct PulseStage : ::testing::Test {
  EngineState s;
  Globals g;
  RecordingControls controls;
  PulseLoopSteps steps;
  std::size_t seen = 0;  // writes already taken

  void SetUp() override {
    s.control.SamplesSinceRail = 255;
    s.pulse.BeatIntervalLimit = 240;
  }
  std::optional<Variant> run(const Variant& b) { return run_pulse_stage(s, g, controls, b, steps); }
  // The writes since the last call.
  std::vector<std::string> taken() {
    std::vector<std::string> out(controls.writes().begin() + long(seen), controls.writes().end());
    seen = controls.writes().size();
    return out;
  }
  // A step's place in the trace.
  static void mark(PulseContext& c, const std::string& what) { c.controls.set_text({"Step", what.c_str()}, ""); }
  // The steps of the writes: the marks, the first text of a sample, the window's chart and the trend tick.
  std::string steps_taken() {
    std::string out;
    for (const std::string& w : taken()) {
      std::string step;
      if (w.rfind("Step.", 0) == 0) step = w.substr(5, w.find(".Text") - 5);
      if (w.rfind("Form1.Text1.Text", 0) == 0) step = "texts";
      if (w.rfind("Form4.CStripChart1.Data", 0) == 0) step = "window";
      if (w.rfind("Form1.AnalogOut3.Value", 0) == 0) step = "tick";
      if (!step.empty()) out += (out.empty() ? "" : ", ") + step;
    }
    return out;
  }
};

// ---- The histories ----------------------------------------------------------------------------------------------

// Over 217-sample blocks from the start the batches fill at sample 39 of the second block, 79 of the third, 119
// of the fourth: the history handed on holds the earlier histories' samples moved down, then the batch's first
// 256 (its 257th is lost), element 1024 still 0. The breath history gets the same samples, its companion the
// infrared DC and the samples since the rail.
TEST_F(PulseStage, BatchesFillEvery257SamplesAndTheirLastSampleIsLost) {
  std::size_t stream = 0;
  const auto value = [&](std::size_t row, std::size_t j) {
    const auto k = double(stream + j);
    return row == 0 ? k + 1 : row == 2 ? 1000 + k : 0;
  };
  s.control.SamplesSinceRail = 7;  // counts up to 255 while detection waits
  std::vector<float> want(1025, 0.0f);
  const std::size_t filled_at[] = {0, 39, 79, 119};
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const std::optional<Variant> pulse = run(block(217, value));
    std::vector<std::string> writes = taken();
    int texts_before = 0;
    std::optional<Variant> breath;
    for (const std::string& w : writes) {
      if (w.rfind("Form1.User4.Value", 0) == 0) breath = controls.written(controls::User4, "Value");
      if (!breath && w.rfind("Form1.Text1.Text", 0) == 0) ++texts_before;
    }
    if (b == 0) {
      EXPECT_FALSE(pulse);
      EXPECT_FALSE(breath);
    } else {
      std::copy(want.begin() + 256, want.begin() + 1024, want.begin());
      const std::size_t first = 257 * std::size_t(b - 1);
      for (std::size_t k = 0; k < 256; ++k) want[768 + k] = float(first + k + 1);
      ASSERT_TRUE(pulse);
      ASSERT_TRUE(breath);
      EXPECT_EQ(floats_of(*pulse), want);
      EXPECT_EQ(floats_of(*breath), want);
      EXPECT_EQ(texts_before, int(filled_at[b]));
      const auto& aux = s.pulse.BreathAuxHistory;
      if (b == 1) {
        EXPECT_EQ(aux[768], (PulseStageState::AuxEntry{1000, 0.0f, 7}));
      }
      EXPECT_EQ(aux[1023], (PulseStageState::AuxEntry{float(1000 + first + 255), 0.0f, 255}));
      EXPECT_EQ(aux[1024], (PulseStageState::AuxEntry{}));
    }
    stream += 217;
  }
}

// ---- The block's quantities ---------------------------------------------------------------------------------------

// The pulse extremes start at 0: a red pulse between 1 and 2 V has the thresholds 1.2 and 0.6; the range flags
// compare the single-precision range, strictly, on every block.
TEST_F(PulseStage, ThresholdsAndRangeFlagsOfEveryBlock) {
  run(block(217, [](std::size_t row, std::size_t j) { return row == 1 ? 1.0 + double(j % 11) / 10 : 0; }));
  EXPECT_EQ(s.pulse.RedChartPair.at(2, 217), 1.2f);
  EXPECT_EQ(s.pulse.RedChartPair.at(3, 217), 0.6f);
  EXPECT_EQ(s.pulse.IRChartPair.at(2, 217), 0.0f);

  struct Case {
    double red_peak, ir_peak;
    const char* flags;  // RedACTooBig, RedACTooSmall, IRACTooBig, IRACTooSmall
  };
  const Case cases[] = {{9.5, 0.4, "1001"},  {0.4, 9.5, "0110"},   {5, 5, "0000"},
                        {9.0, 0.5, "0000"},  {9.0000001, 0.49999999, "0000"},
                        {-0.25, -9.5, "0110"}, {9.5, 9.5, "1010"}};
  for (const Case& c : cases) {
    run(block(217, [&](std::size_t row, std::size_t j) {
      return j % 2 == 0 ? 0.0 : row == 1 ? c.red_peak : row == 0 ? c.ir_peak : 0;
    }));
    const PulseStageState& p = s.pulse;
    const std::string flags = {char('0' + p.RedACTooBig), char('0' + p.RedACTooSmall), char('0' + p.IRACTooBig),
                               char('0' + p.IRACTooSmall)};
    EXPECT_EQ(flags, c.flags) << c.red_peak << ", " << c.ir_peak;
  }
}

// The DC means are of rows 3 and 2 whatever the work arrays hold; from the eighth block on (slot 0 of the ring
// filled) the mean of the last eight blocks.
TEST_F(PulseStage, DCMeansOfTheBlockThenOfTheRing) {
  controls.script(controls::MotionRejection, "Value", Variant(true));
  std::vector<std::string> means;
  for (int b = 1; b <= 9; ++b) {
    run(block(217, [&](std::size_t row, std::size_t j) {
      if (row == 3) return double(b) + (j % 2 ? 0.5 : -0.5);  // 109 samples at b - 0.5, 108 at b + 0.5
      return row == 2 ? 2.0 * b : row >= 6 ? 100.0 : 0;
    }));
    means.push_back(num(s.pulse.RedDCMean) + "/" + num(s.pulse.IRDCMean));
  }
  const auto block_mean = [](int b) { return float((109 * (b - 0.5) + 108 * (b + 0.5)) / 217); };
  for (int b = 1; b <= 7; ++b) EXPECT_EQ(means[b - 1], num(block_mean(b)) + "/" + num(2.0f * b)) << b;
  for (const int last : {8, 9}) {
    float sum = 0;
    for (int b = last - 7; b <= last; ++b) sum += block_mean(b);
    EXPECT_EQ(means[last - 1], num(sum / 8) + "/" + num(2.0f * (last - 3.5f))) << last;
  }
}

// Awake, the DC swing (with its floor) against three times the delta threshold: above sets the flag, below
// clears it and lowers the threshold to the swing, equal leaves both; asleep nothing changes.
TEST_F(PulseStage, DCSwingFlagsFollowTheSwingWhileAwake) {
  struct Case {
    const char* what;
    bool awake;
    double swing;
    float threshold_before;
    bool flag_before, flag_after;
    float threshold_after;
  };
  const Case cases[] = {
      {"asleep", false, 1.0, 0.1f, false, false, 0.1f},  {"asleep, quiet", false, 0.01, 1, true, true, 1},
      {"above", true, 1.0, 0.1f, false, true, 0.1f},     {"below", true, 0.1, 1, true, false, 0.1f},
      {"below the floor", true, 0.001, 1, true, false, -1},  {"equal", true, 0.75, 0.25f, true, true, 0.25f},
      {"equal, not swinging", true, 0.75, 0.25f, false, false, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool red : {true, false}) {
      s = EngineState{};
      g.SubjectAwake = c.awake;
      s.redDCdeltaThres = s.IrDCdeltaThres = c.threshold_before;
      s.pulse.RedDCSwing = s.pulse.IRDCSwing = c.flag_before;
      const std::size_t row = red ? 3 : 2;
      run(block(217, [&](std::size_t r, std::size_t j) { return r == row && j == 100 ? c.swing : 0; }));
      const float want = c.threshold_after >= 0 ? c.threshold_after : red ? 0.009f : 0.015f;
      EXPECT_EQ(red ? s.pulse.RedDCSwing : s.pulse.IRDCSwing, c.flag_after) << (red ? "red" : "infrared");
      EXPECT_EQ(red ? s.redDCdeltaThres : s.IrDCdeltaThres, want) << (red ? "red" : "infrared");
    }
  }
}

// ---- Options -----------------------------------------------------------------------------------------------------

// Motion rejection takes rows 5, 4, 7 and 6 into the red, infrared, red DC and infrared DC work arrays.
TEST_F(PulseStage, MotionRejectionTakesTheFilteredRows) {
  for (const bool rejecting : {false, true}) {
    s = EngineState{};
    controls.script(controls::MotionRejection, "Value", Variant(rejecting));
    run(block(20, [](std::size_t row, std::size_t) { return double(row) + 0.5; }));
    const PulseStageState& p = s.pulse;
    const std::string arrays = num(p.RedChartPair.at(0, 20)) + " " + num(p.IRChartPair.at(0, 20)) + " " +
                               num(p.BeatRedDCAtMax) + " " + num(p.BeatIRDCAtMax);
    EXPECT_EQ(arrays, rejecting ? "5.5 4.5 7.5 6.5" : "1.5 0.5 3.5 2.5");
  }
}

// Controls whose motion-rejection box changes at every read.
class TogglingRejection final : public EngineControls {
 public:
  const Transforms& transforms() override { throw std::logic_error("no transforms"); }
  int message_box(std::string_view, UINT, std::string_view) override { return 0; }

 protected:
  fm::Variant read(const ControlName& control, const char*) override {
    return Variant(control.text() == controls::MotionRejection.text() && m_reads++ % 2 == 1);
  }
  void write(const ControlName&, const char*, const fm::Variant&) override {}
  void call(const ControlName&, const char*, std::span<const fm::Variant>) override {}

 private:
  int m_reads = 0;
};

// The box is read for every sample: a change between two samples changes the rows from that sample on.
TEST_F(PulseStage, MotionRejectionIsReadForEverySample) {
  TogglingRejection toggling;
  run_pulse_stage(s, g, toggling, block(6, [](std::size_t row, std::size_t) { return double(row) + 0.5; }), steps);
  std::string red;
  for (std::size_t k = 6; k < 12; ++k) red += num(s.pulse.RedChartPair.at(0, k)) + " ";
  EXPECT_EQ(red, "1.5 5.5 1.5 5.5 1.5 5.5 ");
}

// The Flowmesh filter: the pulse arrays through filters 3 and 4, then the DC arrays through 1 and 2, each put in
// before either is read back; what comes back is what the loop works on.
TEST_F(PulseStage, TheFilterOptionRunsTheWorkArraysThroughTheFourFilters) {
  controls.script(controls::FlowmeshFilter, "Value", Variant(true));
  for (int k = 0; k < 4; ++k)
    controls.script(controls::FIRFilters[k], "ValueOut", constant_vector(20, float(10 * (k + 1))));
  run(block(20, [](std::size_t row, std::size_t) { return double(row) + 0.5; }));
  std::string filters;
  for (const std::string& w : taken())
    if (w.find("CFIRFilter") != std::string::npos) filters += w + "\n";
  EXPECT_EQ(filters,
            "Form1.CFIRFilter3.ValueIn = array(0 to 19)\nForm1.CFIRFilter4.ValueIn = array(0 to 19)\n"
            "Form1.CFIRFilter1.ValueIn = array(0 to 19)\nForm1.CFIRFilter2.ValueIn = array(0 to 19)\n");
  const PulseStageState& p = s.pulse;
  EXPECT_EQ(num(p.RedChartPair.at(0, 20)) + " " + num(p.IRChartPair.at(0, 20)) + " " + num(p.BeatRedDCAtMax) +
                " " + num(p.BeatIRDCAtMax),
            "30 40 10 20");

  // A filter that gives back no array of the block's length stops the block.
  controls.script(controls::FIRFilters[1], "ValueOut", constant_vector(19, 1));
  try {
    run(block(20, [](std::size_t, std::size_t) { return 0.0; }));
    ADD_FAILURE() << "no error";
  } catch (const fm::DispatchException& e) {
    EXPECT_EQ(e.description(), "Form1.CFIRFilter2.ValueOut is no array of 20 numbers");
  }
}

// ---- The evaluation window -----------------------------------------------------------------------------------------

// The infrared pulse of a window test: the value at each column of the stream.
struct WindowCase {
  const char* what;
  float limit;
  std::function<double(std::size_t k)> ir;
  std::size_t samples;
  const char* evaluations;  // "block:sample col: the twelve values" for each
  std::int32_t count_after;
};

// Red pulse k, infrared DC 1000 + k, red DC 2000 + k at stream sample k; gain bits 1, 0, 0, 1. The window closes
// once the limit is below its column and both extremes are non-zero; its first four columns are not searched,
// ties move the extremes on, and the closing column is kept in the wave but not searched.
TEST_F(PulseStage, EvaluationWindowsCloseAndHandOnTheirExtremes) {
  const auto limit_240 = [](std::size_t k) {
    const double at[] = {0.5, 4, -4, 4};
    if (k < 4) return at[k];
    return k == 50 || k == 150 ? 3.0 : k == 100 || k == 200 ? -3.0 : k == 241 ? 4.5 : 0.5;
  };
  const WindowCase cases[] = {
      {"limit 240, over two blocks", 240, limit_240, 434,
       "1:24 241: 150 200 2150 2200 1 0 3 -3 1150 1200 0 1\n", 434 - 242},
      {"limit below 4", 2, [](std::size_t) { return 0.5; }, 10,
       "0:3 3: -5 5 -5 5 1 0 -5 5 -5 5 0 1\n0:7 3: -5 5 -5 5 1 0 -5 5 -5 5 0 1\n", 2},
      {"largest value 0", 10,
       [](std::size_t k) { return k < 20 ? 0.0 : k < 30 ? (k == 20 ? 1.0 : 0.0) : k == 30 ? -1.0 : 0.5; }, 40,
       "0:31 31: 20 30 2020 2030 1 0 1 -1 1020 1030 0 1\n", 40 - 32},
      // Never closed: dropped at 2048 columns, nothing put.
      {"a signal at exactly 0 V", 240, [](std::size_t) { return 0.0; }, 2170, "", 2170 - 2048},
      {"no limit", 0, [](std::size_t k) { return k % 2 ? 1.0 : -1.0; }, 2170, "", 2170 - 2048},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.what);
    s = EngineState{};
    s.control.SamplesSinceRail = 255;
    s.control.GainBit0 = s.control.GainBit3 = 1;
    PulseStageState& p = s.pulse;
    p.BeatIntervalLimit = c.limit;
    p.BeatIRMax = p.BeatRedAtMax = p.BeatIRDCAtMax = p.BeatRedDCAtMax = -5;
    p.BeatIRMin = p.BeatRedAtMin = p.BeatIRDCAtMin = p.BeatRedDCAtMin = 5;
    int b = 0;
    std::string evaluations, after;
    std::size_t columns = 0;
    steps.evaluate_vitals = [&](PulseContext& ctx, const VitalsWindow& w) {
      evaluations += std::to_string(b) + ":" + std::to_string(ctx.i) + " " + std::to_string(p.BeatSampleCount) + ":";
      for (const double x : {double(w.BeatRedAtMax), double(w.BeatRedAtMin), double(w.BeatRedDCAtMax),
                             double(w.BeatRedDCAtMin), double(w.GainBit0), double(w.GainBit1), double(w.BeatIRMax),
                             double(w.BeatIRMin), double(w.BeatIRDCAtMax), double(w.BeatIRDCAtMin),
                             double(w.GainBit2), double(w.GainBit3)})
        evaluations += " " + num(x);
      evaluations += "\n";
      columns = p.BeatWave.columns();
    };
    // The window as the next step of that sample sees it.
    steps.control_first = [&](PulseContext&) {
      if (!columns) return;
      after = std::to_string(p.BeatSampleCount) + " " + num(p.BeatIRMax) + " " + num(p.BeatRedDCAtMin);
      columns = 0;
    };
    std::size_t wave_columns = 0;
    taken();
    for (std::size_t first = 0; first < c.samples; first += 217, ++b) {
      run(block(std::min<std::size_t>(217, c.samples - first), [&](std::size_t row, std::size_t j) {
        const std::size_t k = first + j;
        return row == 0 ? c.ir(k) : row == 1 ? double(k) : row == 2 ? 1000.0 + k : row == 3 ? 2000.0 + k : 0;
      }));
      wave_columns = std::max(wave_columns, p.BeatWave.columns());
    }
    EXPECT_EQ(evaluations, c.evaluations);
    EXPECT_EQ(p.BeatSampleCount, c.count_after);
    EXPECT_LE(wave_columns, 2048u);
    if (*c.evaluations) {
      EXPECT_EQ(after, "0 -5 5");
    } else {
      bool charted = false;
      for (const std::string& w : taken()) charted |= w.find("CStripChart1.Data = array(0 to 4)") != std::string::npos;
      EXPECT_FALSE(charted);
    }
  }
}

// Both pleth charts get the closed window: rows 0 and 4 the infrared and red pulse of every column, the closing
// one too; rows 1 to 3 stay 0.
TEST_F(PulseStage, TheClosedWindowGoesToBothPlethCharts) {
  s.pulse.BeatIntervalLimit = 6;
  s.pulse.BeatIRMax = -5;
  s.pulse.BeatIRMin = 5;
  run(block(10, [](std::size_t row, std::size_t j) { return row == 0 ? 1.0 + j : row == 1 ? -1.0 - j : 0; }));
  std::string puts;
  for (const std::string& w : taken())
    if (w.find("CStripChart1.Data = array(0 to 4)") != std::string::npos) puts += w + "\n";
  EXPECT_EQ(puts, "Form4.CStripChart1.Data = array(0 to 4)(0 to 7)\nForm9.CStripChart1.Data = array(0 to 4)(0 to 7)\n");
  for (const ControlName& chart : {controls::MonitorPleth, controls::LargePleth}) {
    const std::vector<float> wave = floats_of(controls.written(chart, "Data"));
    ASSERT_EQ(wave.size(), 40u);
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(wave[5 * k], 1.0f + k);
      EXPECT_EQ(wave[5 * k + 4], -1.0f - k);
      EXPECT_EQ(wave[5 * k + 1] + wave[5 * k + 2] + wave[5 * k + 3], 0.0f);
    }
  }
}

// ---- The loop ----------------------------------------------------------------------------------------------------

// One sample's steps in their order; a hold-off drops the detection, a rail sample not long past keeps only the
// rail watch and counts on.
TEST_F(PulseStage, TheLoopsStepsInOrderAndTheDetectionGate) {
  struct Case {
    const char* what;
    std::int32_t transamp, red_drive, ir_drive;
    std::int16_t since_rail;
    const char* steps;
    std::int16_t since_rail_after;  // at the second sample
  };
  const Case cases[] = {
      {"settled", 0, 0, 0, 255,
       "window, evaluate, texts, control1, coeff 0.25 0.75, control2, rail, detectors, pairing, tick", 255},
      {"transamp hold", 5, 0, 0, 255, "window, evaluate, texts, control1, coeff 0.25 0.75, control2, tick", 255},
      {"red drive hold", 0, 1, 0, 255, "window, evaluate, texts, control1, coeff 0.25 0.75, control2, tick", 255},
      {"infrared drive hold", 0, 0, 1, 255, "window, evaluate, texts, control1, coeff 0.25 0.75, control2, tick", 255},
      {"after a rail", 0, 0, 0, 10, "window, evaluate, texts, control1, coeff 0.25 0.75, control2, rail, tick", 11},
  };
  controls.script(controls::IRRefSlider, "ValueOut", Variant(0.25f));
  controls.script(controls::RedRefSlider, "ValueOut", Variant(0.75f));
  steps.evaluate_vitals = [](PulseContext& c, const VitalsWindow&) { mark(c, "evaluate"); };
  steps.comp_coeff = [](PulseContext& c, float ir, float red) { mark(c, "coeff " + num(ir) + " " + num(red)); };
  steps.control_rest = [](PulseContext& c) { mark(c, "control2"); };
  steps.rail_watch = [](PulseContext& c) { mark(c, "rail"); };
  steps.detectors = [](PulseContext& c) {
    mark(c, "detectors");
    c.engine.statistics.RedStatLogRatio = c.engine.statistics.IRStatLogRatio = 0.5f;
  };
  steps.spo2_from_extinction = [](PulseContext& c) { mark(c, "pairing"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s = EngineState{};
    g.OutputUnitFound = true;
    s.re_output.TickSampleCount = kSamplesPerTick - 1;
    s.control.TransampHold = c.transamp;
    s.control.RedDriveHold = c.red_drive;
    s.control.IRDriveHold = c.ir_drive;
    s.control.SamplesSinceRail = c.since_rail;
    s.pulse.BeatIntervalLimit = 0.5f;
    s.pulse.BeatSampleCount = 1;
    s.pulse.BeatIRMax = s.pulse.BeatIRMin = 1;
    std::int16_t since_rail = -1;
    steps.control_first = [&](PulseContext& ctx) {
      mark(ctx, "control1");
      if (ctx.i == 1) since_rail = ctx.engine.control.SamplesSinceRail;
    };
    taken();
    run(block(2, [](std::size_t, std::size_t) { return 1.0; }));
    const std::string both = steps_taken();
    // The first sample's steps: those before the second sample's texts.
    EXPECT_EQ(both.substr(0, both.find(", texts", both.find("texts") + 1)), c.steps);
    EXPECT_EQ(since_rail, c.since_rail_after);
  }
}

// A reset from inside the control step (a window message pumped there) takes effect at once: the block goes on
// from the reset's window.
TEST_F(PulseStage, AResetInTheMiddleOfABlockGoesOnFromTheResetState) {
  steps.control_rest = [&](PulseContext& c) {
    if (c.i == 100) restart_clear_buffers(c.engine, c.g, c.controls);
  };
  s.pulse.BeatIntervalLimit = 1000;
  s.pulse.BeatSampleCount = 50;
  run(block(217, [](std::size_t row, std::size_t j) { return row == 0 ? double(j) : 0; }));
  EXPECT_EQ(s.pulse.BeatSampleCount, 116);
  EXPECT_EQ(s.pulse.BeatIntervalLimit, float(300 / 1.5 * 1.2));
  EXPECT_EQ(s.pulse.BeatIRMax, 216.0f);  // searched again from column 4 on
  EXPECT_EQ(s.pulse.BeatIRMin, 0.0f);    // the reset's 0, never beaten
}

// Beats of both colours within 2 samples of each other are paired; either way both statistics and the indexes
// are cleared and 10 samples of hold-off follow, in which the indexes go to Text10 to Text13.
TEST_F(PulseStage, BeatsArePairedForTheSaturation) {
  struct Case {
    std::int16_t ir_peak, ir_valley;
    bool paired;
  };
  for (const Case& c : {Case{42, 62, true}, Case{43, 60, false}, Case{40, 63, false}, Case{38, 58, true}}) {
    SCOPED_TRACE(std::to_string(c.ir_peak) + ", " + std::to_string(c.ir_valley));
    s = EngineState{};
    s.control.SamplesSinceRail = 255;
    std::string calls;
    steps.detectors = [&](PulseContext& ctx) {
      ChannelStatisticsState& st = ctx.engine.statistics;
      if (ctx.i == 5 || ctx.i == 15 || ctx.i == 16) {
        st.RedStatLogRatio = 0.5f;
        st.IRStatLogRatio = 0.25f;
        st.RedStatPeakLogRatio = st.RedStatACDC = st.IRStatPeakLogRatio = st.IRStatACDC = 1;
        st.RedStatPeakIndex = 40;
        st.RedStatValleyIndex = 60;
        st.IRStatPeakIndex = c.ir_peak;
        st.IRStatValleyIndex = c.ir_valley;
      }
      if (ctx.i == 8) {
        st.RedStatPeakIndex = 7;
        st.RedStatValleyIndex = 8;
        st.IRStatPeakIndex = 9;
        st.IRStatValleyIndex = 10;
      }
    };
    steps.spo2_from_extinction = [&](PulseContext& ctx) { calls += "spo2 " + std::to_string(ctx.i) + " "; };
    steps.control_first = [&](PulseContext& ctx) {
      if (ctx.i == 6) calls += "hold " + std::to_string(ctx.engine.pulse.SpO2PairHoldoff) + " ";
    };
    taken();
    run(block(30, [](std::size_t, std::size_t) { return 0.0; }));
    EXPECT_EQ(calls, c.paired ? "spo2 5 hold 10 spo2 16 " : "hold 10 ");
    const ChannelStatisticsState& st = s.statistics;
    EXPECT_EQ(num(st.RedStatLogRatio) + num(st.RedStatPeakLogRatio) + num(st.RedStatACDC) + num(st.IRStatLogRatio) +
                  num(st.IRStatPeakLogRatio) + num(st.IRStatACDC),
              "000000");
    EXPECT_EQ(st.RedStatPeakIndex + st.RedStatValleyIndex + st.IRStatPeakIndex + st.IRStatValleyIndex, 0);
    std::string trace;
    for (const std::string& w : taken()) trace += w + ", ";
    EXPECT_NE(trace.find("Form1.Text10.Text = \"7\", Form1.Text11.Text = \"8\", "
                                    "Form1.Text12.Text = \"9\", Form1.Text13.Text = \"10\""),
              std::string::npos);
  }
}

// ---- Displays ----------------------------------------------------------------------------------------------------

// Block start: the clock, Text11 emptied once the quantities are known; every sample: the goals, the flags as
// "True"/"False", the hold, the amplitudes, and the DC rows of sample 1 to four places.
TEST_F(PulseStage, TheDiagnosticTextsOfEverySample) {
  s.RedDCGoal = 1.5f;
  s.IRDCGoal = 2.25f;
  s.control.RedGainHold = 3;
  s.control.RedCycleAmplitude = 0.125f;
  s.control.IRCycleAmplitude = 0.5f;
  run(block(2, [](std::size_t row, std::size_t j) {
    return row == 1 ? 10.0 * j : row == 2 ? (j ? 1.23456 : 9) : row == 3 ? (j ? 2.71828 : 9) : 0;
  }));
  const std::string sample =
      "Form1.Text1.Text = \"1.5\", Form1.Text2.Text = \"2.25\", Form1.Text4.Text = \"True\", "
      "Form1.Text5.Text = \"False\", Form1.Text6.Text = \"False\", Form1.Text7.Text = \"True\", "
      "Form1.Text8.Text = \"3\", Form1.Text9.Text = \"0.125\", Form1.Text10.Text = \"0.5\", "
      "Form1.Text12.Text = \"1.2346\", Form1.Text13.Text = \"2.7183\", ";
  const std::string trace = controls.trace();
  EXPECT_EQ(trace.substr(0, trace.find("Form1.CStripChart1")),
            "Form4.Text10.Text = \"" + time_of_day_text() + "\", Form1.Text11.Text = \"\", " + sample + sample);
}

// After the loop: the pair arrays hold the previous block, then this one; the three charts get the block's
// arrays, the rate boxes the rates rounded, a half to the even number.
TEST_F(PulseStage, ChartsAndRatesAfterTheLoop) {
  run(block(217, [](std::size_t row, std::size_t) { return row == 1 ? 1 : row == 0 ? -1 : 0; }));
  run(block(217, [](std::size_t row, std::size_t) { return row == 1 ? 2 : row == 0 ? -2 : 0; }));
  const PulseStageState& p = s.pulse;
  ASSERT_EQ(p.RedChartPair.columns(), 434u);
  EXPECT_EQ(num(p.RedChartPair.at(0, 0)) + " " + num(p.RedChartPair.at(0, 216)) + " " +
                num(p.RedChartPair.at(0, 217)) + " " + num(p.RedChartPair.at(0, 433)) + " " +
                num(p.IRChartPair.at(0, 216)) + " " + num(p.IRChartPair.at(0, 217)),
            "1 1 2 2 -1 -2");
  // The raw chart: the red pulse, then the infrared, of the block's own rows.
  const std::vector<float> raw = floats_of(controls.written(controls::RawChart, "Data"));
  ASSERT_EQ(raw.size(), 434u);
  EXPECT_EQ(num(raw[0]) + " " + num(raw[1]) + " " + num(raw[432]) + " " + num(raw[433]), "2 -2 2 -2");
  // The samples since a beat stop at 217.
  EXPECT_EQ(s.peaks.RedSamplesSinceBeat, 217);
  EXPECT_EQ(s.peaks.IRSamplesSinceBeat, 217);

  struct Case {
    float red, ir;
    const char *red_shown, *ir_shown, *shown;  // NumericText4, 5, 2
  };
  const Case cases[] = {{0, 155.5f, "0", "156", "156"},     {0, 154.5f, "0", "154", "154"},
                        {120.5f, 0, "120", "0", "120"},     {100, 103, "100", "103", "102"},
                        {100, 101, "100", "101", "100"},    {0, 0, "0", "0", "0"}};
  for (const Case& c : cases) {
    s.beat_rate.RedPulse = c.red;
    s.IRPulse = c.ir;
    taken();
    run(block(2, [](std::size_t, std::size_t) { return 0.0; }));
    const std::vector<std::string> w = taken();
    ASSERT_GE(w.size(), 6u);
    std::string tail;
    for (std::size_t k = w.size() - 6; k < w.size(); ++k) tail += w[k] + "\n";
    EXPECT_EQ(tail, std::string("Form1.CStripChart1.Data = array(0 to 1)(0 to 1)\n"
                                "Form1.CStripChart2.Data = array(0 to 3)(0 to 1)\n"
                                "Form1.CStripChart3.Data = array(0 to 3)(0 to 1)\n") +
                        "Form1.NumericText4.InputText = " + c.red_shown + "\nForm1.NumericText5.InputText = " +
                        c.ir_shown + "\nForm1.NumericText2.InputText = " + c.shown + "\n")
        << c.red << ", " << c.ir;
  }
}

// One beep each for a low, a high and a comparison alarm, once per block; none while silenced.
TEST_F(PulseStage, AlarmBeepsOncePerBlock) {
  struct Case {
    bool Globals::*alarm;
    bool silenced;
    std::size_t beeps;
  };
  const Case cases[] = {{&Globals::LowSpO2Alarm, false, 1},        {&Globals::HighBreathRateAlarm, false, 1},
                        {&Globals::RateCompareAlarm, false, 1},    {&Globals::DistentionCompareAlarm, true, 0},
                        {&Globals::LowPulseDistentionAlarm, false, 1}};
  for (const Case& c : cases) {
    g = Globals{};
    g.*c.alarm = true;
    g.AlarmSilenced = c.silenced;
    fm::beep_reset();
    run(block(2, [](std::size_t, std::size_t) { return 0.0; }));
    EXPECT_EQ(fm::beep_log().size(), c.beeps);
  }
  g = Globals{};
  g.LowHeartRateAlarm = g.LowBreathRateAlarm = g.HighSpO2Alarm = g.HighPulseDistentionAlarm = true;
  g.HighHeartRateAlarm = g.DistentionCompareAlarm = g.RateCompareAlarm = true;
  fm::beep_reset();
  run(block(2, [](std::size_t, std::size_t) { return 0.0; }));
  run(block(2, [](std::size_t, std::size_t) { return 0.0; }));
  EXPECT_EQ(fm::beep_log().size(), 6u);
  fm::beep_reset();
}

// ---- Blocks it cannot take -----------------------------------------------------------------------------------------

// A block of fewer than 2 or more than 32767 samples, fewer than 8 rows, not of doubles or not from 0 is
// refused before anything is written or changed.
TEST_F(PulseStage, ABlockItCannotTakeIsRefusedUntouched) {
  struct Case {
    const char* what;
    Variant input;
  };
  SafeArray from_one = SafeArray::create(VT_R8, {{14, 1}, {217, 0}});
  const auto zero = [](std::size_t, std::size_t) { return 0.0; };
  const Case cases[] = {
      {"one sample", block(1, zero)},
      {"32768 samples", block(32768, zero, 8)},
      {"seven rows", block(217, zero, 7)},
      {"singles", block(217, zero, 14, VT_R4)},
      {"rows from 1", Variant(std::move(from_one))},
      {"one dimension", Variant(SafeArray::create_vector(VT_R8, 217))},
      {"a number", Variant(2.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.pulse.PulseBatchCount = 3;
    EXPECT_THROW(run(c.input), fm::DispatchException);
    EXPECT_EQ(controls.trace(), "");
    EXPECT_EQ(s.pulse.PulseBatchCount, 3);
  }
  // The limits themselves are taken.
  EXPECT_NO_THROW(run(block(2, zero, 8)));
  EXPECT_NO_THROW(run(block(32767, zero, 8)));
}

}  // namespace
}  // namespace pulsara
