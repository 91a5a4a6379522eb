#include "browser/cursor/Cursor.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Raster.h"
#include "browser/files/OpenDataFile.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"

#include <algorithm>

namespace kestraex {

namespace {

int Channels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }
std::int64_t DataWords(const Browser& b) { return static_cast<std::int64_t>(DataBytes(b) / 2); }
std::int64_t WordsPerColumn(const Browser& b) { return std::max(b.Screen.WordsPerColumn, 1); }

int PlotX0(const Browser& b) {
  const ScreenState& s = b.Screen;
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  return b.View.Direction < 0 && painted < VisibleWidth(b) ? VisibleWidth(b) - painted : 0;
}

// Whether a ring index holds a computed column (strictly between the two filled ends).
bool Filled(const Browser& b, int at) {
  const ScreenState& s = b.Screen;
  const int count = RingIndex(b, s.RightFilled - s.LeftFilled - 1);
  return RingIndex(b, at - (s.LeftFilled + 1)) < (count == 0 ? s.RingLength - 1 : count);
}

// The first column of the TM scan and how many expanded copies it has.
std::int64_t TimeMarkerColumn(const Browser& b, int& copies) {
  const int c = std::max(b.View.SamplesPerColumn, 1);
  const int e = std::max(b.View.ColumnsPerSample, 1);
  copies = e;
  return FloorDiv((b.View.TimeMarkerWord / Channels(b)) * e, c);
}

// The cached full-file view's copy of column number `column`, or null.
std::uint16_t* FullViewMinWord(Browser& b, int channel, std::int64_t column) {
  ScreenState& s = b.Screen;
  if (!s.SavedFullViewExists || static_cast<std::size_t>(channel) >= s.SavedColumns.size() || s.SavedCompression < 1)
    return nullptr;
  const int width = b.View.PlotWidth + 2;
  const int length = s.RingLength;
  if (length <= 0) return nullptr;
  auto ring = [&](std::int64_t i) { return static_cast<int>(PositiveMod(i, length)); };
  // The copy's column numbers as ColumnNumberOf gave them when it was made (expansion 1 there).
  std::int64_t first;
  if (s.SavedDirection >= 0)
    first = FloorDiv(s.SavedNextScan, s.SavedCompression) - ring(s.SavedRightFilled - s.SavedFirstIndex);
  else
    first = FloorDiv(s.SavedNextScan, s.SavedCompression) + ring(s.SavedFirstIndex - (s.SavedLeftFilled + 1));
  const std::int64_t j = column - first;
  if (j < 0 || j >= width) return nullptr;
  return reinterpret_cast<std::uint16_t*>(s.SavedColumns[static_cast<std::size_t>(channel)].data()) + j;
}

int StripOneChannel(const Browser& b) {
  const int ch = b.Header.StripCount > 0 ? b.Header.StripChannels[0] : 255;
  return ch < b.File.ChannelCount ? ch : -1;
}

void TickTimeMarker(Browser& b) {
  CheckMenuItem(b.Win.Menu, 907, MF_BYCOMMAND | (b.View.TimeMarkerOn ? MF_CHECKED : MF_UNCHECKED));
}

// Puts the TM flag into (or, with `restore`, takes it out of) the TM column and its copies, and redraws them.
void MarkTimeMarkerColumn(Browser& b, bool restore) {
  ScreenState& s = b.Screen;
  const int ch = s.TimeMarkerChannel;
  if (ch < 0 || static_cast<std::size_t>(ch) >= s.Rings.size()) return;
  int copies = 1;
  const std::int64_t column = TimeMarkerColumn(b, copies);
  int at = 0;
  if (RingIndexOfColumn(b, column, at)) {
    ColumnRing& r = s.Rings[static_cast<std::size_t>(ch)];
    if (b.Colours.Mode == DrawingMode::ExclusiveOr) RedrawColumnBlocks(b, at, copies, ch);
    if (!restore) s.TMSavedWord = r.min()[at];
    for (int k = 0; k < copies; ++k) {
      const int copy = RingIndex(b, at + k);
      if (k > 0 && !Filled(b, copy)) break;
      r.min()[copy] = restore ? s.TMSavedWord : static_cast<std::uint16_t>((s.TMSavedWord & ~2) | 1);
    }
    RedrawColumnBlocks(b, at, copies, ch);
  }
}

// The cached full-file view's TM column keeps a saved word of its own; shown, the rings are that view.
void MarkCachedFullView(Browser& b, bool restore) {
  ScreenState& s = b.Screen;
  const std::int64_t column = FloorDiv(b.View.TimeMarkerWord / Channels(b), std::max(s.SavedCompression, 1));
  std::uint16_t* word = FullViewMinWord(b, s.TimeMarkerChannel, column);
  if (!word) return;
  if (!restore) s.FullViewTMSavedWord = s.FullViewShown ? s.TMSavedWord : *word;
  *word = restore ? s.FullViewTMSavedWord : static_cast<std::uint16_t>((s.FullViewTMSavedWord & ~2) | 1);
}

void ReadTimeMarkerValues(Browser& b) {
  ScreenState& s = b.Screen;
  const int n = Channels(b);
  const std::int64_t first = b.View.TimeMarkerWord;
  s.TMValues.fill(0);
  int at = 0;
  const bool inRing = b.View.SamplesPerColumn == 1 && !s.Rings.empty() &&
                      RingIndexOfColumn(b, FloorDiv((first / n) * std::max(b.View.ColumnsPerSample, 1), 1), at);
  for (int ch = 0; ch < n && ch <= kMaxEntries; ++ch) {
    const auto i = static_cast<std::size_t>(ch);
    if (inRing && i < s.Rings.size()) {
      // Only the flag bits of a ring word differ from the sample's.
      s.TMValues[i] = s.Rings[i].min()[at];
    } else if (first + ch < DataWords(b)) {
      s.TMValues[i] = ReadDataWord(b, first + ch);
    }
  }
  s.TMValuesRead = true;
}

void RemoveTimeMarkerFlags(Browser& b) {
  if (!b.View.TimeMarkerOn) return;
  MarkTimeMarkerColumn(b, true);
  MarkCachedFullView(b, true);
}

}  // namespace

