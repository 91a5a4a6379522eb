/*
 * Takes screen columns or sample words through a fixed-point forward transform to the displayed
 * spectrum. Run calls PrepareInput, which chooses the span, sizes the buffers, gathers the points,
 * removes their mean and may apply a window; TransformPrepared then transforms, symmetrises and
 * draws. A power-of-two count uses the FFT, other counts the chirp-z tables. State.Exponent
 * follows the data through these stages: a true value is the stored one times 2^Exponent. A
 * TableSize of 0 makes the next PrepareInput allocate.
 */
#include "browser/frequency/TransformDriver.h"

#include "browser/transform/FixedFft.h"

#include <algorithm>
#include <new>

namespace kestraex {

namespace {

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// sum / count rounded half away from zero.
std::int64_t DivideRounded(std::int64_t sum, std::int64_t count) {
  // Division truncates towards zero, so the half is added in the direction of the sum: -7 / 2
  // becomes -8 / 2 = -4. The count must be positive.
  return (sum >= 0 ? sum + count / 2 : sum - count / 2) / count;
}

}  // namespace

TransformDriver::TransformDriver() = default;

// Keeps a copy besides the one given to Tables, because ReleaseTransform replaces Tables and has
// to attach the sink again.
void TransformDriver::set_progress_sink(kx::TransformTables::ProgressSink sink) {
  m_progress = sink;
  Tables.set_progress_sink(std::move(sink));
}

void TransformDriver::set_message_sink(kx::TransformTables::MessageSink sink) {
  m_message = sink;
  Tables.set_message_sink(std::move(sink));
}

int TransformDriver::LargestPowerOfTwo(int width) {
  int n = 1;
  while (n * 2 <= width && n < kMaxPoints) n *= 2;
  return n;
}

// Chooses how many transform points one screen column supplies. Doubling stops at the lowest set
// bit of Compression, so the result divides it exactly: compression 12 allows at most 4 points,
// each averaging 3 scans.
int TransformDriver::PointsPerColumn(const TransformRequest& r, int n2) const {
  const int n = r.Windowed ? n2 : r.RightLimit - r.LeftLimit + 1;
  int limit = 8192, cap = 0x1FFF / std::max(r.PlotWidth, 1) + 1;
  // A power-of-two column count stays one when multiplied by f, so it may grow up to kMaxPoints;
  // other counts stop at 8192.
  if (r.Windowed || n == n2) {
    limit = kMaxPoints;
    cap = kMaxPoints / n2;
  }
  int f = 1;
  while (f < cap && 2 * f * n <= limit && (f & r.Compression) == 0) f *= 2;
  return f;
}

// Sets the span, averaging and Nmax in State and returns the point count. Positions are in sample
// words, where one scan takes ChannelCount words.
int TransformDriver::ComputeTransformSpan(const TransformRequest& r, int n2) {
  const std::int64_t wordsPerColumn = static_cast<std::int64_t>(r.ChannelCount) * r.Compression;
  auto columnWord = [&](int column) { return r.CursorColumnWord + (column - r.CursorColumn) * wordsPerColumn; };
  int M = 0;
  if (!r.Windowed && r.TimeMarkerOn) {
    // Columns from the cursor's column to the marker's, negative when the marker is left of the cursor.
    const std::int64_t delta = r.TimeMarkerWord - r.CursorColumnWord;
    // Rounds down, so a marker one word left of the cursor's column is already in column -1 and
    // the span has two columns.
    const std::int64_t markerOffset = delta >= 0 ? delta / wordsPerColumn : -((-delta + wordsPerColumn - 1) / wordsPerColumn);
    const bool markerLeft = markerOffset < 0;
    const std::int64_t count = markerLeft ? -markerOffset + 1 : markerOffset + 1;
    std::int64_t f = 1;
    // Rounded up so that M stays within 8192. For 16385 columns f is 3 and M is 5461, which uses
    // 16383 columns and leaves two out.
    if (count > 8192) f = (count + 8191) / 8192;
    M = static_cast<int>(count / f);
    State.InputAveraging = static_cast<int>(r.Compression * f);
    const std::int64_t spanWords = f * M * wordsPerColumn;
    if (markerLeft) {
      // A span to the left is anchored at the end of the cursor's column, so columns left out by
      // the division are lost at the marker's end.
      State.SpanEnd = r.CursorColumnWord + wordsPerColumn;
      State.SpanStart = State.SpanEnd - spanWords;
    } else {
      State.SpanStart = r.CursorColumnWord;
      State.SpanEnd = State.SpanStart + spanWords;
    }
    m_first_column = 0;
  } else {
    const int left = r.Windowed ? -n2 / 2 : r.LeftLimit;
    const int right = r.Windowed ? n2 / 2 - 1 : r.RightLimit;
    const int n = right - left + 1;
    const int f = PointsPerColumn(r, n2);
    State.InputAveraging = r.Compression / f;
    M = n * f;
    State.SpanStart = columnWord(left);
    State.SpanEnd = State.SpanStart + n * wordsPerColumn;
    m_first_column = left;
  }
  if (IsPowerOfTwo(M)) {
    State.Nmax = M;
  } else {
    // The chirp-z convolution needs at least 2M - 1 points to avoid wrapping around: M = 1000
    // takes 2048.
    State.Nmax = 1;
    while (State.Nmax < 2 * M - 1) State.Nmax *= 2;
  }
  return M;
}

void TransformDriver::allocate(int tableSize, int paneWidth) {
  if (m_fail_allocation) {
    // Clears itself, so only the next allocation fails.
    m_fail_allocation = false;
    throw std::bad_alloc();
  }
  const auto S = static_cast<std::size_t>(tableSize);
  Spectrum.assign(S, ComplexPair{});
  SavedSpectrum.assign(S / 2 + 1, ComplexPair{});
  View.S.Power.assign(S / 2 + 1, 0);
  View.S.PaneColumns.assign(static_cast<std::size_t>(paneWidth) + 2, 0);
  Tables.BuildSineTables(tableSize);
  // Recorded last: if an assignment above throws, the size does not claim buffers that were never
  // completed.
  State.TableSize = tableSize;
  State.PaneWidth = paneWidth;
}

void TransformDriver::ReleaseTransform() {
  // Marks a live view as released. PrepareInput treats values below 1 as having no tables, and its
  // test for -1 does not match this value.
  if (State.TransformViewState > 0) State.TransformViewState = -2;
  State.TableSize = 0;
  State.SpectrumSaved = false;
  Spectrum = {};
  SavedSpectrum = {};
  View.S.Power = {};
  View.S.PaneColumns = {};
  View.S.Thresholds = {};
  View.S.CursorX = kParkedCursor;
  m_points = {};
  Tables = kx::TransformTables{};
  // The new Tables object knows nothing of the sinks set earlier, so the kept copies are handed
  // over.
  Tables.set_progress_sink(m_progress);
  Tables.set_message_sink(m_message);
}

int TransformDriver::Run(const TransformRequest& r, TransformSource& source) {
  const int message = PrepareInput(r, source);
  if (message == 0) TransformPrepared();
  return message;
}

int TransformDriver::PrepareInput(const TransformRequest& r, TransformSource& source) {
  const int n2 = LargestPowerOfTwo(r.PlotWidth);
  const int M = ComputeTransformSpan(r, n2);
  State.SpectrumSaved = false;
  // Without a live view the buffers are not relied on; 0 forces the allocation below.
  if (State.TransformViewState < 1) State.TableSize = 0;
  try {
    if (State.Nmax > State.TableSize || r.PaneWidth != State.PaneWidth) {
      if (State.TableSize != 0) ReleaseTransform();
      // The minimum of 2048 lets later, smaller transforms reuse the buffers while the pane width
      // stays the same.
      allocate(std::max(State.Nmax, 2048), r.PaneWidth);
    }
    m_points.assign(static_cast<std::size_t>(M), 0);
  } catch (const std::bad_alloc&) {
    // Leaves TableSize at 0, so a later attempt allocates from the start. The span fields have
    // already changed by then.
    ReleaseTransform();
    return kMessageNoMemory;
  }

  State.TransformMode = r.Windowed ? 1 : 0;
  auto& view = View.S;
  // The smallest compression that shows the whole spectrum at one pixel per column: M/2 = 1024 in
  // 600 pixels gives 2, hence 513 columns.
  view.MaxFrequencyCompression = (M / 2) / std::max(r.PaneWidth, 1) + 1;
  // A file reopened in the transform view keeps its restored zoom and compression for the first transform.
  if (M != m_last_point_count && State.TransformViewState != -1) {
    view.FrequencyZoom = 1;
    view.FrequencyCompression = view.MaxFrequencyCompression;
  }
  // A reallocation above has turned a live view's state to -2, so it resets the DB scale just as a
  // change of channel does.
  if (State.TransformViewState < 1 || r.Channel != State.TransformChannel) {
    View.ResetDbScale();
    view.Thresholds.clear();
  }
  // Compared before PaneHeight is overwritten below. Empty thresholds are rebuilt when the
  // spectrum is shown.
  if (view.PaneHeight != r.PaneHeight) view.Thresholds.clear();
  view.PointCount = M;
  view.PaneWidth = r.PaneWidth;
  view.PaneHeight = r.PaneHeight;
  m_bin_hz = 1.0 / (static_cast<double>(M) * State.InputAveraging * r.SampleInterval);
  m_scroll_bar_height = r.ScrollBarHeight;
  m_last_point_count = M;
  State.TransformChannel = r.Channel;
  State.PointCount = M;
  State.ScreenCompression = r.Compression;
  State.IsPowerOfTwo = IsPowerOfTwo(M);

  if (!State.IsPowerOfTwo && Tables.ChirpPoints() != M) {
    // Spectrum is passed in here, so this must precede removeMeanAndNormalise, which puts the
    // input points there.
    Tables.BuildChirp(M, Spectrum);
    progress('D');
  }

  gather(r, source);
  removeMeanAndNormalise();
  if (State.IsPowerOfTwo && r.Windowed) {
    // A larger window table also serves smaller counts, since applyWindow steps through it.
    if (M > Tables.WindowPoints()) Tables.BuildWindowTables(M);
    applyWindow();
  }
  return 0;
}

void TransformDriver::TransformPrepared() {
  const int M = State.PointCount;
  const int S = State.TableSize;
  if (State.IsPowerOfTwo) {
    progress('F');
    State.Exponent += kx::FixedFft(static_cast<std::int16_t>(M), Spectrum.data(), Tables.TwiddlePairs().data(),
                                   static_cast<std::uint16_t>(S));
  } else {
    // The forward transform uses the chirp unconjugated, so a conjugated one is turned back first.
    if (Tables.ChirpConjugated()) Tables.ConjugateChirp();
    State.Exponent += Tables.ChirpZDft(Spectrum.data()) + Tables.ChirpFilterExponent();
  }
  progress('A');
  symmetrise();
  ShowSpectrum();
  State.TransformViewState = 1;
}

void TransformDriver::ShowSpectrum() {
  // Once an inverse has saved the spectrum, the display reads the saved bins 0 .. M/2;
  // ComputePowerSpectrum needs no others.
  const auto& source = State.SpectrumSaved ? SavedSpectrum : Spectrum;
  View.S.Power = ComputePowerSpectrum(source, State.PointCount, View.S.SmoothingIndex);
  if (View.S.Thresholds.empty()) View.RebuildLogScale();
  View.LayoutFrequencyPane(0, m_bin_hz, m_scroll_bar_height);
  progress(' ');
}

void TransformDriver::gather(const TransformRequest& r, TransformSource& source) {
  const int M = State.PointCount;
  // With one or two scans per point, a column's minimum and maximum words are enough to form the
  // average, so no samples need reading. A span set by the time marker is read from sample words
  // instead.
  const bool fromColumns = (r.Compression == 1 || (r.Compression == 2 && State.InputAveraging == 2)) &&
                           (r.Windowed || !r.TimeMarkerOn);
  if (fromColumns) {
    for (int k = 0; k < M; ++k) {
      const auto [minWord, maxWord] = source.ColumnWords(m_first_column + k);
      const int hi = static_cast<std::int16_t>(maxWord) >> 2;
      const int lo = static_cast<std::int16_t>(minWord) >> 2;
      // Twice the sum of the two shifted values is their mean in sample-word scale: words 400 and
      // 408 give 2 * (102 + 100) = 404.
      m_points[static_cast<std::size_t>(k)] = 2 * (hi + lo);
    }
    return;
  }
  // Averaging reaches millions of scans at high compressions: sum in 64 bits.
  const std::int64_t step = r.ChannelCount;
  // Runs on through all points without a reset; each step moves one scan ahead on the same
  // channel.
  std::int64_t word = State.SpanStart + r.Channel;
  for (int k = 0; k < M; ++k) {
    std::int64_t sum = 0;
    for (int a = 0; a < State.InputAveraging; ++a, word += step)
      sum += static_cast<std::int16_t>(source.SampleWord(word) & 0xFFFC);
    m_points[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(DivideRounded(sum, State.InputAveraging));
  }
}

void TransformDriver::removeMeanAndNormalise() {
  const int M = State.PointCount;
  std::int64_t sum = 0;
  for (int k = 0; k < M; ++k) sum += m_points[static_cast<std::size_t>(k)];
  State.Mean = static_cast<int>(DivideRounded(sum, M));
  int lo = 0, hi = 0;
  for (int k = 0; k < M; ++k) {
    const int v = m_points[static_cast<std::size_t>(k)] - State.Mean;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Differences from the mean can need 17 bits, for example 32764 - (-20000) = 52764. Those are
  // halved and the exponent records it; otherwise the block is shifted up and the exponent is
  // negative.
  if (lo >= -32768 && hi <= 32767) {
    for (int k = 0; k < M; ++k)
      Spectrum[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>(m_points[static_cast<std::size_t>(k)] - State.Mean), 0};
    State.Exponent = -kx::NormaliseBlock(Spectrum.data(), M);
  } else {
    for (int k = 0; k < M; ++k)
      Spectrum[static_cast<std::size_t>(k)] = {static_cast<std::int16_t>((m_points[static_cast<std::size_t>(k)] - State.Mean) >> 1), 0};
    State.Exponent = 1;
  }
  State.Log2M = 0;
  while ((2 << State.Log2M) <= M) ++State.Log2M;
  // M relative to the power of two at or below it, with 16384 as 1: M = 1000 has Log2M 9 and gives
  // 32000, about 1.95.
  State.RatioQ14 = static_cast<int>((static_cast<std::int64_t>(M) * 16384) >> State.Log2M);
}

void TransformDriver::applyWindow() {
  progress('M');
  const int M = State.PointCount;
  const int step = Tables.WindowPoints() / M;
  const auto w = Tables.Window(static_cast<kx::WindowType>(State.WindowType));
  for (int j = 0; j < M / 2; ++j) {
    // The table runs from the window's centre outwards, and step / 2 picks the middle of each
    // group: 4096 table points for M = 1024 read entries 2, 6, 10 and so on.
    const int c = w[static_cast<std::size_t>(step / 2 + j * step)];
    auto& upper = Spectrum[static_cast<std::size_t>(M / 2 + j)].re;
    auto& lower = Spectrum[static_cast<std::size_t>(M / 2 - 1 - j)].re;
    // The factors are fractions of 32768, so the shift by 15 brings the product back to the
    // sample's scale.
    upper = static_cast<std::int16_t>((upper * c) >> 15);
    lower = static_cast<std::int16_t>((lower * c) >> 15);
  }
}

void TransformDriver::symmetrise() {
  const int M = State.PointCount;
  // Real input makes bin M - k the conjugate of bin k, up to rounding, so averaging the pair
  // reduces that error. Bin 0 and, for even M, bin M/2 are their own partners and stay out: M = 8
  // handles k = 1 .. 3.
  for (int k = 1; k <= (M + 1) / 2 - 1; ++k) {
    auto& a = Spectrum[static_cast<std::size_t>(k)];
    const auto& b = Spectrum[static_cast<std::size_t>(M - k)];
    a.re = kx::AverageEven(a.re, b.re);
    const auto im = static_cast<std::int32_t>(kx::RoundShiftEven(static_cast<std::int64_t>(a.im) - b.im, 1));
    // -32768 has no positive counterpart in 16 bits, so its conjugate could not be stored.
    a.im = static_cast<std::int16_t>(im == -32768 ? -32767 : im);
  }
}

}  // namespace kestraex
