// fmComplexFFT and fmRealFFT in single precision: self-sorting (Stockham) radix-4 stages, with one radix-2 stage
// when the size is an odd power of two, on separate real and imaginary arrays. Each stage reads one buffer and
// writes another in an order that leaves the result in natural order, so no bit-reversal pass is needed.
#include "math/analysis/Analysis.h"
#include "math/analysis/FftLanes.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

bool isPowerOfTwo(LONG n) { return n > 0 && (n & (n - 1)) == 0; }

unsigned log2Of(std::size_t n) { return static_cast<unsigned>(__builtin_ctzll(n)); }

constexpr double kPi = 3.14159265358979323846;

// Twiddles per size, made once per thread and kept: a stage's values depend only on its own length.
class Tables {
 public:
  // The radix-4 stage of length L: cos and sin of 2 pi p t / L for t = 1, 2, 3, p < L / 4, as six runs.
  const float* stage(std::size_t L) const { return m_stage[log2Of(L)].data(); }
  // The split step of n real points: cos and sin of 2 pi k / n, k < n / 4, as two runs.
  const float* split(std::size_t n) const { return m_split[log2Of(n)].data(); }

  // Both throw std::bad_alloc before changing anything.
  void reserveStage(std::size_t L) {
    std::vector<float>& slot = m_stage[log2Of(L)];
    if (!slot.empty()) return;
    const std::size_t quarter = L / 4;
    std::vector<float> w(6 * quarter);
    for (std::size_t t = 1; t <= 3; ++t) {
      for (std::size_t p = 0; p < quarter; ++p) {
        const double angle = 2.0 * kPi * static_cast<double>(p * t) / static_cast<double>(L);
        w[(2 * t - 2) * quarter + p] = static_cast<float>(std::cos(angle));
        w[(2 * t - 1) * quarter + p] = static_cast<float>(std::sin(angle));
      }
    }
    slot.swap(w);
  }
  void reserveSplit(std::size_t n) {
    std::vector<float>& slot = m_split[log2Of(n)];
    if (!slot.empty()) return;
    const std::size_t quarter = n / 4;
    std::vector<float> w(2 * quarter);
    for (std::size_t k = 0; k < quarter; ++k) {
      const double angle = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
      w[k] = static_cast<float>(std::cos(angle));
      w[quarter + k] = static_cast<float>(std::sin(angle));
    }
    slot.swap(w);
  }

 private:
  std::vector<float> m_stage[64], m_split[64];
};

namespace portable {
constexpr bool kWide = false;
#include "math/analysis/FftStages.inc"
}  // namespace portable

#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
constexpr bool kWide = true;
#include "math/analysis/FftStages.inc"
}  // namespace wide
#pragma GCC pop_options

std::atomic<bool> fourLanesOnly{false};

bool eightLanes() {
  // Initialised here too, so a transform made while static objects are being constructed asks correctly.
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return avx2 && !fourLanesOnly.load(std::memory_order_relaxed);
}

// One thread's tables and work buffers, and the sizes they are ready for (a bit per power of two).
struct Context {
  Tables tables;
  std::vector<float> work;
  std::size_t workFor = 0;  // the largest m the buffers hold
  std::uint64_t complexReady = 0, realReady = 0;

  // Two buffers of m values, their four arrays starting at different offsets within a page so that a stage's
  // loads and stores don't keep meeting at the same addresses modulo 4 KB.
  static constexpr std::size_t kPad = 256;
  void arrays(std::size_t m, float** out) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = work.data() + i * (m + kPad);
  }

  // Everything a transform of m complex values needs, made before the data are touched. Throws std::bad_alloc.
  void prepare(std::size_t m) {
    for (std::size_t L = m; L >= 4; L /= 4) tables.reserveStage(L);
    if (workFor < m) {
      std::vector<float> w(4 * (m + kPad));
      work.swap(w);
      workFor = m;
    }
  }
};

Context& context() {
  thread_local Context c;
  return c;
}

}  // namespace

void fm::math::useFourLaneFft(bool on) { fourLanesOnly.store(on, std::memory_order_relaxed); }

extern "C" void fmComplexFFT(LONG nPoints, BOOL bInverse, float* lpComplex) {
  if (!isPowerOfTwo(nPoints) || lpComplex == nullptr) return;
  const auto n = static_cast<std::size_t>(nPoints);
  if (n == 1) return;
  Context& c = context();
  const std::uint64_t bit = std::uint64_t{1} << log2Of(n);
  if ((c.complexReady & bit) == 0) {
    try {
      c.prepare(n);
    } catch (const std::exception&) {
      return;  // no room to work: the data stay as they were
    }
    c.complexReady |= bit;
  }
  float* work[4];
  c.arrays(n, work);
  if (eightLanes()) wide::complexTransform(c.tables, work, lpComplex, n, bInverse != 0);
  else portable::complexTransform(c.tables, work, lpComplex, n, bInverse != 0);
}

extern "C" void fmRealFFT(LONG nPoints, BOOL bInverse, float* pfData) {
  if (nPoints < 2 || !isPowerOfTwo(nPoints) || pfData == nullptr) return;
  const auto n = static_cast<std::size_t>(nPoints);
  float* d = pfData;
  if (n == 2) {
    const float h = d[0];
    if (bInverse == 0) {
      d[0] = h + d[1];
      d[1] = h - d[1];
    } else {
      d[0] = 0.5f * (h + d[1]);
      d[1] = 0.5f * (h - d[1]);
    }
    return;
  }
  const std::size_t m = n / 2;
  Context& c = context();
  const std::uint64_t bit = std::uint64_t{1} << log2Of(n);
  if ((c.realReady & bit) == 0) {
    try {
      c.prepare(m);
      c.tables.reserveSplit(n);
    } catch (const std::exception&) {
      return;
    }
    c.realReady |= bit;
  }
  float* work[4];
  c.arrays(m, work);
  if (eightLanes()) wide::realTransform(c.tables, work, d, n, bInverse != 0);
  else portable::realTransform(c.tables, work, d, n, bInverse != 0);
  if (bInverse != 0) {
    const float scale = static_cast<float>(m);
    for (std::size_t i = 0; i < n; ++i) d[i] /= scale;
  }
}
