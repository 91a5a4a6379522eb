/*
 * Checks the fixed-point sine, twiddle, window and chirp tables against floating-point values,
 * then the chirp-z transform built on them against a direct DFT. In the tests, BuildSineTables
 * runs before the windows, the chirp, SineAt or the sine cache are used. Windows and chirp occupy
 * the same storage, so building one empties the other. Letters sent to the progress sink let the
 * tests assert which stages ran and in what order.
 */
#include "browser/transform/TransformTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "browser/transform/FixedFft.h"
#include "browser/transform/tests/Reference.h"

namespace kx {
namespace {

using testref::Cx;

TEST(TransformTables, SineAndTwiddleTablesAtTableSize2048) {
  TransformTables t;
  std::string progress;
  // The sink has to be in place before the build, or the expected letter would not reach the
  // string.
  t.set_progress_sink([&](char c) { progress += c; });
  t.BuildSineTables(2048);
  EXPECT_EQ(progress, "S");
  // The table covers a quarter turn, S/4 + 1 = 513 entries for S = 2048, as unsigned Q31. Its last
  // entry, sin 90° = 1.0, is 0x80000000, which a signed 32-bit word could not hold.
  const auto T = t.SineTable();
  ASSERT_EQ(T.size(), 513u);
  EXPECT_EQ(T[512], 0x80000000u);
  EXPECT_EQ(T[0], 0u);
  EXPECT_NEAR(static_cast<double>(T[256]), std::sin(M_PI / 4) * 2147483648.0, 1.0);
  for (int i = 0; i <= 512; i += 37)
    EXPECT_NEAR(static_cast<double>(T[i]), std::sin(2 * M_PI * i / 2048) * 2147483648.0, 4.0) << i;
  // The pairs span an eighth of a turn, 2048/8 + 1 = 257 entries. They are stored negated because
  // -1.0 fits Q15 exactly as -32768 while +1.0 does not; the last pair is -23170 in both parts.
  const auto tw = t.TwiddlePairs();
  ASSERT_EQ(tw.size(), 257u);
  EXPECT_EQ(tw[0], (ComplexPair{-32768, 0}));
  const auto q15 = static_cast<std::int16_t>(-std::lround(std::sin(M_PI / 4) * 32768));
  EXPECT_EQ(tw[256].re, q15);
  EXPECT_EQ(tw[256].im, q15);
}

TEST(TransformTables, SineAtReducesAboveTheOctantAndInterpolatesFractions) {
  TransformTables t;
  t.BuildSineTables(2048);
  // The cosine is read from the same table at the complement S/4 - index, here 512 - 100 = 412.
  const SineCosine a = t.SineAt(100, 0);
  EXPECT_EQ(a.sin31, t.SineTable()[100]);
  EXPECT_EQ(a.cos31, t.SineTable()[412]);
  const SineCosine b = t.SineAt(412, 0);  // above S/8: the complement, swapped back
  EXPECT_EQ(b.sin31, a.cos31);
  EXPECT_EQ(b.cos31, a.sin31);
  EXPECT_EQ(t.SineAt(512, 0).sin15, 0x7FFF);  // +1.0 is stored as 0x7FFF in Q15
}

TEST(TransformTables, HanningForEightPointsAndTheOtherWindows) {
  TransformTables t;
  t.BuildSineTables(2048);
  std::string progress;
  t.set_progress_sink([&](char c) { progress += c; });
  // For 8 points the outermost Hanning value is 0.5 - 0.5 cos(π/8) = 0.03806, and times 32767 that
  // gives the 1247 expected below.
  t.BuildWindowTables(8);
  EXPECT_EQ(progress, "W");
  EXPECT_EQ(t.WindowPoints(), 8);
  // Entry p serves the two points p + 1/2 from the centre: points 0 and 7 are entry 3.
  EXPECT_EQ(t.Window(WindowType::Hanning)[3], 1247);
  const int M = 8;
  for (int p = 0; p < M / 2; ++p) {
    const double n = M / 2 + p;  // a point right of the centre
    const double c1 = std::cos(2 * M_PI * (n + 0.5) / M), c2 = std::cos(4 * M_PI * (n + 0.5) / M);
    // The order of these formulas must match WindowType values 1 to 4, since the loop casts w + 1.
    // For p = 0, n is 4 and the triangular value is 1 - 1/8 = 0.875.
    const double want[4] = {1 - std::abs(2 * n + 1 - M) / M, 0.5 - 0.5 * c1, 0.54 - 0.46 * c1,
                            0.42 - 0.5 * c1 + 0.08 * c2};
    for (int w = 0; w < 4; ++w)
      EXPECT_NEAR(t.Window(static_cast<WindowType>(w + 1))[p], want[w] * 32767, 2.0) << "window " << w << " p " << p;
  }
}

// A window angle 2π(n + 1/2)/2048 is the whole index 2n + 1 in a table of 4096, but falls halfway
// between two entries in a table of 2048. Both routes must agree to within one unit.
TEST(TransformTables, WindowTablesWhenTheTableSizeEqualsThePointCount) {
  TransformTables big, same;
  big.BuildSineTables(4096);
  same.BuildSineTables(2048);
  big.BuildWindowTables(2048);
  same.BuildWindowTables(2048);  // the half-angle branch
  for (int w = 1; w <= 4; ++w) {
    const auto a = big.Window(static_cast<WindowType>(w)), b = same.Window(static_cast<WindowType>(w));
    for (int p = 0; p < 1024; ++p) EXPECT_NEAR(a[p], b[p], 1) << w << " " << p;
  }
}

TEST(TransformTables, ChirpAndWindowsShareTheirStorage) {
  TransformTables t;
  t.BuildSineTables(2048);
  std::vector<ComplexPair> work(2048);
  t.BuildWindowTables(256);
  t.BuildChirp(3, work);
  // A point count of 0 marks the windows as gone, so stale chirp words cannot be read as window
  // values.
  EXPECT_EQ(t.WindowPoints(), 0);
  EXPECT_TRUE(t.Window(WindowType::Hanning).empty());
  EXPECT_EQ(t.ChirpPoints(), 3);
  t.BuildWindowTables(256);
  EXPECT_EQ(t.ChirpPoints(), 0);
}

TEST(TransformTables, ChirpOfThreePoints) {
  TransformTables t;
  t.BuildSineTables(2048);
  std::vector<ComplexPair> work(2048);
  std::string progress;
  t.set_progress_sink([&](char c) { progress += c; });
  t.BuildChirp(3, work);
  EXPECT_EQ(progress, "CFD");
  // A linear convolution for 3 points needs 2 x 3 - 1 = 5 places, which the power of two 8 holds.
  EXPECT_EQ(t.ChirpLength(), 8);
  EXPECT_FALSE(t.ChirpConjugated());
  EXPECT_FALSE(t.SineCacheAllocated());  // freed at the end of the build
  const auto w = t.Chirp();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], (ComplexPair{32767, 0}));
  // The chirp angle is -πn²/3: -60° for n = 1 and -240° for n = 2. These lie half a turn apart, so
  // the third value must be the exact negative of the second.
  EXPECT_NEAR(w[1].re, std::cos(-M_PI / 3) * 32768, 2);
  EXPECT_NEAR(w[1].im, std::sin(-M_PI / 3) * 32768, 2);
  EXPECT_EQ(w[2].re, -w[1].re);
  EXPECT_EQ(w[2].im, -w[1].im);
  // Negating -32768 overflows a 16-bit word, so a filter value with that imaginary part would have
  // no exact conjugate.
  for (const auto& h : t.ChirpFilter()) EXPECT_NE(h.im, -32768);
}

