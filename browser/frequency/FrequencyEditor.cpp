/*
 * Erases parts of a computed spectrum and turns the spectrum back into a waveform. Both work on
 * the driver's shared state: the first inverse keeps a copy of the spectrum and then overwrites
 * the working array with samples, after which edits go to the copy and later inverses start from
 * it. InverseResult holds the raw samples with their shift and mean, and scales them when a column
 * or marker value is asked for.
 */
#include "browser/frequency/FrequencyEditor.h"

#include "browser/transform/FixedFft.h"

#include <algorithm>

namespace kestraex {

namespace {
// Rounds down for a positive divisor, where plain division rounds toward zero: -1 by 4 gives -1,
// so a position left of the pane does not land in column 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

void EditSpectrum(TransformDriver& d, SpectrumEdit mode) {
  auto& v = d.View.S;
  const int half = d.State.PointCount / 2;
  const int c = FloorDiv(v.CursorX - v.PaneOffset, std::max(1, v.ColumnPixels));
  // One screen column covers FrequencyCompression bins. Column 5 with compression 4 and first bin
  // 12 covers bins 32 to 35. The high pass then clears 0 to 31, the low pass 36 to half, and
  // otherwise just the column itself goes.
  const int first = c * v.FrequencyCompression + v.FirstBin;
  const int last = first + v.FrequencyCompression - 1;
  int from = first, to = last;
  if (mode == SpectrumEdit::HighPass) {
    from = 0;
    to = first - 1;
  } else if (mode == SpectrumEdit::LowPass) {
    from = last + 1;
    to = half;
  }
  if (from <= 0) d.State.Mean = 0;  // an empty range from bin 0 still counts
  auto& bins = d.State.SpectrumSaved ? d.SavedSpectrum : d.Spectrum;
  const int bottom = static_cast<int>(v.Thresholds.size()) - 1;
  for (int k = std::max(0, from); k <= std::min(half, to); ++k) {
    bins[static_cast<std::size_t>(k)] = {};
    if (static_cast<std::size_t>(k) < v.Power.size()) v.Power[static_cast<std::size_t>(k)] = 0;
    const int column = FloorDiv(k - v.FirstBin, v.FrequencyCompression);
    for (int j = 0; j < v.ColumnPixels; ++j) {
      const int x = column * v.ColumnPixels + v.PaneOffset + j;
      // PaneColumns has one extra entry on the left, so x = -1 is stored at index 0. The last
      // threshold index marks a column without power.
      if (x >= -1 && x <= v.PaneWidth) v.PaneColumns[static_cast<std::size_t>(x + 1)] = static_cast<std::int16_t>(bottom);
    }
  }
  d.View.DrawSpectrum(false);
}

// Gives the message number of the first obstacle, or 0. At least two strips and one unused channel
// slot are needed.
int InverseRefusal(int stripCount, int channelCount, int channelSlots) {
  if (stripCount < 2) return 88;
  if (channelCount >= channelSlots) return 89;
  return 0;
}

InverseResult InverseTransform(TransformDriver& d) {
  auto& st = d.State;
  const int M = st.PointCount, half = M / 2;
  auto& X = d.Spectrum;
  if (!st.SpectrumSaved) {
    std::copy(X.begin(), X.begin() + half + 1, d.SavedSpectrum.begin());
    st.SpectrumSaved = true;
  } else {
    std::copy(d.SavedSpectrum.begin(), d.SavedSpectrum.begin() + half + 1, X.begin());
  }
  // Fills the upper half with conjugates of the lower, which makes the inverse real. The negative
  // of -32768 does not fit in 16 bits, so 32767 is used.
  for (int k = half + 1; k < M; ++k) {
    const auto& b = X[static_cast<std::size_t>(M - k)];
    X[static_cast<std::size_t>(k)] = {b.re, static_cast<std::int16_t>(b.im == INT16_MIN ? 32767 : -b.im)};
  }
  InverseResult r;
  r.RatioQ14 = st.RatioQ14;
  r.Start = st.SpanStart;
  r.End = st.SpanEnd;
  r.Averaging = st.InputAveraging;
  r.Points = M;
  r.Mean = st.Mean;
  r.IsPowerOfTwo = st.IsPowerOfTwo;
  int inverseExponent = 0;
  if (st.IsPowerOfTwo) {
    inverseExponent = kx::FixedFft(static_cast<std::int16_t>(-M), X.data(), d.Tables.TwiddlePairs().data(),
                                   static_cast<std::uint16_t>(st.TableSize));
  } else {
    // Conjugating twice would restore the forward tables, so the state is checked first.
    if (!d.Tables.ChirpConjugated()) d.Tables.ConjugateChirp();
    inverseExponent = d.Tables.ChirpZDft(X.data()) + d.Tables.ChirpFilterExponent();
  }
  // Joins the division by the length with the exponents of both transforms, so the samples stay
  // unscaled until they are read.
  r.Shift = st.Log2M - st.Exponent - inverseExponent;
  r.Waveform.resize(static_cast<std::size_t>(M));
  for (int k = 0; k < M; ++k) r.Waveform[static_cast<std::size_t>(k)] = X[static_cast<std::size_t>(k)].re;
  const auto [lo, hi] = std::minmax_element(r.Waveform.begin(), r.Waveform.end());
  const int minimum = M > 0 ? *lo : 0, maximum = M > 0 ? *hi : 0;
  // Halves mean and amplitude together until both extremes fit in 16 bits. Mean 1000 with a peak
  // of 40000 becomes 500 and 20000 after one halving, and Halvings records it.
  while (r.Mean + r.Scaled(minimum) <= -32769 || r.Mean + r.Scaled(maximum) >= 32766) {
    r.Mean >>= 1;
    ++r.Shift;
    ++r.Halvings;
  }
  return r;
}

std::int64_t InverseResult::Scaled(int v) const {
  // The caps keep the shifts defined and leave room for the product below: a 16-bit sample shifted
  // by 30 and multiplied by 16384 still fits in 64 bits.
  std::int64_t s = Shift >= 0 ? (static_cast<std::int64_t>(v) >> std::min(Shift, 62))
                              : (static_cast<std::int64_t>(v) << std::min(-Shift, 30));
  if (!IsPowerOfTwo) s = s * 16384 / RatioQ14;
  return s;
}

std::uint16_t InverseResult::Word(int point) const {
  // Rounds to the nearest multiple of 4, so 1001 gives 1000 and 1002 gives 1004. The upper limit
  // 32764 is the largest such multiple in 16 bits.
  const std::int64_t w = ((Scaled(Waveform[static_cast<std::size_t>(point)]) + Mean + 2) >> 2) << 2;
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int64_t>(w, -32768, 32764)));
}

