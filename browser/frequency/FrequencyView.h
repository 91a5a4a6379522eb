// The frequency pane's arithmetic: the power spectrum and its smoothing, the log scale and the row of a power,
// the pane's columns and scrolling range, the bin under a pixel, the curve's y per pixel column, the readout
// values and the header's TransformDisplay code. Drawing and the status line use these results.
#pragma once

#include "browser/transform/FixedPoint.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kestraex {

inline constexpr int kSmoothingWidths[16] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48};
inline constexpr std::int64_t kNoData = -1;       // ColumnPower of a column without bins
inline constexpr int kNoDataRow = -32768;         // PaneColumns entry of a column without bins
inline constexpr int kParkedCursor = -32767;
inline constexpr double kDefaultTopPower = 2147483647.0;

struct FrequencyViewState {
  int PointCount = 0;  // M
  int SmoothingIndex = 1;
  int FrequencyCompression = 1;
  int MaxFrequencyCompression = 1;
  int FrequencyZoom = 1;
  int ColumnPixels = 1;
  int ColumnCount = 0;
  int FirstBin = 0;
  int MaxFirstBin = 0;
  int PaneOffset = 0, PaneRight = 0;
  int PaneWidth = 0, PaneHeight = 0;
  int CursorX = kParkedCursor, CursorY = 0;
  double TopPower = kDefaultTopPower;
  double ReferencePower = 1.0;  // W0
  bool ShowDb = false;
  bool ScrollBarShown = false;
  int LabelDecimals = 0;
  std::vector<std::uint32_t> Power;       // M/2 + 1
  std::vector<std::uint32_t> Thresholds;  // one per pixel row with a threshold
  std::vector<std::int16_t> PaneColumns;  // y per pixel column x at index x + 1, x = -1 .. width
};

// Power of the stored spectrum per bin 0 .. M/2, smoothed by SmoothingWidths[index] bins.
std::vector<std::uint32_t> ComputePowerSpectrum(std::span<const kx::ComplexPair> spectrum, int M, int smoothingIndex);
// Average Power's mean power frequency in hertz over bins 1 .. M/2 of the unsmoothed spectrum (0 without power).
double MeanPowerFrequency(std::span<const kx::ComplexPair> spectrum, int M, int inputAveraging, double sampleInterval);
// sum / count: a power-of-two count shifts adding the last bit out, others round half up.
std::uint64_t RoundedQuotient(std::uint64_t sum, std::uint64_t count);
// Thresholds of a pane of `rows` pixel rows; one row holds only the top power.
std::vector<std::uint32_t> BuildLogScale(int rows, double topPower);
// The row of a power: -1 above the top, kNoDataRow for kNoData, the bottom row for 0.
int RowOfPower(std::int64_t power, std::span<const std::uint32_t> thresholds, double topPower);

class FrequencyView {
 public:
  FrequencyViewState S;

  std::int64_t ColumnPower(int column) const;
  int CenterBinAt(int x) const;
  // newCompression 0 keeps the compression and puts the cursor on the highest column; otherwise the cursor
  // stays on its bin (a positive value also sets the compression). scrollBarHeight: rows the pane's bar takes.
  void LayoutFrequencyPane(int newCompression, double binHz, int scrollBarHeight);
  // Fills PaneColumns; with findPeak the cursor goes to the first pixel of the strongest column.
  void DrawSpectrum(bool findPeak);
  void RebuildLogScale() { S.Thresholds = BuildLogScale(S.PaneHeight, S.TopPower); }

  // The cursor's power moved along the log scale to its own height (0 becomes 0.25).
  double CursorPower() const;
  // Squared one-sided amplitude in sample-word units of a power: p x 4^(exponent+1) / M^2.
  double SquaredAmplitude(double power, int exponent) const;
  double MagnitudeEngineering(int exponent, double slope) const;
  double LevelDb(int exponent) const;  // -infinity when the amplitude is 0
  // Scale DB: the cursor's level becomes 0 dB at the top; on the bottom row the defaults return.
  void ScaleDb(int exponent);
  // Scrolls FirstBin by delta bins within 1 - compression .. MaxFirstBin; false when nothing moved. With
  // Scroll Lock the cursor keeps the bin now under it, otherwise it goes to the strongest column.
  bool ScrollFrequencyBins(int delta, bool scrollLock, double binHz, int scrollBarHeight);
  void ResetDbScale() {
    S.TopPower = kDefaultTopPower;
    S.ReferencePower = 1.0;
  }
};

// The Compress FRQ dialog: Shrink and Expand step the pair; OK's checks give 0 or messages 80, 36, 81, 82
// (80 names the limit).
void ShrinkFrequency(int* compression, int* zoom, int maxCompression);
void ExpandFrequency(int* compression, int* zoom);
int CheckFrequencyCompression(int compression, int zoom, int maxCompression);

// Header TransformDisplay bits 0-7; firstBinReset is set when the compression does not fit the code.
std::uint16_t EncodeTransformDisplay(int compression, int zoom, int smoothingIndex, bool* firstBinReset);
void DecodeTransformDisplay(std::uint16_t code, int* compression, int* zoom, int* smoothingIndex);

}  // namespace kestraex