bool RingIndexOfColumn(const Browser& b, std::int64_t column, int& at) {
  const ScreenState& s = b.Screen;
  if (s.Rings.empty()) return false;
  const std::int64_t reference = ColumnNumberOf(b, s.LeftShown);
  const std::int64_t distance = column - reference;
  if (distance <= -s.RingLength || distance >= s.RingLength) return false;
  at = RingIndex(b, s.LeftShown + distance);
  return Filled(b, at) && ColumnNumberOf(b, at) == column;
}

void RedrawColumnBlocks(Browser& b, int at, int count, int channel) {
  const ScreenState& s = b.Screen;
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  const int x = RingIndex(b, at - s.LeftShown);
  if (x >= painted) return;
  const int first = x / 16 * 16;
  const int end = std::min(painted, ((x + count - 1) / 16 + 1) * 16);
  RedrawStrips(b, RingIndex(b, s.LeftShown + first), end - first, s.SlotMask, channel);
}

std::uint16_t ReadDataWord(Browser& b, std::int64_t word) {
  ScreenState& s = b.Screen;
  const std::int64_t f = static_cast<std::int64_t>(b.Header.HeaderSize) + 2 * word;
  const std::int64_t size = b.File.ReadBlockSize;
  if (!(f - s.BlockStart[0] >= 0 && f - s.BlockStart[0] < size)) ReadDataBlock(b, 0, word);
  const auto* half = reinterpret_cast<const std::uint16_t*>(s.ReadBuffer.data());
  if (!half) return 0;
  return half[static_cast<std::size_t>((f / 2) & (size / 2 - 1))];
}

int RingOfPlotColumn(const Browser& b, int x) { return RingIndex(b, b.Screen.LeftShown + x - PlotX0(b)); }

int ActiveElementColumn(const Browser& b) {
  switch (b.Screen.BottomPaneHeight > 0 ? b.Screen.ActiveElement : 0) {
    case 1: return b.View.LeftLimit;
    case 2: return b.View.RightLimit;
    default: return b.View.CursorColumn;
  }
}

void MoveCursorToWord(Browser& b, std::int64_t word) {
  const std::int64_t wpc = WordsPerColumn(b);
  b.View.CursorWord += FloorDiv(word - b.View.CursorWord, wpc) * wpc;
  b.Screen.CursorSubColumn = std::max(b.View.ColumnsPerSample, 1) / 2;
  if (WholeFileOnScreen(b)) return;
  if (b.View.CursorWord < 1) SetDirectionAndReposition(b, +1);
  else if (b.View.CursorWord >= Channels(b) * b.Screen.LastCursorScan) SetDirectionAndReposition(b, -1);
}

void ShowCursorAt(Browser& b) {
  if (WholeFileOnScreen(b)) {
    HideCursors(b, 7);
    ClampCursorToData(b);
    ShowCursors(b, 7);
  } else {
    RefillAtCursor(b);
  }
  UpdateReadouts(b);
}

void RedrawCursor(Browser& b) {
  HideCursors(b, 1);
  ShowCursors(b, 1);
  UpdateReadouts(b);
}

void CursorHome(Browser& b) {
  if (b.View.CursorWord == 0) return RedrawCursor(b);
  b.View.CursorWord = 0;
  if (!WholeFileOnScreen(b)) b.View.Direction = 1;
  b.Screen.CursorSubColumn = 0;
  ShowCursorAt(b);
}

