/*
 * Selects strips from the keyboard and writes the channels they show into Header.StripChannels. A
 * number is typed in stages: AssignmentCommand opens the entry at the selected strip, TypeChar
 * passes on the characters, and the entry ends once no further digit could matter. TypedStage is 0
 * with no entry open, else the position of the digit awaited. Changed channels are followed by new
 * menus and a new layout.
 */
#include "browser/interaction/ChannelAssignment.h"

#include "browser/commands/MenuRules.h"
#include "browser/interaction/Mouse.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Cursor.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

// Bounds the strip indexes used here, whatever the screen state holds.
int Slots(const Browser& b) { return std::clamp(b.Screen.WaveformSlots, 0, 32); }

void Relayout(Browser& b) {
  if (b.Screen.Rings.empty()) return;
  ApplyWindowSize(b);
  UpdateReadouts(b);
}

// The strip's channel for a number typed at its label: k - 1, or no channel.
int ChannelForNumber(const Browser& b, int strip, int number) {
  // With 8 channels, 3 gives channel 2. A 0 or 9 gives EntryCount at strip 2, but 10 at strip 10,
  // an index past the channels too.
  const int n = b.File.ChannelCount;
  if (number >= 1 && number <= n) return number - 1;
  return strip >= n ? strip : b.File.EntryCount;
}

void Complete(Browser& b, int number) {
  InteractionState& in = b.Input;
  // The entry is closed before the strip is checked, so a strip that has gone out of range leaves
  // no open entry or caret behind.
  in.TypedStage = 0;
  DestroyCaret();
  const int strip = b.View.SelectedStrip;
  if (strip < 0 || strip >= Slots(b)) return;
  const int channel = ChannelForNumber(b, strip, number);
  if (in.RangeMode) {
    AssignChannelRange(b, strip, channel);
    return;
  }
  b.Header.StripChannels[static_cast<std::size_t>(strip)] = static_cast<std::uint8_t>(channel);
  UpdateStripMenus(b);
  Relayout(b);
}

// The label of the strip typed at, with the digits so far, and the caret after them.
void EchoTyped(Browser& b) {
  if (!b.Screen.Rings.empty() && b.MainWindow) {
    // The caret is hidden while the label beneath it is redrawn; ShowStripCaret then creates a new
    // one, which a single ShowCaret makes visible.
    HideCaret(b.MainWindow);
    DrawStripLabel(b, b.View.SelectedStrip);
  }
  ShowStripCaret(b);
}

void StartTyping(Browser& b, bool range) {
  const int strip = b.View.SelectedStrip;
  if (strip < 0 || strip >= Slots(b)) return;
  b.Input.TypedStage = 1;
  b.Input.RangeMode = range;
  b.Input.TypedDigits[0] = b.Input.TypedDigits[1] = 0;
  EchoTyped(b);
}

void TypeDigit(Browser& b, int d) {
  InteractionState& in = b.Input;
  const int n = b.File.ChannelCount;
  switch (in.TypedStage) {
    case 1:
      in.TypedDigits[0] = d;
      // No second digit can give a valid number: with 25 channels a 3 completes at once, while a 2
      // waits for 20 to 25.
      if (d > n / 10) return Complete(b, d);
      if (d == 0) return Complete(b, 0);
      in.TypedStage = 2;
      break;
    case 2:
      if (n < 100) return Complete(b, 10 * in.TypedDigits[0] + d);
      in.TypedDigits[1] = d;
      // With 120 channels 2 then 5 completes as 25, while 1 then 1 waits for a third digit.
      if (in.TypedDigits[0] > n / 100) return Complete(b, 10 * in.TypedDigits[0] + d);
      in.TypedStage = 3;
      break;
    default:
      return Complete(b, 100 * in.TypedDigits[0] + 10 * in.TypedDigits[1] + d);
  }
  EchoTyped(b);
}

}  // namespace

