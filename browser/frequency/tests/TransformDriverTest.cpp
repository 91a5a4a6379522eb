/*
 * Runs TransformDriver on generated samples and checks spans, point gathering, normalisation,
 * spectra, table reuse and recovery from a failed allocation. One function of scan and channel
 * feeds both ways the driver gets data, column words and file words, so a test can work out the
 * expected points itself. Some tests call the span arithmetic alone, some stop after PrepareInput
 * to look at the points before TransformPrepared replaces them with the spectrum, and the others
 * call Run. The letters sent to the progress sink show which tables a run built.
 */
#include "browser/frequency/TransformDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace kestraex {
namespace {

// A file of n channels held as raw values (sample word = raw << 2), and strip 1's column rings built from it
// at the request's compression around the cursor's column.
class FakeSource : public TransformSource {
 public:
  // The scan count is just the upper bound that SampleWord checks; ColumnWords asks the function
  // for whatever scan the column maps to.
  FakeSource(int channels, std::int64_t scans, std::function<int(std::int64_t scan, int channel)> raw)
      : m_channels(channels), m_raw(std::move(raw)), m_scans(scans) {}
  // Keeps a copy, so it must be called again when the channel, compression or cursor of the
  // request changes. A new pane width needs no call, as ColumnWords does not use it.
  void set_columns(const TransformRequest& r) { m_request = r; }