namespace {

// A file still being recorded read again; true when its data end moved or the recording has just ended. The
// cursor then stands on the last whole column, and the view is rebuilt backwards from there.
bool FollowGrowingFile(Browser& b) {
  if (b.Header.DataByteCount != 0 || !b.File.FileOpen) return false;
  const std::uint64_t before = b.File.DataEnd;
  if (RefreshDataFile(b)) return false;
  if (b.File.DataEnd == before && b.Header.DataByteCount == 0) return false;
  ViewState& v = b.View;
  b.Screen.BlockStart = {kNoBlock, kNoBlock};
  UpdateDerivedWidths(b);
  v.CursorWord = Channels(b) * b.Screen.LastCursorScan;
  v.Direction = -1;
  const int e = std::max(v.ColumnsPerSample, 1);
  b.Screen.CursorSubColumn = e - 1;
  const int m = MaxCompression(b);
  FreeSavedFullView(b);
  if (v.SamplesPerColumn >= m)
    SetCompression(b, m, 1);
  else
    SetCompression(b, v.SamplesPerColumn, e);
  UpdateReadouts(b);
  return true;
}

}  // namespace

void CursorEnd(Browser& b) {
  if (FollowGrowingFile(b)) return;
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  const bool full = s.FullViewShown && v.ColumnsPerSample == 1;
  const std::int64_t target = full ? (s.TotalColumns - 1) * WordsPerColumn(b) : Channels(b) * s.LastCursorScan;
  if (v.CursorWord == target) return RedrawCursor(b);
  v.CursorWord = target;
  if (!WholeFileOnScreen(b)) SetDirectionAndReposition(b, -1);
  s.CursorSubColumn = std::max(v.ColumnsPerSample, 1) - 1;
  ShowCursorAt(b);
}

void RefreshGrowingFile(Browser& b) {
  if (b.Header.DataByteCount != 0 || !b.File.FileOpen) return;
  CursorWordFromColumn(b);
  const std::uint64_t before = b.File.DataEnd;
  if (RefreshDataFile(b)) return;
  if (b.File.DataEnd == before && b.Header.DataByteCount == 0) return;
  b.Screen.BlockStart = {kNoBlock, kNoBlock};
  const bool full = b.Screen.FullViewShown;
  FreeSavedFullView(b);
  UpdateDerivedWidths(b);
  // The rebuild refills at the cursor, so the cursor keeps its scan.
  if (full)
    SetCompression(b, MaxCompression(b), 1);
  else
    SetCompression(b, b.View.SamplesPerColumn, b.View.ColumnsPerSample);
  UpdateReadouts(b);
}

void GoToTimeMarker(Browser& b) {
  ViewState& v = b.View;
  ScreenState& s = b.Screen;
  CursorWordFromColumn(b);
  std::int64_t target = v.TimeMarkerWord;
  const std::int64_t d = v.TimeMarkerWord - v.CursorWord;
  if (d >= 0 && d < WordsPerColumn(b)) {
    target = s.PreviousCursorWord;
  } else {
    s.PreviousCursorWord = v.CursorWord;
  }
  MoveCursorToWord(b, target);
  ShowCursorAt(b);
}

void CenterCursor(Browser& b) {
  ViewState& v = b.View;
  if (v.CursorColumn == 0) return;
  const int centre = std::clamp(0, v.LeftLimit, std::max(v.LeftLimit, v.RightLimit));
  const bool scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
  if (WholeFileOnScreen(b) || (v.DataCursorOn && !scrollLock)) {
    HideCursors(b, 1);
    v.CursorColumn = centre;
    CursorWordFromColumn(b);
    ShowCursors(b, 1);
    UpdateReadouts(b);
    return;
  }
  CursorWordFromColumn(b);
  v.CursorColumn = centre;
  RefillAtCursor(b);
  UpdateReadouts(b);
}

ColumnSpan SearchSpan(const Browser& b) {
  const ScreenState& s = b.Screen;
  const int visible = VisibleWidth(b);
  auto clamped = [visible](int first, int end) {
    return ColumnSpan{std::clamp(first, 0, visible), std::clamp(end, 0, visible)};
  };
  if (b.Input.SelectionShown && !b.Input.CopyReady) {
    const RECT& box = b.Input.SelectionBox;
    return clamped(box.left - b.Start.LabelMargin, box.right - b.Start.LabelMargin);
  }
  if (s.BottomPaneHeight > 0) return clamped(s.HalfWidth + b.View.LeftLimit, s.HalfWidth + b.View.RightLimit + 1);
  if (WholeFileOnScreen(b) && s.TotalColumns > 0) {
    const std::int64_t columns =
        std::min<std::int64_t>(s.TotalColumns * std::max(b.View.ColumnsPerSample, 1), visible);
    const int first = s.HalfWidth - static_cast<int>(columns / 2);
    return clamped(first, first + static_cast<int>(columns));
  }
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  return clamped(PlotX0(b), PlotX0(b) + painted);
}

