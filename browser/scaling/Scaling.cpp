/*
 * Changes a channel's gain and offset and keeps the stored values, the drawing words, the menu and
 * the screen in step. Menu commands enter through ScalingCommand, which acts on the selected
 * strip's channel; gain changes then run through SetChannelScaling, while pixel moves change only
 * the offset. Both save the old values for undo, erase the old trace, store the new values and
 * redraw, in that order and with the cursors hidden. Switching the plot kind remakes the columns
 * instead.
 */
#include "browser/scaling/Scaling.h"

#include "browser/commands/MenuRules.h"
#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScaleWords.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Menu.h"

#include <algorithm>
#include <cmath>

namespace kestraex {

namespace {

// A channel outside 0 to kMaxEntries is clamped, so -1 yields entry 0. Callers have to rule out
// "no channel" themselves.
kestra::ChannelEntry& EntryOf(Browser& b, int channel) {
  return b.Header.Channels[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))];
}

void Tick(Browser& b, unsigned id, bool on) {
  CheckMenuItem(b.Win.Menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The item is enabled only while the selected strip shows the channel whose values were saved, so
// selecting another strip must not leave it stale.
void UpdateUndoItem(Browser& b) {
  const int ch = ChannelOfSelectedStrip(b);
  EnableMenuItem(b.Win.Menu, 201, MF_BYCOMMAND | (ch >= 0 && ch == b.View.UndoChannel ? MF_ENABLED : MF_GRAYED));
}

// Must run before the entry changes, as it saves what the entry holds now. There is one slot for
// the whole browser: a change to another channel replaces it.
void RecordUndo(Browser& b, int channel) {
  const kestra::ChannelEntry& e = EntryOf(b, channel);
  b.View.UndoChannel = channel;
  b.Screen.UndoScale = e.DisplayScale;
  b.Screen.UndoOffset = e.DisplayOffset;
  UpdateUndoItem(b);
}

// The columns on screen, or the held file's columns around the centre.
void ColumnSpan(const Browser& b, int& first, int& count) {
  const ScreenState& s = b.Screen;
  count = RingIndex(b, s.RightDrawn - s.LeftShown);
  first = s.LeftShown;
  if (WholeFileOnScreen(b) && s.TotalColumns > 0) {
    const std::int64_t columns = std::min<std::int64_t>(s.TotalColumns * std::max(b.View.ColumnsPerSample, 1),
                                                        VisibleWidth(b));
    // Half the columns lie left of the centre: with HalfWidth 400 and 200 columns the span starts
    // 300 columns after LeftShown.
    first = RingIndex(b, s.LeftShown + s.HalfWidth - columns / 2);
    count = static_cast<int>(columns);
  }
}

}  // namespace

double PixelsPerFullScale(const Browser& b, int channel) {
  return static_cast<double>(b.View.StripHeight) *
         b.Header.Channels[static_cast<std::size_t>(std::clamp(channel, 0, kMaxEntries))].DisplayScale;
}

void SetChannelScaling(Browser& b, int channel, double scale, double offset) {
  scale = ClampDisplayScale(scale, b.View.PlotHeight);
  offset = std::clamp(offset, -0.5, 0.5);
  kestra::ChannelEntry& e = EntryOf(b, channel);
  // Compared as floats because the entry stores floats; a double such as 0.1 would not equal its
  // own stored value.
  if (static_cast<float>(scale) == e.DisplayScale && static_cast<float>(offset) == e.DisplayOffset) return;
  RecordUndo(b, channel);
  HideCursors(b, 7);
  // The old trace has to be erased while the entry still holds the old scale and offset.
  EraseChannelStrips(b, channel);
  e.DisplayScale = static_cast<float>(scale);
  Tick(b, 506, scale < 0);
  // PixelsPerFullScale reads DisplayScale, so the new scale must already be stored here.
  SetScaleWord(b, static_cast<int>(RoundHalfAway(PixelsPerFullScale(b, channel))), channel);
  SetOffsetWord(b, static_cast<int>(RoundHalfAway(offset * 32768.0)), channel);
  e.DisplayOffset = static_cast<float>(offset);
  RedrawChannel(b, channel);
  ShowCursors(b, 7);
  RedrawChannelReadouts(b, channel);
}

void MoveWaveform(Browser& b, int pixels) {
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0) return;
  HideCursors(b, 7);
  kestra::ChannelEntry& e = EntryOf(b, ch);
  const double perFullScale = PixelsPerFullScale(b, ch);
  // A scale or strip height of 0 would divide by zero. With 100 pixels per full scale, 10 pixels
  // change the offset by 0.1; for an inverted channel the divisor is negative, so the trace still
  // moves the way asked.
  if (perFullScale != 0) {
    const double offset = std::clamp(pixels / perFullScale + e.DisplayOffset, -0.5, 0.5);
    if (static_cast<float>(offset) != e.DisplayOffset) {
      RecordUndo(b, ch);
      EraseChannelStrips(b, ch);
      SetOffsetWord(b, static_cast<int>(RoundHalfAway(offset * 32768.0)), ch);
      e.DisplayOffset = static_cast<float>(offset);
      RedrawChannel(b, ch);
    }
  }
  ShowCursors(b, 7);
  RedrawChannelReadouts(b, ch);
}