  std::pair<std::uint16_t, std::uint16_t> ColumnWords(int column) override {
    // Words per column. With one channel, compression 4 and the cursor column at word 160000,
    // column -2 starts at word 159992 and covers scans 159992 to 159995.
    const std::int64_t wpc = static_cast<std::int64_t>(m_channels) * m_request.Compression;
    const std::int64_t first = m_request.CursorColumnWord + (column - m_request.CursorColumn) * wpc;
    // Both start values lie beyond the raw values used in these tests, so the first scan replaces
    // them.
    int lo = 1 << 20, hi = -(1 << 20);
    for (int s = 0; s < m_request.Compression; ++s) {
      const int v = m_raw(first / m_channels + s, m_request.Channel);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return {word(lo), word(hi)};
  }
  // Words are interleaved by channel: with 2 channels word 49 is scan 24, channel 1. The lowest
  // bit is set on purpose: the expected means hold only if the driver drops the bits below the raw
  // value. A read outside the file fails the test.
  std::uint16_t SampleWord(std::int64_t w) override {
    ++reads;
    EXPECT_GE(w, 0);
    EXPECT_LT(w / m_channels, m_scans);
    return static_cast<std::uint16_t>(word(m_raw(w / m_channels, static_cast<int>(w % m_channels))) | 1);
  }
  // Negative values wrap into 16 bits: raw -1234 becomes -4936, stored as 60600.
  static std::uint16_t word(int raw) { return static_cast<std::uint16_t>(raw * 4); }
  // Counts file reads alone; it stays 0 when the points come from the column words.
  std::int64_t reads = 0;

 private:
  int m_channels;
  std::function<int(std::int64_t, int)> m_raw;
  std::int64_t m_scans;
  TransformRequest m_request;
};

// A DFT of `columns` columns between the limits at compression 1 of a 1-channel file, cursor centred.
TransformRequest LimitsRequest(int columns, int plotWidth, int compression = 1) {
  TransformRequest r;
  r.PlotWidth = plotWidth;
  r.PaneWidth = 512;
  r.Compression = compression;
  // The minus applies before the division, which truncates: 3 columns give -1 to 1, 2 give -1 to 0
  // and 1 gives 0 to 0. With 0 columns the limits are 0 and -1, an empty span for requests that
  // take their span from the marker or the window.
  r.LeftLimit = -columns / 2;
  r.RightLimit = r.LeftLimit + columns - 1;
  // The cursor stands on column 40000, so spans reaching left of it stay inside the file.
  r.CursorColumnWord = 40000L * compression;
  return r;
}

// A driver whose progress letters are collected in a string. The sink holds `this`, so a Traced
// must not be copied or moved. The letters add up over runs; a test clears them before the run it
// wants to look at.
struct Traced {
  TransformDriver driver;
  std::string progress;
  Traced() {
    driver.set_progress_sink([this](char c) { progress += c; });
  }
};

std::vector<std::complex<double>> Dft(const std::vector<double>& x) {
  const auto n = x.size();
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<double> s;
    // The product k * i is reduced modulo n as an integer, so the angle stays within one turn and
    // large bins lose no precision.
    for (std::size_t i = 0; i < n; ++i) s += x[i] * std::polar(1.0, -2 * M_PI * double(k * i % n) / double(n));
    out[k] = s;
  }
  return out;
}

// Bins 0 .. M/2 of the driver's spectrum against a double DFT of the points, within a share of the largest bin.
void ExpectSpectrum(const TransformDriver& d, const std::vector<double>& points, double share) {
  const auto ref = Dft(points);
  double peak = 0;
  // The tolerance follows the largest bin, not each bin's own size. A cosine of raw amplitude 1000
  // (word 4000) over 1024 points peaks near 4000 * 512 = 2048000, so a share of 0.002 allows about
  // 4096.
  for (const auto& c : ref) peak = std::max(peak, std::abs(c));
  // Undoes the normalisation: with exponent -6 the stored values are 64 times too large and are
  // multiplied by 1/64.
  const double scale = std::ldexp(1.0, d.State.Exponent);
  for (int k = 0; k <= d.State.PointCount / 2; ++k) {
    const auto& p = d.Spectrum[static_cast<std::size_t>(k)];
    EXPECT_NEAR(p.re * scale, ref[k].real(), share * peak) << "bin " << k;
    EXPECT_NEAR(p.im * scale, ref[k].imag(), share * peak) << "bin " << k;
  }
}

TEST(TransformDriver, SpanPointsAndTablesFollowTheLimitsAndTheTimeMarker) {
  struct Case {
    const char* name;
    TransformRequest r;
    int M, averaging, S, chirpLength;
  };
  // The limits are empty here, so the span comes from the marker. 20000 columns make 6666 points
  // of 3 columns each, with 2 columns left over; at 2 scans a column each point averages 6 scans.
  // For 16384 columns it is 8192 points of 2 columns, or 4 scans.
  TransformRequest tm = LimitsRequest(0, 1000, 2);
  tm.TimeMarkerOn = true;
  tm.TimeMarkerWord = tm.CursorColumnWord + 2 * (20000 - 1) + 1;  // a scan inside the 20000th column
  TransformRequest tm16 = tm;
  tm16.TimeMarkerWord = tm.CursorColumnWord + 2 * (16384 - 1);
  const Case cases[] = {
      {"1000 columns", LimitsRequest(1000, 1000), 1000, 1, 2048, 2048},
      {"1024 columns", LimitsRequest(1024, 1024), 1024, 1, 2048, 0},
      {"marker 20000 columns right", tm, 6666, 6, 16384, 16384},
      {"marker 16384 columns right", tm16, 8192, 4, 8192, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Traced run;
    FakeSource src(1, 1 << 20, [](std::int64_t s, int) { return static_cast<int>(s % 7) * 100; });
    src.set_columns(c.r);
    ASSERT_EQ(run.driver.Run(c.r, src), 0);
    const auto& st = run.driver.State;
    EXPECT_EQ(st.PointCount, c.M);
    EXPECT_EQ(st.InputAveraging, c.averaging);
    EXPECT_EQ(st.TableSize, std::max(c.S, 2048));
    EXPECT_EQ(run.driver.Tables.ChirpLength(), c.chirpLength);
    EXPECT_EQ(run.driver.Tables.ChirpPoints(), c.chirpLength ? c.M : 0);
    // A power-of-two point count needs no chirp, so its length and points are 0 and no C may
    // appear.
    if (c.chirpLength) {
      EXPECT_EQ(run.progress.substr(0, 2), "SC");
      EXPECT_NE(run.progress.find('D'), std::string::npos);
    } else {
      EXPECT_EQ(run.progress.find('C'), std::string::npos) << run.progress;
    }
  }
  // The marker span: M x f columns from the cursor's column, read from the file.
  Traced run;
  FakeSource src(1, 1 << 20, [](std::int64_t, int) { return 0; });
  ASSERT_EQ(run.driver.Run(tm, src), 0);
  EXPECT_EQ(run.driver.State.SpanStart, tm.CursorColumnWord);
  // The end is exclusive: 80000 + 6666 * 3 * 2 = 119996. The 39996 words between are read once
  // each.
  EXPECT_EQ(run.driver.State.SpanEnd, tm.CursorColumnWord + 6666 * 3 * 2);
  EXPECT_EQ(src.reads, 6666 * 6);
}

// With 3 channels a column at compression 1 is 3 words, so the marker at word 149703 and the
// cursor at 150000 are 99 columns apart. The span runs from the marker to the exclusive end
// 150003, which takes in the cursor's own column.
TEST(TransformDriver, TimeMarkerLeftOfTheCursorEndsTheSpanOneColumnAfterTheCursor) {
  TransformRequest r = LimitsRequest(0, 1000, 1);
  r.ChannelCount = 3;
  r.Channel = 2;
  r.CursorColumnWord = 3 * 50000;
  r.TimeMarkerOn = true;
  r.TimeMarkerWord = r.CursorColumnWord - 3 * 99;  // 99 columns left: 100 columns with the cursor's
  TransformDriver d;
  const int M = d.ComputeTransformSpan(r, 512);
  EXPECT_EQ(M, 100);
  EXPECT_EQ(d.State.SpanEnd, r.CursorColumnWord + 3);
  EXPECT_EQ(d.State.SpanStart, r.CursorColumnWord - 3 * 99);
  EXPECT_EQ(d.State.Nmax, 256);
}

// A windowed span ignores the limits and is centred on the cursor: 512 columns at 4 points each
// make 2048 points, 256 columns or 1024 words to either side. LargestPowerOfTwo stops at 16384,
// although 32768 would fit into 40000.
TEST(TransformDriver, WindowedSpanOnA700ColumnPlotAtCompression4) {
  TransformRequest r = LimitsRequest(100, 700, 4);
  r.Windowed = true;
  TransformDriver d;
  EXPECT_EQ(TransformDriver::LargestPowerOfTwo(700), 512);
  EXPECT_EQ(TransformDriver::LargestPowerOfTwo(40000), 16384);
  EXPECT_EQ(d.PointsPerColumn(r, 512), 4);
  EXPECT_EQ(d.ComputeTransformSpan(r, 512), 2048);
  EXPECT_EQ(d.State.InputAveraging, 1);
  EXPECT_EQ(d.State.SpanStart, r.CursorColumnWord - 256 * 4);
  EXPECT_EQ(d.State.SpanEnd, r.CursorColumnWord + 256 * 4);
}

TEST(TransformDriver, MeanRemovalAndNormalisation) {
  struct Case {
    const char* name;
    std::function<int(std::int64_t)> raw;  // by point
    int mean, exponent;
    std::vector<std::pair<int, int>> points;  // (index, word) after normalisation
  };
  // The second case has 1023 words of -32768 and one of 32764, so the mean rounds to -32704 and
  // the points become -64 and 65468. The latter does not fit 16 signed bits, so all are halved and
  // the exponent is 1. In the third, 400 can be doubled 6 times to 25600 but not a seventh time,
  // hence -6.
  const Case cases[] = {
      {"constant", [](std::int64_t) { return -1234; }, -1234 * 4, 0, {{0, 0}, {511, 0}}},
      {"one high word", [](std::int64_t k) { return k == 7 ? 8191 : -8192; }, -32704, 1, {{0, -32}, {7, 32734}}},
      {"alternating 100", [](std::int64_t k) { return k % 2 ? -100 : 100; }, 0, -6, {{0, 25600}, {1, -25600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformRequest r = LimitsRequest(1024, 1024);
    // With the cursor at word 0 and limits 0 to 1023, point k is scan k.
    r.CursorColumnWord = 0;
    r.LeftLimit = 0;
    r.RightLimit = 1023;
    FakeSource src(1, 1 << 20, [&](std::int64_t s, int) { return c.raw(s); });
    src.set_columns(r);
    TransformDriver d;
    ASSERT_EQ(d.PrepareInput(r, src), 0);
    EXPECT_EQ(d.State.Mean, c.mean);
    EXPECT_EQ(d.State.Exponent, c.exponent);
    for (const auto& [k, w] : c.points) EXPECT_EQ(d.Spectrum[static_cast<std::size_t>(k)].re, w) << k;
    EXPECT_EQ(d.State.Log2M, 10);
    EXPECT_EQ(d.State.RatioQ14, 16384);
    d.TransformPrepared();
    // Exponent 0 picks out the constant case, whose points are all zero; the transform must then
    // give exact zeros, with no rounding residue.
    if (c.exponent == 0) {
      for (int k = 0; k < 1024; ++k) ASSERT_EQ(d.Spectrum[static_cast<std::size_t>(k)], (ComplexPair{0, 0})) << k;
    }
  }
}

TEST(TransformDriver, FileGatheringAveragesScansOfTheChannelRoundedHalfAwayFromZero) {
  // Two channels, compression 3 (odd, so one point per column and three scans averaged).
  TransformRequest r = LimitsRequest(0, 1000, 3);
  // A column is 2 * 3 = 6 words, so word 60 is column 10 and the limits -2 to 1 cover scans 24 to
  // 35. Scans outside these return 9999, which would show up in the mean.
  r.ChannelCount = 2;
  r.Channel = 1;
  r.LeftLimit = -2;
  r.RightLimit = 1;
  r.CursorColumnWord = 2 * 3 * 10;
  // Channel 1's raw values by scan; channel 0 would spoil the mean if it were read.
  const std::vector<int> ch1 = {1, 2, 2, -1, -2, -2, 5, 5, 5, 0, 0, 1};
  FakeSource src(2, 1000, [&](std::int64_t s, int ch) {
    if (ch == 0) return 5000;
    const auto i = s - (10 - 2) * 3;
    return i >= 0 && i < 12 ? ch1[static_cast<std::size_t>(i)] : 9999;
  });
  TransformDriver d;
  ASSERT_EQ(d.PrepareInput(r, src), 0);
  ASSERT_EQ(d.State.PointCount, 4);
  // Points in word scale: 20/3 -> 7, -20/3 -> -7, 20, 4/3 -> 1; mean 21/4 -> 5.
  EXPECT_EQ(d.State.Mean, 5);
  // Less the mean the points are 2, -12, 15 and -4. The shift is taken from the driver, so the
  // test checks the values relative to its exponent. Negative points are multiplied because
  // shifting a negative number left was undefined before C++20.
  const int s = -d.State.Exponent;
  EXPECT_EQ(d.Spectrum[0].re, 2 << s);
  EXPECT_EQ(d.Spectrum[1].re, -12 * (1 << s));
  EXPECT_EQ(d.Spectrum[2].re, 15 << s);
  EXPECT_EQ(d.Spectrum[3].re, -4 * (1 << s));
}

TEST(TransformDriver, ColumnGatheringAtCompression1UsesTheRingWords) {
  TransformRequest r = LimitsRequest(8, 1000, 1);
  FakeSource src(1, 1 << 20, [](std::int64_t s, int) { return static_cast<int>(s % 8) * 3 - 10; });
  src.set_columns(r);
  TransformDriver d;
  ASSERT_EQ(d.PrepareInput(r, src), 0);
  EXPECT_EQ(src.reads, 0);
  // 2 x ((max >> 2) + (min >> 2)) of one scan's word is the word itself.
  std::int64_t sum = 0;
  // Scans 39996 to 40003 cover one whole period of the pattern, so the raw sum is 3 * 28 - 80 = 4
  // and the mean word 4 * 4 / 8 = 2.
  for (int k = 0; k < 8; ++k) sum += ((40000 - 4 + k) % 8) * 3 - 10;
  EXPECT_EQ(d.State.Mean, std::lround(sum * 4 / 8.0));
}

TEST(TransformDriver, SpectraMatchADoubleDft) {
  struct Case {
    const char* name;
    int M;
    std::function<double(int)> raw;
  };
  const Case cases[] = {
      {"FFT 1024, cosine on bin 16", 1024, [](int k) { return std::round(1000 * std::cos(2 * M_PI * 16 * k / 1024)); }},
      {"DFT 1000, sine on an offset", 1000,
       [](int k) { return std::round(1000 + 4000 * std::sin(2 * M_PI * 37 * k / 1000)); }},
      {"DFT 6666-long chirp span of two tones", 600,
       [](int k) { return std::round(3000 * std::cos(2 * M_PI * 5 * k / 600) + 900 * std::sin(2 * M_PI * 71 * k / 600)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformRequest r = LimitsRequest(c.M, c.M);
    r.CursorColumnWord = 0;
    r.LeftLimit = 0;
    r.RightLimit = c.M - 1;
    FakeSource src(1, 1 << 20, [&](std::int64_t s, int) { return static_cast<int>(c.raw(static_cast<int>(s))); });
    src.set_columns(r);
    TransformDriver d;
    ASSERT_EQ(d.Run(r, src), 0);
    std::vector<double> points;
    double mean = 0;
    // The reference repeats the driver's steps: raw values become words and the rounded mean is
    // subtracted. With an unrounded mean, bin 0 would differ by the rounding error times the point
    // count.
    for (int k = 0; k < c.M; ++k) mean += 4 * c.raw(k);
    mean = std::round(mean / c.M);
    EXPECT_EQ(d.State.Mean, mean);
    for (int k = 0; k < c.M; ++k) points.push_back(4 * c.raw(k) - mean);
    ExpectSpectrum(d, points, 0.002);
  }
}

TEST(TransformDriver, WindowedFftAppliesTheHalfWindowAndReusesLargerWindows) {
  // The limits are left empty: a windowed request takes its point count from the plot width, here
  // n2 at compression 1.
  auto request = [](int n2) {
    TransformRequest r = LimitsRequest(0, n2, 1);
    r.Windowed = true;
    return r;
  };
  auto raw = [](std::int64_t s, int) { return static_cast<int>(std::round(2000 * std::cos(2 * M_PI * 0.1 * double(s)))); };
  FakeSource src(1, 1 << 20, raw);
  Traced run;
  run.driver.State.WindowType = 3;
  TransformRequest big = request(1024);
  src.set_columns(big);
  ASSERT_EQ(run.driver.Run(big, src), 0);
  EXPECT_EQ(run.driver.Tables.WindowPoints(), 1024);

  // A 256-point FFT uses every 4th entry from entry 2.
  TransformRequest small = request(256);
  src.set_columns(small);
  run.progress.clear();
  // Only the preparation runs, so Spectrum still holds the windowed points for the loop below. No
  // W in the progress means the 1024-point window was reused.
  ASSERT_EQ(run.driver.PrepareInput(small, src), 0);
  EXPECT_EQ(run.progress.find('W'), std::string::npos) << run.progress;
  EXPECT_EQ(run.driver.Tables.WindowPoints(), 1024);
  const auto w = run.driver.Tables.Window(kx::WindowType::Hamming);
  std::vector<double> points;
  for (int k = 0; k < 256; ++k) {
    // The window is symmetric and stored from its centre outwards: points 127 and 128 both give j
    // = 0, points 0 and 255 both give 127. The entries used are thus 2, 6 and so on up to 510.
    const int j = k >= 128 ? k - 128 : 127 - k;
    const int word = 4 * raw(small.CursorColumnWord + k - 128, 0) - run.driver.State.Mean;
    const int normalised = word << -run.driver.State.Exponent;
    // Window entries carry 15 fraction bits, and the right shift rounds down, also for negative
    // products.
    const int expected = (normalised * w[static_cast<std::size_t>(2 + 4 * j)]) >> 15;
    ASSERT_EQ(run.driver.Spectrum[static_cast<std::size_t>(k)].re, expected) << k;
    // The reference is built from the points already windowed and rounded, so the comparison below
    // tests the transform alone.
    points.push_back(expected * std::ldexp(1.0, run.driver.State.Exponent));
  }
  run.driver.TransformPrepared();
  ExpectSpectrum(run.driver, points, 0.002);

  // A DFT afterwards builds the chirp, which takes the windows' storage.
  TransformRequest dft = LimitsRequest(300, 1024);
  src.set_columns(dft);
  run.progress.clear();
  ASSERT_EQ(run.driver.Run(dft, src), 0);
  EXPECT_EQ(run.progress.substr(0, 1), "C");
  EXPECT_EQ(run.driver.Tables.WindowPoints(), 0);
  EXPECT_EQ(run.driver.Tables.ChirpPoints(), 300);
}

TEST(TransformDriver, TablesAreRebuiltOnlyWhenTheyMustGrowOrThePaneWidthChanged) {
  Traced run;
  FakeSource src(1, 1 << 20, [](std::int64_t s, int) { return static_cast<int>(s % 13); });
  TransformRequest r = LimitsRequest(4096, 4096);
  src.set_columns(r);
  ASSERT_EQ(run.driver.Run(r, src), 0);
  EXPECT_EQ(run.progress[0], 'S');
  EXPECT_EQ(run.driver.View.S.MaxFrequencyCompression, 5);
  EXPECT_EQ(run.driver.View.S.FrequencyCompression, 5);
  // Set by hand so that a reset by the next run would be noticed.
  run.driver.View.S.FrequencyZoom = 2;
  run.progress.clear();
  ASSERT_EQ(run.driver.Run(r, src), 0);
  EXPECT_EQ(run.progress.find('S'), std::string::npos);
  EXPECT_EQ(run.driver.View.S.FrequencyZoom, 2);  // the same point count keeps the zoom

  // Fewer points fit into the tables already built, so they stay at 4096, but the changed point
  // count puts the zoom back to 1.
  TransformRequest smaller = LimitsRequest(1024, 1024);
  src.set_columns(smaller);
  run.progress.clear();
  ASSERT_EQ(run.driver.Run(smaller, src), 0);
  EXPECT_EQ(run.progress.find('S'), std::string::npos);
  EXPECT_EQ(run.driver.State.TableSize, 4096);
  EXPECT_EQ(run.driver.View.S.FrequencyZoom, 1);

  // A new pane width forces a rebuild, and the rebuild sizes the tables for the present 1024
  // points, so they shrink to 2048.
  smaller.PaneWidth = 400;
  run.progress.clear();
  ASSERT_EQ(run.driver.Run(smaller, src), 0);
  EXPECT_EQ(run.progress[0], 'S');
  EXPECT_EQ(run.driver.State.TableSize, 2048);
  EXPECT_EQ(run.driver.View.S.PaneColumns.size(), 402u);
}

// The first run gives the driver something to release. The second asks for more points, so that it
// must allocate and meets the injected failure. The failure is used up by that run: the same
// request then succeeds from an empty state.
TEST(TransformDriver, AllocationFailureReleasesTheTransform) {
  Traced run;
  FakeSource src(1, 1 << 20, [](std::int64_t s, int) { return static_cast<int>(s % 13); });
  TransformRequest r = LimitsRequest(1024, 1024);
  src.set_columns(r);
  ASSERT_EQ(run.driver.Run(r, src), 0);
  r = LimitsRequest(4096, 4096);
  src.set_columns(r);
  run.driver.fail_next_allocation();
  EXPECT_EQ(run.driver.Run(r, src), TransformDriver::kMessageNoMemory);
  EXPECT_EQ(run.driver.State.TableSize, 0);
  EXPECT_EQ(run.driver.State.TransformViewState, -2);
  EXPECT_TRUE(run.driver.Spectrum.empty());
  EXPECT_TRUE(run.driver.Tables.TwiddlePairs().empty());
  // The next transform builds everything again.
  run.progress.clear();
  ASSERT_EQ(run.driver.Run(r, src), 0);
  EXPECT_EQ(run.progress[0], 'S');
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// Small spans are edge cases: a single point less its own mean is zero, so there is no peak to put
// the cursor on, yet CursorX must not be negative. The power values number 1, 2 and 2 for the
// three spans.
TEST(TransformDriver, SpansOfOneToThreeColumnsTransformWithoutHarm) {
  for (const int columns : {1, 2, 3}) {
    SCOPED_TRACE(columns);
    TransformRequest r = LimitsRequest(columns, 1000);
    FakeSource src(1, 1 << 20, [](std::int64_t s, int) { return static_cast<int>(s % 5) * 700; });
    src.set_columns(r);
    TransformDriver d;
    ASSERT_EQ(d.Run(r, src), 0);
    EXPECT_EQ(d.State.PointCount, columns);
    EXPECT_EQ(d.View.S.Power.size(), static_cast<std::size_t>(columns / 2 + 1));
    EXPECT_GE(d.View.S.CursorX, 0);
  }
}

}  // namespace
}  // namespace kestraex
