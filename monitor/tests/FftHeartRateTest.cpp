// The spectral heart-rate estimate: the peak walk of one pass, the spacing vote and the single-peak fallback as
// tables over their plain functions, then whole estimates on synthetic spectra with the texts they show.
#include "monitor/engine/FftHeartRate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "monitor/tests/PulsaraFixture.h"
#include "platform/com/SafeArray.h"

namespace pulsara {
namespace {

using fm::SafeArray;
using fm::Variant;

using HeartRate = testing::PulsaraTest;

std::string text(float x) { return Variant(x).to_text().value_or("?"); }

// Registered peaks as "height@bin+spacing", in the table's order.
std::string peaks_text(const FloatTable& cells, std::size_t count) {
  std::string t;
  for (std::size_t p = 0; p < count; ++p)
    t += (p ? " " : "") + text(cells.at(0, p)) + "@" + text(cells.at(1, p)) + "+" + text(cells.at(2, p));
  return t;
}

// A peak table as a grid got it (3 x 61 Singles), up to its last column that is not all 0.
std::string grid_peaks_text(const Variant& grid_input) {
  // The type is checked before parray is read, because a Variant's members share storage and
  // another type would hand over a meaningless pointer. Both refusals return a text that matches
  // no expected peak list.
  if (grid_input.vt != (VT_ARRAY | VT_R4)) return "no table";
  const SafeArray a = SafeArray::copy_of(grid_input.parray);
  if (a.count(1) != 3 || a.count(2) != 61) return "not 3 x 61";
  FloatTable cells(3, 61);
  // One past the last column holding a nonzero cell. Empty columns between peaks stay in the text,
  // but a trailing peak of height 0 at bin 0 with spacing 0 looks like an unused column and is
  // dropped.
  std::size_t used = 0;
  for (LONG c = 0; c < 61; ++c)
    for (LONG r = 0; r < 3; ++r)
      if ((cells.at(std::size_t(r), std::size_t(c)) = *a.at<float>({r, c})) != 0) used = std::size_t(c) + 1;
  return peaks_text(cells, used);
}

// Peaks "h@b+s ..." for bins from `first` down in steps, all of one height and spacing after the first.
std::string peak_run(int first, int step, int count, const char* height, int first_spacing) {
  std::string t;
  for (int i = 0; i < count; ++i)
    t += (i ? " " : "") + std::string(height) + "@" + std::to_string(first - i * step) + "+" +
         std::to_string(i ? step : first_spacing);
  return t;
}

struct Peak {
  int bin;
  float height;
};

// Spectra on a floor with narrow peaks at bins of the 1024-point axis: always in S; with `all`, also in M2 and
// M3 where the bin falls on theirs.
PulseSpectra spectra_with(std::vector<Peak> peaks, bool all = true, float floor = 0.01f) {
  // Bin b of S falls on b/2 in M2 and b/4 in M3, which is why they have 513, 257 and 129 bins. Bin
  // 100 lands on 50 and 25, bin 30 on 15 and nowhere in M3, and an odd bin is in S alone.
  PulseSpectra s{std::vector<float>(513, floor), std::vector<float>(257, floor), std::vector<float>(129, floor)};
  for (const Peak& p : peaks) {
    s.S[std::size_t(p.bin)] = p.height;
    if (all && p.bin % 2 == 0) s.M2[std::size_t(p.bin / 2)] = p.height;
    if (all && p.bin % 4 == 0) s.M3[std::size_t(p.bin / 4)] = p.height;
  }
  return s;
}

// ---- One pass of the peak search ---------------------------------------------------------------------------------

TEST_F(HeartRate, APassRegistersEachStretchAboveItsRisingThresholdOnLeavingIt) {
  struct Case {
    const char* what;
    std::vector<double> X;
    int w;
    std::vector<float> bins_before;  // peaks of earlier passes
    std::string peaks;
  };
  // Only multiples of w get the floor; the bins between stay 0, as pass_spectrum leaves them. With
  // w = 1 the floor of 0.01 starts the threshold at 30 x 0.01 = 0.3.
  auto floor_with = [](std::vector<Peak> peaks, int w = 1) {
    std::vector<double> x(513, 0.0);
    for (std::size_t k = 0; k <= 512; k += std::size_t(w)) x[k] = 0.01;
    for (const Peak& p : peaks) x[std::size_t(p.bin)] = p.height;
    return x;
  };
  // The walk goes down from bin 171, so along it the ramp only falls and the bin above is higher
  // at each step. The ramp goes on to 175, beyond the start, so even 171 is no local peak. The
  // stretch is left at bin 149 with nothing found.
  std::vector<double> ramp(513, 0.0);
  for (std::size_t k = 150; k <= 175; ++k) ramp[k] = 1 + double(k - 150) / 10;
  // Peaks at 171, 169 and so on down to 7, 83 in all. After one registers, the threshold is 1 /
  // 1.333 = 0.75, still below the next, so only the cap of sixty ends the list, at bin 171 - 59 x
  // 2 = 53.
  std::vector<double> comb = floor_with({});
  for (int k = 171; k >= 7; k -= 2) comb[std::size_t(k)] = 1;
  // Second row: the peak of 4 raises the threshold to 4 / 1.333 = 3.0, so 2 at bin 60 is passed
  // over, 3.5 at bin 30 registers, and its spacing is 100 - 30 = 70. After earlier peaks the first
  // spacing is the last bin minus the new one when that is positive (100 - 60 = 40), the last bin
  // itself when the new one lies higher, and 0 when both are equal.
  const Case cases[] = {
      {"one narrow peak", floor_with({{100, 1}}), 1, {}, "1@100+0"},
      {"a peak lifts the threshold over a smaller one after it", floor_with({{100, 4}, {60, 2}, {30, 3.5f}}), 1, {},
       "4@100+0 3.5@30+70"},
      {"the highest local peak of a stretch", floor_with({{101, 0.5f}, {100, 0.45f}, {99, 1}, {98, 0.4f}}), 1, {},
       "1@99+0"},
      {"a stretch without a local peak: height 0 at bin 0", ramp, 1, {}, "0@0+0"},
      {"a step of 4 looks 4 bins on", floor_with({{100, 1}, {40, 1}}, 4), 4, {}, "1@100+0 1@40+60"},
      {"below 5 and above 171 the walk does not look", floor_with({{180, 1}, {4, 1}}), 1, {}, ""},
      {"a first peak below the last one before takes the spacing", floor_with({{60, 1}}), 1, {100}, "1@60+40"},
      {"a first peak above the last one before takes its bin", floor_with({{100, 1}}), 1, {20}, "1@100+20"},
      {"a first peak on the last one before: spacing 0", floor_with({{100, 1}}), 1, {100}, "1@100+0"},
      {"sixty peaks at most", comb, 1, {}, peak_run(171, 2, 60, "1", 0)},
      {"sixty at most, counting the earlier passes'", comb, 1, std::vector<float>(58, 200.0f), "1@171+29 1@169+2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeakTable peaks;
    // Only the bin row is filled for the earlier peaks, since the next spacing is taken from it.
    // The count moves along, so they use up room under the cap of sixty.
    for (float bin : c.bins_before) peaks.cells.at(1, std::size_t(peaks.count++)) = bin;
    const PeakPass pass = search_peaks(c.X, c.w, peaks);
    const std::size_t before = c.bins_before.size();
    FloatTable registered(3, 61);
    for (std::size_t p = before; p < std::size_t(peaks.count); ++p)
      for (std::size_t r = 0; r < 3; ++r) registered.at(r, p - before) = peaks.cells.at(r, p);
    EXPECT_EQ(peaks_text(registered, std::size_t(peaks.count) - before), c.peaks);
    // Row 2 marks the bins registered in this pass.
    std::string marks;
    for (std::size_t k = 0; k <= 512; ++k)
      if (pass.P.at(2, k) != 0) marks += (marks.empty() ? "" : " ") + text(pass.P.at(2, k)) + "@" + std::to_string(k);
    // A set, because the marks are read in rising bin order while the peaks register from high
    // bins to low. The ramp's empty peak counts too: it marks bin 0.
    std::set<std::size_t> bins;
    for (std::size_t p = before; p < std::size_t(peaks.count); ++p) bins.insert(std::size_t(peaks.cells.at(1, p)));
    std::string want_marks;
    for (std::size_t bin : bins) want_marks += (want_marks.empty() ? "" : " ") + ("100@" + std::to_string(bin));
    EXPECT_EQ(marks, want_marks);
  }
}

TEST_F(HeartRate, APassShowsItsSpectrumAndThresholdUpToBin510AndTheThresholdOnlyOnTheWalk) {
  std::vector<double> x(513, 0.01);
  x[100] = 4;
  x[511] = x[512] = 7;
  PeakTable peaks;
  const PeakPass pass = search_peaks(x, 1, peaks);
  // Bins 239 to 510 are 272 at 0.01, and the two at 7 enter the mean although they are not shown:
  // 16.72 / 274 x 30 = 1.83. The peak of 4 clears it.
  const double first = (272 * 0.01 + 2 * 7) / 274 * 30;  // the mean of bins 239 to 512, times 30
  EXPECT_NEAR(pass.Q[171], first, 1e-6);
  EXPECT_EQ(pass.Q[100], pass.Q[171]);               // in force when bin 100 was reached
  EXPECT_EQ(pass.Q[99], static_cast<float>(4 / 1.333));  // raised by the peak
  // No later bin exceeds 3.0, so the raised threshold holds to the walk's last bin, 5. Bins 4 and
  // 172 lie outside the walk and keep 0.
  EXPECT_EQ(pass.Q[5], pass.Q[99]);
  EXPECT_EQ(pass.Q[4], 0.0f);
  EXPECT_EQ(pass.Q[172], 0.0f);
  EXPECT_EQ(pass.P.at(0, 100), 4.0f);
  EXPECT_EQ(pass.P.at(1, 99), pass.Q[99]);
  EXPECT_EQ(pass.P.at(0, 510), 0.01f);
  for (std::size_t k : {511u, 512u}) {
    EXPECT_EQ(pass.P.at(0, k), 0.0f) << k;
    EXPECT_EQ(pass.P.at(1, k), 0.0f) << k;
  }
  EXPECT_EQ(pass.P.at(2, 100), 100.0f);
}

TEST_F(HeartRate, APassSpectrumPutsEachBinAtItsPlaceOnThe1024PointAxis) {
  std::vector<float> m3(129), m2(257);
  for (std::size_t k = 0; k < m3.size(); ++k) m3[k] = float(k + 1);
  for (std::size_t k = 0; k < m2.size(); ++k) m2[k] = float(k + 1);
  const std::vector<double> x1 = pass_spectrum(m3, 4), x2 = pass_spectrum(m2, 2);
  ASSERT_EQ(x1.size(), 513u);
  ASSERT_EQ(x2.size(), 513u);
  for (std::size_t k = 0; k <= 512; ++k) {
    // x1[8] is m3[2] = 3 and x1[9] is 0. The inputs start at 1, so a 0 can only mean a bin without
    // a counterpart. Bin 512 takes the last elements, m3[128] and m2[256].
    EXPECT_EQ(x1[k], k % 4 ? 0.0 : double(k / 4 + 1)) << k;
    EXPECT_EQ(x2[k], k % 2 ? 0.0 : double(k / 2 + 1)) << k;
  }
}

// ---- The spacing vote ------------------------------------------------------------------------------------------

// Vote columns as "n x (spacing equal near total)" for runs of equal columns.
std::string vote_text(const SpacingVote& vote) {
  std::string t;
  for (std::size_t i = 0; i < vote.table.size();) {
    std::size_t j = i;
    while (j < vote.table.size() && vote.table[j] == vote.table[i]) ++j;
    const auto& c = vote.table[i];
    t += (t.empty() ? "" : " ") + std::to_string(j - i) + "x(" + std::to_string(c[0]) + " " + std::to_string(c[1]) +
         " " + std::to_string(c[2]) + " " + std::to_string(c[3]) + ")";
    i = j;
  }
  return t;
}

TEST_F(HeartRate, TheSpacingsVoteByPairsEqualOrOneApartAndTheLargestOfEqualTotalsWins) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> bin_spacing;
    std::string table;
    std::int32_t best, spacing;
    std::string filtered;  // the spacings after the filter
  };
  // Fifteen peaks, with spacing 20 but for the very first. The fourteen spacings make 14 x 13 / 2
  // = 91 pairs, hence 91 columns, each with 91 equal and 91 near votes, total 182.
  std::vector<std::pair<float, float>> harmonics;
  for (int pass = 0; pass < 3; ++pass)
    for (float bin : {100.0f, 80.0f, 60.0f, 40.0f, 20.0f}) harmonics.push_back({bin, harmonics.empty() ? 0.0f : 20});
  // In the third row 20, 21, 21 and 20 make six pairs, three columns for either value. Each has 3
  // equal and 6 within one, total 9, and the tie goes to 21. In the fourth, 4 is below 5, and 10
  // is below 60 / 5 = 12, while 10 at bin 50 meets the fifth exactly and stays. Without a pair,
  // one column for spacing 0 still totals 2, so best alone does not tell that spacings agreed.
  const Case cases[] = {
      {"fifteen harmonics of 20", harmonics, "91x(20 91 91 182)", 182, 20, "0 20 20 20 20 20 20 20 20 20 20 20 20 20 20"},
      {"no pair: one column of nothing", {{100, 0}, {50, 50}, {20, 30}}, "1x(0 1 1 2)", 2, 0, "0 50 30"},
      {"equal totals for 20 and 21", {{150, 0}, {100, 20}, {79, 21}, {58, 21}, {38, 20}},
       "3x(21 3 6 9) 3x(20 3 6 9)", 9, 21, "0 20 21 21 20"},
      {"spacings below 5 or below a fifth of their bin take no part",
       {{100, 0}, {96, 4}, {92, 4}, {60, 10}, {50, 10}, {30, 10}, {20, 10}}, "3x(10 3 3 6)", 6, 10, "0 0 0 0 10 10 10"},
      {"spacing 5 at bin 25 stays", {{30, 0}, {25, 5}, {20, 5}}, "1x(5 1 1 2)", 2, 5, "0 5 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeakTable peaks;
    for (const auto& [bin, spacing] : c.bin_spacing) {
      peaks.cells.at(0, std::size_t(peaks.count)) = 1;
      peaks.cells.at(1, std::size_t(peaks.count)) = bin;
      peaks.spacing(peaks.count++) = spacing;
    }
    // vote_spacings filters the caller's table in place: a spacing that takes no part reads 0
    // afterwards, which the last check looks at.
    const SpacingVote vote = vote_spacings(peaks, Transforms::created());
    EXPECT_EQ(vote_text(vote), c.table);
    EXPECT_EQ(vote.best, c.best);
    EXPECT_EQ(vote.spacing, c.spacing);
    std::string filtered;
    for (std::int32_t p = 0; p < peaks.count; ++p) filtered += (p ? " " : "") + text(peaks.spacing(p));
    EXPECT_EQ(filtered, c.filtered);
  }
}

// ---- The single-peak fallback -------------------------------------------------------------------------------

TEST_F(HeartRate, TheFallbackCountsTheBinsThatLetTheLargestStandOut) {
  struct Case {
    const char* what;
    std::vector<Peak> bins;
    std::int32_t kmax, cnt;
  };
  // The counts add up as 5, plus the bins of 5 to 52 below half the maximum, plus the maximum's
  // neighbours that reach half. Bin 30 alone: 5 + 47 = 52; with 29 and 31 at 0.6: 5 + 45 + 2 = 52.
  // Equal maxima leave 46, so 51. With no maximum, nothing is below half of 0 and the count stays
  // 5.
  const Case cases[] = {
      {"bin 30 with both neighbours above half", {{30, 1}, {29, 0.6f}, {31, 0.6f}}, 30, 52},
      {"bin 30 alone", {{30, 1}}, 30, 52},
      {"equal maxima at 20 and 40: the first", {{20, 1}, {40, 1}}, 20, 51},
      {"a neighbour at exactly half counts", {{30, 1}, {31, 0.5f}}, 30, 52},
      {"bin 52 reads bin 53, and one more bin may reach half", {{52, 1}, {53, 0.6f}, {10, 0.6f}}, 52, 52},
      {"bin 5 does not read bin 4", {{5, 1}, {4, 0.6f}}, 5, 52},
      {"outside 5 to 52 nothing counts", {{4, 9}, {53, 9}, {30, 1}}, 30, 52},
      {"nothing above 0", {}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x(513, 0.0);
    for (const Peak& p : c.bins) x[std::size_t(p.bin)] = p.height;
    const SinglePeak peak = single_peak(x);
    EXPECT_EQ(peak.kmax, c.kmax);
    EXPECT_EQ(peak.cnt, c.cnt);
  }
}

// ---- Whole estimates -------------------------------------------------------------------------------------------

// The estimate's puts in order, each array by its shape.
constexpr const char* kPassPuts =
    "Form16.CScope3.Data = array(0 to 2)(0 to 512), Form16.Grid3.InputText = array(0 to 2)(0 to 60), "
    "Form16.CScope2.Data = array(0 to 2)(0 to 512), Form16.Grid2.InputText = array(0 to 2)(0 to 60), "
    "Form16.CScope1.Data = array(0 to 2)(0 to 512), Form3.Grid1.InputText = array(0 to 2)(0 to 60), "
    "Form16.Grid1.InputText = array(0 to 2)(0 to 60)";

TEST_F(HeartRate, AnEstimateSetsTheRateTheLimitAndTheLockOrLeavesThem) {
  struct Case {
    const char* what;
    PulseSpectra spectra;
    std::string peaks;  // as the last grids get them
    std::string texts;  // the puts after the passes'
    float FFTHR, BeatIntervalLimit;
    bool lock;
  };
  std::vector<Peak> comb;
  for (int k = 171; k >= 7; k -= 2) comb.push_back({k, 1});
  // The five peaks as a later pass adds them: its first bin, 100, lies above the last one
  // registered, 20, so it takes that bin as its spacing.
  const std::string five = peak_run(100, 20, 5, "1", 20);
  // Bin b stands for b x 17.578125 per minute, and the limit is 300 / Hz x 1.2: bin 20 gives
  // 351.5625 per minute, 5.859375 Hz and 61.44. In the fourth row the vote first sets 204.8 from
  // spacing 6 (105.47, under 120), then the fallback overwrites it from bin 7. The rate is then
  // 123.05, yet the lock stays off, because the fallback does not set it.
  const Case cases[] = {
      {"harmonics of bin 20 in all three spectra", spectra_with({{100, 1}, {80, 1}, {60, 1}, {40, 1}, {20, 1}}),
       peak_run(100, 20, 5, "1", 0) + " " + five + " " + five,
       R"(Form12.Text1.Text = "20", Form3.Text6.Text = "61.44", Form12.Text2.Text = "True")", 351.5625f, 61.44f,
       true},
      {"a lock keeps the fallback from running", spectra_with({{100, 1}, {80, 1}, {60, 1}, {40, 1}, {20, 3}}),
       "1@100+0 1@80+20 1@60+20 1@40+20 3@20+20 1@100+20 1@80+20 1@60+20 1@40+20 3@20+20 1@100+20 1@80+20 "
       "1@60+20 1@40+20 3@20+20",
       R"(Form12.Text1.Text = "20", Form3.Text6.Text = "61.44", Form12.Text2.Text = "True")", 351.5625f, 61.44f,
       true},
      {"a spacing of 6 is below 120 per minute: no lock", spectra_with({{30, 1}, {24, 1}, {18, 1}, {12, 1}, {6, 1}}, false),
       "1@30+0 1@24+6 1@18+6 1@12+6 1@6+6",
       R"(Form12.Text1.Text = "6", Form3.Text6.Text = "204.8", Form12.Text2.Text = "False")", 105.46875f, 204.8f,
       false},
      {"then the fallback may take a peak that stands out",
       spectra_with({{30, 1}, {24, 1}, {18, 1}, {12, 1}, {7, 3}}, false), "1@30+0 1@24+6 1@18+6 1@12+6 3@7+5",
       R"(Form12.Text1.Text = "6", Form3.Text6.Text = "204.8", Form3.Text6.Text = "175.5429", )"
       R"(Form12.Text2.Text = "False")",
       123.046875f, static_cast<float>(300 / 2.05078125 * 1.2), false},
      {"two peaks: no vote, the fallback alone", spectra_with({{40, 1}, {20, 3}}, false), "1@40+0 3@20+20",
       R"(Form3.Text6.Text = "61.44", Form12.Text2.Text = "False")", 351.5625f, 61.44f, false},
      {"sixty peaks: no vote", spectra_with(comb, false), peak_run(171, 2, 60, "1", 0),
       R"(Form12.Text2.Text = "False")", 250, 86.4f, false},
      {"three peaks without a pair: spacing 0, no estimate", spectra_with({{100, 1}, {50, 1}, {20, 1}}, false),
       "1@100+0 1@50+50 1@20+30", R"(Form12.Text1.Text = "0", Form12.Text2.Text = "False")", 250, 86.4f, false},
      {"only bin 30 strong, its neighbours above half", spectra_with({{30, 1}, {29, 0.6f}, {31, 0.6f}}, false),
       "1@30+0", R"(Form3.Text6.Text = "40.96", Form12.Text2.Text = "False")", 527.34375f, 40.96f, false},
      {"equal maxima at bins 20 and 40: no estimate", spectra_with({{40, 1}, {20, 1}}, false), "1@40+0 1@20+20",
       R"(Form12.Text2.Text = "False")", 250, 86.4f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineState state;
    // No row's estimate produces these start values, so an unchanged 250 and 86.4 show that
    // nothing was written. The check of SpectralHeartHz also reads 250 as no estimate.
    state.FFTHR = 250;
    state.pulse.BeatIntervalLimit = 86.4f;
    Globals g;
    g.HarmonicRateLock = false;  // as the stage leaves it before the estimate
    RecordingControls recorded;
    estimate_heart_rate(c.spectra, state, g, recorded);
    EXPECT_EQ(recorded.trace(), std::string(kPassPuts) + ", " + c.texts);
    for (const ControlName& grid : {controls::PeakGrids[0], controls::MessageCenterPeakGrid})
      EXPECT_EQ(grid_peaks_text(recorded.written(grid, "InputText")), c.peaks) << grid.text();
    EXPECT_EQ(state.FFTHR, c.FFTHR);
    EXPECT_EQ(state.pulse.BeatIntervalLimit, c.BeatIntervalLimit);
    EXPECT_EQ(g.HarmonicRateLock, c.lock);
    EXPECT_EQ(state.pulse_spectrum.SpectralHeartHz, c.FFTHR == 250 ? 0.0f : c.FFTHR / 60);
  }
}

TEST_F(HeartRate, EachPassShowsItsSpectrumThresholdAndPeaksOnItsScopeAndThePeaksSoFarOnItsGrid) {
  EngineState state;
  Globals g;
  RecordingControls recorded;
  estimate_heart_rate(spectra_with({{100, 1}, {80, 1}, {60, 1}, {40, 1}, {20, 1}}), state, g, recorded);
  const std::string five = peak_run(100, 20, 5, "1", 20);
  // The scope and grid indexes run against the passes: element 2 belongs to pass 1, element 0 to
  // pass 3.
  EXPECT_EQ(grid_peaks_text(recorded.written(controls::PeakGrids[2], "InputText")), peak_run(100, 20, 5, "1", 0));
  EXPECT_EQ(grid_peaks_text(recorded.written(controls::PeakGrids[1], "InputText")),
            peak_run(100, 20, 5, "1", 0) + " " + five);
  // Pass 1 on every fourth bin, pass 3 on every bin.
  const SafeArray p1 = SafeArray::copy_of(recorded.written(controls::RailSpectrumScopes[2], "Data").parray);
  const SafeArray p3 = SafeArray::copy_of(recorded.written(controls::RailSpectrumScopes[0], "Data").parray);
  EXPECT_EQ(*p1.at<float>({0, 100}), 1.0f);
  // Bin 101 has no place in M3, so pass 1 holds a true 0 there, while pass 3 reads the floor of S.
  EXPECT_EQ(*p1.at<float>({0, 101}), 0.0f);
  EXPECT_EQ(*p3.at<float>({0, 101}), 0.01f);
  for (LONG k : {100, 80, 60, 40, 20}) {
    EXPECT_EQ(*p1.at<float>({2, k}), 100.0f) << k;
    EXPECT_EQ(*p3.at<float>({2, k}), 100.0f) << k;
  }
  EXPECT_EQ(*p3.at<float>({2, 101}), 0.0f);
  EXPECT_NEAR(*p3.at<float>({1, 150}), 0.3f, 1e-6);  // 30 times the floor's mean
}

}  // namespace
}  // namespace pulsara
