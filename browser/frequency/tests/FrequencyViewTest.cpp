/*
 * Checks how FrequencyView turns a spectrum into what the pane shows: power per bin, logarithmic
 * rows, columns of bins, the cursor and its readings. Tests that lay out a pane by hand follow an
 * order: point count, pane size and Power first, then RebuildLogScale, then LayoutFrequencyPane,
 * which derives the columns, the first-bin limit and the cursor. The cosine tests get that state
 * from TransformDriver::Run instead. Dialog steps and header codes are free functions and need no
 * view.
 */
#include "browser/frequency/FrequencyView.h"

#include "browser/frequency/tests/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestraex {
namespace {

// Thresholds rise from the bottom row, while rows count from the top. A power takes the first
// threshold not below it: 77 passes 76, stops at index 2 and gives row 5 - 1 - 2 = 2. Neighbouring
// thresholds above the bottom one differ by a factor of about 304.
TEST(FrequencyView, LogScaleRowsOfAFiveRowPane) {
  const auto t = BuildLogScale(5, kDefaultTopPower);
  EXPECT_EQ(t, (std::vector<std::uint32_t>{0, 76, 23170, 7053950, 2147483647}));
  const std::pair<std::int64_t, int> rows[] = {{0, 4}, {50, 3}, {76, 3}, {77, 2}, {100, 2}, {1000000000, 0},
                                               {3000000000, -1}, {kNoData, kNoDataRow}};
  for (const auto& [p, row] : rows) EXPECT_EQ(RowOfPower(p, t, kDefaultTopPower), row) << p;
}

// With a single row there is no distance between rows to interpolate over, so a cursor off the
// curve is the case that could divide by zero. The reading must then be bin 2's own power, 400.
TEST(FrequencyView, AOneRowPaneHoldsEveryPowerOnItsRowAndReadsWithoutNan) {
  const auto t = BuildLogScale(1, kDefaultTopPower);
  ASSERT_EQ(t.size(), 1u);
  for (std::int64_t p : {0LL, 50LL, 2147483647LL}) EXPECT_EQ(RowOfPower(p, t, kDefaultTopPower), 0) << p;
  FrequencyView v;
  v.S.PointCount = 8;
  v.S.PaneWidth = 16;
  v.S.PaneHeight = 1;
  v.S.Power = {0, 0, 400, 0, 0};
  v.RebuildLogScale();
  v.LayoutFrequencyPane(0, 1.0, 0);
  v.S.CursorY = 3;  // off the curve: the step between rows is 0
  EXPECT_FALSE(std::isnan(v.LevelDb(0)));
  EXPECT_DOUBLE_EQ(v.CursorPower(), 400.0);
}

TEST(FrequencyView, SmoothingWeighsTheEndsOnceAndTheInnerBinsTwice) {
  // P = 10, 20, 29 from bins whose first and last are quartered.
  const std::vector<kx::ComplexPair> spectrum = {{6, 2}, {4, 2}, {10, 4}, {0, 0}};
  EXPECT_EQ(ComputePowerSpectrum(spectrum, 4, 1), (std::vector<std::uint32_t>{10, 20, 29}));
  // Width 2 weighs the bin 2 and its neighbours 1, and divides by the weights that lie inside the
  // spectrum: bin 0 gives (2 * 10 + 20) / 3 = 13, bin 1 gives (10 + 40 + 29) / 4 = 20.
  EXPECT_EQ(ComputePowerSpectrum(spectrum, 4, 2), (std::vector<std::uint32_t>{13, 20, 26}));
  // Width 3 is a plain mean of the bins present; at the end (20 + 29) / 2 = 24.5 rounds up to 25.
  EXPECT_EQ(ComputePowerSpectrum(spectrum, 4, 3), (std::vector<std::uint32_t>{15, 20, 25}));  // width 3: 59/3
  EXPECT_EQ(ComputePowerSpectrum(spectrum, 4, 0), ComputePowerSpectrum(spectrum, 4, 1));
  EXPECT_EQ(RoundedQuotient(7, 4), 2u);   // 1.75
  EXPECT_EQ(RoundedQuotient(6, 4), 2u);   // 1.5: the last bit out is added
  EXPECT_EQ(RoundedQuotient(5, 4), 1u);
  EXPECT_EQ(RoundedQuotient(5, 3), 2u);
  EXPECT_EQ(RoundedQuotient(4, 3), 1u);
}

// The 513 bins do not fit 512 one-pixel columns, so MaxFirstBin is 512 - 511 = 1. The scroll bar
// then takes 10 of the 100 rows and the thresholds shrink with the pane. At compression 2, 257
// columns are enough and the rows come back.
TEST(FrequencyView, LayoutOfA1024PointSpectrumInA512PixelPane) {
  FrequencyView v;
  v.S.PointCount = 1024;
  v.S.PaneWidth = 512;
  v.S.PaneHeight = 100;
  v.S.MaxFrequencyCompression = 2;
  v.S.Power.assign(513, 1000);
  v.S.Power[300] = 5000000;
  v.RebuildLogScale();
  v.LayoutFrequencyPane(0, 1.0, 10);
  EXPECT_EQ(v.S.ColumnPixels, 1);
  EXPECT_EQ(v.S.ColumnCount, 512);
  EXPECT_EQ(v.S.MaxFirstBin, 1);
  EXPECT_TRUE(v.S.ScrollBarShown);
  EXPECT_EQ(v.S.PaneHeight, 90);
  EXPECT_EQ(v.S.Thresholds.size(), 90u);
  EXPECT_EQ(v.S.CursorX, 300);  // the strongest column
  EXPECT_EQ(v.CenterBinAt(300), 300);

  // At the largest compression the whole spectrum fits and the bar goes.
  v.LayoutFrequencyPane(2, 1.0, 10);
  EXPECT_FALSE(v.S.ScrollBarShown);
  EXPECT_EQ(v.S.PaneHeight, 100);
  EXPECT_EQ(v.S.ColumnCount, 257);
  EXPECT_EQ(v.S.FirstBin, 0);
  EXPECT_EQ(v.S.CursorX, 150);  // the cursor stays on its bin: bins 300 and 301
}

// The centre is (first + last + 1) / 2 over the bins that exist: 0-3 gives 2, 30-32 gives 31.
// Pixels map to columns rounding down, so x -1 belongs to column -1 and gives -2; truncation would
// put it in column 0.
TEST(FrequencyView, CenterBinOfColumnsAtTheEndsOfTheSpectrum) {
  FrequencyView v;
  v.S.PointCount = 64;  // half 32
  v.S.FrequencyCompression = 4;
  v.S.ColumnPixels = 2;
  struct Case {
    int firstBin, x, bin;
  };
  const Case cases[] = {
      {0, 0, 2},    // bins 0-3
      {0, 3, 6},    // column 1: bins 4-7
      {-3, 0, 0},   // column 0 holds only bin 0
      {-1, 1, 1},   // bins 0-2
      {-1, 2, 5},   // column 1: bins 3-6
      {30, 0, 31},  // bins 30-32 exist of 30-33
      {0, -1, -2},  // left of the pane
  };
  for (const auto& c : cases) {
    v.S.FirstBin = c.firstBin;
    EXPECT_EQ(v.CenterBinAt(c.x), c.bin) << c.firstBin << " " << c.x;
  }
}

// A cosine of 1000 raw on bin 16 of 1024 points, 1 ms scans, in a 512-pixel pane of 120 rows.
struct CosineOnBin16 {
  TransformDriver d;
  double slope = 10.0 / 8192;
  explicit CosineOnBin16(double amplitude) {
    testsignals::Signal tone(
        [&](std::int64_t s) { return static_cast<int>(std::lround(amplitude * std::cos(2 * M_PI * 16 * double(s) / 1024.0))); }, 512);
    TransformRequest r;
    r.PlotWidth = 1024;
    r.PaneWidth = 512;
    r.PaneHeight = 120;
    r.SampleInterval = 0.001;
    r.LeftLimit = -512;
    r.RightLimit = 511;
    EXPECT_EQ(d.Run(r, tone), 0);
  }
};

TEST(FrequencyView, CosineReadsItsAmplitudeAndScaleDbPutsItAtTheTop) {
  CosineOnBin16 f(1000);
  auto& v = f.d.View;
  EXPECT_EQ(v.S.MaxFrequencyCompression, 2);
  EXPECT_EQ(v.S.FrequencyCompression, 2);  // a new point count starts at the largest compression
  // Compression 1 gives bin 16 a column of its own. At 2, with FirstBin 0, it would share one with
  // bin 17 and the centre would read 17.
  v.LayoutFrequencyPane(1, 1 / 1.024, 0);
  v.DrawSpectrum(true);
  EXPECT_EQ(v.CenterBinAt(v.S.CursorX), 16);
  EXPECT_DOUBLE_EQ(v.CenterBinAt(v.S.CursorX) / (1024 * 0.001), 15.625);
  EXPECT_NEAR(v.MagnitudeEngineering(f.d.State.Exponent, f.slope), 1000 * f.slope, 1000 * f.slope * 0.001);
  EXPECT_NEAR(MeanPowerFrequency(f.d.Spectrum, 1024, 1, 0.001), 15.625, 0.01);
  // Scale DB makes the power under the cursor both the 0 dB reference and the top of the scale,
  // row 0.
  v.ScaleDb(f.d.State.Exponent);
  EXPECT_NEAR(v.LevelDb(f.d.State.Exponent), 0.0, 0.005);
  EXPECT_EQ(v.S.PaneColumns[static_cast<std::size_t>(v.S.CursorX + 1)], 0);
  // On the bottom row Scale DB returns to the defaults.
  v.S.CursorY = static_cast<int>(v.S.Thresholds.size()) - 1;
  v.ScaleDb(f.d.State.Exponent);
  EXPECT_EQ(v.S.TopPower, kDefaultTopPower);
  EXPECT_EQ(v.S.ReferencePower, 1.0);
}

// Zero power has no logarithm, so the level stops at a floor, here 20 log10(1/1024) = -60.21. The
// mean power frequency must be 0 rather than 0 divided by 0.
TEST(FrequencyView, AllZeroSpectrumLiesOnTheBottomRow) {
  CosineOnBin16 f(0);
  auto& v = f.d.View;
  const int bottom = static_cast<int>(v.S.Thresholds.size()) - 1;
  ASSERT_EQ(v.S.ColumnCount, 257);  // compression 2
  for (int x = 0; x < 257; ++x) ASSERT_EQ(v.S.PaneColumns[static_cast<std::size_t>(x + 1)], bottom) << x;
  EXPECT_EQ(v.MagnitudeEngineering(f.d.State.Exponent, f.slope), 0.0);
  EXPECT_NEAR(v.LevelDb(f.d.State.Exponent), -60.21, 0.005);
  EXPECT_EQ(MeanPowerFrequency(f.d.Spectrum, 1024, 1, 0.001), 0.0);
}

// The 2049 bins need compression 5, since 4 * 512 is one short. Compression and zoom may not both
// exceed 1, so shrinking first takes zoom down to 1 and then raises compression; expanding goes
// back the same way, up to zoom 4.
TEST(FrequencyView, CompressFrqDialogStepsAndChecks) {
  // M 4096 in a 512-pixel pane: the largest compression is 5.
  struct Check {
    int compression, zoom, message;
  };
  const Check checks[] = {{6, 1, 80}, {0, 1, 36}, {1, 5, 81}, {1, 0, 81}, {3, 2, 82}, {5, 1, 0}, {1, 4, 0}};
  for (const auto& c : checks) EXPECT_EQ(CheckFrequencyCompression(c.compression, c.zoom, 5), c.message) << c.compression << " " << c.zoom;
  int compression = 1, zoom = 3;
  std::vector<std::pair<int, int>> steps;
  for (int i = 0; i < 8; ++i) {
    ShrinkFrequency(&compression, &zoom, 5);
    steps.emplace_back(compression, zoom);
  }
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 1}, {5, 1}}));
  steps.clear();
  for (int i = 0; i < 9; ++i) {
    ExpandFrequency(&compression, &zoom);
    steps.emplace_back(compression, zoom);
  }
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{4, 1}, {3, 1}, {2, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 4}, {1, 4}}));
}