TEST(TransformTables, ChirpValuesFollowTheAngleForLongChirps) {
  TransformTables t;
  t.BuildSineTables(16384);
  std::vector<ComplexPair> work(16384);
  t.BuildChirp(6666, work);
  EXPECT_EQ(t.ChirpLength(), 16384);
  const auto w = t.Chirp();
  for (int n = 0; n < 6666; n += 97) {
    // The chirp repeats when n² grows by 2M, so the remainder keeps the angle within one turn. For
    // n = 194, 37636 mod 13332 is 10972.
    const double angle = -M_PI * std::fmod(double(n) * n, 2.0 * 6666) / 6666;
    EXPECT_NEAR(w[n].re, std::cos(angle) * 32767, 3) << n;
    EXPECT_NEAR(w[n].im, std::sin(angle) * 32767, 3) << n;
  }
}

TEST(TransformTables, SineCacheHoldsTwoFractionsPerIndex) {
  TransformTables t;
  t.BuildSineTables(2048);
  std::vector<std::string> messages;
  t.set_message_sink([&](int id, const std::string& text) { messages.push_back(std::to_string(id) + " " + text); });
  ASSERT_TRUE(t.AllocateSineCache());
  const SineCosine first = t.SineAt(40, 100);
  EXPECT_EQ(t.SineAt(40, 100).sin15, first.sin15);  // a hit
  // A second fraction at index 40 takes the remaining slot, still without a message.
  t.SineAt(40, -100);
  EXPECT_TRUE(messages.empty());
  const SineCosine third = t.SineAt(40, 200);  // both slots taken: the second is replaced
  EXPECT_EQ(messages, std::vector<std::string>{"86 Cannot save more than 2 sines in table at index 40."});
  // Fractions 200 and 100 are now the two held, and the count of one message shows that neither
  // lookup caused another replacement.
  EXPECT_EQ(t.SineAt(40, 200).sin15, third.sin15);
  EXPECT_EQ(t.SineAt(40, 100).sin15, first.sin15);
  EXPECT_EQ(messages.size(), 1u);
  // Index 0 starts with its zero angle in place.
  EXPECT_EQ(t.SineAt(0, 0).cos15, 0x7FFF);
  t.ReleaseSineCache();
  EXPECT_FALSE(t.SineCacheAllocated());

  // A failed allocation: every value is computed, the same values come out.
  TransformTables plain;
  plain.BuildSineTables(2048);
  plain.fail_sine_cache_allocation(true);
  EXPECT_FALSE(plain.AllocateSineCache());
  EXPECT_EQ(plain.SineAt(40, 200).sin15, third.sin15);
  std::vector<ComplexPair> work(2048), work2(2048);
  TransformTables cached;
  cached.BuildSineTables(2048);
  cached.BuildChirp(1000, work);
  // The chirp build must give identical words with and without the cache, so a failed allocation
  // may cost time but not change results.
  plain.BuildChirp(1000, work2);
  EXPECT_TRUE(std::equal(cached.Chirp().begin(), cached.Chirp().end(), plain.Chirp().begin()));
}

