/*
 * Formats a finished transform as text and stores that text on disk, as two separate steps.
 * FrequencyFileText derives its scale factors once from M, the exponent and the slope, then
 * converts one bin per line, taking back the one-sided doubling for the bins that have no mirror
 * partner. WriteFrequencyFile passes the complete string to OutputFile, opening, writing and
 * committing in that order and discarding on failure.
 */
#include "browser/frequency/FrequencyFile.h"

#include "browser/export/OutputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestraex {

namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kWindowNames[] = {"rectangular", "Bartlett", "hanning", "Hamming", "Blackman"};
constexpr const char* kColumnHeaders[] = {"FRQ     DB       MAG", "FRQ     COSINE       SINE",
                                          "FRQ       MAG     RADIANS", "FRQ       MAG     DEGREES"};

std::string Printf(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// The scientific field without the formatter's trailing blank.
std::string Scientific(double v) {
  std::string s = FormatE(v, 11);
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TimeField(double seconds, const FrequencyFileInputs& in) {
  std::string s = FormatTime(in.Milliseconds ? seconds * 1000.0 : seconds, in.TimeOptions);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

}  // namespace

std::string FrequencyFileText(const FrequencyFileInputs& in, FrequencyFileType type) {
  const int M = in.PointCount;
  const int t = static_cast<int>(type);
  std::string out;
  auto line = [&](const std::string& s) { out += s + kEol; };
  line("FILE = " + in.FileName);
  line("CHANNEL = " + std::to_string(in.Channel + 1));
  line("TBF OF LEFT POINT = " + TimeField(in.LeftSeconds, in));
  line("TBF OF CENTER POINT = " + TimeField(in.CenterSeconds, in));
  line("TBF OF RIGHT POINT = " + TimeField(in.RightSeconds, in));
  line("SCREEN COMPRESSION = " + std::to_string(in.ScreenCompression));
  line("INPUT AVERAGING = " + std::to_string(in.InputAveraging));
  // The clamp keeps the name index in range: in a windowed transform WindowType 0 prints Bartlett
  // and 7 prints Blackman.
  const int window = in.TransformMode == 0 ? 0 : std::clamp(in.WindowType, 1, 4);
  line(std::string("WINDOW TYPE = ") + kWindowNames[window]);
  // The DB layout is the one that reads the smoothed Power; the others print unsmoothed Spectrum
  // bins, hence 1.
  line("FRQ SMOOTHING FACTOR = " + std::to_string(type == FrequencyFileType::DbAndMag ? in.SmoothingWidth : 1));
  line("POINTS = " + std::to_string(M));

  const double binHz = 1.0 / (static_cast<double>(M) * in.InputAveraging * in.SampleInterval);
  // The frequency column is as wide as the highest frequency's text.
  const std::string highest = FormatFixed(in.LabelDecimals, (M / 2) * binHz, 10);
  // For an all-blank text the search returns npos; the min then still leaves one character for the
  // separator to replace.
  const std::size_t L = std::min(highest.find_first_not_of(' '), highest.size() - 1);
  line(std::string(static_cast<std::size_t>(std::max(0, 5 - static_cast<int>(L))), ' ') + kColumnHeaders[t]);

  const char sep = in.BlankSeparator ? ' ' : ',';
  const double A = std::ldexp(2.0, in.Exponent) / M;
  const double E = std::fabs(in.Slope) * A * 0.25;
  // Q is A squared, so sqrt(p * Q) equals sqrt(p) * A. The 0.25 in the neighbouring factors drops
  // the two mark bits of a sample word.
  const double Q = std::ldexp(4.0, 2 * in.Exponent) / (static_cast<double>(M) * M);
  const double engineering = std::fabs(in.Slope) * 0.25;
  for (int k = 0; k <= M / 2; ++k) {
    std::string frequency = FormatFixed(in.LabelDecimals, k * binHz, 10).substr(L);
    frequency.back() = sep;
    std::string s = frequency;
    const auto& bin = in.Spectrum[static_cast<std::size_t>(k)];
    // For even M the last bin has no mirror partner, so the doubling inside A is undone:
    // amplitudes are halved, squares quartered.
    const bool nyquist = M % 2 == 0 && k == M / 2;
    if (type == FrequencyFileType::DbAndMag) {
      const double p = in.Power[static_cast<std::size_t>(k)];
      // log10 cannot take 0, so zero power counts as 0.25 here. With M = 1024 and Exponent 0 that
      // is 2^-20, printed as -60.21, while the magnitude column stays 0.
      const double V = (p == 0 ? 0.25 : p) * Q;
      s += Printf("%6.2f", 10.0 * std::log10(V)) + sep + Scientific(p == 0 ? 0.0 : std::sqrt(p * Q) * engineering);
    } else if (k == 0) {
      // Bin 0 is a level, not an amplitude: the mean taken out before the transform is added back,
      // and the slope keeps its sign and the intercept counts.
      const double level = (bin.re * A * 0.5 + in.Mean) * in.Slope * 0.25 + in.Intercept;
      s += Scientific(level) + sep;
      s += type == FrequencyFileType::CosineAndSine ? Scientific(0.0)
                                                    : Printf(type == FrequencyFileType::MagAndRadians ? "%7.4f" : "%7.2f", 0.0);
    } else if (type == FrequencyFileType::CosineAndSine) {
      const double half = nyquist ? 0.5 : 1.0;
      // The sine column negates the imaginary part while the phase columns do not: im > 0 gives a
      // negative sine but a positive phase.
      s += Scientific(bin.re * E * half) + sep + Scientific(-bin.im * E * half);
    } else {
      double squared = static_cast<double>(bin.re) * bin.re + static_cast<double>(bin.im) * bin.im;
      if (nyquist) squared /= 4;
      const double magnitude = std::sqrt(squared * Q) * engineering;
      double phase = magnitude == 0 ? 0.0 : std::atan2(static_cast<double>(bin.im), static_cast<double>(bin.re));
      if (type == FrequencyFileType::MagAndDegrees) phase *= 57.29577951308232;
      s += Scientific(magnitude) + sep + Printf(type == FrequencyFileType::MagAndRadians ? "%7.4f" : "%7.2f", phase);
    }
    line(s);
  }
  return out;
}

int WriteFrequencyFile(const std::string& target, const std::string& text, const FrequencyFileMessageSink& message,
                       const FrequencyFileSeams& seams) {
  OutputFile out(target);
  if (!out.Open() || seams.FailWrite || !out.Write(text)) {
    out.Discard();
    message(3, target);
    if (seams.FailClose) message(4, target);
    return 1;
  }
  // FailClose is tested first, so a simulated close failure never reaches Commit and the text is
  // discarded instead.
  if (seams.FailClose || !out.Commit()) {
    out.Discard();
    message(4, target);
    return 1;
  }
  return 0;
}

}  // namespace kestraex