// Returns the lowest and highest word of one screen column. If the column is only partly inside
// the transformed span, the low word is kNoDataWord and the high word is still real; entirely
// outside, both are kNoDataWord.
std::pair<std::uint16_t, std::uint16_t> InverseResult::ColumnWords(std::int64_t firstScan, int compression, int channelCount) const {
  const std::int64_t startScan = Start / channelCount, endScan = End / channelCount;
  int inside = 0;
  int lo = 1 << 20, hi = -(1 << 20);
  for (std::int64_t s = firstScan; s < firstScan + compression; ++s) {
    if (s < startScan || s >= endScan) continue;
    // Each point stands for Averaging scans: with 4, a scan 9 after the start belongs to point 2.
    const int point = static_cast<int>((s - startScan) / Averaging);
    if (point >= Points) continue;
    const int w = static_cast<std::int16_t>(Word(point));
    lo = std::min(lo, w);
    hi = std::max(hi, w);
    ++inside;
  }
  if (inside == 0) return {kNoDataWord, kNoDataWord};
  const auto maxWord = static_cast<std::uint16_t>(static_cast<std::int16_t>(hi));
  if (inside < compression) return {kNoDataWord, maxWord};
  return {static_cast<std::uint16_t>(static_cast<std::int16_t>(lo)), maxWord};
}

// The span includes Start and excludes End, both counted in words over all channels. Outside it,
// or past the last point, the result is -32768.
std::int32_t InverseResult::ValueAtMarker(std::int64_t markerWord, int channelCount) const {
  if (markerWord < Start || markerWord >= End) return -32768;
  const auto point = static_cast<int>((markerWord - Start) / (static_cast<std::int64_t>(Averaging) * channelCount));
  if (point >= Points) return -32768;
  return static_cast<std::int16_t>(Word(point));
}

}  // namespace kestraex
