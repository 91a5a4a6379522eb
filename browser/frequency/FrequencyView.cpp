/*
 * Maps spectrum bins to pixels and back. ComputePowerSpectrum supplies the powers kept in S.Power;
 * LayoutFrequencyPane decides which bins share a column and calls DrawSpectrum, which averages
 * them through ColumnPower and places them on the log scale in S.Thresholds. The readouts go the
 * other way, from the cursor position through CursorPower to an amplitude or level. The methods
 * share the state S, so the thresholds must match PaneHeight and TopPower before drawing, and the
 * pane must be drawn before the cursor is read.
 */
#include "browser/frequency/FrequencyView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestraex {

std::uint64_t RoundedQuotient(std::uint64_t sum, std::uint64_t count) {
  if (count == 0) return 0;
  if ((count & (count - 1)) == 0) {
    int shift = 0;
    while ((std::uint64_t{1} << shift) < count) ++shift;
    // A count of 1 leaves here because the next line would shift by -1.
    if (shift == 0) return sum;
    // The last bit shifted out is worth one half, so this also rounds half up: 10 / 4 gives 2 + 1
    // = 3.
    return (sum >> shift) + ((sum >> (shift - 1)) & 1);
  }
  const std::uint64_t q = sum / count, r = sum % count;
  return q + (2 * r >= count ? 1 : 0);
}

