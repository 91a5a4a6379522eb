// The four analysis routines over float arrays: window, real and complex FFT, statistics.
// The math blocks call them directly; the instrument deliverable exports them under the same names.
// Sizes a caller gets wrong leave the data unchanged instead of reading or writing out of bounds.
#pragma once

#include "platform/com/WinTypes.h"

// Window types of fmWindowData. Any other value leaves the data unchanged.
enum DIGITAL_WINDOW : LONG {
  DIGITAL_WINDOW_RECTANGLE = 0,
  DIGITAL_WINDOW_PARZEN = 1,
  DIGITAL_WINDOW_BARTLETT = 2,
  DIGITAL_WINDOW_HANNING = 3,
  DIGITAL_WINDOW_WELCH = 4,
  DIGITAL_WINDOW_HAMMING = 5,
  DIGITAL_WINDOW_BLACKMAN = 6,
};

extern "C" {

// Multiplies pData[0..nPoint-1] in place by a window symmetric about the centre; the middle element of an
// odd nPoint is kept. Parzen and Bartlett are the same triangle.
void fmWindowData(LONG nPoint, LONG nWindowType, float* pData);

// In-place real FFT of nPoints samples (a power of two, at least 2), X[k] = sum x[j] e^(+2 pi i j k / n),
// unscaled. Packed form: [0] = X[0], [1] = X[n/2], then Re X[k], Im X[k] for k = 1 .. n/2-1.
// bInverse nonzero takes the packed form back to the samples (inverse of the forward transform).
void fmRealFFT(LONG nPoints, BOOL bInverse, float* pfData);

// In-place complex FFT of nPoints (re, im) pairs, lpComplex holding 2 * nPoints floats, nPoints a power
// of two. Forward uses e^(+2 pi i j k / n), inverse e^(-2 pi i j k / n); neither is scaled.
void fmComplexFFT(LONG nPoints, BOOL bInverse, float* lpComplex);

// Mean, variance (n - 1 in the denominator), standard deviation and average deviation of lNumOfPoint values.
// One value gives a NaN variance and deviation; no values give NaN everywhere.
void fmStatistics(LONG lNumOfPoint, const float* pfVal, float* pfMean, float* pfVar, float* pfSD, float* pfAD);

}  // extern "C"
