// fmStatistics: mean, corrected two-pass variance, standard and average deviation.
#include "math/analysis/Analysis.h"

#include <cmath>
#include <limits>

extern "C" void fmStatistics(LONG lNumOfPoint, const float* pfVal, float* pfMean, float* pfVar, float* pfSD,
                             float* pfAD) {
  if (pfMean == nullptr || pfVar == nullptr || pfSD == nullptr || pfAD == nullptr) return;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  if (lNumOfPoint <= 0 || pfVal == nullptr) {
    *pfMean = *pfVar = *pfSD = *pfAD = nan;
    return;
  }
  const long double n = lNumOfPoint;
  long double sum = 0.0L;
  for (LONG i = 0; i < lNumOfPoint; ++i) sum += pfVal[i];
  const float mean = static_cast<float>(sum / n);
  *pfMean = mean;

  // The sum of d corrects the rounding of the mean; |d| and d^2 accumulate in single precision.
  long double sumD = 0.0L;
  float sumAbs = 0.0f;
  float sumSq = 0.0f;
  for (LONG i = 0; i < lNumOfPoint; ++i) {
    const long double d = static_cast<long double>(pfVal[i]) - mean;
    sumD += d;
    sumAbs = static_cast<float>(sumAbs + std::fabs(d));
    sumSq = static_cast<float>(sumSq + d * d);
  }
  *pfAD = static_cast<float>(sumAbs / n);
  if (lNumOfPoint == 1) {
    *pfVar = *pfSD = nan;  // 0/0: one value has no spread estimate
    return;
  }
  const float var = static_cast<float>((sumSq - sumD * sumD / n) / (n - 1));
  *pfVar = var;
  *pfSD = std::sqrt(var);
}
