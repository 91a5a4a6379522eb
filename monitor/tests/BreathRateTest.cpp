// The breath rate and the breath distention: the raw-value tests, the histories' acceptance, warm-up and clearing,
// the published values and their first-result flags.
#include "monitor/engine/BreathRate.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace pulsara {
namespace {

// A heart rate, the start-up's infrared coefficients, a saturation.
EngineState beating() {
  // The histories start empty and the reject counts at 0. The positive heart rate lets an interval
  // reach the rate history, the coefficients let a distention be computed, and the saturation flag
  // is one of the two conditions of firstcalcBD.
  EngineState e;
  e.averagePulse = 450;
  e.IREHb = 0.24f;
  e.IREHbO2 = 0.3f;
  e.firstcalcSpO2 = true;
  return e;
}

// Cuts each value after its first decimal without rounding, so 148.76 reads as 148.7. This suits
// histories of round values, not a check of precision.
std::string text(const std::array<float, 10>& h) {
  std::string t;
  for (const float v : h) t += (t.empty() ? "" : " ") + std::to_string(v).substr(0, std::to_string(v).find('.') + 2);
  return t;
}

TEST(BreathRate, AnIntervalGivesTheRawRateOfItsBreaths) {
  // The raw rate is 18000 / interval, with the interval in samples at 300 per second: 18000 / 40 =
  // 450, 18000 / 900 = 20, 18000 / 180 = 100. The quotients are whole numbers, so an exact
  // comparison holds.
  for (auto [interval, rate] : {std::pair{40, 450.0f}, {900, 20.0f}, {180, 100.0f}}) {
    EngineState e = beating();
    update_breath_rate(e, interval);
    EXPECT_EQ(e.breath.RawBreathRate, rate) << interval;
  }
}

TEST(BreathRate, TheFirstRateFailsTheRawTestAndTheSecondIsTakenUntested) {
  EngineState e = beating();
  // The previous raw rate is still 0, and 300 is not within ten percent of that. The run counts as
  // a reject, but 300 is kept as the previous rate.
  update_breath_rate(e, 60);
  EXPECT_EQ(e.breath.BreathRateCandidate, 0.0f);
  EXPECT_EQ(e.breath.PreviousBreathRate, 300.0f);
  EXPECT_EQ(e.breath.BreathRateRejects, 1);
  EXPECT_EQ(e.BreathRate, 0.0f);
  update_breath_rate(e, 60);
  EXPECT_EQ(e.breath.BreathRateCandidate, 300.0f);
  EXPECT_EQ(e.breath.BreathRateRejects, 0);
  EXPECT_EQ(e.BreathRate, 300.0f);
  // One accepted run leaves the value in two elements. Element 9 is still empty, so the average is
  // published without the first-result flag.
  EXPECT_EQ(text(e.breath.RecentBreathRates), "300.0 300.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0");
  EXPECT_FALSE(e.firstcalcRR);
}

// The raw test compares with the previous raw rate, not with the candidate. Around 100, 109.1 and
// 91.8 pass while 112.5 and exactly 90 do not. A refused rate still becomes the previous one, so a
// lasting change of rate is measured against itself on the next run.
TEST(BreathRate, OnlyARawRateWithinTenPercentOfThePreviousOneIsACandidate) {
  struct Case {
    std::int32_t interval;
    float candidate;
  };
  // Previous raw 100 (interval 180), candidate 95 before.
  const Case cases[] = {{165, 18000.0f / 165}, {196, 18000.0f / 196}, {160, 95}, {200, 95}};
  for (const Case& c : cases) {
    EngineState e = beating();
    e.breath.PreviousBreathRate = 100;
    e.breath.BreathRateCandidate = 95;
    update_breath_rate(e, c.interval);
    EXPECT_FLOAT_EQ(e.breath.BreathRateCandidate, c.candidate) << c.interval;
    EXPECT_FLOAT_EQ(e.breath.PreviousBreathRate, 18000.0f / float(c.interval)) << c.interval;
  }
}

TEST(BreathRate, TheHistoryTakesACandidateStrictlyWithinHalfAndOneAndAHalfTimesItsAverage) {
  struct Case {
    std::int32_t interval;  // after a rejection: no raw test
    bool taken;
  };
  const Case cases[] = {{120, false}, {360, false}, {121, true}, {359, true}};  // 150, 50, 148.8, 50.1
  for (const Case& c : cases) {
    EngineState e = beating();
    // The average counts the filled elements alone: five times 100 gives 100, not 50. It is taken
    // before the new value is shifted in, so the published rate is 100 in all four cases.
    e.breath.RecentBreathRates = {100, 100, 100, 100, 100, 0, 0, 0, 0, 0};
    e.breath.BreathRateRejects = 1;
    update_breath_rate(e, c.interval);
    EXPECT_EQ(e.Goldenbreath, 100.0f) << c.interval;
    EXPECT_EQ(e.BreathRate, 100.0f) << c.interval;
    EXPECT_EQ(e.breath.BreathRateRejects, c.taken ? 0 : 2) << c.interval;
    EXPECT_EQ(e.breath.RecentBreathRates[0], c.taken ? 18000.0f / float(c.interval) : 100.0f) << c.interval;
    // Element 5 was empty, so a 100 there shows that an accepted candidate shifts the history by
    // one place.
    EXPECT_EQ(e.breath.RecentBreathRates[5], c.taken ? 100.0f : 0.0f) << c.interval;
  }
}

TEST(BreathRate, TenRejectionsInARowClearTheHistory) {
  EngineState e = beating();
  e.breath.RecentBreathRates = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  // A count above 0 skips the raw test, so 450 goes straight to the history, whose average of 100
  // admits values between 50 and 150. The ninth reject leaves the history alone; the tenth empties
  // it and starts the count again.
  e.breath.BreathRateRejects = 8;
  update_breath_rate(e, 40);  // 450
  EXPECT_EQ(e.breath.BreathRateRejects, 9);
  EXPECT_EQ(e.breath.RecentBreathRates[9], 100.0f);
  update_breath_rate(e, 40);
  EXPECT_EQ(e.breath.BreathRateRejects, 0);
  EXPECT_EQ(text(e.breath.RecentBreathRates), "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0");
  EXPECT_EQ(e.BreathRate, 100.0f);  // the average taken before the clearing
  EXPECT_TRUE(e.firstcalcRR);
}

TEST(BreathRate, WithoutAHeartRateOrAnIntervalTheHistoryStaysAndTheAverageIsPublished) {
  struct Case {
    float averagePulse;
    std::int32_t interval;
    float golden, element9;
    bool first;
  };
  // The first three cases each lack a usable heart rate or interval. The last two show what
  // firstcalcRR needs: a filled element 9 and an average other than 25, since 25 gives no flag and
  // 25.5 does.
  const Case cases[] = {
      {0, 180, 25.5f, 30, true}, {-1, 180, 25.5f, 30, true}, {450, 0, 25.5f, 30, true},
      {0, 180, 25, 30, false},   {0, 180, 25.5f, 0, false},
  };
  for (const Case& c : cases) {
    EngineState e = beating();
    e.averagePulse = c.averagePulse;
    e.Goldenbreath = c.golden;
    e.breath.RecentBreathRates[9] = c.element9;
    // The 7 is a marker: it would be overwritten if the raw rate were tested in spite of the
    // missing input.
    e.breath.PreviousBreathRate = 7;
    update_breath_rate(e, c.interval);
    EXPECT_EQ(e.BreathRate, c.golden);
    EXPECT_EQ(e.firstcalcRR, c.first) << c.golden << " " << c.element9;
    EXPECT_EQ(e.breath.PreviousBreathRate, 7.0f);
    EXPECT_EQ(e.breath.BreathRateRejects, 0);
  }
}

TEST(BreathDistention, TheFirstValueIsRefusedAndTheSecondPublished) {
  struct Case {
    float spo2;
    float wob;
  };
  // The two results stand to each other as the coefficients mixed at saturations of 95 and 70:
  // 0.95 * 0.3 + 0.05 * 0.24 = 0.297 and 0.7 * 0.3 + 0.3 * 0.24 = 0.282, and 144.7559 * 0.297 /
  // 0.282 = 152.4557. A saturation of 0 thus gives the value for 70.
  for (const Case& c : {Case{95, 144.7559f}, Case{0, 152.4557f}}) {
    EngineState e = beating();
    compute_breath_distention(e, 0.01, -0.01, 2.0f, 2.0f, c.spo2);
    EXPECT_NEAR(e.breath.RawBreathDistention, c.wob, 1e-3);
    EXPECT_EQ(e.breath.BreathDistentionCandidate, 0.0f);
    EXPECT_EQ(e.WOB, 0.0f);
    compute_breath_distention(e, 0.01, -0.01, 2.0f, 2.0f, c.spo2);
    EXPECT_NEAR(e.WOB, c.wob, 1e-3) << c.spo2;
    EXPECT_EQ(e.GoldenWOB, e.WOB);
    EXPECT_EQ(e.breath.BreathDistentionRejects, 0);
  }
}

TEST(BreathDistention, WhatIsPublishedIsClampedAndZeroWhileADCLevelIsNegative) {
  struct Case {
    const char* what;
    double peak, valley;
    float dcA, dcB, golden;
    float wob, recent0;
  };
  const Case cases[] = {
      // The same levels as DC 2.0 and 2.0: the history takes the value, WOB stays 0.
      {"negative DC", 0.01, -0.01, -0.5f, 4.5f, 0, 0, 144.7559f},
      {"beyond 800", 0.01, 0.01, 2, 2, 1000, 800, 0},
      {"peak not above valley", -0.01, 0.01, 2, 2, 150, 150, 0},
  };
  for (const Case& c : cases) {
    EngineState e = beating();
    // One earlier reject skips the raw test, so a single run can reach the history. In the last
    // two cases nothing positive is computed and the preset average stays: 1000 is published as
    // 800, 150 as it is.
    e.breath.BreathDistentionRejects = 1;
    e.GoldenWOB = c.golden;
    compute_breath_distention(e, c.peak, c.valley, c.dcA, c.dcB, 95);
    EXPECT_NEAR(e.WOB, c.wob, 1e-3) << c.what;
    EXPECT_NEAR(e.breath.RecentBreathDistentions[0], c.recent0, 1e-3) << c.what;
  }
}

TEST(BreathDistention, TheRawTestUsesTheLastComputedValueWhenTheRatioIsNotPositive) {
  EngineState e = beating();
  e.breath.RawBreathDistention = 100;
  e.breath.PreviousBreathDistention = 120;
  compute_breath_distention(e, 0.01, -0.01, 0, 0, 95);  // hi 0.01, lo -0.01: r < 0
  EXPECT_EQ(e.breath.RawBreathDistention, 100.0f);
  EXPECT_EQ(e.breath.BreathDistentionCandidate, 100.0f);
  EXPECT_EQ(e.breath.PreviousBreathDistention, 100.0f);
  // Outside 50 %: the candidate stays.
  e.breath.PreviousBreathDistention = 201;
  // The 7 marks an untouched candidate. Half of 201 is 100.5, so the last computed value of 100
  // falls just outside the limit.
  e.breath.BreathDistentionCandidate = 7;
  compute_breath_distention(e, 0.01, -0.01, 0, 0, 95);
  EXPECT_EQ(e.breath.BreathDistentionCandidate, 7.0f);
}

TEST(BreathDistention, NoCoefficientsComputeNoDistention) {
  EngineState e = beating();
  // With both coefficients at 0 there is nothing to divide by, so the last computed value must
  // stay as it was.
  e.IREHb = e.IREHbO2 = 0;
  e.breath.RawBreathDistention = 50;
  compute_breath_distention(e, 0.01, -0.01, 2, 2, 95);
  EXPECT_EQ(e.breath.RawBreathDistention, 50.0f);
}

TEST(BreathDistention, TheWarmUpFollowsTheNewestCandidateUntilElement9IsFilled) {
  EngineState e = beating();
  e.breath.BreathDistentionRejects = 1;
  e.breath.RecentBreathDistentions = {20, 20, 20, 20, 20, 20, 20, 20, 20, 0};
  compute_breath_distention(e, 0.01, -0.01, 2, 2, 95);  // 144.76, element 0 overwritten first
  // Nine filled elements are averaged, the newest candidate among them: 304.7559 / 9 = 33.86. The
  // candidate is more than four times that, so it is refused and the count goes from 1 to 2,
  // although it has already moved the average.
  EXPECT_NEAR(e.GoldenWOB, (8 * 20 + 144.7559) / 9, 1e-3);
  EXPECT_EQ(e.breath.BreathDistentionRejects, 2);
  EXPECT_FALSE(e.firstcalcBD);
}

TEST(BreathDistention, TheFirstResultNeedsAFullHistoryAndASaturation) {
  struct Case {
    float element9;
    bool spo2, first;
  };
  for (const Case& c : {Case{20, true, true}, Case{0, true, false}, Case{20, false, false}}) {
    EngineState e = beating();
    e.firstcalcSpO2 = c.spo2;
    e.breath.RecentBreathDistentions[9] = c.element9;
    // Peak and valley are equal, so no new distention arises and the preset history and flag alone
    // decide the result.
    compute_breath_distention(e, 0, 0, 2, 2, 95);
    EXPECT_EQ(e.firstcalcBD, c.first) << c.element9 << " " << c.spo2;
  }
}

}  // namespace
}  // namespace pulsara
