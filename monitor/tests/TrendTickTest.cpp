// The trend tick: records and writer calls while recording, the re-output levels on the output blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/engine/TrendTick.h"

namespace pulsara {
namespace {

// Drives trend_tick sample by sample against engine state, globals and controls that the fixture
// itself owns. The writer callbacks log their name with the running sample number, so an expected
// string such as "text 300" checks both which writer ran and when.
struct TrendTick : ::testing::Test {
  EngineState s;
  Globals g;
  RecordingControls controls;
  std::vector<std::string> calls;
  int sample = 0;

  void SetUp() override {
    g.WriteTextTrendRecord = [this] { calls.push_back("text " + std::to_string(sample)); };
    g.WriteRecorderTrendRecord = [this] { calls.push_back("recorder " + std::to_string(sample)); };
    slider(2.0f);
  }
  void slider(float v) { controls.script(controls::Averaging, "ValueOut", fm::Variant(v)); }
  // The buffers get one slot per record and start at -1, so a slot that trend_tick skipped can be
  // told from one it wrote. Only text recording is switched on; a test that wants the recorder
  // writer sets RecorderRecording itself.
  void recording(int blocks_per_record, int records_per_write) {
    g.TextRecording = true;
    g.BlocksPerRecord = blocks_per_record;
    g.RecordsPerWrite = records_per_write;
    g.RecordIndex = 0;
    for (auto* b : {&g.RecordMarkers, &g.RecordSpO2, &g.RecordHeartRate, &g.RecordPulseDistention,
                    &g.RecordBreathRate, &g.RecordErrorCode, &g.RecordBreathDistention})
      b->assign(static_cast<std::size_t>(records_per_write), -1.0f);
  }
  void run(int samples) {
    for (int i = 0; i < samples; ++i) {
      ++sample;
      trend_tick(s, g, controls);
    }
  }
  std::string joined() const {
    std::string t;
    for (const auto& c : calls) t += (t.empty() ? "" : ", ") + c;
    return t;
  }
};

TEST_F(TrendTick, WriterCallsFollowTheRecordRate) {
  struct Case {
    int blocks_per_record, records_per_write, samples;
    const char* calls;
  };
  // A tick comes after 20 samples, so a writer call takes 20 x blocks x records samples: 20 x 15 x
  // 1 = 300, 20 x 1 x 20 = 400, 20 x 3 x 4 = 240.
  for (const Case& c : {Case{15, 1, 600, "text 300, text 600"}, Case{1, 20, 800, "text 400, text 800"},
                        Case{3, 4, 240, "text 240"}}) {
    // The cases share one fixture object. Without these resets the log and sample number would
    // carry over, and the second case would report its first call at 600 + 400 = 1000.
    SetUp();
    s = EngineState{};
    calls.clear();
    sample = 0;
    recording(c.blocks_per_record, c.records_per_write);
    g.FileMarkerNumber = 3;
    run(c.samples);
    EXPECT_EQ(joined(), c.calls) << c.blocks_per_record;
    EXPECT_EQ(g.RecordIndex, 0);
    for (const float m : g.RecordMarkers) EXPECT_EQ(m, 3.0f);  // every slot written
  }
}

TEST_F(TrendTick, TextWriterBeforeRecorderAndTicksCountAcrossARecordingsStart) {
  // With 14 ticks already counted, the first tick of this recording is the fifteenth, so the
  // record is due after 20 samples instead of 300.
  s.re_output.TicksSinceRecord = 14;
  recording(15, 1);
  g.RecorderRecording = true;
  run(20);
  EXPECT_EQ(joined(), "text 20, recorder 20");
  EXPECT_EQ(s.re_output.TickSampleCount, 0);
}

TEST_F(TrendTick, RecordsTakeOnlyComputedValues) {
  recording(1, 1);
  g.RecordsPerWrite = 2;  // keep the slot visible
  g.SmoothSpO2 = 97;
  g.SmoothHeartRate = 400;
  g.SmoothBreathDistention = 30;
  g.SmoothErrorCode = 4;
  // Differs from SmoothErrorCode so that the recorded value shows which source the slider picked:
  // 4 at 2.0, 6 at 1.0, neither at 0.5.
  s.bad_pulse = 6;
  s.firstcalcHR = s.firstcalcBD = true;
  g.RecordErrorCode.assign(2, -1.0f);
  for (auto* b : {&g.RecordMarkers, &g.RecordSpO2, &g.RecordHeartRate, &g.RecordPulseDistention, &g.RecordBreathRate,
                  &g.RecordBreathDistention})
    b->assign(2, -1.0f);
  g.OutputUnitFound = true;
  s.re_output.ReOutputLevels[1] = 2.5f;
  run(20);
  EXPECT_EQ(g.RecordSpO2[0], 0.0f);
  EXPECT_EQ(g.RecordHeartRate[0], 400.0f);
  EXPECT_EQ(g.RecordBreathDistention[0], 0.0f);  // a collar sensor
  EXPECT_EQ(g.RecordErrorCode[0], 4.0f);
  EXPECT_EQ(s.re_output.ReOutputLevels[1], 2.5f);  // SpO2 not computed: the last voltage
  EXPECT_EQ(s.re_output.ReOutputLevels[6], static_cast<float>(5.0 / 900) * 30.0f);  // still re-output
  g.LimbSensor = true;
  slider(1.0f);
  run(20);
  EXPECT_EQ(g.RecordBreathDistention[1], 30.0f);
  EXPECT_EQ(g.RecordErrorCode[1], 6.0f);
  EXPECT_EQ(s.re_output.ReOutputLevels[5], static_cast<float>(5.0 / 20) * 6.0f);
  // Two records have filled the buffer and sent the index back to 0, so this third one falls on
  // slot 0, which still holds the first record's 4. Level 5 likewise stays at 5 / 20 x 6 = 1.5.
  slider(0.5f);
  run(20);
  EXPECT_EQ(g.RecordErrorCode[0], 4.0f);  // the slot keeps what it held
  EXPECT_EQ(s.re_output.ReOutputLevels[5], static_cast<float>(5.0 / 20) * 6.0f);
}

TEST_F(TrendTick, EveryTickWritesAllSevenClampedInElementOrder) {
  g.OutputUnitFound = true;
  s.firstcalcHR = s.firstcalcSpO2 = true;
  g.SmoothHeartRate = 1200;
  g.SmoothSpO2 = -12;
  g.FileMarkerNumber = 10;
  // No computed value replaces this level, so the preset must reach the output unchanged. Element
  // i goes to AnalogOut(i + 3), hence AnalogOut6 = 1.25, while the heart rate of 1200 is held at 5
  // and the SpO2 of -12 at 0.
  s.re_output.ReOutputLevels[3] = 1.25f;
  run(19);
  EXPECT_EQ(controls.trace(), "");
  run(1);
  EXPECT_EQ(controls.trace(),
            "Form1.AnalogOut3.Value = 1, Form1.AnalogOut4.Value = 0, Form1.AnalogOut5.Value = 5, "
            "Form1.AnalogOut6.Value = 1.25, Form1.AnalogOut7.Value = 0, Form1.AnalogOut8.Value = 0, "
            "Form1.AnalogOut9.Value = 0");
  EXPECT_EQ(s.re_output.TickSampleCount, 0);
  // Without an output unit the sample count must still wrap at 20, while the write total stays at
  // the seven from the first tick.
  g.OutputUnitFound = false;
  run(20);
  EXPECT_EQ(controls.writes().size(), 7u);
  EXPECT_EQ(s.re_output.TickSampleCount, 0);
}

TEST_F(TrendTick, NoRecordWithoutARateAndAStrayIndexRestarts) {
  // Zero records per write leaves the buffers empty, so both ticks must pass without storing
  // anything or moving the index.
  recording(1, 0);
  run(40);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(g.RecordIndex, 0);
  recording(1, 2);
  // Index 5 lies outside the two slots. The tick at sample 60 restarts at slot 0 and the one at 80
  // fills slot 1 and calls the writer; the sample number runs on from the 40 above.
  g.RecordIndex = 5;
  g.FileMarkerNumber = 2;
  run(40);
  EXPECT_EQ(joined(), "text 80");
  EXPECT_EQ(g.RecordMarkers, (std::vector<float>{2, 2}));
}

}  // namespace
}  // namespace pulsara