TEST(TransformTables, TaylorStepsMatchTheTrueAngle) {
  TransformTables t;
  t.BuildSineTables(2048);
  std::vector<ComplexPair> work(2048);
  t.BuildChirp(1000, work);  // D = 1000 for the fractions below
  // Indexes 0 and 256 are the ends of the octant: fraction -500 at 0 gives a negative angle, and
  // 499 at 256 goes past 45°. Fractions are thousandths of a table step, measured from the nearest
  // index.
  for (int index : {0, 1, 100, 255, 256}) {
    for (int fraction : {-500, -1, 1, 250, 499}) {
      const double angle = (index + fraction / 1000.0) * 2 * M_PI / 2048;
      const SineCosine sc = t.SineAt(index, fraction);
      // The tolerance of 2048 in 2^31 is 2^-20, about a millionth of full scale.
      EXPECT_NEAR(static_cast<double>(sc.sin31), std::sin(angle) * 2147483648.0, 2048.0) << index << " " << fraction;
      EXPECT_NEAR(static_cast<double>(sc.cos31), std::cos(angle) * 2147483648.0, 2048.0) << index << " " << fraction;
    }
  }
}

// M is the transform length; table is the sine table size, used for the work buffer as well.
struct ChirpCase { int M; int table; };

class ChirpZDftTest : public ::testing::TestWithParam<ChirpCase> {};

