// Iterative radix-2 transform over split real and imaginary arrays, with one twiddle table per size.
#include "outside/Transform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace fm::outside {

namespace {

constexpr std::size_t kMaxLog = 16;

// Per size n: the bit-reversal swaps and, for each stage of half-length h, the twiddles e^(-i pi j/h), j < h,
// stored at h .. 2h - 1 so that a stage reads them in order.
struct Plan {
  std::vector<std::pair<unsigned, unsigned>> swaps;
  std::vector<double> cos_table, sin_table, sin_inverse;
};

Plan make_plan(std::size_t n) {
  Plan p;
  const unsigned bits = static_cast<unsigned>(std::countr_zero(n));
  for (unsigned i = 0; i < n; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    if (i < r) p.swaps.emplace_back(i, r);
  }
  p.cos_table.assign(n, 0.0);
  p.sin_table.assign(n, 0.0);
  p.sin_inverse.assign(n, 0.0);
  for (std::size_t h = 1; h < n; h <<= 1) {
    for (std::size_t j = 0; j < h; ++j) {
      // The angle in long double keeps every twiddle within an ulp or so.
      const long double a = std::numbers::pi_v<long double> * static_cast<long double>(j) / static_cast<long double>(h);
      p.cos_table[h + j] = static_cast<double>(std::cos(a));
      p.sin_table[h + j] = static_cast<double>(-std::sin(a));
      p.sin_inverse[h + j] = -p.sin_table[h + j];
    }
  }
  return p;
}

const Plan& plan_for(std::size_t n) {
  static std::array<std::once_flag, kMaxLog + 1> once;
  static std::array<std::unique_ptr<Plan>, kMaxLog + 1> plans;
  const auto log = static_cast<std::size_t>(std::countr_zero(n));
  std::call_once(once[log], [&] { plans[log] = std::make_unique<Plan>(make_plan(n)); });
  return *plans[log];
}

// Two stages at a time (half-lengths h and 2h) over one block of 4h points; W_2h^(j+h) = -i W_2h^j forward
// and +i W_2h^j inverse.
inline void radix4_block(double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
                  double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
                  const double* __restrict c1, const double* __restrict s1, const double* __restrict c2,
                  const double* __restrict s2, std::size_t h, double sign) {
  for (std::size_t j = 0; j < h; ++j) {
    const double wc = c1[j], ws = s1[j];
    const double t1r = r1[j] * wc - i1[j] * ws, t1i = r1[j] * ws + i1[j] * wc;
    const double t3r = r3[j] * wc - i3[j] * ws, t3i = r3[j] * ws + i3[j] * wc;
    const double b0r = r0[j] + t1r, b0i = i0[j] + t1i, b1r = r0[j] - t1r, b1i = i0[j] - t1i;
    const double b2r = r2[j] + t3r, b2i = i2[j] + t3i, b3r = r2[j] - t3r, b3i = i2[j] - t3i;
    const double vc = c2[j], vs = s2[j];
    const double ur = b2r * vc - b2i * vs, ui = b2r * vs + b2i * vc;
    const double wr = b3r * vc - b3i * vs, wi = b3r * vs + b3i * vc;
    // (wr + i wi) times -i sign: sign * (wi - i wr)
    const double vr = sign * wi, vi = -sign * wr;
    r0[j] = b0r + ur;
    i0[j] = b0i + ui;
    r2[j] = b0r - ur;
    i2[j] = b0i - ui;
    r1[j] = b1r + vr;
    i1[j] = b1i + vi;
    r3[j] = b1r - vr;
    i3[j] = b1i - vi;
  }
}

// sign +1 forward, -1 inverse (the twiddles' imaginary parts negated). Built twice, the wider form chosen at
// load where the processor has it.
[[gnu::target_clones("avx2", "default")]] void transform(double* re, double* im, std::size_t n, double sign) {
  const Plan& p = plan_for(n);
  // One array at a time keeps the swaps within fewer cache lines.
  for (const auto& [a, b] : p.swaps) std::swap(re[a], re[b]);
  for (const auto& [a, b] : p.swaps) std::swap(im[a], im[b]);
  // Half-lengths 1 and 2 in one pass: twiddles 1 and -i sign.
  if (n == 2) {
    const double tr = re[1], ti = im[1];
    re[1] = re[0] - tr;
    im[1] = im[0] - ti;
    re[0] += tr;
    im[0] += ti;
    return;
  }
  for (std::size_t i = 0; i < n; i += 4) {
    const double ar = re[i] + re[i + 1], ai = im[i] + im[i + 1];
    const double br = re[i] - re[i + 1], bi = im[i] - im[i + 1];
    const double cr = re[i + 2] + re[i + 3], ci = im[i + 2] + im[i + 3];
    const double dr = re[i + 2] - re[i + 3], di = im[i + 2] - im[i + 3];
    // d times -i sign
    const double er = sign * di, ei = -sign * dr;
    re[i] = ar + cr;
    im[i] = ai + ci;
    re[i + 2] = ar - cr;
    im[i + 2] = ai - ci;
    re[i + 1] = br + er;
    im[i + 1] = bi + ei;
    re[i + 3] = br - er;
    im[i + 3] = bi - ei;
  }
  const double* sines = sign > 0 ? p.sin_table.data() : p.sin_inverse.data();
  std::size_t h = 4;
  for (; 4 * h <= n; h <<= 2)
    for (std::size_t i = 0; i < n; i += 4 * h)
      radix4_block(re + i, im + i, re + i + h, im + i + h, re + i + 2 * h, im + i + 2 * h, re + i + 3 * h,
                   im + i + 3 * h, p.cos_table.data() + h, sines + h, p.cos_table.data() + 2 * h, sines + 2 * h, h,
                   sign);
  // An odd stage left over.
  if (h < n) {
    const double* __restrict wc = p.cos_table.data() + h;
    const double* __restrict ws = sines + h;
    double* __restrict ar = re;
    double* __restrict ai = im;
    double* __restrict br = re + h;
    double* __restrict bi = im + h;
    for (std::size_t j = 0; j < h; ++j) {
      const double c = wc[j], s = ws[j];
      const double tr = br[j] * c - bi[j] * s;
      const double ti = br[j] * s + bi[j] * c;
      br[j] = ar[j] - tr;
      bi[j] = ai[j] - ti;
      ar[j] += tr;
      ai[j] += ti;
    }
  }
}

bool fits(std::span<double> re, std::span<double> im) {
  return re.size() == im.size() && is_transform_size(re.size());
}

}  // namespace

