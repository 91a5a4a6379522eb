// fmComplexFFT and fmRealFFT: radix-2 decimation in frequency with a bit-reversal pass, in single precision.
#include "math/analysis/Analysis.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

bool isPowerOfTwo(LONG n) { return n > 0 && (n & (n - 1)) == 0; }

// Twiddles e^(+2 pi i k / L), k < L/2, for every stage length L = 2, 4, ..., stage after stage: the stage of
// half-length h starts at h - 1. A stage's values don't depend on the transform size, so one table grown to
// the largest size seen serves every call of the thread.
class TwiddleTable {
 public:
  // Makes sure the stages up to half-length h exist. Throws std::bad_alloc before changing anything.
  void reserveHalf(std::size_t h) {
    if (h == 0 || m_re.size() >= 2 * h - 1) return;
    std::vector<float> re(2 * h - 1), im(2 * h - 1);
    for (std::size_t half = 1; half <= h; half *= 2) {
      const double step = 3.14159265358979323846 / static_cast<double>(half);
      for (std::size_t k = 0; k < half; ++k) {
        re[half - 1 + k] = static_cast<float>(std::cos(step * static_cast<double>(k)));
        im[half - 1 + k] = static_cast<float>(std::sin(step * static_cast<double>(k)));
      }
    }
    m_re.swap(re);
    m_im.swap(im);
  }
  const float* re(std::size_t half) const { return m_re.data() + half - 1; }
  const float* im(std::size_t half) const { return m_im.data() + half - 1; }

 private:
  std::vector<float> m_re, m_im;
};

TwiddleTable& twiddles() {
  thread_local TwiddleTable table;
  return table;
}

// The transform works on separate real and imaginary arrays, so each stage's inner loop is plain
// element-wise float arithmetic; the results are the same butterflies as on interleaved pairs.
struct SplitScratch {
  std::vector<float> re, im;
  void reserve(std::size_t n) {
    if (re.size() >= n) return;
    std::vector<float> r(n), i(n);
    re.swap(r);
    im.swap(i);
  }
};

SplitScratch& scratch() {
  thread_local SplitScratch s;
  return s;
}

// Bit reversals of the indices of the largest size seen: for a size n = largest >> shift, the reversal of
// p < n is table[p] >> shift.
struct ReversalTable {
  std::vector<std::uint32_t> table;
  void reserve(std::size_t n) {
    if (table.size() >= n) return;
    std::vector<std::uint32_t> t(n);
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    for (std::size_t p = 0; p < n; ++p) {
      std::uint32_t r = 0;
      for (unsigned b = 0; b < bits; ++b) r |= static_cast<std::uint32_t>((p >> b) & 1u) << (bits - 1 - b);
      t[p] = r;
    }
    table.swap(t);
  }
};

ReversalTable& reversals() {
  thread_local ReversalTable r;
  return r;
}

// Everything a transform of n points needs, made before the data are touched. Throws std::bad_alloc.
void prepare(std::size_t n) {
  twiddles().reserveHalf(n / 2);
  scratch().reserve(n);
  reversals().reserve(n);
}

// One decimation-in-frequency stage of half-length h: sum into the first half, the difference times the
// twiddle into the second. sign is +1 (forward, e^+) or -1 (inverse).
// Four lanes of the compiler's vector type (plain floats where the target has no vectors); the lanes do the
// scalar butterflies' arithmetic in the same order, so the results are the same.
using Lanes = float __attribute__((vector_size(16)));