// The limits keep an existing bin in both end columns: at -1 the first column holds bin 0 alone,
// and at 2048 - 1022 = 1026 the last one starts on bin 2048. A call that cannot move FirstBin
// returns false.
TEST(FrequencyView, ScrollingMovesTheFirstBinWithinItsRange) {
  FrequencyView v;
  v.S.PointCount = 4096;  // half 2048
  v.S.PaneWidth = 512;
  v.S.PaneHeight = 50;
  v.S.MaxFrequencyCompression = 5;
  v.S.FrequencyCompression = 2;
  v.S.Power.assign(2049, 10);
  v.S.Power[1500] = 1000000;
  v.RebuildLogScale();
  v.LayoutFrequencyPane(-1, 1.0, 0);
  ASSERT_EQ(v.S.MaxFirstBin, 2048 - 511 * 2);
  v.S.FirstBin = 600;
  v.S.CursorX = 256;  // the middle column: bins 1112 and 1113
  ASSERT_TRUE(v.ScrollFrequencyBins(10, true, 1.0, 0));
  EXPECT_EQ(v.S.FirstBin, 610);
  EXPECT_EQ(v.S.CursorX, 256);  // Scroll Lock: the cursor stays on the bin now under it
  EXPECT_EQ(v.CenterBinAt(v.S.CursorX), 1123);
  EXPECT_TRUE(v.ScrollFrequencyBins(-1000, false, 1.0, 0));
  EXPECT_EQ(v.S.FirstBin, -1);  // not below 1 - compression
  EXPECT_FALSE(v.ScrollFrequencyBins(-1, false, 1.0, 0));
  ASSERT_TRUE(v.ScrollFrequencyBins(5000, false, 1.0, 0));
  EXPECT_EQ(v.S.FirstBin, v.S.MaxFirstBin);
  EXPECT_EQ(v.CenterBinAt(v.S.CursorX), 1501);  // without Scroll Lock: the strongest column, bins 1500 and 1501
  // The whole spectrum on the pane: nothing scrolls.
  v.LayoutFrequencyPane(5, 1.0, 0);
  EXPECT_FALSE(v.ScrollFrequencyBins(1, false, 1.0, 0));
}