std::vector<std::uint32_t> ComputePowerSpectrum(std::span<const kx::ComplexPair> spectrum, int M, int smoothingIndex) {
  const int half = M / 2;
  std::vector<std::uint32_t> P(static_cast<std::size_t>(half) + 1);
  for (int k = 0; k <= half; ++k) {
    const auto& b = spectrum[static_cast<std::size_t>(k)];
    // Each square is at most 2^30, but two of them can reach 2^31, which int cannot hold; the
    // casts must come before the addition.
    P[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(b.re * b.re) + static_cast<std::uint32_t>(b.im * b.im);
  }
  // Bin 0 and, for even M, bin M/2 have no mirror bin. Quartering them here lets SquaredAmplitude
  // apply one factor to every bin.
  P[0] >>= 2;
  if (M % 2 == 0 && half > 0) P[static_cast<std::size_t>(half)] >>= 2;
  const int w = kSmoothingWidths[std::clamp(smoothingIndex, 1, 15)];
  if (w == 1) return P;
  const int h = w / 2;
  std::vector<std::uint32_t> out(P.size());
  // Sums over at most 49 bins of 32-bit powers: 64 bits hold them exactly.
  for (int k = 0; k <= half; ++k) {
    std::uint64_t sum = 0, weights = 0;
    for (int i = std::max(0, k - h); i <= std::min(half, k + h); ++i) {
      // An even width has no middle bin, so it spans w + 1 bins with the two end bins at half
      // weight: width 4 weighs 1, 2, 2, 2, 1.
      const std::uint64_t weight = (w % 2 == 0 && i != k - h && i != k + h) ? 2 : 1;
      sum += weight * P[static_cast<std::size_t>(i)];
      // Only bins that exist are counted, so the average is not pulled down at the ends: width 4
      // at bin 0 divides by 2 + 2 + 1 = 5.
      weights += weight;
    }
    out[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(RoundedQuotient(sum, weights));
  }
  return out;
}

double MeanPowerFrequency(std::span<const kx::ComplexPair> spectrum, int M, int inputAveraging, double sampleInterval) {
  double moment = 0, total = 0;
  for (int k = 1; k <= M / 2; ++k) {
    const auto& b = spectrum[static_cast<std::size_t>(k)];
    double p = static_cast<double>(b.re) * b.re + static_cast<double>(b.im) * b.im;
    if (M % 2 == 0 && k == M / 2) p *= 0.25;
    moment += k * p;
    total += p;
  }
  if (total <= 0) return 0.0;
  // moment / total is the mean bin number and the divisor is the span in seconds. Equal power in
  // bins 10 and 30 over one second gives 20 Hz.
  return moment / total / (static_cast<double>(inputAveraging) * M * sampleInterval);
}

// Thresholds rise by a constant ratio from 0.25 to the top, truncated to integers. Five rows and a
// top of 64 give a ratio of 4 and the thresholds 0, 1, 4, 16, 64.
std::vector<std::uint32_t> BuildLogScale(int rows, double topPower) {
  // The limit keeps the conversion defined when the top power exceeds 32 bits.
  const auto top = static_cast<std::uint32_t>(std::min(topPower, 4294967295.0));
  if (rows <= 1) return {top};  // a one-row pane: every power with data sits on it
  std::vector<std::uint32_t> t(static_cast<std::size_t>(rows));
  const double r = std::pow(topPower / 0.25, 1.0 / (rows - 1));
  for (int i = 0; i < rows - 1; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(0.25 * std::pow(r, i));
  t.back() = top;
  return t;
}

int RowOfPower(std::int64_t p, std::span<const std::uint32_t> thresholds, double topPower) {
  const int rows = static_cast<int>(thresholds.size());
  // Must come first: kNoData is negative and would turn into a huge value in the unsigned search
  // below.
  if (p == kNoData) return kNoDataRow;
  if (static_cast<double>(p) > topPower) return -1;
  if (p == 0 || rows <= 1) return rows - 1;
  // The top threshold is left out of the search, so whatever lies above the one before it lands on
  // row 0. With thresholds 0, 1, 4, 16, 64, power 10 finds index 3 and goes to row 1.
  const auto lower = thresholds.first(static_cast<std::size_t>(rows - 1));
  const auto i = static_cast<int>(std::lower_bound(lower.begin(), lower.end(), static_cast<std::uint64_t>(p),
                                                   [](std::uint32_t t, std::uint64_t v) { return t < v; }) -
                                  lower.begin());
  return rows - 1 - std::clamp(i, 1, rows - 1);
}

// Averages the bins of one column, counting only those within 0 .. M/2. With compression 4 and
// FirstBin -2, column 0 is the mean of bins 0 and 1.
std::int64_t FrequencyView::ColumnPower(int column) const {
  const int half = static_cast<int>(S.Power.size()) - 1;
  const int first = std::max(0, column * S.FrequencyCompression + S.FirstBin);
  const int last = std::min(half, column * S.FrequencyCompression + S.FirstBin + S.FrequencyCompression - 1);
  if (first > last) return kNoData;
  std::uint64_t sum = 0;
  for (int k = first; k <= last; ++k) sum += S.Power[static_cast<std::size_t>(k)];
  return static_cast<std::int64_t>(RoundedQuotient(sum, static_cast<std::uint64_t>(last - first + 1)));
}

namespace {
// Rounds towards minus infinity for positive b. Plain division would put a pixel just left of
// column 0 into column 0 instead of column -1.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

int FrequencyView::CenterBinAt(int x) const {
  const int half = std::max(1, S.PointCount / 2);
  const int fc = S.FrequencyCompression;
  const int c = FloorDiv(x - S.PaneOffset, std::max(1, S.ColumnPixels));
  if (c == 0 && S.FirstBin < 0) return (S.FirstBin + fc) / 2;
  // The max is the number of bins the column extends past M/2. With M/2 = 10, compression 4 and
  // FirstBin 0, column 2 holds bins 8 .. 10 and yields 8 + (4 - 1) / 2 = 9.
  return c * fc + S.FirstBin + (fc - std::max(0, (c + 1) * fc - half + S.FirstBin - 1)) / 2;
}

void FrequencyView::LayoutFrequencyPane(int newCompression, double binHz, int scrollBarHeight) {
  // Read before anything below changes, because CenterBinAt depends on the old column width,
  // compression and offset.
  const int b0 = CenterBinAt(S.CursorX);
  const int half = std::max(1, S.PointCount / 2);
  const int width = std::max(1, S.PaneWidth);
  S.ColumnPixels = (width / half) * S.FrequencyZoom;
  if (S.ColumnPixels == 0) S.ColumnPixels = S.FrequencyZoom;
  if (newCompression > 0) S.FrequencyCompression = newCompression;
  const int fc = S.FrequencyCompression;
  const int n = std::min(half / fc + 1, width);
  S.ColumnCount = (S.FrequencyZoom == 1 || n == width) ? (n - 1) / S.FrequencyZoom + 1 : (width - 1) / S.ColumnPixels + 1;
  const int excess = S.ColumnCount * S.ColumnPixels - width;
  // Columns wider than the pane are cut on both sides: 257 columns of 2 pixels in 512 leave an
  // excess of 2 and an offset of -1.
  S.PaneOffset = excess >= 1 ? -(excess / 2) : 0;
  S.PaneRight = std::min(S.ColumnCount * S.ColumnPixels + S.PaneOffset - 1, width - 1);
  int bPrime = std::clamp(b0 - fc / 2, 1 - fc, half);
  // Puts the column that starts at bPrime in the middle of the pane.
  if (newCompression != 0) S.FirstBin = bPrime - (S.ColumnCount / 2) * fc;
  // From this first bin the last column starts exactly at bin M/2.
  S.MaxFirstBin = half - (S.ColumnCount - 1) * fc;
  if (S.FirstBin > S.MaxFirstBin) {
    S.FirstBin = S.MaxFirstBin;
    bPrime = b0;  // the cursor's bin then starts its column
  }
  // Drops whole empty columns on the left but keeps the bins' grouping: with compression 4, -10
  // becomes -2.
  if (S.FirstBin < 0) S.FirstBin = -((-S.FirstBin) % fc);
  const double span = 32.0 * binHz;
  const int p = span > 0 ? static_cast<int>(std::floor(std::log10(span))) + 1 : 0;
  // Aims at three significant digits for a span of 32 bins: 31.25 Hz has two digits before the
  // point and gets one decimal.
  S.LabelDecimals = std::max(0, 3 - p);
  const bool bar = (fc != S.MaxFrequencyCompression || S.FrequencyZoom >= 2);
  if (bar != S.ScrollBarShown && (!bar || S.PaneHeight > scrollBarHeight)) {
    S.ScrollBarShown = bar;
    S.PaneHeight += bar ? -scrollBarHeight : scrollBarHeight;
    // The bar changes the number of pixel rows, so the thresholds must be rebuilt before
    // DrawSpectrum uses them.
    RebuildLogScale();
  }
  DrawSpectrum(newCompression == 0);
  if (newCompression != 0) {
    S.CursorX = std::max(0, (bPrime - S.FirstBin) * S.ColumnPixels / fc + S.PaneOffset);
    // Valid only after DrawSpectrum has refilled PaneColumns, whose index 0 stands for x = -1.
    S.CursorY = S.PaneColumns[static_cast<std::size_t>(std::min(S.CursorX, width) + 1)];
  }
}

void FrequencyView::DrawSpectrum(bool findPeak) {
  const int width = std::max(1, S.PaneWidth);
  if (S.Thresholds.empty()) RebuildLogScale();
  S.PaneColumns.assign(static_cast<std::size_t>(width) + 2, static_cast<std::int16_t>(kNoDataRow));
  // Lower than kNoData, so the first column is taken even when it has no bins; the strict
  // comparison below keeps the leftmost of equal peaks.
  std::int64_t best = -2;
  int bestX = 0;
  // One column beyond each edge is computed too, filling the entries at x = -1 and x = width where
  // columns reach them.
  for (int c = -1; c <= S.ColumnCount; ++c) {
    const std::int64_t p = ColumnPower(c);
    const int y = RowOfPower(p, S.Thresholds, S.TopPower);
    for (int j = 0; j < S.ColumnPixels; ++j) {
      const int x = c * S.ColumnPixels + S.PaneOffset + j;
      if (x >= -1 && x <= width) S.PaneColumns[static_cast<std::size_t>(x + 1)] = static_cast<std::int16_t>(y);
    }
    if (c >= 0 && c < S.ColumnCount && p > best) {
      best = p;
      bestX = c * S.ColumnPixels + S.PaneOffset;
    }
  }
  if (findPeak) S.CursorX = std::clamp(bestX, 0, width - 1);
  if (S.CursorX >= 0) S.CursorY = S.PaneColumns[static_cast<std::size_t>(std::min(S.CursorX, width) + 1)];
}

double FrequencyView::CursorPower() const {
  const int rows = static_cast<int>(S.Thresholds.size());
  const int column = FloorDiv(S.CursorX - S.PaneOffset, std::max(1, S.ColumnPixels));
  double p = static_cast<double>(ColumnPower(column));
  const int curve = S.CursorX >= 0 && S.CursorX <= S.PaneWidth ? S.PaneColumns[static_cast<std::size_t>(S.CursorX + 1)] : kNoDataRow;
  int d = curve - S.CursorY;
  // Covers a curve above the top as well as a column without bins: the cursor's height alone then
  // sets the power, from TopPower at row 0 down to 0.25 at the bottom.
  if (curve < 0) {
    p = S.TopPower;
    d = -S.CursorY;
  }
  if (p <= 0) p = 0.25;
  // A one-row pane has no step between rows.
  const double step = rows > 1 ? static_cast<double>(d) / (rows - 1) : 0.0;
  // With five rows and a top of 64 one row is a factor of 4, so a cursor one row above a curve of
  // power 10 reads 40.
  return p * std::pow(S.TopPower / 0.25, step);
}

double FrequencyView::SquaredAmplitude(double power, int exponent) const {
  const double M = S.PointCount;
  return power * std::ldexp(1.0, 2 * (exponent + 1)) / (M * M);
}

double FrequencyView::MagnitudeEngineering(int exponent, double slope) const {
  const double p = CursorPower();
  if (p <= 0.25) return 0.0;
  return std::sqrt(SquaredAmplitude(p, exponent)) * 0.25 * std::fabs(slope);
}

double FrequencyView::LevelDb(int exponent) const {
  const double V = SquaredAmplitude(CursorPower(), exponent);
  if (V <= 0) return -std::numeric_limits<double>::infinity();
  // V is already squared, so 10 times the logarithm gives the usual 20 log10 of an amplitude
  // ratio.
  return 10.0 * std::log10(V / S.ReferencePower);
}

void FrequencyView::ScaleDb(int exponent) {
  const int bottom = static_cast<int>(S.Thresholds.size()) - 1;
  if (S.CursorY < bottom) {
    // CursorPower needs the old top and the old curve, so it runs before either is replaced.
    S.TopPower = CursorPower();
    S.ReferencePower = SquaredAmplitude(S.TopPower, exponent);
    if (!(S.ReferencePower > 0)) ResetDbScale();
  } else {
    ResetDbScale();
  }
  const bool scaled = S.TopPower != kDefaultTopPower || S.ReferencePower != 1.0;
  RebuildLogScale();
  DrawSpectrum(false);
  // Comes after DrawSpectrum, which sets CursorY back to the curve.
  if (scaled) S.CursorY = 0;  // the cursor's level is the new top
}

bool FrequencyView::ScrollFrequencyBins(int delta, bool scrollLock, double binHz, int scrollBarHeight) {
  if (S.FrequencyCompression >= S.MaxFrequencyCompression && S.FrequencyZoom == 1) return false;
  // MaxFirstBin can lie below the lower limit, and std::clamp requires ordered bounds.
  const int target = std::clamp(S.FirstBin + delta, 1 - S.FrequencyCompression, std::max(S.MaxFirstBin, 1 - S.FrequencyCompression));
  if (target == S.FirstBin) return false;
  S.FirstBin = target;
  // With -1 the layout centres on the bin that the new FirstBin puts under the cursor, so the
  // final FirstBin can differ from the target.
  LayoutFrequencyPane(scrollLock ? -1 : 0, binHz, scrollBarHeight);
  return true;
}

// Undoes zoom before adding compression, and ExpandFrequency works in the reverse order, so a
// valid pair never has both above 1.
void ShrinkFrequency(int* compression, int* zoom, int maxCompression) {
  if (*zoom > 1) {
    --*zoom;
  } else if (*compression < maxCompression) {
    ++*compression;
  }
}

void ExpandFrequency(int* compression, int* zoom) {
  if (*compression >= 2) {
    --*compression;
  } else if (*zoom < 4) {
    ++*zoom;
  }
}

int CheckFrequencyCompression(int compression, int zoom, int maxCompression) {
  if (compression > maxCompression) return 80;
  if (compression < 1) return 36;
  if (zoom < 1 || zoom > 4) return 81;
  if (compression >= 2 && zoom >= 2) return 82;
  return 0;
}

std::uint16_t EncodeTransformDisplay(int compression, int zoom, int smoothingIndex, bool* firstBinReset) {
  // Zoom 4, 3, 2 take codes 0, 1, 2 and compressions 1 .. 13 take 3 .. 15. Compression 5 with
  // smoothing index 3 gives 7 + 48 = 0x37; compression 20 is stored as 15 and decodes as 13.
  int code = zoom == 1 ? compression + 2 : 4 - zoom;
  const bool reset = zoom == 1 && code > 15;
  if (reset) code = 15;
  if (firstBinReset) *firstBinReset = reset;
  return static_cast<std::uint16_t>(code | (std::clamp(smoothingIndex, 0, 15) << 4));
}

void DecodeTransformDisplay(std::uint16_t code, int* compression, int* zoom, int* smoothingIndex) {
  const int c = code & 15;
  if (c > 2) {
    *compression = c - 2;
    *zoom = 1;
  } else {
    *compression = 1;
    *zoom = 4 - c;
  }
  *smoothingIndex = (code >> 4) & 15;
}

}  // namespace kestraex