TEST_P(ChirpZDftTest, MatchesTheDftBothWays) {
  const auto [M, S] = GetParam();
  TransformTables t;
  t.BuildSineTables(S);
  std::vector<ComplexPair> work(S);
  t.BuildChirp(M, work);
  std::string progress;
  t.set_progress_sink([&](char c) { progress += c; });

  for (bool inverse : {false, true}) {
    // ConjugateChirp switches the existing tables between directions, so it is called only when
    // the current state differs from the wanted one.
    if (inverse != t.ChirpConjugated()) t.ConjugateChirp();
    EXPECT_EQ(t.ChirpConjugated(), inverse);
    // The whole convolution length is filled with random values though only M points are input, so
    // leftovers beyond M must not affect the result.
    auto data = testref::random_pairs(t.ChirpLength(), 8000, static_cast<unsigned>(M));
    const auto want = testref::dft(testref::to_complex(data, M), inverse);
    progress.clear();
    // The result is a block of 16-bit words with one shared exponent: the one returned by the
    // transform plus the one fixed when the filter was built.
    const int e = t.ChirpZDft(data.data()) + t.ChirpFilterExponent();
    EXPECT_EQ(progress, "MFMFM ");
    // With one exponent for the block, small bins have no accuracy of their own, so the error is
    // measured against the largest component; 16/16384 allows 1/1024 of it.
    double peak = 0;
    for (const auto& c : want) peak = std::max({peak, std::abs(c.real()), std::abs(c.imag())});
    // Within a small fraction of the spectrum's peak: a few LSBs of the 16-bit result.
    EXPECT_LE(testref::max_error(data, e, want, M), peak * 16.0 / 16384.0) << "M=" << M << " inverse=" << inverse;
  }
}

// Length 8191 needs 2 x 8191 - 1 = 16381 places and nearly fills 16384; 1000 does the same to 2048
// with 1999.
INSTANTIATE_TEST_SUITE_P(Lengths, ChirpZDftTest,
                         ::testing::Values(ChirpCase{3, 2048}, ChirpCase{5, 2048}, ChirpCase{1000, 2048},
                                           ChirpCase{6666, 16384}, ChirpCase{8191, 16384}));

TEST(ChirpZDft, NormalisationUsesTheTopBitUnlessAllZero) {
  struct Case { std::vector<ComplexPair> in; int shifts; };
  // Shifting stops once some component lies outside -16384..16383. The value 1 gets there after 14
  // doublings, at 16384; -1 is still inside at -16384 and needs a fifteenth. In the fifth case
  // -4000 x 8 = -32000 sets the count for the whole block.
  const Case cases[] = {
      {{{0, 0}, {0, 0}}, 0},
      {{{1, 0}, {0, 0}}, 14},
      {{{-1, 0}, {0, 0}}, 15},          // -1 doubles to -32768, still a word
      {{{16384, 0}, {3, -2}}, 0},
      {{{100, -200}, {-4000, 50}}, 3},
      {{{-16384, 0}, {0, 0}}, 1},
  };
  for (const auto& c : cases) {
    auto data = c.in;
    EXPECT_EQ(NormaliseBlock(data.data(), static_cast<int>(data.size())), c.shifts);
    bool all_zero = true, outside = false;
    for (std::size_t k = 0; k < data.size(); ++k) {
      EXPECT_EQ(data[k].re, c.in[k].re * (1 << c.shifts));
      for (int v : {int(data[k].re), int(data[k].im)}) {
        all_zero = all_zero && v == 0;
        outside = outside || v < -16384 || v > 16383;
      }
    }
    EXPECT_TRUE(all_zero || outside);
  }

  TransformTables t;
  t.BuildSineTables(2048);
  std::vector<ComplexPair> work(2048);
  t.BuildChirp(5, work);
  // An all-zero block has no top bit to normalise to, and must come through the transform as exact
  // zeros.
  std::vector<ComplexPair> zero(t.ChirpLength(), ComplexPair{});
  t.ChirpZDft(zero.data());
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zero[k], (ComplexPair{0, 0}));
}

}  // namespace
}  // namespace kx
