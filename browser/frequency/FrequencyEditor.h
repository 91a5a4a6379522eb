// Editing the spectrum under the frequency cursor and the inverse transform into the result channel's
// waveform, with the column words that draw it and its value at the time marker.
#pragma once

#include "browser/frequency/TransformDriver.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kestraex {

inline constexpr std::uint16_t kNoDataWord = 0x8000;

enum class SpectrumEdit { HighPass = -1, Erase = 0, LowPass = 1 };

// Erase removes the bins of the cursor's column, High-pass every bin below them, Low-pass every bin above;
// a range from bin 0 also clears Mean. Bins above M/2 are never touched: the inverse rebuilds them.
void EditSpectrum(TransformDriver& d, SpectrumEdit mode);

// 0, or the message that refuses an inverse: 88 with one strip, 89 without a channel slot after the channels.
int InverseRefusal(int stripCount, int channelCount, int channelSlots);

struct InverseResult {
  int RatioQ14 = 16384;
  std::int64_t Start = 0, End = 0;  // the span in sample words
  int Averaging = 1;
  int Points = 0;
  int Mean = 0;
  int Shift = 0;  // right shift to sample words; negative shifts left
  bool IsPowerOfTwo = true;
  int Halvings = 0;  // times the result was halved to fit: its Slope doubles as often
  std::vector<std::int16_t> Waveform;  // the inverse output's real parts

  // An output value in sample-word scale, before the mean.
  std::int64_t Scaled(int v) const;
  // The point's sample word: scaled, the mean added, rounded to a multiple of 4 (mark bits 0).
  std::uint16_t Word(int point) const;
  // MinWord and MaxWord of a screen column of `compression` scans from firstScan (channelCount channels).
  std::pair<std::uint16_t, std::uint16_t> ColumnWords(std::int64_t firstScan, int compression, int channelCount) const;
  // The sample word at the marker, or -32768 outside the span.
  std::int32_t ValueAtMarker(std::int64_t markerWord, int channelCount) const;
};

// Starts from the saved spectrum once there is one (the first inverse saves bins 0 .. M/2).
InverseResult InverseTransform(TransformDriver& d);

}  // namespace kestraex
