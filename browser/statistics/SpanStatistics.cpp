/*
 * Turns the integer sums and the histogram of one span into the texts of a statistics row.
 * ComputeStatFields does the arithmetic on raw sums and applies the calibration last, taking the
 * median from HistogramMedian and passing each result through FormatStatNumber. The Show and
 * Clipboard functions then only swap sign characters in that stored text, so its width and column
 * positions stay the same. Nothing is kept between calls.
 */
#include "browser/statistics/SpanStatistics.h"

#include "browser/text/NumberText.h"

#include <cctype>
#include <cmath>
#include <utility>

namespace kestraex {

std::string FormatStatNumber(double value) {
  if (std::isfinite(value) && value != 0 && std::fabs(value) < 1e-99) return " 0.0000E+00";
  std::string text = FormatE(value, 11);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ShowStatNumber(const std::string& text) {
  std::string out = text;
  const std::size_t e = out.find('E');
  if (e != std::string::npos && e + 1 < out.size() && out[e + 1] == '+') out[e + 1] = ' ';
  return out;
}

std::string ClipboardStatNumber(const std::string& text) {
  std::string out = text;
  if (out.size() > 1 && out[0] == ' ' && std::isdigit(static_cast<unsigned char>(out[1]))) out[0] = '+';
  const std::size_t e = out.find('E');
  if (e != std::string::npos && e + 1 < out.size() && out[e + 1] == ' ') out[e + 1] = '+';
  return out;
}

std::string TrimStatField(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Walks the counters up to the middle sample. With an even n whose lower half ends exactly at
// counter i, the other middle sample lies in the next non-empty counter: for raw values 1, 1, 3,
// 5, half is 2, the count reaches 2 at value 1, upper moves on to 3 and the median is 2.
double HistogramMedian(const StatHistogram& histogram, std::uint64_t n) {
  const std::uint64_t half = (n + 1) / 2;
  std::uint64_t seen = 0;
  for (int i = 0; i < kHistogramCounters; ++i) {
    seen += histogram[static_cast<std::size_t>(i)];
    if (seen < half) continue;
    int upper = i;
    if (seen == half && n % 2 == 0) {
      for (int j = i + 1; j < kHistogramCounters; ++j)
        if (histogram[static_cast<std::size_t>(j)] != 0) {
          upper = j;
          break;
        }
    }
    return (static_cast<double>(i - 8192) + static_cast<double>(upper - 8192)) / 2;
  }
  return 0;
}

StatFields ComputeStatFields(const SpanSums& s, const StatHistogram* histogram, const ChannelCalibration& c) {
  StatFields f;
  const double n = static_cast<double>(s.N);
  const double slope = c.Slope, intercept = c.Intercept;
  int low = s.MinX, high = s.MaxX;
  // A negative slope turns the order round: raw -5..10 with slope -2 and intercept 0 gives minimum
  // -20 and maximum 10.
  if (slope < 0) std::swap(low, high);

  const double mean = (static_cast<double>(s.SumX) / n) * slope + intercept;
  f.Mean = FormatStatNumber(mean);
  double deviation = 0;
  f.Variance = f.StdDeviation = f.Slope = kBlankStat;
  // Both variance and slope divide by n - 1, so a single sample leaves these three fields blank.
  if (s.N >= 2) {
    const double variance =
        ((static_cast<double>(s.SumXX) - (static_cast<double>(s.SumX) / n) * static_cast<double>(s.SumX)) / (n - 1)) *
        slope * slope;
    deviation = std::sqrt(variance);
    f.Variance = FormatStatNumber(variance);
    f.StdDeviation = FormatStatNumber(deviation);
    // (N + 1)(N - 1)N / 6 passes 32 bits from N of about 1300.
    const double weights = (n + 1) * (n - 1) * n / 6;
    // Least-squares slope over time. Raw 0, 1, 2 give SumIndexX 4 and weights 4, so 1 raw unit per
    // sample before the interval and the calibration are applied.
    f.Slope = FormatStatNumber(static_cast<double>(s.SumIndexX()) / (weights * c.SampleInterval) * slope);
  }
  f.Minimum = FormatStatNumber(low * slope + intercept);
  f.Maximum = FormatStatNumber(high * slope + intercept);
  if (histogram) {
    const double median = HistogramMedian(*histogram, s.N) * slope + intercept;
    f.Median = FormatStatNumber(median);
    // Three times mean minus median over the deviation; a constant signal has deviation 0 and gets
    // a blank instead of a division by zero.
    f.Skewness = s.N >= 2 && deviation != 0 ? FormatStatNumber(3 * (mean - median) / deviation) : kBlankStat;
  } else {
    f.Median = f.Skewness = kMissingStat;
  }
  // The square of x * slope + intercept summed by expansion, so the samples need not be read
  // again.
  const double squares = (static_cast<double>(s.SumXX) * slope + 2 * static_cast<double>(s.SumX) * intercept) * slope +
                         n * intercept * intercept;
  f.SumOfSquares = FormatStatNumber(squares);
  f.Rms = FormatStatNumber(std::sqrt(squares / n));
  const double sum = static_cast<double>(s.SumX) * slope + n * intercept;
  f.Sum = FormatStatNumber(sum);
  f.Area = FormatStatNumber(sum * c.SampleInterval);
  return f;
}

}  // namespace kestraex
