// The transform driver: chooses the span of strip 1's channel and the number of points, gathers, averages,
// removes the mean, normalises and windows the input, and runs the fixed-point transform into the spectrum.
// It owns the transform's tables and every buffer; the browser lays out the screen and shows the messages.
#pragma once

#include "browser/frequency/FrequencyView.h"
#include "browser/transform/FixedPoint.h"
#include "browser/transform/TransformTables.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kestraex {

using kx::ComplexPair;

struct TransformState {
  int TransformMode = 0;  // 0 DFT, 1 windowed FFT
  int WindowType = 2;     // 1 Bartlett, 2 hanning, 3 Hamming, 4 Blackman
  int TransformChannel = 0;
  int PointCount = 0;  // M
  int InputAveraging = 1;
  std::int64_t SpanStart = 0, SpanEnd = 0;  // word positions (scan x channel count)
  int ScreenCompression = 1;
  int Mean = 0;
  int Exponent = 0;
  int Log2M = 0;
  int RatioQ14 = 16384;
  bool IsPowerOfTwo = false;
  int TableSize = 0;  // S; 0 = no tables
  int Nmax = 0;
  int TransformViewState = 0;  // 0 never entered, -2 entering or left, -1 restored from the file, 1 shown
  int PaneWidth = 0;  // the pane width the buffers were built for
  bool SpectrumSaved = false;
};

// What the driver needs of the screen at transform time. Columns are counted from the plot centre.
struct TransformRequest {
  bool Windowed = false;
  int PlotWidth = 0;  // columns
  int PaneWidth = 0;  // pixels of the frequency pane
  int PaneHeight = 0;
  int ScrollBarHeight = 0;       // rows the pane's scroll bar takes when shown
  double SampleInterval = 1.0;   // seconds per scan
  int Compression = 1;
  int ChannelCount = 1;
  int Channel = 0;
  bool TimeMarkerOn = false;
  int CursorColumn = 0;
  int LeftLimit = 0, RightLimit = 0;
  std::int64_t CursorColumnWord = 0;  // word position of the first scan of the cursor's column
  std::int64_t TimeMarkerWord = 0;
};

// Where the input points come from: strip 1's column rings, or the file read at compression 1.
class TransformSource {
 public:
  virtual ~TransformSource() = default;
  // MinWord and MaxWord of the screen column at this offset from the plot centre.
  virtual std::pair<std::uint16_t, std::uint16_t> ColumnWords(int column) = 0;
  // The sample word at a word position (scan x channel count + channel).
  virtual std::uint16_t SampleWord(std::int64_t word) = 0;
};

class TransformDriver {
 public:
  static constexpr int kMessageNoMemory = 91;
  static constexpr int kMaxPoints = 16384;

  TransformDriver();

  TransformState State;
  kx::TransformTables Tables;
  std::vector<ComplexPair> Spectrum;       // S pairs
  std::vector<ComplexPair> SavedSpectrum;  // S/2 + 1 pairs
  FrequencyView View;                      // the power, thresholds and pane columns

  void set_progress_sink(kx::TransformTables::ProgressSink sink);
  void set_message_sink(kx::TransformTables::MessageSink sink);
  // Test seam: the next buffer allocation fails.
  void fail_next_allocation() { m_fail_allocation = true; }

  // The largest power of two not above the plot width, at most 16384.
  static int LargestPowerOfTwo(int width);
  int PointsPerColumn(const TransformRequest& r, int n2) const;
  // Sets the span, InputAveraging and Nmax; returns M.
  int ComputeTransformSpan(const TransformRequest& r, int n2);
  // Steps after the screen layout: tables, gathering, normalisation, window and transform. Returns 0, or
  // message 91 when a buffer cannot be had (the transform is then released).
  int Run(const TransformRequest& r, TransformSource& source);
  // Run's two halves: up to the windowed input points in Spectrum, then the transform and its symmetry.
  int PrepareInput(const TransformRequest& r, TransformSource& source);
  void TransformPrepared();
  // The power spectrum of the spectrum shown (the saved one after an inverse), laid out in the pane.
  void ShowSpectrum();
  // Leaves the transform view and frees every buffer.
  void ReleaseTransform();

 private:
  void progress(char c) const {
    if (m_progress) m_progress(c);
  }
  void allocate(int tableSize, int paneWidth);
  void gather(const TransformRequest& r, TransformSource& source);
  void removeMeanAndNormalise();
  void applyWindow();
  void symmetrise();

  kx::TransformTables::ProgressSink m_progress;
  kx::TransformTables::MessageSink m_message;
  bool m_fail_allocation = false;
  int m_last_point_count = 0;
  int m_first_column = 0;
  double m_bin_hz = 1.0;
  int m_scroll_bar_height = 0;  // the span's first screen column, for gathering from the rings
  std::vector<std::int32_t> m_points;
};

}  // namespace kestraex
