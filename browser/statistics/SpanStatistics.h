// Descriptive statistics of the raw samples of one channel over a span, in exact integers until the end: the
// sums, the extremes and the 16384-counter histogram, then the row's fields in engineering units as the
// statistics number texts. Nothing here reads a file or touches a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestraex {

inline constexpr int kHistogramCounters = 16384;  // counter x + 8192 counts the samples of raw value x
using StatHistogram = std::array<std::uint32_t, kHistogramCounters>;

struct SpanSums {
  std::uint64_t N = 0;
  std::int64_t SumX = 0;
  std::uint64_t SumXX = 0;
  __int128 SumJX = 0;  // sum of j x over the samples' order j = 0, 1, ...
  int MinX = 32767;
  int MaxX = -32768;

  // One raw value (-8192..8191); the histogram may be null.
  void Add(int x, StatHistogram* histogram) {
    SumJX += static_cast<__int128>(N) * x;
    ++N;
    SumX += x;
    SumXX += static_cast<std::uint64_t>(static_cast<std::int64_t>(x) * x);
    if (x < MinX) MinX = x;
    if (x > MaxX) MaxX = x;
    if (histogram) ++(*histogram)[static_cast<std::size_t>((x + 8192) & (kHistogramCounters - 1))];
  }
  // The sum of k x with k running -(N - 1), -(N - 3), ..., N - 1.
  __int128 SumIndexX() const { return 2 * SumJX - static_cast<__int128>(N - (N > 0 ? 1 : 0)) * SumX; }
};

struct ChannelCalibration {
  double Slope = 1;
  double Intercept = 0;
  double SampleInterval = 1;
};

// The number fields of one row, each in the statistics number form (blank when it has no value).
struct StatFields {
  std::string Mean, StdDeviation, Minimum, Median, Maximum, Rms, Sum, SumOfSquares, Variance, Skewness, Slope, Area;
};

inline constexpr const char* kBlankStat = "           ";  // 11 blanks
inline constexpr const char* kMissingStat = "*          ";  // no histogram

// "% 11.4E" with a two-digit exponent (three from 100 up); below 1E-99 in magnitude " 0.0000E+00".
std::string FormatStatNumber(double value);
// The list's copy: a "+" exponent sign shown as a blank.
std::string ShowStatNumber(const std::string& text);
// The clipboard's copy: blank mantissa and exponent signs as "+".
std::string ClipboardStatNumber(const std::string& text);
// The text without its leading blanks.
std::string TrimStatField(const std::string& text);

// The median's raw value (x1 + x2) / 2 from the histogram of N samples.
double HistogramMedian(const StatHistogram& histogram, std::uint64_t n);

StatFields ComputeStatFields(const SpanSums& sums, const StatHistogram* histogram, const ChannelCalibration& c);

}  // namespace kestraex
