/*
 * Runs synthetic signals through TransformDriver, edits or inverts the resulting spectrum, and
 * compares the outcome with numbers worked out from the signal. EditSpectrum acts on the column
 * under CursorX, so the layout and FirstBin have to be settled before the cursor is placed.
 * InverseTransform returns words at four times the raw counts, which is why words are divided by 4
 * or expected values multiplied by 4. The driver keeps state between calls: after an inverse,
 * edits reach SavedSpectrum.
 */
#include "browser/frequency/FrequencyEditor.h"

#include "browser/frequency/tests/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kestraex {
namespace {

using testsignals::Signal;
using testsignals::Span;

int SineOnOffset(std::int64_t s, int M) { return static_cast<int>(std::lround(1000 + 4000 * std::sin(2 * M_PI * 7 * double(s) / M))); }

// A column covers bins FirstBin + 4x to FirstBin + 4x + 3, clipped to 0-32. Erase clears that
// column, high-pass the bins below it and low-pass those above it, so the cursor's column survives
// both filters: column 2 holds bins 8-11 and high-pass clears 0-7.
TEST(SpectrumEditor, EditRangesAroundTheCursorColumn) {
  // 64 points: half 32; compression 4 in a 16-pixel pane, one pixel per column.
  struct Case {
    const char* name;
    SpectrumEdit mode;
    int firstBin, cursorX;
    int from, to;  // bins cleared, from > to for none
    // The mean is taken out before the transform and kept in State.Mean, not in bin 0. A high-pass
    // on the first column therefore clears no bin but still zeroes the mean.
    bool meanCleared;
  };
  const Case cases[] = {
      {"erase on the first column, FirstBin -2", SpectrumEdit::Erase, -2, 0, 0, 1, true},
      {"erase in the middle", SpectrumEdit::Erase, 0, 3, 12, 15, false},
      {"high-pass on bin 0's column", SpectrumEdit::HighPass, 0, 0, 1, 0, true},
      {"high-pass from the third column", SpectrumEdit::HighPass, 0, 2, 0, 7, true},
      {"low-pass on the last column", SpectrumEdit::LowPass, 0, 8, 33, 32, false},
      {"low-pass from the second column", SpectrumEdit::LowPass, 0, 1, 8, 32, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformDriver d;
    Signal sig([](std::int64_t s) { return SineOnOffset(s, 64) + static_cast<int>(s % 3) * 50; });
    ASSERT_EQ(d.Run(Span(64, 0, 16), sig), 0);
    auto& v = d.View.S;
    v.FrequencyCompression = 4;
    d.View.LayoutFrequencyPane(-1, 1.0, 0);
    v.FirstBin = c.firstBin;
    d.View.DrawSpectrum(false);
    v.CursorX = c.cursorX;
    const auto before = d.Spectrum;
    ASSERT_NE(d.State.Mean, 0);
    EditSpectrum(d, c.mode);
    EXPECT_EQ(d.State.Mean == 0, c.meanCleared);
    for (int k = 0; k < 64; ++k) {
      const bool cleared = k >= c.from && k <= c.to;
      EXPECT_EQ(d.Spectrum[static_cast<std::size_t>(k)], cleared ? kx::ComplexPair{} : before[static_cast<std::size_t>(k)]) << k;
      if (cleared) {
        EXPECT_EQ(v.Power[static_cast<std::size_t>(k)], 0u) << k;
      }
    }
    const int bottom = static_cast<int>(v.Thresholds.size()) - 1;
    if (c.from <= c.to) {
      // PaneColumns holds column x at index x + 1. With FirstBin -2 and from 0, x is (0 + 2) / 4 =
      // 0, and that column must have dropped to the bottom row.
      const int x = (c.from - v.FirstBin) / v.FrequencyCompression;
      EXPECT_EQ(v.PaneColumns[static_cast<std::size_t>(x + 1)], bottom);
    }
  }
}

TEST(SpectrumEditor, InverseOfAnUneditedSpectrumGivesThePointsBack) {
  for (const int M : {1024, 1000}) {
    SCOPED_TRACE(M);
    TransformDriver d;
    Signal sig([M](std::int64_t s) { return SineOnOffset(s, M); });
    ASSERT_EQ(d.Run(Span(M, 0, 500), sig), 0);
    const InverseResult r = InverseTransform(d);
    EXPECT_EQ(r.Halvings, 0);
    double squares = 0;
    for (int k = 0; k < M; ++k) {
      const double error = static_cast<std::int16_t>(r.Word(k)) / 4.0 - SineOnOffset(k, M);
      ASSERT_LE(std::fabs(error), 24) << k;
      squares += error * error;
    }
    EXPECT_LE(std::sqrt(squares / M), 4.0);
    EXPECT_EQ(r.Word(0) & 3, 0);
  }
}

TEST(SpectrumEditor, InverseAfterAWindowedFftGivesTheWindowedPoints) {
  TransformDriver d;
  Signal sig([](std::int64_t s) { return SineOnOffset(s, 256); }, 128);
  TransformRequest r = Span(256);
  r.Windowed = true;
  ASSERT_EQ(d.PrepareInput(r, sig), 0);
  // The points must be copied here, because TransformPrepared puts the spectrum in the same
  // buffer. Scaling by 2 to the Exponent and adding the mean gives word units, hence the tolerance
  // of 4 * 24.
  std::vector<int> windowed;
  for (int k = 0; k < 256; ++k)
    windowed.push_back(static_cast<int>(std::ldexp(d.Spectrum[static_cast<std::size_t>(k)].re, d.State.Exponent)) + d.State.Mean);
  d.TransformPrepared();
  const InverseResult inv = InverseTransform(d);
  for (int k = 0; k < 256; ++k)
    ASSERT_NEAR(static_cast<std::int16_t>(inv.Word(k)), windowed[static_cast<std::size_t>(k)], 4 * 24) << k;
}

// Bin 40 is erased before the first inverse and bin 7 after it, when the edit goes to the saved
// copy. A second inverse that lost either edit would still show a tone of 2000 or 3000 counts.
TEST(SpectrumEditor, ASecondInverseStartsFromTheSavedSpectrumWithEveryEdit) {
  TransformDriver d;
  // Two tones on bins 7 and 40 of 256.
  Signal sig([](std::int64_t s) {
    return static_cast<int>(std::lround(3000 * std::sin(2 * M_PI * 7 * double(s) / 256) + 2000 * std::cos(2 * M_PI * 40 * double(s) / 256)));
  });
  ASSERT_EQ(d.Run(Span(256, 0, 128), sig), 0);
  auto& v = d.View.S;
  ASSERT_EQ(v.FrequencyCompression, 2);
  v.CursorX = 20;  // bins 40 and 41
  EditSpectrum(d, SpectrumEdit::Erase);
  const InverseResult first = InverseTransform(d);
  EXPECT_TRUE(d.State.SpectrumSaved);
  v.CursorX = 3;  // bins 6 and 7
  EditSpectrum(d, SpectrumEdit::Erase);
  EXPECT_EQ(d.SavedSpectrum[7], kx::ComplexPair{});
  EXPECT_EQ(d.SavedSpectrum[40], kx::ComplexPair{});
  const InverseResult second = InverseTransform(d);
  int firstPeak = 0, secondPeak = 0;
  for (int k = 0; k < 256; ++k) {
    firstPeak = std::max(firstPeak, std::abs(static_cast<std::int16_t>(first.Word(k)) - first.Mean));
    secondPeak = std::max(secondPeak, std::abs(static_cast<std::int16_t>(second.Word(k)) - second.Mean));
  }
  EXPECT_NEAR(firstPeak, 4 * 3000, 4 * 40);  // only the tone on bin 7 is left
  EXPECT_LE(secondPeak, 4 * 24);             // nothing is left
  // The power display follows the saved spectrum.
  d.ShowSpectrum();
  EXPECT_EQ(v.Power[7], 0u);
}

// The period is 64 scans, so the fifth harmonic sits on bin 80 and the low-pass keeps harmonics 1,
// 3 and 5. Their sum overshoots the square wave by about 19 percent, while 4 * 8191 = 32764
// already nearly fills a signed 16-bit word, so one halving is needed.
TEST(SpectrumEditor, ALowPassedFullScaleSquareWaveIsHalvedToFit) {
  TransformDriver d;
  Signal sig([](std::int64_t s) { return (s / 32) % 2 ? -8191 : 8191; });  // 16 periods in 1024 points
  ASSERT_EQ(d.Run(Span(1024, 0, 1024), sig), 0);
  auto& v = d.View.S;
  d.View.LayoutFrequencyPane(1, 1.0, 0);
  v.CursorX = 5 * 16 - v.FirstBin;  // the fifth harmonic
  EditSpectrum(d, SpectrumEdit::LowPass);
  const InverseResult r = InverseTransform(d);
  EXPECT_EQ(r.Halvings, 1);
  int peak = 0;
  for (int k = 0; k < 1024; ++k) peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(r.Word(k)))));
  EXPECT_GT(peak, 4 * 8191 / 2);  // the overshoot, at half scale
  EXPECT_LT(peak, 32766);
}

