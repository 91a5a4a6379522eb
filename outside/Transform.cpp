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
  std::vector<double> cos_table, sin_table;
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
  for (std::size_t h = 1; h < n; h <<= 1) {
    for (std::size_t j = 0; j < h; ++j) {
      // The angle in long double keeps every twiddle within an ulp or so.
      const long double a = std::numbers::pi_v<long double> * static_cast<long double>(j) / static_cast<long double>(h);
      p.cos_table[h + j] = static_cast<double>(std::cos(a));
      p.sin_table[h + j] = static_cast<double>(-std::sin(a));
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

// sign +1 forward, -1 inverse (the twiddles' imaginary parts negated).
void transform(double* re, double* im, std::size_t n, double sign) {
  const Plan& p = plan_for(n);
  for (const auto& [a, b] : p.swaps) {
    std::swap(re[a], re[b]);
    std::swap(im[a], im[b]);
  }
  // Half-length 1: butterflies without a multiply.
  for (std::size_t i = 0; i < n; i += 2) {
    const double tr = re[i + 1], ti = im[i + 1];
    re[i + 1] = re[i] - tr;
    im[i + 1] = im[i] - ti;
    re[i] += tr;
    im[i] += ti;
  }
  // Half-length 2: the twiddles are 1 and -i (forward) or +i (inverse).
  if (n >= 4) {
    for (std::size_t i = 0; i < n; i += 4) {
      double tr = re[i + 2], ti = im[i + 2];
      re[i + 2] = re[i] - tr;
      im[i + 2] = im[i] - ti;
      re[i] += tr;
      im[i] += ti;
      // (re + i im) * (-i sign) = sign * (im - i re)
      tr = sign * im[i + 3];
      ti = -sign * re[i + 3];
      re[i + 3] = re[i + 1] - tr;
      im[i + 3] = im[i + 1] - ti;
      re[i + 1] += tr;
      im[i + 1] += ti;
    }
  }
  for (std::size_t h = 4; h < n; h <<= 1) {
    const double* wc = p.cos_table.data() + h;
    const double* ws = p.sin_table.data() + h;
    for (std::size_t i = 0; i < n; i += 2 * h) {
      double* ar = re + i;
      double* ai = im + i;
      double* br = re + i + h;
      double* bi = im + i + h;
      for (std::size_t j = 0; j < h; ++j) {
        const double c = wc[j], s = sign * ws[j];
        const double tr = br[j] * c - bi[j] * s;
        const double ti = br[j] * s + bi[j] * c;
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
      }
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
