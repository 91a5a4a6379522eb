#include "math/stats/Histogram.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace fm::math {

namespace {

// A strict weak order with NaNs after every number, so sorting stays well defined.
bool ascending(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

HistogramResult failure(HRESULT status) {
  HistogramResult r;
  r.status = status;
  return r;
}

}  // namespace

HistogramResult computeHistogram(std::vector<double>& data, const HistogramSettings& s) {
  if (data.size() >= 2) std::stable_sort(data.begin(), data.end(), ascending);

  double min = s.binMinValue, max = s.binMaxValue;
  if (s.range == flDeriveRange) {
    const auto numbers = std::find_if(data.begin(), data.end(), [](double v) { return std::isnan(v); });
    if (numbers == data.begin()) return failure(E_INVALID_DATA);  // no values to take the range from
    min = data.front();
    max = *(numbers - 1);
  }

  double inc = s.binIncrement;
  double bins = s.numberOfBins;
  if (inc == 0.0 && bins > 0.0 && max != min) inc = (max - min) / bins;
  if (bins == 0.0) {
    if (inc <= 0.0) return failure(E_INVALID_DATA);
    if (max != min) bins = (max - min) / inc;  // not rounded: the edge loop compares with it
  }
  if (!(inc > 0.0 && bins > 0.0 && min < max)) return failure(E_INVALID_DATA);

  HistogramResult r;
  try {
    const double wanted = std::min(bins, static_cast<double>(kMaxHistogramEdges));
    r.edges.reserve(static_cast<std::size_t>(std::ceil(wanted)));
    double e = min;
    while (static_cast<double>(r.edges.size()) < bins && e <= max) {
      if (r.edges.size() == kMaxHistogramEdges) return failure(E_OUTOFMEMORY);
      r.edges.push_back(e);
      e += inc;
    }
    r.counts.assign(r.edges.size(), 0.0);
  } catch (const std::bad_alloc&) {
    return failure(E_OUTOFMEMORY);
  }

  const std::size_t last = r.edges.size() - 1;  // min <= max made at least one edge
  const double eps = inc * 1e-05;
  const bool setRange = s.range == flSetRange;
  double below = 0, above = 0;
  std::size_t k = 0;  // the values are sorted, so the bin only moves forward
  for (double x : data) {
    if (setRange && x + eps < min) {
      ++below;
      r.status = DISP_E_OVERFLOW;
    }
    if (setRange && x > max + eps) {
      ++above;
      r.status = DISP_E_OVERFLOW;
    }
    while (k < last && x >= r.edges[k + 1] - eps) ++k;
    const bool inBin = k < last ? x >= r.edges[k] - eps : (x >= r.edges[last] - eps && x <= max + eps);
    if (inBin) ++r.counts[k];
  }
  if (s.outlying == flCountOutlyingData) {
    r.counts[0] += below;
    r.counts[last] += above;
  }

  double total = 0;
  for (double c : r.counts) total += c;
  if (s.normalize == flNormalizeToScale || s.normalize == flNormalizeTo100) {
    const double to = s.normalize == flNormalizeToScale ? s.scale : 100.0;
    // Nothing counted: zero counts rather than a division by zero.
    for (double& c : r.counts) c = total == 0.0 ? 0.0 : c / total * to;
  }
  r.produced = true;
  return r;
}

}  // namespace fm::math