void Autoscale(Browser& b) {
  const int ch = ChannelOfSelectedStrip(b);
  ScreenState& s = b.Screen;
  if (ch < 0 || static_cast<std::size_t>(ch) >= s.Rings.size()) return;
  int first = 0, count = 0;
  ColumnSpan(b, first, count);
  // Starting the wrong way round makes an empty span end with smallest above largest, and it is
  // then treated like flat data.
  int smallest = 32767, largest = -32768;
  ColumnRing& r = s.Rings[static_cast<std::size_t>(ch)];
  for (int k = 0; k < count; ++k) {
    const int at = RingIndex(b, first + k);
    // The low two bits are not part of the value; the signed shift drops them and leaves -8192 to
    // 8191.
    smallest = std::min(smallest, static_cast<std::int16_t>(r.min()[at]) >> 2);
    largest = std::max(largest, static_cast<std::int16_t>(r.max()[at]) >> 2);
  }
  const kestra::ChannelEntry& e = EntryOf(b, ch);
  if (smallest >= largest) {
    // Flat data: the present scaling is drawn again.
    HideCursors(b, 7);
    EraseChannelStrips(b, ch);
    RedrawChannel(b, ch);
    ShowCursors(b, 7);
    return;
  }
  // Extremes of -100 and 299 give 16384 / 400 = 40.96. The offset -0.5 / 40.96 + 100 / 16384 =
  // -0.0061 then puts the smallest value on the strip's lower edge. When inverted, the largest
  // value belongs there, so the offset is worked out from it.
  const double magnitude = ClampDisplayScale(16384.0 / (largest - smallest + 1), b.View.PlotHeight);
  if (e.DisplayScale >= 0)
    SetChannelScaling(b, ch, magnitude, -0.5 / magnitude - smallest / 16384.0);
  else
    SetChannelScaling(b, ch, -magnitude, 0.5 / magnitude - largest / 16384.0);
}

void ToggleAnalogPlot(Browser& b) {
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0 || ch >= b.File.ChannelCount) return;
  auto& plot = b.File.DigitalPlot[static_cast<std::size_t>(ch)];
  if (plot == 0) return;
  kestra::ChannelEntry& e = EntryOf(b, ch);
  // Both bits set means digital; analog keeps 0x2000 alone. The two plot values written below are
  // nonzero, so the test above lets the channel be switched back.
  const bool toAnalog = (e.InputMode & 0x6000) == 0x6000;
  if (toAnalog) {
    plot = 1;
    e.InputMode = static_cast<std::uint16_t>((e.InputMode & ~0x6000) | 0x2000);
  } else {
    plot = 0xFF;
    e.InputMode = static_cast<std::uint16_t>(e.InputMode | 0x6000);
  }
  Tick(b, 511, toAnalog);
  Tick(b, 512, !toAnalog);
  // The reduction differs for digital channels: the columns are made again.
  RemakeColumns(b);
}

void RemakeColumns(Browser& b) {
  HideCursors(b, 7);
  if (b.Screen.FullViewShown) {
    FreeSavedFullView(b);
    SetCompression(b, b.View.SamplesPerColumn, b.View.ColumnsPerSample);
  } else {
    RefillAtCursor(b);
  }
  ShowCursors(b, 7);
}

bool ScalingCommand(Browser& b, int id) {
  if (id != 201 && (id < 502 || id > 511)) return false;
  // True says that the id belongs to this function, not that anything changed.
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return true;
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0) return true;
  const kestra::ChannelEntry& e = EntryOf(b, ch);
  const double scale = e.DisplayScale;
  const double offset = e.DisplayOffset;
  switch (id) {
    case 201:
      // The saved values are passed by value before SetChannelScaling overwrites them with the
      // present ones, so a second undo brings the change back.
      if (ch == b.View.UndoChannel) SetChannelScaling(b, ch, b.Screen.UndoScale, b.Screen.UndoOffset);
      break;
    case 502: Autoscale(b); break;
    case 503: SetChannelScaling(b, ch, 1.0, 0.0); break;
    case 504:
      // A step past the limit is refused, not clamped: with a limit of 80, a scale of 64 stays 64.
      if (std::fabs(scale * 2) <= MaxDisplayScale(b.View.PlotHeight)) SetChannelScaling(b, ch, scale * 2, offset);
      break;
    case 505:
      if (std::fabs(scale * 0.5) >= 0.2) SetChannelScaling(b, ch, scale * 0.5, offset);
      break;
    case 506: SetChannelScaling(b, ch, -scale, offset); break;
    case 507: MoveWaveform(b, -1); break;
    case 508: MoveWaveform(b, -10); break;
    case 509: MoveWaveform(b, 1); break;
    case 510: MoveWaveform(b, 10); break;
    case 511: ToggleAnalogPlot(b); break;
  }
  return true;
}

}  // namespace kestraex
