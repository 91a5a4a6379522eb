/*
 * Turns a channel's display gain and offset into the integer words used for drawing. The offset
 * word includes a correction that depends on the scale word and on whether the strip height is
 * odd, so the two words have to be kept in step.
 */
#include "browser/view/ScaleWords.h"

#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"

#include <algorithm>

namespace kestraex {

namespace {

// Half a pixel that centres the trace in a strip of odd height.
int OddStripCorrection(const Browser& b, int scaleWord) {
  // A zero scale is caught here because it would divide by zero below.
  if (b.View.StripHeight % 2 == 0 || scaleWord == 0) return 0;
  return 16384 / scaleWord + 1;
}

std::size_t Slot(int channel) { return static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries)); }

}  // namespace

std::int64_t RoundHalfAway(double x) {
  return x >= 0 ? static_cast<std::int64_t>(x + 0.5) : static_cast<std::int64_t>(x - 0.5);
}

void SetScaleWord(Browser& b, int word, int channel) {
  ScreenState& s = b.Screen;
  const std::size_t i = Slot(channel);
  // The old correction comes off while the old scale is still stored. In an odd strip, going from
  // scale 100 to 200 replaces 164 by 82.
  s.OffsetWord[i] -= OddStripCorrection(b, s.ScaleWord[i]);
  s.ScaleWord[i] = static_cast<std::int16_t>(word);
  s.OffsetWord[i] += OddStripCorrection(b, s.ScaleWord[i]);
}

void SetOffsetWord(Browser& b, int word, int channel) {
  ScreenState& s = b.Screen;
  const std::size_t i = Slot(channel);
  s.OffsetWord[i] = word + OddStripCorrection(b, s.ScaleWord[i]);
}

void ComputeDrawingWords(Browser& b, int channel) {
  const kestra::ChannelEntry& e = b.Header.Channels[Slot(channel)];
  // The scale goes first, since SetOffsetWord takes its correction from the stored scale word.
  SetScaleWord(b, static_cast<int>(RoundHalfAway(static_cast<double>(b.View.StripHeight) * e.DisplayScale)), channel);
  SetOffsetWord(b, static_cast<int>(RoundHalfAway(static_cast<double>(e.DisplayOffset) * 32768.0)), channel);
}

void ComputeAllDrawingWords(Browser& b) {
  const int last = std::min(b.File.ChannelCount, kMaxEntries);
  // The bound is inclusive to reach the result channel's entry, whose gain is not clamped.
  for (int ch = 0; ch <= last; ++ch) {
    kestra::ChannelEntry& e = b.Header.Channels[Slot(ch)];
    if (ch < b.File.ChannelCount)
      e.DisplayScale = static_cast<float>(ClampDisplayScale(e.DisplayScale, b.View.PlotHeight));
    ComputeDrawingWords(b, ch);
  }
}

}  // namespace kestraex