void SelectStrip(Browser& b, int strip) {
  ViewState& v = b.View;
  if (strip >= Slots(b)) strip = -1;
  // Any drag except the cursor's blocks a change of strip, as its band belongs to the selected
  // strip.
  if (strip == v.SelectedStrip || (b.Input.Drag != 0 && !CursorDragging(b))) return;
  EraseSelection(b);
  const int old = v.SelectedStrip;
  v.SelectedStrip = strip;
  if (!b.Screen.Rings.empty()) {
    if (old >= 0) DrawStripLabel(b, old);
    if (strip >= 0) DrawStripLabel(b, strip);
  }
  UpdateStripMenus(b);
}

void AssignChannelRange(Browser& b, int firstStrip, int firstChannel) {
  const int n = b.File.ChannelCount;
  const int slots = Slots(b);
  auto& strips = b.Header.StripChannels;
  for (int s = 0; s < slots; ++s) {
    int channel = b.File.EntryCount;
    // The remainder of a negative number is negative in C++, hence the second modulo: with 8
    // channels, strip 2 at channel 0 gives strip 0 (-2 + 8) % 8 = 6.
    if (firstChannel >= 0 && firstChannel < n && n > 0) channel = ((firstChannel + (s - firstStrip)) % n + n) % n;
    strips[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(channel);
  }
  UpdateStripMenus(b);
  Relayout(b);
}

void TypeChar(Browser& b, char c) {
  InteractionState& in = b.Input;
  const bool digit = c >= '0' && c <= '9';
  EraseSelection(b);
  // With no entry open, 1 to 9 choose strips 0 to 8, A to W strips 9 to 31, and 0 none.
  if (in.TypedStage == 0) {
    if (c >= '1' && c <= '9') SelectStrip(b, c - '1');
    else if (c == '0') SelectStrip(b, -1);
    else if ((c >= 'A' && c <= 'W') || (c >= 'a' && c <= 'w')) SelectStrip(b, 9 + ((c | 0x20) - 'a'));
    return;
  }
  if (digit) return TypeDigit(b, c - '0');
  // Any other character ends the entry with the digits so far; before the first digit it is
  // ignored.
  if (in.TypedStage == 2) return Complete(b, in.TypedDigits[0]);
  if (in.TypedStage == 3) return Complete(b, 10 * in.TypedDigits[0] + in.TypedDigits[1]);
}

void ShowStripCaret(Browser& b) {
  const int strip = b.View.SelectedStrip;
  if (!b.MainWindow || strip < 0 || strip >= Slots(b)) return;
  const int perStrip = std::max<int>(b.Header.WaveformsPerStrip, 1);
  const int row = strip / perStrip;
  // The second waveform's labels sit right of the plot.
  const int second = b.View.PlotWidth - b.Screen.RightMargin + b.Start.LabelMargin;
  // The caret moves one character to the right with each stage.
  const int x = (b.Input.TypedStage + 1) * b.Start.CharWidth + (strip % perStrip ? second : 0);
  const int y = row < static_cast<int>(b.Screen.StripTop.size()) ? b.Screen.StripTop[static_cast<std::size_t>(row)] : 0;
  CreateCaret(b.MainWindow, nullptr, b.Start.CharWidth, b.Start.TextHeight);
  SetCaretPos(x, y);
  ShowCaret(b.MainWindow);
}

bool AssignmentCommand(Browser& b, int id) {
  if (id != 301 && id != 316 && id != 317 && id != 318) return false;
  // The command counts as handled even without a file.
  if (!b.File.FileOpen) return true;
  const int slots = Slots(b);
  switch (id) {
    case 301:
    case 316:
      StartTyping(b, id == 316);
      break;
    case 317: {
      const int last = slots > 0 ? b.Header.StripChannels[static_cast<std::size_t>(slots - 1)] : -1;
      // With 16 channels and strips showing 0 to 3, the next range starts at 4. It starts at 0
      // after the last channel or an empty last strip.
      const int next = last + 1 < b.File.ChannelCount ? last + 1 : 0;
      AssignChannelRange(b, 0, next);
      break;
    }
    case 318: {
      const int first = slots > 0 ? b.Header.StripChannels[0] : 0;
      // The present first channel is placed one strip past the last, so the last strip gets the
      // channel before it: 4 to 7 become 0 to 3.
      AssignChannelRange(b, slots, first < b.File.ChannelCount ? first : 0);
      break;
    }
  }
  return true;
}

}  // namespace kestraex
