/*
 * Fills a quarter wave of sines by repeated angle halving, derives the twiddles from it, and reads
 * or interpolates it for the windows and the chirp. BuildSineTables must run first, since it sizes
 * the buffers that the other builds write into. A chirp build makes w and then transforms its
 * conjugate into the filter; ChirpZDft uses both to compute an M-point DFT as a convolution by
 * FFTs of L points. Building windows or a chirp zeroes the other's point count, which empties its
 * spans.
 */
#include "browser/transform/TransformTables.h"

#include <algorithm>
#include <cstdlib>

#include "browser/transform/FixedFft.h"

namespace kx {

namespace {

constexpr std::int16_t kEmptyTag = static_cast<std::int16_t>(0x8000);
constexpr std::int64_t kOne31 = std::int64_t{1} << 31;

int log2_of(int v) {
  int n = 0;
  while ((1 << n) < v) ++n;
  return n;
}

// sqrt(x / 2) in Q31 for x in Q31 (the caller's halving, rounding half up).
std::int64_t half_root(std::uint64_t x) {
  // The largest argument, 2.0, is 2^32 and needs 33 bits. Capped, its root is 0xFFFFFFFF, and
  // (0xFFFFFFFF + 1) >> 1 = 0x80000000, exactly 1.0.
  if (x > 0xFFFFFFFFull) x = 0xFFFFFFFFull;
  return (static_cast<std::int64_t>(IntSqrt32(static_cast<std::uint32_t>(x))) + 1) >> 1;
}

// The cast turns 1.0 into INT32_MIN, which MulShiftRound with d = 1 reads as +1.0. The result
// 0x7FFF8000 rounds up to 0x8000, which int16 cannot hold, hence the cut to 0x7FFF.
std::int16_t to_q15(std::int64_t x31) {
  const std::int32_t scaled = MulShiftRound(static_cast<std::int32_t>(static_cast<std::uint32_t>(x31)), 65535, 0, 1);
  const std::int32_t r = RoundHigh(scaled);
  return static_cast<std::int16_t>(r == 0x8000 ? 0x7FFF : r);
}

// The factor 0xFFFE brings 1.0 down to 0x7FFF0000, which rounds to 32767, so this needs no clamp
// like the one in to_q15.
std::int16_t window_q15(std::int64_t v31) {
  return static_cast<std::int16_t>(
      RoundHigh(MulShiftRound(static_cast<std::int32_t>(static_cast<std::uint32_t>(v31)), 0xFFFE, 0, 1)));
}

}  // namespace

void TransformTables::BuildSineTables(int S) {
  progress('S');
  m_table_size = S;
  m_log2_table_size = log2_of(S);
  const int quarter = S / 4;
  m_sine.assign(quarter + 1, 0);
  m_sine[0] = 0;
  m_sine[quarter] = 0x80000000u;
  // Each pass fills the midpoints between entries e apart by sin x = sqrt((1 - cos 2x) / 2). The
  // cosine is the entry at quarter - 2i, a multiple of e, so an earlier pass has filled it. With S
  // = 16 and i = 2, c is 0, r is 0xB504F333 and the entry is 0x5A82799A, the sine of 45 degrees.
  for (int e = quarter; e >= 2; e /= 2) {
    const int h = e / 2;
    for (int i = h; i < quarter; i += e) {
      const int a = quarter - 2 * i;
      const std::int64_t c = a >= 0 ? std::int64_t{m_sine[a]} : -std::int64_t{m_sine[-a]};
      const auto one_minus_c = static_cast<std::uint32_t>(static_cast<std::uint64_t>(kOne31 - c));
      const std::uint64_t r = IntSqrt32(one_minus_c);
      m_sine[i] = static_cast<std::uint32_t>((r + 1) >> 1);
    }
  }
  m_twiddles.assign(S / 8 + 1, ComplexPair{});
  for (int i = 0; i <= S / 8; ++i) {
    // Stored negated because Q15 holds -1.0 but not +1.0: entry 0 is exactly (-32768, 0).
    m_twiddles[i].re = static_cast<std::int16_t>(-RoundHigh(m_sine[quarter - i]));
    m_twiddles[i].im = static_cast<std::int16_t>(-RoundHigh(m_sine[i]));
  }
  m_chirp.assign(S / 2, ComplexPair{});
  m_filter.assign(S / 2 + 1, ComplexPair{});
  m_windows.assign(2 * S, 0);
  m_window_points = 0;
  m_chirp_points = 0;
  m_chirp_length = 0;
  m_log2_chirp_length = 0;
  m_chirp_filter_exponent = 0;
  m_chirp_conjugated = false;
}

SineCosine TransformTables::sine_uncached(int index, int fraction) const {
  const int quarter = m_table_size / 4;
  SineCosine r;
  if (fraction == 0) {
    r.sin31 = m_sine[index];
    r.cos31 = m_sine[quarter - index];
  } else {
    // Taylor series around the table angle, Horner from the fourth order down.
    const int D = std::max(m_chirp_points, 1);
    // delta / 2^shift is the offset in radians: 102944 / 2^16 is about pi / 2, and the rest of the
    // shift divides by the S/4 steps of a quarter turn.
    std::int64_t delta = static_cast<std::int64_t>(std::abs(fraction)) * 102944 / D;
    if (fraction < 0) delta = -delta;
    const int shift = 16 + m_log2_table_size - 2;
    const std::int64_t sin_t = m_sine[index], cos_t = m_sine[quarter - index];
    const std::int64_t derivative[4] = {sin_t, cos_t, -sin_t, -cos_t};
    std::int64_t acc = 0;
    for (int k = 4; k >= 0; --k) acc = ((acc * delta) >> shift) / (k + 1) + derivative[k % 4];
    r.sin31 = acc;
    const std::int64_t s2 = (acc * acc) >> 31;
    // The root is never negative, which suits the cosine because SineAt has already folded the
    // angle into the first octant.
    r.cos31 = half_root(static_cast<std::uint64_t>(2 * (kOne31 - s2)));
  }
  r.sin15 = to_q15(r.sin31);
  r.cos15 = to_q15(r.cos31);
  return r;
}

// The angle is index + fraction / M table steps. Indexes above S/8 are mirrored at 45 degrees,
// where sine and cosine change places and the fraction changes sign, so the cache sees only the
// first octant. Its tags hold no M, so they are valid for one chirp build only.
SineCosine TransformTables::SineAt(int index, int fraction) {
  const bool swapped = index > m_table_size / 8;
  if (swapped) {
    index = m_table_size / 4 - index;
    fraction = -fraction;
  }
  SineCosine r;
  if (m_cache_enabled && !m_cache_tag.empty()) {
    const auto tag = static_cast<std::int16_t>(fraction);
    int slot = -1;
    for (int k = 0; k < 2 && slot < 0; ++k)
      if (m_cache_tag[2 * index + k] == tag) slot = 2 * index + k;
    if (slot >= 0) {
      r.sin15 = m_cache_sin[slot];
      r.cos15 = m_cache_cos[slot];
      // A hit restores only Q15 precision: the low 16 bits of the Q31 values are zero.
      r.sin31 = std::int64_t{r.sin15} << 16;
      r.cos31 = std::int64_t{r.cos15} << 16;
    } else {
      if (m_cache_tag[2 * index] == kEmptyTag) {
        slot = 2 * index;
      } else if (m_cache_tag[2 * index + 1] == kEmptyTag) {
        slot = 2 * index + 1;
      } else {
        if (m_message)
          m_message(kMessageSineCacheFull,
                    "Cannot save more than 2 sines in table at index " + std::to_string(index) + ".");
        // The first slot keeps its entry and the second is overwritten; the returned value is
        // still correct.
        slot = 2 * index + 1;
      }
      r = sine_uncached(index, fraction);
      m_cache_tag[slot] = tag;
      m_cache_sin[slot] = r.sin15;
      m_cache_cos[slot] = r.cos15;
    }
  } else {
    r = sine_uncached(index, fraction);
  }
  if (swapped) {
    std::swap(r.sin31, r.cos31);
    std::swap(r.sin15, r.cos15);
  }
  return r;
}

// windowPoints must be a power of two from 8 to S: the Bartlett slope takes 1/Mw as a shift, and
// the table index divisions must come out exact.
void TransformTables::BuildWindowTables(int Mw) {
  progress('W');
  m_window_points = Mw;
  m_chirp_points = 0;
  const bool cache = m_cache_enabled;
  // The windows need full Q31 cosines, which a cache hit would not give.
  m_cache_enabled = false;
  const int S = m_table_size;
  const int log2_mw = log2_of(Mw);
  const int half = S / 2;
  std::int16_t* bartlett = m_windows.data();
  std::int16_t* hanning = m_windows.data() + half;
  std::int16_t* hamming = m_windows.data() + 2 * half;
  std::int16_t* blackman = m_windows.data() + 3 * half;

  auto store = [&](int p, std::int64_t A, std::int64_t B) {
    const std::int64_t bart = static_cast<std::int64_t>(Mw - 1 - 2 * p) * (kOne31 >> log2_mw);
    const std::int64_t hann = A / 2 + 0x40000000;
    const auto a32 = static_cast<std::int32_t>(A);
    const auto b32 = static_cast<std::int32_t>(B);
    // Two calls apply the high and low halves of one 32-bit factor, giving 0.54 + 0.46 A here and
    // 0.42 + 0.5 A + 0.08 B for Blackman.
    const std::int64_t hamm = std::int64_t{MulShiftRound(a32, 0xEB85, 1, 0)} + MulShiftRound(a32, 0x1EB8, 17, 1) +
                              0x451EB852;
    const std::int64_t black = A / 2 + MulShiftRound(b32, 0xA3D7, 3, 0) + MulShiftRound(b32, 0x0A3D, 19, 1) +
                               0x35C28F5C;
    bartlett[p] = window_q15(bart);
    hanning[p] = window_q15(hann);
    hamming[p] = window_q15(hamm);
    blackman[p] = window_q15(black);
  };

  for (int i = 0; i < Mw / 8; ++i) {
    const std::int64_t cos2a = SineAt((2 * i + 1) * S / Mw, 0).cos31;
    std::int64_t cosa, sina;
    if (S > Mw) {
      const SineCosine sc = SineAt((2 * i + 1) * S / (2 * Mw), 0);
      cosa = sc.cos31;
      sina = sc.sin31;
    } else {
      // With S = Mw the angle falls halfway between table entries, so both values come from the
      // cosine of the doubled angle by the half-angle formulas.
      const std::int64_t c = m_sine[Mw / 4 - (2 * i + 1)];
      cosa = half_root(static_cast<std::uint64_t>(kOne31 + c));
      sina = half_root(static_cast<std::uint64_t>(kOne31 - c));
    }
    // One angle a serves four points, at a, 90 - a, 90 + a and 180 - a degrees. For Mw = 16, i = 0
    // fills entries 0, 3, 4 and 7, and i = 1 fills 1, 2, 5 and 6.
    store(i, cosa, cos2a);
    store(Mw / 4 - 1 - i, sina, -cos2a);
    store(Mw / 4 + i, -sina, -cos2a);
    store(Mw / 2 - 1 - i, -cosa, cos2a);
  }
  m_cache_enabled = cache;
}

std::span<const ComplexPair> TransformTables::Chirp() const {
  return {m_chirp.data(), static_cast<std::size_t>(m_chirp_points)};
}

std::span<const ComplexPair> TransformTables::ChirpFilter() const {
  // The point count decides, because BuildWindowTables leaves the old m_chirp_length in place.
  const std::size_t n = m_chirp_points == 0 ? 0 : static_cast<std::size_t>(m_chirp_length / 2 + 1);
  return {m_filter.data(), n};
}

std::span<const std::int16_t> TransformTables::Window(WindowType type) const {
  if (m_window_points == 0) return {};
  const std::size_t half = static_cast<std::size_t>(m_table_size / 2);
  const int index = static_cast<int>(type) - 1;
  if (index < 0 || index > 3) return {};
  return {m_windows.data() + index * half, half};
}

void TransformTables::BuildChirp(int M, std::span<ComplexPair> work) {
  progress('C');
  const int S = m_table_size;
  AllocateSineCache();
  m_window_points = 0;
  m_chirp_points = M;
  auto& w = m_chirp;
  w[0] = ComplexPair{32767, 0};
  for (int n = 1; n <= M / 2; ++n) {
    // w[n] is e^(-j pi n^2 / M), which repeats when n^2 grows by 2M. In table steps its angle is v
    // / M, split into the nearest index q and a remainder r of at most M/2 either way. For M = 5,
    // S = 16, n = 2: v = 32, q = 6, r = 2, so 6.4 steps or 144 degrees.
    const std::int64_t v = (static_cast<std::int64_t>(n) * n % (2 * M)) * (S / 2);
    const std::int64_t q = (v + M / 2) / M;
    const int r = static_cast<int>(v - q * M);
    const int qi = static_cast<int>(q);
    ComplexPair p;
    if (qi < S / 4) {
      const SineCosine sc = SineAt(qi, r);
      p = {sc.cos15, static_cast<std::int16_t>(-sc.sin15)};
    } else if (qi < S / 2) {
      const SineCosine sc = SineAt(S / 2 - qi, -r);
      p = {static_cast<std::int16_t>(-sc.cos15), static_cast<std::int16_t>(-sc.sin15)};
    } else if (qi < 3 * S / 4) {
      const SineCosine sc = SineAt(qi - S / 2, r);
      p = {static_cast<std::int16_t>(-sc.cos15), sc.sin15};
    } else {
      const SineCosine sc = SineAt(S - qi, -r);
      p = {sc.cos15, sc.sin15};
    }
    w[n] = p;
    // Replacing n by M - n adds pi M to the phase, apart from whole turns, which flips the sign
    // for odd M only.
    w[M - n] = (M % 2 != 0) ? ComplexPair{static_cast<std::int16_t>(-p.re), static_cast<std::int16_t>(-p.im)} : p;
  }
  m_chirp_length = 1;
  m_log2_chirp_length = 0;
  // L must reach 2M - 1 so that the circular convolution does not wrap into the M wanted points; M
  // = 5 gives 16.
  while (m_chirp_length < 2 * M - 1) {
    m_chirp_length <<= 1;
    ++m_log2_chirp_length;
  }
  m_chirp_filter_exponent = BuildChirpFilter(work);
  m_chirp_conjugated = false;
  ReleaseSineCache();
}

std::int16_t TransformTables::BuildChirpFilter(std::span<ComplexPair> work) {
  const int M = m_chirp_points, L = m_chirp_length;
  const auto& w = m_chirp;
  auto conj = [](ComplexPair p) { return ComplexPair{p.re, static_cast<std::int16_t>(-p.im)}; };
  work[0] = conj(w[0]);
  // Negative lags sit at the end of the array, which makes the sequence even. For M = 5 and L =
  // 16, entries 5 to 11 are the zero gap.
  for (int n = 1; n < M; ++n) work[n] = work[L - n] = conj(w[n]);
  for (int n = M; n <= L - M; ++n) work[n] = ComplexPair{};
  progress('F');
  const std::int16_t eH = FixedFft(static_cast<std::int16_t>(L), work.data(), m_twiddles.data(),
                                   static_cast<std::uint16_t>(m_table_size));
  progress('D');
  for (int k = 1; k < L / 2; ++k) {
    // An even input has equal bins k and L - k; averaging evens out their rounding, and only bins
    // 0 to L/2 are kept.
    work[k].re = AverageEven(work[k].re, work[L - k].re);
    work[k].im = AverageEven(work[k].im, work[L - k].im);
    if (work[k].im == INT16_MIN) work[k].im = -32767;  // so that conjugation can negate it
  }
  std::copy(work.begin(), work.begin() + L / 2 + 1, m_filter.begin());
  return eH;
}

// Because the filter's input is even, conjugating its bins equals rebuilding it from a conjugated
// chirp, so the exponent stays valid. A second call restores the forward direction.
void TransformTables::ConjugateChirp() {
  for (int n = 0; n < m_chirp_points; ++n) m_chirp[n].im = static_cast<std::int16_t>(-m_chirp[n].im);
  for (int k = 0; k <= m_chirp_length / 2; ++k) m_filter[k].im = static_cast<std::int16_t>(-m_filter[k].im);
  m_chirp_conjugated = !m_chirp_conjugated;
}

std::int16_t TransformTables::ChirpZDft(ComplexPair* data) {
  const int M = m_chirp_points, L = m_chirp_length;
  const auto S = static_cast<std::uint16_t>(m_table_size);
  const ComplexPair* w = m_chirp.data();
  const ComplexPair* H = m_filter.data();

  progress('M');
  int e = ComplexMultiply(static_cast<std::int16_t>(M), w, data);
  std::fill(data + M, data + L, ComplexPair{});
  progress('F');
  e += FixedFft(static_cast<std::int16_t>(L), data, m_twiddles.data(), S);

  // Both halves share one exponent: each half is halved as often as the other had to be.
  progress('M');
  const int half = L / 2;
  const int e1 = ComplexMultiply(static_cast<std::int16_t>(half), H, data);
  for (int i = 0; i < e1; ++i) HalvePairs(data + half, half);
  // Bin L/2 + i uses H[L/2 - i], the mirror image of the stored half, hence the backward stride.
  const int e2 = ComplexMultiply(static_cast<std::int16_t>(-half), H + half, data + half);
  for (int i = 0; i < e2; ++i) HalvePairs(data, half);
  e += e1 + e2;

  progress('F');
  e += FixedFft(static_cast<std::int16_t>(-L), data, m_twiddles.data(), S);
  // The inverse FFT leaves out the factor 1/L, which is applied here through the exponent.
  e -= m_log2_chirp_length;

  // Only the first M points are results. Doubling them first keeps more significant bits through
  // the last product.
  e -= NormaliseBlock(data, M);

  progress('M');
  e += ComplexMultiply(static_cast<std::int16_t>(M), w, data);
  progress(' ');
  return static_cast<std::int16_t>(e);
}

bool TransformTables::AllocateSineCache() {
  if (m_fail_cache_allocation) return false;
  const std::size_t slots = 2 * static_cast<std::size_t>(m_table_size / 4 + 1);
  m_cache_tag.assign(slots, kEmptyTag);
  m_cache_sin.assign(slots, 0);
  m_cache_cos.assign(slots, 0);
  // Seeds angle 0 with the values that to_q15 would give for sine 0 and cosine 1.
  m_cache_tag[0] = 0;
  m_cache_sin[0] = 0;
  m_cache_cos[0] = 0x7FFF;
  m_cache_enabled = true;
  return true;
}

void TransformTables::ReleaseSineCache() {
  m_cache_tag.clear();
  m_cache_sin.clear();
  m_cache_cos.clear();
  m_cache_tag.shrink_to_fit();
  m_cache_sin.shrink_to_fit();
  m_cache_cos.shrink_to_fit();
  m_cache_enabled = false;
}

}  // namespace kx
