// The Histogram block's computation: sort the collected values, cut the range into bins, count.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

#include <vector>

namespace fm::math {

enum RANGE_OPTIONS : SHORT { flDeriveRange = 0, flSetRange = 1 };
enum NORMALIZE_OPTIONS : SHORT { flNone = 0, flNormalizeToScale = 1, flNormalizeTo100 = 2 };
enum OUTLYING_OPTIONS : SHORT { flDiscardOutlyingData = 0, flCountOutlyingData = 1 };

struct HistogramSettings {
  double binIncrement = 0.0;  // 0: derived from numberOfBins
  LONG numberOfBins = 1;      // 0: derived from binIncrement
  double binMinValue = 0.0;   // the range unless Range is flDeriveRange
  double binMaxValue = 0.0;
  SHORT range = flDeriveRange;
  SHORT normalize = flNone;
  double scale = 1.0;
  SHORT outlying = flDiscardOutlyingData;
};

// More edges than this are not made: a tiny increment over a wide range would otherwise take all memory.
constexpr std::size_t kMaxHistogramEdges = 10'000'000;

struct HistogramResult {
  // S_OK; DISP_E_OVERFLOW when values fell outside a set range (the histogram is still made);
  // E_INVALID_DATA for no usable bin width or count, an empty range or no data to derive it from;
  // E_OUTOFMEMORY when the bins can't be made (too many edges).
  HRESULT status = S_OK;
  bool produced = false;       // edges and counts hold a new histogram (S_OK or DISP_E_OVERFLOW)
  std::vector<double> edges;   // row 0 of HistogamArray: bin k starts at edges[k]
  std::vector<double> counts;  // row 1: counts, normalised as asked
};

// Sorts data ascending in place (stable; NaNs last, in no bin) and counts it into bins. After the call data
// is what DataArray shows.
HistogramResult computeHistogram(std::vector<double>& data, const HistogramSettings& settings);

}  // namespace fm::math
