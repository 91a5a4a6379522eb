/*
 * Checks the waveform generator and the rounded random numbers by running them and comparing the
 * results with points worked out by hand. Much of what is tested is state carried between calls:
 * the time that runs on or goes back, settings that are kept when a put is refused, and the shared
 * random sequence. Several tests therefore call generate between two puts just to move the time
 * away from its start.
 */
#include "math/generators/Generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/services/Random.h"

namespace fm::math {
namespace {

// Pins the first draws after seed 1, which the repeatable number sequence relies on, and the range
// that the scaling to limits assumes.
TEST(RuntimeRandom, SequenceIsFixedPerSeedAndSharedByTheThread) {
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 16838);
  EXPECT_EQ(crt_rand(), 5758);
  EXPECT_EQ(crt_rand(), 10113);
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 16838);
  for (int i = 0; i < 1000; ++i) {
    const int v = crt_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
}

TEST(FunctionGenerator, NewSineRunsOnFromOneRunToTheNext) {
  FunctionGenerator g;
  auto first = g.generate();
  ASSERT_EQ(first.status, S_OK);
  ASSERT_EQ(first.samples.size(), 1000u);
  EXPECT_NEAR(first.samples[0], 0, 1e-12);
  EXPECT_NEAR(first.samples[25], 1, 1e-6);  // a quarter of the 1 Hz period at 100 S/s
  // 1000 steps of 0.01 s; the time stands one step past the last sample.
  EXPECT_NEAR(g.time(), 10.0, 1e-9);
  auto second = g.generate();
  // The second run continues the first: sample 0 sits one step after the first run's last.
  EXPECT_NEAR(second.samples[0], std::sin(kSingleTwoPi * 10.0), 1e-6);
  // The sine climbs about 0.063 per step here, so a repeated or skipped sample at the seam would
  // show.
  EXPECT_NEAR(second.samples[0] - first.samples[999], first.samples[1] - first.samples[0], 1e-3);
}

TEST(FunctionGenerator, WaveformsTakeTheirValues) {
  FunctionGenerator g;
  g.putWaveform(fmSquareWaveform);
  g.putAmplitude(2);
  g.putAmplitudeOffset(1);
  std::set<double> values;
  for (double v : g.generate().samples) values.insert(v);
  // Just -2 + 1 and 2 + 1 may occur; both sums are exact, so the set can be compared without a
  // tolerance.
  EXPECT_EQ(values, (std::set<double>{-1.0, 3.0}));

  g.putWaveform(fmDampedSineWaveform);
  const auto a = g.generate().samples, b = g.generate().samples;
  EXPECT_EQ(a, b);  // the damped sine starts again at every run

  FunctionGenerator saw;
  saw.putWaveform(fmSawToothWaveform);
  // 100 samples at 100 per second cover exactly one period of 1 s.
  saw.putArraySize(100);
  const auto s = saw.generate().samples;  // one period: -1 up to +1 at the half, back down
  EXPECT_NEAR(s[0], -1, 1e-12);
  EXPECT_NEAR(s[50], 1, 1e-9);
  EXPECT_NEAR(s[25], 0, 1e-9);
  EXPECT_NEAR(s[75], 0, 1e-9);

  FunctionGenerator ramp;
  ramp.putWaveform(fmRampWaveform);
  ramp.putArraySize(100);
  const auto r = ramp.generate().samples;
  EXPECT_NEAR(r[0], -1, 1e-12);
  EXPECT_NEAR(r[50], 0, 1e-9);
  // 0.99 is still below the drop at 0.995, so the last sample of the period is on the rising line.
  EXPECT_NEAR(r[99], 2 * 0.99 - 1, 1e-9);

  FunctionGenerator noise;
  noise.putWaveform(fmRandomWaveform);
  noise.putFrequency(0);  // noise needs no period
  const auto n = noise.generate();
  EXPECT_EQ(n.status, S_OK);
  for (double v : n.samples) {
    ASSERT_GE(v, -1.0);
    ASSERT_LE(v, 1.0);
  }
}

TEST(FunctionGenerator, PutsFollowTheirRules) {
  FunctionGenerator g;
  g.putTime(3);
  g.generate();
  EXPECT_NEAR(g.time(), 13, 1e-9);
  EXPECT_TRUE(g.putFrequency(4));
  EXPECT_EQ(g.period(), 0.25);
  EXPECT_EQ(g.time(), 3);  // back to the starting time
  // Moves the time to 13 again, so that the next check shows a refused put going back to 3 as
  // well.
  g.generate();
  EXPECT_FALSE(g.putFrequency(0));
  EXPECT_EQ(g.frequency(), 4);
  EXPECT_EQ(g.time(), 3);
  // The period keeps its sign while the frequency becomes 1 / 0.5.
  EXPECT_TRUE(g.putPeriod(-0.5));
  EXPECT_EQ(g.frequency(), 2);
  EXPECT_FALSE(g.putArraySize(0));
  EXPECT_EQ(g.arraySize(), 1000);
  EXPECT_FALSE(g.putSampleRate(-1));
  g.putPhaseDegrees(90);
  // The phase is held in radians, so reading it back goes through two rounded factors.
  EXPECT_NEAR(g.phaseDegrees(), 90, 1e-5);
}

TEST(FunctionGenerator, FailuresAndLoadedSettings) {
  FunctionGenerator g;
  FunctionGenerator::Settings s;
  s.frequency = 0;  // stored as loaded
  g.load(s);
  auto run = g.generate();
  EXPECT_EQ(run.status, E_INVALID_DATA);
  // The frequency check fails before the old value is given up.
  EXPECT_FALSE(run.value_cleared);

  s = {};
  // Outside 0 to 6, but with a valid frequency, so the run gets as far as clearing the value.
  s.waveform = 9;
  g.load(s);
  run = g.generate();
  EXPECT_EQ(run.status, E_INVALID_DATA);
  EXPECT_TRUE(run.value_cleared);

  s = {};
  s.arraySize = 0;
  s.time = 5;
  s.waveform = fmDampedSineWaveform;
  g.load(s);
  EXPECT_EQ(g.sampleRate(), 10.0);  // load defaults differ from a new block's 100 and 1000
  run = g.generate();
  EXPECT_EQ(run.samples.size(), 1u);
  EXPECT_EQ(g.arraySize(), 1);
  // The single sample moved the time to 5.1, and the damped waveform took it back.
  EXPECT_EQ(g.time(), 5);

  g.reset();
  EXPECT_EQ(g.sampleRate(), 100.0);
  EXPECT_EQ(g.arraySize(), 1000);
}

TEST(RandomNumber, RoundsWithinTheLimitsAndRepeatsTheSameSequence) {
  RandomNumber r(12345);
  r.maxValue = 10;
  r.outputPrecision = 2;
  for (int i = 0; i < 200; ++i) {
    const double v = r.run();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 10);
    ASSERT_NEAR(v * 100, std::round(v * 100), 1e-6) << v;
  }
  r.minValue = -1000000;
  r.maxValue = 1000000;
  // Scaled values reach 1e10 here, more than a 32-bit integer holds, so the rounding has to stay
  // in floating point. The tolerance is wider for the same reason.
  r.outputPrecision = 4;
  for (int i = 0; i < 50; ++i) {
    const double v = r.run();
    ASSERT_NEAR(v * 1e4, std::round(v * 1e4), 1e-3) << v;
  }

  struct Case { double v; LONG places; double want; };
  // Halves go away from zero on both sides: -2.5 gives -3. A negative number of places returns the
  // value as it came.
  const Case cases[] = {{3.14159, 2, 3.14}, {2.675, 0, 3}, {-2.5, 0, -3}, {-1.23456, 3, -1.235}, {1.23456, -1, 1.23456}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RandomNumber::RoundToPlaces(c.v, c.places), c.want) << c.v;

  auto sequence = [](std::uint32_t tick) {
    RandomNumber a(1), b(2);
    a.numberSequence = b.numberSequence = useSameSequence;
    a.afterLoad(tick);
    b.afterLoad(tick + 7);
    std::vector<double> out;
    // The first run of a seeds with 1 and the first run of b seeds with 1 again, so the first two
    // outputs are equal; after that both draw in turn from one sequence. The tick count must have
    // no influence.
    for (int i = 0; i < 5; ++i) out.push_back(a.run()), out.push_back(b.run());
    return out;
  };
  EXPECT_EQ(sequence(100), sequence(9999));
}

}  // namespace
}  // namespace fm::math