TEST(SpectrumEditor, ResultColumnsAndTheValueAtTheMarker) {
  TransformDriver d;
  // 100 points from scan 1002 at compression 4: the span starts in the middle of the column of scans 1000-1003.
  TransformRequest r = Span(0);
  r.Compression = 4;
  r.ChannelCount = 1;
  r.TimeMarkerOn = true;
  r.CursorColumnWord = 1000;
  r.TimeMarkerWord = 1000 + 4 * 99;
  Signal sig([](std::int64_t s) { return static_cast<int>(s % 10) * 100; });
  ASSERT_EQ(d.Run(r, sig), 0);
  ASSERT_EQ(d.State.InputAveraging, 4);
  const InverseResult inv = InverseTransform(d);
  EXPECT_EQ(inv.Start, 1000);
  // A whole column inside the span: its minimum and maximum.
  const auto inside = inv.ColumnWords(1004, 4, 1);
  EXPECT_EQ(inside.first, inside.second);  // four scans of one averaged point
  EXPECT_EQ(inside.second, inv.Word(1));
  // Point n covers scans 1000 + 4n to 1003 + 4n, ending at 1399. Scans 998-1001 straddle the
  // start: the minimum becomes no data while the maximum is still point 0.
  const auto partial = inv.ColumnWords(998, 4, 1);
  EXPECT_EQ(partial.first, kNoDataWord);
  EXPECT_EQ(partial.second, inv.Word(0));
  EXPECT_EQ(inv.ColumnWords(990, 4, 1), std::make_pair(kNoDataWord, kNoDataWord));
  EXPECT_EQ(inv.ColumnWords(1400, 4, 1), std::make_pair(kNoDataWord, kNoDataWord));
  EXPECT_EQ(inv.ValueAtMarker(999, 1), -32768);
  EXPECT_EQ(inv.ValueAtMarker(1400, 1), -32768);
  EXPECT_EQ(inv.ValueAtMarker(1009, 1), static_cast<std::int16_t>(inv.Word(2)));
}

// A first number of 1 is refused with 88. With 2, the second number has to stay below the third:
// 29 of 29 gives 89, 28 of 29 passes.
TEST(SpectrumEditor, InverseRefusals) {
  EXPECT_EQ(InverseRefusal(1, 4, 16), 88);
  EXPECT_EQ(InverseRefusal(2, 29, 29), 89);
  EXPECT_EQ(InverseRefusal(2, 28, 29), 0);
}

}  // namespace
}  // namespace kestraex