Lanes load4(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store4(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

void difStage(float* __restrict re, float* __restrict im, std::size_t n, std::size_t h, const float* __restrict wr,
              const float* __restrict wi, float sign) {
  if (h % 4 == 0) {
    for (std::size_t b = 0; b < n; b += 2 * h) {
      float* __restrict pr = re + b;
      float* __restrict pi = im + b;
      float* __restrict qr = re + b + h;
      float* __restrict qi = im + b + h;
      for (std::size_t j = 0; j < h; j += 4) {
        const Lanes ar = load4(pr + j), ai = load4(pi + j), cr = load4(qr + j), ci = load4(qi + j);
        const Lanes dr = ar - cr, di = ai - ci;
        const Lanes sr = load4(wr + j), si = sign * load4(wi + j);
        store4(pr + j, ar + cr);
        store4(pi + j, ai + ci);
        store4(qr + j, dr * sr - di * si);
        store4(qi + j, dr * si + di * sr);
      }
    }
    return;
  }
  for (std::size_t b = 0; b < n; b += 2 * h) {
    float* __restrict pr = re + b;
    float* __restrict pi = im + b;
    float* __restrict qr = re + b + h;
    float* __restrict qi = im + b + h;
    for (std::size_t j = 0; j < h; ++j) {
      const float ar = pr[j], ai = pi[j], cr = qr[j], ci = qi[j];
      const float dr = ar - cr, di = ai - ci;
      const float sr = wr[j], si = sign * wi[j];
      pr[j] = ar + cr;
      pi[j] = ai + ci;
      qr[j] = dr * sr - di * si;
      qi[j] = dr * si + di * sr;
    }
  }
}

// Two stages at once, half-lengths h and h / 2 (h >= 8): the butterflies of both on each quarter-block, in the
// same order and with the same arithmetic as two difStage passes, with one pass over the data.
void difStagePair(float* __restrict re, float* __restrict im, std::size_t n, std::size_t h, const TwiddleTable& t,
                  float sign) {
  const std::size_t q = h / 2;
  const float* __restrict w1r = t.re(h);
  const float* __restrict w1i = t.im(h);
  const float* __restrict w2r = t.re(q);
  const float* __restrict w2i = t.im(q);
  auto butterfly = [](Lanes& ar, Lanes& ai, Lanes& cr, Lanes& ci, Lanes sr, Lanes si) {
    const Lanes dr = ar - cr, di = ai - ci;
    ar = ar + cr;
    ai = ai + ci;
    cr = dr * sr - di * si;
    ci = dr * si + di * sr;
  };
  for (std::size_t b = 0; b < n; b += 2 * h) {
    float* __restrict r = re + b;
    float* __restrict i = im + b;
    for (std::size_t j = 0; j < q; j += 4) {
      Lanes ar = load4(r + j), ai = load4(i + j), br = load4(r + j + q), bi = load4(i + j + q);
      Lanes cr = load4(r + j + h), ci = load4(i + j + h), dr = load4(r + j + h + q), di = load4(i + j + h + q);
      butterfly(ar, ai, cr, ci, load4(w1r + j), sign * load4(w1i + j));
      butterfly(br, bi, dr, di, load4(w1r + j + q), sign * load4(w1i + j + q));
      const Lanes sr = load4(w2r + j), si = sign * load4(w2i + j);
      butterfly(ar, ai, br, bi, sr, si);
      butterfly(cr, ci, dr, di, sr, si);
      store4(r + j, ar);
      store4(i + j, ai);
      store4(r + j + q, br);
      store4(i + j + q, bi);
      store4(r + j + h, cr);
      store4(i + j + h, ci);
      store4(r + j + h + q, dr);
      store4(i + j + h + q, di);
    }
  }
}

// Four rows of four lanes turned into four columns (its own inverse).
void transpose4(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
  using Mask = int __attribute__((vector_size(16)));
  const Lanes t0 = __builtin_shuffle(a, b, Mask{0, 4, 1, 5}), t1 = __builtin_shuffle(a, b, Mask{2, 6, 3, 7});
  const Lanes t2 = __builtin_shuffle(c, d, Mask{0, 4, 1, 5}), t3 = __builtin_shuffle(c, d, Mask{2, 6, 3, 7});
  a = __builtin_shuffle(t0, t2, Mask{0, 1, 4, 5});
  b = __builtin_shuffle(t0, t2, Mask{2, 3, 6, 7});
  c = __builtin_shuffle(t1, t3, Mask{0, 1, 4, 5});
  d = __builtin_shuffle(t1, t3, Mask{2, 3, 6, 7});
}

// The last two stages (half-lengths 2 and 1) together; their twiddles are 1 and +-i exactly. Four blocks of
// four at a time, turned so that each lane is one block.
void lastTwoStages(float* __restrict re, float* __restrict im, std::size_t n, float sign) {
  std::size_t first = 0;
  for (; first + 16 <= n; first += 16) {
    Lanes r0 = load4(re + first), r1 = load4(re + first + 4), r2 = load4(re + first + 8), r3 = load4(re + first + 12);
    Lanes i0 = load4(im + first), i1 = load4(im + first + 4), i2 = load4(im + first + 8), i3 = load4(im + first + 12);
    transpose4(r0, r1, r2, r3);
    transpose4(i0, i1, i2, i3);
    const Lanes s0r = r0 + r2, s0i = i0 + i2;
    const Lanes d0r = r0 - r2, d0i = i0 - i2;
    const Lanes s1r = r1 + r3, s1i = i1 + i3;
    const Lanes er = r1 - r3, ei = i1 - i3;
    const Lanes d1r = -sign * ei, d1i = sign * er;
    r0 = s0r + s1r;
    i0 = s0i + s1i;
    r1 = s0r - s1r;
    i1 = s0i - s1i;
    r2 = d0r + d1r;
    i2 = d0i + d1i;
    r3 = d0r - d1r;
    i3 = d0i - d1i;
    transpose4(r0, r1, r2, r3);
    transpose4(i0, i1, i2, i3);
    store4(re + first, r0);
    store4(re + first + 4, r1);
    store4(re + first + 8, r2);
    store4(re + first + 12, r3);
    store4(im + first, i0);
    store4(im + first + 4, i1);
    store4(im + first + 8, i2);
    store4(im + first + 12, i3);
  }
  for (std::size_t b = first; b < n; b += 4) {
    const float s0r = re[b] + re[b + 2], s0i = im[b] + im[b + 2];
    const float d0r = re[b] - re[b + 2], d0i = im[b] - im[b + 2];
    const float s1r = re[b + 1] + re[b + 3], s1i = im[b + 1] + im[b + 3];
    const float er = re[b + 1] - re[b + 3], ei = im[b + 1] - im[b + 3];
    const float d1r = -sign * ei, d1i = sign * er;  // times e^(+-i pi/2)
    re[b] = s0r + s1r;
    im[b] = s0i + s1i;
    re[b + 1] = s0r - s1r;
    im[b + 1] = s0i - s1i;
    re[b + 2] = d0r + d1r;
    im[b + 2] = d0i + d1i;
    re[b + 3] = d0r - d1r;
    im[b + 3] = d0i - d1i;
  }
}

// n >= 2; prepare(n) must have run. The bit-reversed reordering happens on the way back to pairs.
void complexTransform(float* z, std::size_t n, bool inverse) {
  const TwiddleTable& t = twiddles();
  SplitScratch& w = scratch();
  float* __restrict re = w.re.data();
  float* __restrict im = w.im.data();
  using Mask = int __attribute__((vector_size(16)));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const Lanes a = load4(z + 2 * i), b = load4(z + 2 * i + 4);
    store4(re + i, __builtin_shuffle(a, b, Mask{0, 2, 4, 6}));
    store4(im + i, __builtin_shuffle(a, b, Mask{1, 3, 5, 7}));
  }
  for (; i < n; ++i) {
    re[i] = z[2 * i];
    im[i] = z[2 * i + 1];
  }
  const float sign = inverse ? -1.0f : 1.0f;
  std::size_t h = n / 2;
  for (; h >= 8; h /= 4) difStagePair(re, im, n, h, t, sign);
  if (h == 4) difStage(re, im, n, h, t.re(h), t.im(h), sign);
  if (n >= 4) {
    lastTwoStages(re, im, n, sign);
  } else {
    const float ar = re[0], ai = im[0];
    re[0] = ar + re[1];
    im[0] = ai + im[1];
    re[1] = ar - re[1];
    im[1] = ai - im[1];
  }
  // Position p holds X[reverse(p)]; the pairs are written in order.
  const std::vector<std::uint32_t>& rev = reversals().table;
  unsigned shift = 0;
  while ((n << shift) < rev.size()) ++shift;
  std::size_t r = 0;
  for (; r + 4 <= n; r += 4) {
    const std::uint32_t p0 = rev[r] >> shift, p1 = rev[r + 1] >> shift, p2 = rev[r + 2] >> shift,
                        p3 = rev[r + 3] >> shift;
    const Lanes xr = {re[p0], re[p1], re[p2], re[p3]}, xi = {im[p0], im[p1], im[p2], im[p3]};
    store4(z + 2 * r, __builtin_shuffle(xr, xi, Mask{0, 4, 1, 5}));
    store4(z + 2 * r + 4, __builtin_shuffle(xr, xi, Mask{2, 6, 3, 7}));
  }
  for (; r < n; ++r) {
    const std::uint32_t p = rev[r] >> shift;
    z[2 * r] = re[p];
    z[2 * r + 1] = im[p];
  }
}

// The split step between the n/2-point complex transform of the sample pairs and the n-point real spectrum.
// c2 is -0.5 forward and +0.5 inverse; the twiddle is e^(+2 pi i k / n) forward and its conjugate inverse.
void splitStep(float* d, std::size_t n, float c2, float sign) {
  const std::size_t m = n / 2;
  const TwiddleTable& t = twiddles();
  const float* wrs = t.re(m);
  const float* wis = t.im(m);
  std::size_t k = 1;
  // Four k at a time: pairs k .. k + 3 from the front and m - k - 3 .. m - k from the back (turned around), the
  // same arithmetic in lanes. The two runs never meet while k + 3 < m / 2.
  using Mask = int __attribute__((vector_size(16)));
  const Mask evens{0, 2, 4, 6}, odds{1, 3, 5, 7}, low{0, 4, 1, 5}, high{2, 6, 3, 7}, turn{3, 2, 1, 0};
  for (; k + 4 <= m / 2; k += 4) {
    float* front = d + 2 * k;
    float* back = d + 2 * (m - k - 3);
    const Lanes fa = load4(front), fb = load4(front + 4), ba = load4(back), bb = load4(back + 4);
    const Lanes r1 = __builtin_shuffle(fa, fb, evens), i1 = __builtin_shuffle(fa, fb, odds);
    const Lanes r3 = __builtin_shuffle(__builtin_shuffle(ba, bb, evens), turn);
    const Lanes i3 = __builtin_shuffle(__builtin_shuffle(ba, bb, odds), turn);
    const Lanes wr = load4(wrs + k), wi = sign * load4(wis + k);
    const Lanes h1r = 0.5f * (r1 + r3);
    const Lanes h1i = 0.5f * (i1 - i3);
    const Lanes h2r = -c2 * (i1 + i3);
    const Lanes h2i = c2 * (r1 - r3);
    const Lanes nr1 = h1r + wr * h2r - wi * h2i;
    const Lanes ni1 = h1i + wr * h2i + wi * h2r;
    const Lanes nr3 = __builtin_shuffle(h1r - wr * h2r + wi * h2i, turn);
    const Lanes ni3 = __builtin_shuffle(-h1i + wr * h2i + wi * h2r, turn);
    store4(front, __builtin_shuffle(nr1, ni1, low));
    store4(front + 4, __builtin_shuffle(nr1, ni1, high));
    store4(back, __builtin_shuffle(nr3, ni3, low));
    store4(back + 4, __builtin_shuffle(nr3, ni3, high));
  }
  for (; k < m / 2; ++k) {
    const std::size_t i1 = 2 * k, i3 = 2 * (m - k);
    const float wr = wrs[k], wi = sign * wis[k];
    const float h1r = 0.5f * (d[i1] + d[i3]);
    const float h1i = 0.5f * (d[i1 + 1] - d[i3 + 1]);
    const float h2r = -c2 * (d[i1 + 1] + d[i3 + 1]);
    const float h2i = c2 * (d[i1] - d[i3]);
    d[i1] = h1r + wr * h2r - wi * h2i;
    d[i1 + 1] = h1i + wr * h2i + wi * h2r;
    d[i3] = h1r - wr * h2r + wi * h2i;
    d[i3 + 1] = -h1i + wr * h2i + wi * h2r;
  }
}

}  // namespace