void PeakOrValley(Browser& b, bool valley, ColumnSpan span) {
  const int ch = ChannelOfSelectedStrip(b);
  ScreenState& s = b.Screen;
  if (ch < 0 || static_cast<std::size_t>(ch) >= s.Rings.size()) return;
  ColumnRing& r = s.Rings[static_cast<std::size_t>(ch)];
  int smallest = 32767, largest = -32768, atSmallest = -1, atLargest = -1;
  for (int x = span.First; x < span.End; ++x) {
    const int at = RingOfPlotColumn(b, x);
    const int min = static_cast<std::int16_t>(r.min()[at]) >> 2;
    const int max = static_cast<std::int16_t>(r.max()[at]) >> 2;
    if (min < smallest) smallest = min, atSmallest = x;
    if (max > largest) largest = max, atLargest = x;
  }
  if (atSmallest < 0 || smallest > largest) return;
  // Peak is the highest point on the screen: on an inverted channel that is the smallest value.
  const bool inverted = b.Header.Channels[static_cast<std::size_t>(ch)].DisplayScale < 0;
  const int x = (valley != inverted) ? atSmallest : atLargest;
  HideCursors(b, 1);
  b.View.CursorColumn = x - s.HalfWidth;
  CursorWordFromColumn(b);
  ShowCursors(b, 1);
  UpdateReadouts(b);
}

void GoToFoundPoint(Browser& b, std::int64_t word) {
  ViewState& v = b.View;
  v.CursorWord = word - PositiveMod(word, Channels(b));
  if (!WholeFileOnScreen(b)) {
    v.CursorColumn = std::clamp(0, v.LeftLimit, std::max(v.LeftLimit, v.RightLimit));
    b.Screen.CursorSubColumn = 0;
  }
  ShowCursorAt(b);
}

bool PlaceTimeMarker(Browser& b) {
  ViewState& v = b.View;
  ScreenState& s = b.Screen;
  const int ch = StripOneChannel(b);
  if (ch < 0) {
    ShowMessageId(b, b.MainWindow, 24);
    return false;
  }
  CursorWordFromColumn(b);
  if (v.CursorWord < 0 || v.CursorWord >= DataWords(b)) {
    ShowMessageId(b, b.MainWindow, 23);
    return false;
  }
  HideCursors(b, 7);
  RemoveTimeMarkerFlags(b);
  const std::int64_t d = s.PreviousCursorWord - v.CursorWord;
  if (d >= 0 && d < WordsPerColumn(b)) s.PreviousCursorWord = v.TimeMarkerWord;
  v.TimeMarkerWord = v.CursorWord;
  s.TimeMarkerChannel = ch;
  ReadTimeMarkerValues(b);
  v.TimeMarkerOn = true;
  MarkTimeMarkerColumn(b, false);
  MarkCachedFullView(b, false);
  ShowCursors(b, 7);
  TickTimeMarker(b);
  UpdateReadouts(b);
  return true;
}

void RemoveTimeMarker(Browser& b) {
  if (!b.View.TimeMarkerOn) return;
  HideCursors(b, 7);
  RemoveTimeMarkerFlags(b);
  b.View.TimeMarkerOn = false;
  ShowCursors(b, 7);
  TickTimeMarker(b);
  UpdateReadouts(b);
}

const std::uint16_t* TimeMarkerValues(Browser& b) {
  if (!b.Screen.TMValuesRead) ReadTimeMarkerValues(b);
  return b.Screen.TMValues.data();
}

bool CursorCommand(Browser& b, int id) {
  switch (id) {
    case 313:
    case 314:
    case 315:
    case 403:
    case 404:
    case 405:
    case 406:
    case 907:
      break;
    default:
      return false;
  }
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return true;
  switch (id) {
    case 313:
    case 314:
      HideCursors(b, 7);
      b.Screen.ActiveElement = id - 312;
      ShowCursors(b, 7);
      UpdateReadouts(b);
      break;
    case 315: RefreshGrowingFile(b); break;
    case 403: PeakOrValley(b, false, SearchSpan(b)); break;
    case 404: PeakOrValley(b, true, SearchSpan(b)); break;
    case 405: GoToTimeMarker(b); break;
    case 406: CenterCursor(b); break;
    case 907:
      if (b.View.TimeMarkerOn)
        RemoveTimeMarker(b);
      else
        PlaceTimeMarker(b);
      break;
  }
  return true;
}

}  // namespace kestraex