bool is_transform_size(std::size_t n) { return n >= 2 && n <= (std::size_t{1} << kMaxLog) && std::has_single_bit(n); }

bool transform_forward(std::span<double> re, std::span<double> im) {
  if (!fits(re, im)) return false;
  transform(re.data(), im.data(), re.size(), 1.0);
  return true;
}

bool transform_inverse(std::span<double> re, std::span<double> im) {
  if (!fits(re, im)) return false;
  transform(re.data(), im.data(), re.size(), -1.0);
  const double scale = 1.0 / static_cast<double>(re.size());
  for (double& x : re) x *= scale;
  for (double& x : im) x *= scale;
  return true;
}

namespace {
template <class T>
bool before(T a, T b, bool descending) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return descending ? a > b : a < b;
}
}  // namespace

void sort_list(std::span<float> values, bool descending) {
  std::stable_sort(values.begin(), values.end(), [descending](float a, float b) { return before(a, b, descending); });
}

void sort_rows(double* table, std::size_t stride, std::size_t rows, std::size_t columns, std::size_t key,
               bool descending) {
  std::vector<std::size_t> order(rows);
  for (std::size_t r = 0; r < rows; ++r) order[r] = r;
  const double* keys = table + key * stride;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(keys[a], keys[b], descending); });
  std::vector<double> column(rows);
  for (std::size_t c = 0; c < columns; ++c) {
    double* col = table + c * stride;
    for (std::size_t r = 0; r < rows; ++r) column[r] = col[order[r]];
    std::copy(column.begin(), column.end(), col);
  }
}

}  // namespace fm::outside