// The high four bits hold the smoothing and the low four hold compression - zoom + 3: 1 and 4 give
// 0, 13 and 1 give 15. Compression 14 would need 16, so it is stored as 13 and the reset flag
// reports it.
TEST(FrequencyView, HeaderTransformDisplayCodes) {
  struct Case {
    int compression, zoom, smoothing;
    std::uint16_t code;
    bool reset;
    int backCompression, backZoom;
  };
  const Case cases[] = {{1, 1, 1, 0x13, false, 1, 1}, {1, 2, 1, 0x12, false, 1, 2}, {1, 4, 5, 0x50, false, 1, 4},
                        {13, 1, 15, 0xFF, false, 13, 1}, {14, 1, 2, 0x2F, true, 13, 1}};
  for (const auto& c : cases) {
    bool reset = false;
    EXPECT_EQ(EncodeTransformDisplay(c.compression, c.zoom, c.smoothing, &reset), c.code) << c.compression;
    EXPECT_EQ(reset, c.reset);
    int compression = 0, zoom = 0, smoothing = 0;
    DecodeTransformDisplay(c.code, &compression, &zoom, &smoothing);
    EXPECT_EQ(compression, c.backCompression);
    EXPECT_EQ(zoom, c.backZoom);
    EXPECT_EQ(smoothing, c.smoothing);
  }
}

}  // namespace
}  // namespace kestraex