extern "C" void fmComplexFFT(LONG nPoints, BOOL bInverse, float* lpComplex) {
  if (!isPowerOfTwo(nPoints) || lpComplex == nullptr) return;
  const auto n = static_cast<std::size_t>(nPoints);
  if (n == 1) return;
  try {
    prepare(n);
  } catch (const std::exception&) {
    return;  // no room to work: the data stay as they were
  }
  complexTransform(lpComplex, n, bInverse != 0);
}

extern "C" void fmRealFFT(LONG nPoints, BOOL bInverse, float* pfData) {
  if (nPoints < 2 || !isPowerOfTwo(nPoints) || pfData == nullptr) return;
  const auto n = static_cast<std::size_t>(nPoints);
  const std::size_t m = n / 2;
  try {
    prepare(m);
    twiddles().reserveHalf(m);  // the split step's twiddles, e^(2 pi i k / n)
  } catch (const std::exception&) {
    return;
  }
  if (bInverse == 0) {
    if (m > 1) complexTransform(pfData, m, false);
    splitStep(pfData, n, -0.5f, 1.0f);
    const float h = pfData[0];
    pfData[0] = h + pfData[1];
    pfData[1] = h - pfData[1];
  } else {
    const float h = pfData[0];
    pfData[0] = 0.5f * (h + pfData[1]);
    pfData[1] = 0.5f * (h - pfData[1]);
    splitStep(pfData, n, 0.5f, -1.0f);
    if (m > 1) complexTransform(pfData, m, true);
    const float scale = static_cast<float>(m);
    for (std::size_t i = 0; i < n; ++i) pfData[i] /= scale;
  }
}
