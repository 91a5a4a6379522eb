// The beat-rate tracker and the beat shape, as tables over their members.
#include "monitor/engine/BeatRateTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/engine/BeatShape.h"
#include "platform/com/Variant.h"

namespace pulsara {
namespace {

std::string num(float x) { return fm::Variant(x).to_text().value_or("?"); }

// A tracker of its own, shown as "rate 180, average 180, history 180 0 0 0 0, outliers 3, accepted False".
struct Tracker {
  std::int32_t interval = 0;
  float average = -1, rate = -1;
  std::array<float, 5> history{};
  std::int32_t outliers = 0;
  bool accepted = false;
  BeatRateTrack track() { return {interval, average, rate, history, outliers, accepted}; }
  void beat(std::int32_t samples, bool reset = false) {
    interval = samples;
    update_beat_rate(track(), reset);
  }
  std::string text() const {
    std::string h;
    for (const float v : history) h += (h.empty() ? "" : " ") + num(v);
    return "rate " + num(rate) + ", average " + num(average) + ", history " + h + ", outliers " +
           std::to_string(outliers) + ", accepted " + (accepted ? "True" : "False");
  }
};

constexpr std::array<float, 5> kEmpty{}, kFull{200, 200, 200, 200, 200};

TEST(BeatRateTracker, OneBeatOnAHistory) {
  struct Case {
    std::array<float, 5> history;
    std::int32_t outliers;
    std::int32_t interval;
    bool reset;
    const char* after;
  };
  const Case cases[] = {
      // Filling: taken untested; the outlier count and the flag stay as they were.
      {kEmpty, 3, 100, false, "rate 180, average 180, history 180 0 0 0 0, outliers 3, accepted False"},
      {{150, 180, 90, 0, 0}, 2, 90, false, "rate 200, average 200, history 200 150 180 90 0, outliers 2, accepted False"},
      // Full: the band is 140 to 260 around the mean before the shift, both ends open.
      {kFull, 2, 70, false, "rate 257.1429, average 200, history 257.1429 200 200 200 200, outliers 0, accepted True"},
      {kFull, 0, 128, false, "rate 140.625, average 200, history 140.625 200 200 200 200, outliers 0, accepted True"},
      {kFull, 0, 69, false, "rate 260.8696, average 200, history 200 200 200 200 200, outliers 1, accepted False"},
      {kFull, 4, 129, false, "rate 139.5349, average 200, history 200 200 200 200 200, outliers 5, accepted False"},
      // The sixth outlier in a row restarts the history on its rate.
      {kFull, 5, 69, false, "rate 260.8696, average 260.8696, history 260.8696 0 0 0 0, outliers 0, accepted False"},
      // No interval: nothing changes, not even the rate.
      {kFull, 2, 0, false, "rate -1, average -1, history 200 200 200 200 200, outliers 2, accepted False"},
      {kFull, 2, -3, false, "rate -1, average -1, history 200 200 200 200 200, outliers 2, accepted False"},
      // A history reset: as on an empty history.
      {kFull, 2, 120, true, "rate 150, average 150, history 150 0 0 0 0, outliers 2, accepted False"},
  };
  for (const Case& c : cases) {
    Tracker t;
    t.history = c.history;
    t.outliers = c.outliers;
    t.beat(c.interval, c.reset);
    EXPECT_EQ(t.text(), c.after) << c.interval;
  }
}

TEST(BeatRateTracker, FillsOnFiveBeatsAnyRateThenTestsAgainstTheirMean) {
  Tracker t;
  std::vector<std::string> averages;
  for (const std::int32_t interval : {100, 20, 200, 50, 150}) {
    t.beat(interval);
    averages.push_back(num(t.average));
  }
  EXPECT_EQ(testing::PrintToString(averages), R"({ "180", "900", "90", "360", "120" })");
  // Mean 330, band 231 to 429.
  t.beat(60);
  EXPECT_EQ(t.text(), "rate 300, average 330, history 300 120 360 90 900, outliers 0, accepted True");
  // Mean 354, band 247.8 to 460.2.
  t.beat(39);
  EXPECT_EQ(t.text(), "rate 461.5385, average 354, history 300 120 360 90 900, outliers 1, accepted True");
}

TEST(BeatRateTracker, EachColourWritesItsOwnMembers) {
  EngineState e;
  Globals g;
  e.peaks.RedBeatInterval = 100;
  e.peaks.IRBeatInterval = 120;
  e.beat_rate.IRRateHistory = {150, 150, 150, 150, 150};
  e.beat_rate.IRBeatAccepted = false;
  UpdateRedBeatRate(e, g);
  UpdateIRBeatRate(e, g);
  EXPECT_EQ(num(e.beat_rate.RedPulse) + " " + num(e.beat_rate.RedBeatRate) + " " + num(e.beat_rate.RedRateHistory[0]),
            "180 180 180");
  EXPECT_EQ(num(e.IRPulse) + " " + num(e.beat_rate.IRBeatRate) + " " + num(e.beat_rate.IRRateHistory[0]),
            "150 150 150");
  EXPECT_TRUE(e.beat_rate.IRBeatAccepted);
  EXPECT_FALSE(e.beat_rate.RedBeatAccepted);
  // While the evaluation asks for it, every beat restarts the history.
  g.ResetBeatHistory = true;
  e.peaks.IRBeatInterval = 100;
  UpdateIRBeatRate(e, g);
  EXPECT_EQ(e.beat_rate.IRRateHistory, (std::array<float, 5>{180, 0, 0, 0, 0}));
}

// ---- The beat shape -------------------------------------------------------------------------------------------

TEST(BeatShape, MeanOfThreeSharesOnceFull) {
  BeatShapeState shape;
  std::vector<std::string> means;
  for (int k = 0; k < 3; ++k) {
    IERatioError(shape, 200, 10, 70, {0, 0, 0, 0});
    means.push_back(num(shape.IERatioMean));
  }
  EXPECT_EQ(testing::PrintToString(means), R"({ "0", "0", "0.3" })");
  EXPECT_EQ(shape.IERatioHistory, (std::array<float, 3>{0.3f, 0.3f, 0.3f}));
  // A valley not after its peak, or no interval, leaves the shares; the slope flag is set anyway.
  IERatioError(shape, 200, 70, 70, {0, 0.9f, 0.6f, 0});
  IERatioError(shape, 0, 10, 70, {0, 0.9f, 0.6f, 0});
  EXPECT_EQ(shape.IERatioHistory, (std::array<float, 3>{0.3f, 0.3f, 0.3f}));
  EXPECT_EQ(num(shape.IERatioMean), "0.3");
  EXPECT_TRUE(shape.IERiseFaster);
  IERatioError(shape, 100, 20, 75, {0, 0, 0, 0});
  EXPECT_EQ(num(shape.IERatioMean), "0.3833334");
}

TEST(BeatShape, RiseAgainstFall) {
  struct Case {
    std::array<float, 4> points;
    bool faster;
  };
  for (const Case& c : {Case{{0, 0.6f, 0.6f, 0}, false}, Case{{0, 0.9f, 0.6f, 0}, true},
                        Case{{0, 0.6f, 0.9f, 0}, false}, Case{{0.6f, 0, 0, 0.3f}, false},  // neither a rise nor a fall
                        Case{{0, 0.3f, 0, 0.3f}, true}}) {
    BeatShapeState shape;
    shape.IERiseFaster = !c.faster;
    IERatioError(shape, 100, 10, 50, c.points);
    EXPECT_EQ(shape.IERiseFaster, c.faster) << testing::PrintToString(c.points);
  }
}

}  // namespace
}  // namespace pulsara
