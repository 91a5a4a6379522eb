/*
 * Rebuilds the screen's columns and keeps cursor, compression and file position in step. A change
 * of size or compression passes through SetCompression, which chooses between a refill around the
 * cursor and the full-file view, the latter restored from a saved copy when there is one. Position
 * is held twice, as a word in the file and as a column on the screen: CursorWordFromColumn goes
 * from screen to file, RefillAtCursor and ClampCursorToData go back. Refill, repaint and step
 * return at once while the rings are empty, and otherwise hide the cursor lines before they change
 * the plot.
 */
#include "browser/view/ViewUpdates.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/draw/Palettes.h"
#include "browser/draw/Raster.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/xy/XyMeasurements.h"
#include "browser/xy/XyTrace.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScaleWords.h"
#include "browser/view/ScreenFormats.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

int Channels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }

void EnableArrows(Browser& b, bool whole) {
  if (b.Win.TopBar) EnableScrollBar(b.Win.TopBar, SB_CTL, whole ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
}

bool FullViewWanted(const Browser& b, int c, int e, int m) { return c == m && e == 1; }

// The full-file view and the other views keep separate cursors and limits: one set is live in
// ViewState, the other waits in OtherView. This must run exactly once on each crossing between
// them.
void SwapElementColumns(Browser& b) {
  ScreenState::ElementColumns shown{b.View.CursorColumn, b.View.LeftLimit, b.View.RightLimit};
  b.View.CursorColumn = b.Screen.OtherView.Cursor;
  b.View.LeftLimit = b.Screen.OtherView.Left;
  b.View.RightLimit = b.Screen.OtherView.Right;
  b.Screen.OtherView = shown;
  ClampElementColumns(b);
}

std::uint16_t OutsideWord(const Browser& b, int ch) {
  const bool digital = ch < b.File.ChannelCount && (b.File.DigitalPlot[static_cast<std::size_t>(ch)] & 0x80);
  return digital ? b.File.DigitalInvert[static_cast<std::size_t>(ch)] : 0;
}

// The refill of the full-file view: the file's middle column at the plot's centre, then the copy kept.
void FillFullView(Browser& b, int m) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  // Rounded up, so that a partial last column counts: with 2 words per column, 4000 bytes give
  // 4003 / 4 = 1000 columns and 4002 bytes give 4005 / 4 = 1001.
  s.TotalColumns = static_cast<std::int64_t>((DataBytes(b) + 2 * s.WordsPerColumn - 1) / (2 * s.WordsPerColumn));
  if (s.TotalColumns < 1) s.TotalColumns = 1;
  HideCursors(b, 7);
  const int width = v.PlotWidth + 2;
  bool saved = true;
  s.SavedColumns.clear();
  s.SavedColumns.resize(s.Rings.size());
  // Each block holds the minima of all columns and then their maxima, two bytes each, hence width
  // * 4. After a failure no further block is requested; the view is still filled, only not kept.
  for (MemoryBlock& block : s.SavedColumns) saved = saved && block.allocate(static_cast<std::size_t>(width) * 4);
  if (!saved) {
    s.SavedColumns.clear();
    ShowMessageId(b, b.MainWindow, 71);
  }
  s.SavedCompression = m;
  s.SavedHalfWidth = s.HalfWidth;
  const std::int64_t cursor = v.CursorWord;
  const int sub = s.CursorSubColumn;
  // RefillAtCursor centres on CursorWord, so the middle column is lent to it and the user's own
  // word is put back afterwards.
  v.CursorWord = (s.TotalColumns / 2) * s.WordsPerColumn;
  s.CursorSubColumn = 0;
  v.Direction = 1;
  RefillAtCursor(b);
  HideCursors(b, 7);  // the refill drew the cursor at the centre, where it does not stay
  v.CursorWord = cursor;
  s.CursorSubColumn = sub;
  ClampCursorToData(b);

  // Columns beyond the data show nothing, in the rings and in the copy.
  const int first = RingIndex(b, s.LeftShown - 1);
  for (int j = 0; j < width; ++j) {
    const int at = RingIndex(b, first + j);
    const std::int64_t column = ColumnNumberOf(b, at);
    const bool outside = column < 0 || column >= s.TotalColumns;
    for (std::size_t ch = 0; ch < s.Rings.size(); ++ch) {
      ColumnRing& r = s.Rings[ch];
      if (outside) r.min()[at] = r.max()[at] = OutsideWord(b, static_cast<int>(ch));
      if (!saved) continue;
      auto* copy = reinterpret_cast<std::uint16_t*>(s.SavedColumns[ch].data());
      copy[j] = r.min()[at];
      copy[width + j] = r.max()[at];
    }
  }
  s.SavedFullViewExists = saved;
  s.SavedFirstIndex = first;
  s.SavedLeftShown = s.LeftShown;
  s.SavedRightDrawn = s.RightDrawn;
  s.SavedRightFilled = s.RightFilled;
  s.SavedLeftFilled = s.LeftFilled;
  s.SavedNextScan = s.NextScan;
  s.SavedPhase = s.ExpansionPhase;
  s.SavedDirection = v.Direction;
  s.FullViewTMSavedWord = s.TMSavedWord;
  ShowCursors(b, 7);
}

void RestoreFullView(Browser& b) {
  ScreenState& s = b.Screen;
  const int width = b.View.PlotWidth + 2;
  for (std::size_t ch = 0; ch < s.Rings.size() && ch < s.SavedColumns.size(); ++ch) {
    const auto* copy = reinterpret_cast<const std::uint16_t*>(s.SavedColumns[ch].data());
    ColumnRing& r = s.Rings[ch];
    // Columns return to the ring indices they came from, because the markers restored below refer
    // to them. The copy is read with the current PlotWidth, so it must not outlive a change of
    // width; Rebuild frees it for that reason.
    for (int j = 0; j < width; ++j) {
      const int at = RingIndex(b, s.SavedFirstIndex + j);
      r.min()[at] = copy[j];
      r.max()[at] = copy[width + j];
    }
  }
  s.LeftShown = s.SavedLeftShown;
  s.RightDrawn = s.SavedRightDrawn;
  s.RightFilled = s.SavedRightFilled;
  s.LeftFilled = s.SavedLeftFilled;
  s.NextScan = s.SavedNextScan;
  s.ExpansionPhase = s.SavedPhase;
  s.TMSavedWord = s.FullViewTMSavedWord;
  b.View.Direction = s.SavedDirection;
  s.ReaderWord = Channels(b) * s.NextScan;
  s.ReaderChannel = b.View.Direction >= 0 ? Channels(b) - 1 : 0;
  ClampCursorToData(b);
  RepaintView(b);
}

}  // namespace

void FreeSavedFullView(Browser& b) {
  b.Screen.SavedColumns.clear();
  b.Screen.SavedFullViewExists = false;
  b.Screen.SavedCompression = 0;
}

void CursorWordFromColumn(Browser& b) {
  ScreenState& s = b.Screen;
  if (s.Rings.empty()) return;
  const int c = std::max(b.View.SamplesPerColumn, 1);
  const int e = std::max(b.View.ColumnsPerSample, 1);
  const int painted = RingIndex(b, s.RightDrawn - s.LeftShown);
  // When the plot fills leftward, the painted columns stand at its right edge and LeftShown
  // belongs to pixel x0. With 800 visible columns and 300 painted, x0 is 500.
  const int x0 = b.View.Direction < 0 && painted < VisibleWidth(b) ? VisibleWidth(b) - painted : 0;
  const int at = RingIndex(b, s.LeftShown + s.HalfWidth + b.View.CursorColumn - x0);
  const std::int64_t expanded = ColumnNumberOf(b, at) * c;
  // With 2 channels and expansion 4, column 10 gives scan 2, word 4 and sub-column 2. Floor
  // division keeps this valid before the data too: column -1 gives scan -1 and sub-column 3.
  b.View.CursorWord = Channels(b) * FloorDiv(expanded, e);
  s.CursorSubColumn = static_cast<int>(PositiveMod(expanded, e));
}

void ClampCursorToData(Browser& b) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  const std::int64_t words = static_cast<std::int64_t>(DataBytes(b) / 2);
  v.CursorWord = std::clamp<std::int64_t>(v.CursorWord, 0, std::max<std::int64_t>(words - 1, 0));
  // Rounded down to the first word of its column. With 300 columns of 2 words at expansion 1, word
  // 599 becomes 598, column 299, which lies 299 - 150 = 149 right of the centre.
  v.CursorWord -= v.CursorWord % std::max(s.WordsPerColumn, 1);
  v.CursorColumn = static_cast<int>((v.CursorWord / std::max(s.WordsPerColumn, 1) - s.TotalColumns / 2) *
                                    std::max(v.ColumnsPerSample, 1));
  // A cursor outside its limits opens them to the full width and drops the active element.
  if (v.CursorColumn < v.LeftLimit || v.CursorColumn > v.RightLimit) {
    v.LeftLimit = -s.HalfWidth;
    v.RightLimit = s.HalfWidth - 1;
    s.ActiveElement = 0;
  }
}

void RefillAtCursor(Browser& b) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  if (s.Rings.empty() || !b.File.FileOpen) return;
  const int c = std::max(v.SamplesPerColumn, 1);
  const int e = std::max(v.ColumnsPerSample, 1);
  const bool busy = c >= 2;
  HCURSOR previous = busy ? SetCursor(b.Start.WaitCursor) : nullptr;
  if (busy && b.MainWindow) SetCapture(b.MainWindow);
  LockColumnRings(b);
  HideCursors(b, 7);
  ForgetCursorLines(b);
  const int visible = VisibleWidth(b);
  const int offset = WholeFileOnScreen(b) ? 0 : v.CursorColumn;
  // The reverse of CursorWordFromColumn. Word 2000 with 2 channels is scan 1000; at compression
  // and expansion 1, with HalfWidth 408 and the cursor at the centre, the plot starts at column
  // 1000 - 408 = 592.
  const std::int64_t cursorColumn = FloorDiv((v.CursorWord / Channels(b)) * e + s.CursorSubColumn, c);
  const std::int64_t firstColumn = cursorColumn - (s.HalfWidth + offset);
  if (v.Direction >= 0) {
    // Equal LeftShown and RightDrawn mean that nothing is painted yet. The fill markers wrap to
    // just before index 0, and the reader stands one column before the first shown one. The other
    // branch mirrors this from the right edge.
    s.LeftShown = s.RightDrawn = 0;
    s.RightFilled = s.RingLength - 1;
    s.LeftFilled = s.RingLength - 2;
    PositionReader(b, +1, firstColumn - 1, true);
  } else {
    s.LeftShown = s.RightDrawn = visible;
    s.LeftFilled = visible;
    s.RightFilled = RingIndex(b, visible + 1);
    PositionReader(b, -1, firstColumn + visible, true);
  }
  AdvanceColumn(b);
  DrawColumns(b, visible);
  UnlockColumnRings(b);
  if (!WholeFileOnScreen(b)) PlaceScrollThumb(b);
  ShowCursors(b, 7);
  if (busy) {
    ReleaseCapture();
    SetCursor(previous);
  }
  // Every column is new: the XY trace is drawn again from them.
  b.Xy.RebuildTrace = true;
  UpdateXYTrace(b);
  UpdateCrosshair(b);
}

void SetCompression(Browser& b, int c, int e) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  const int m = MaxCompression(b);
  const bool wasFull = s.FullViewShown;
  const int direction = v.Direction;
  v.SamplesPerColumn = std::max(c, 1);
  // Compression and expansion exclude each other: a request for (5, 3) becomes (5, 1).
  v.ColumnsPerSample = v.SamplesPerColumn > 1 ? 1 : std::max(e, 1);
  UpdateDerivedWidths(b);
  if (!FullViewWanted(b, v.SamplesPerColumn, v.ColumnsPerSample, m)) {
    if (wasFull) SwapElementColumns(b);
    s.FullViewShown = false;
    if (WholeFileOnScreen(b)) {
      HideCursors(b, 7);
      const std::int64_t cursor = v.CursorWord;
      const std::int64_t columns =
          (ScansInFile(b) * v.ColumnsPerSample + v.SamplesPerColumn - 1) / v.SamplesPerColumn;
      s.TotalColumns = std::max<std::int64_t>(columns, 1);
      v.CursorWord = (s.TotalColumns / 2) * s.WordsPerColumn;
      RefillAtCursor(b);
      v.CursorWord = cursor;
      ClampCursorToData(b);
      ShowCursors(b, 7);
    } else {
      RefillAtCursor(b);
    }
    EnableArrows(b, WholeFileOnScreen(b));
  } else {
    if (!wasFull) SwapElementColumns(b);
    s.FullViewShown = true;
    if (!WholeFileOnScreen(b) || !s.SavedFullViewExists)
      FillFullView(b, m);
    else
      RestoreFullView(b);
    EnableArrows(b, true);
  }
  if (direction < 0 && !WholeFileOnScreen(b)) SetDirectionAndReposition(b, -1);
}

// The same pair is judged against the current MaxCompression, so after a resize a former full-file
// view can turn into an ordinary one.
void RefreshView(Browser& b) { SetCompression(b, b.View.SamplesPerColumn, b.View.ColumnsPerSample); }

void ApplyWindowSize(Browser& b) {
  LayOutStrips(b);
  ComputeAllDrawingWords(b);
  UpdateDerivedWidths(b);
  ClampElementColumns(b);
  BuildGridBitmaps(b);
  ClearMargins(b);
  DrawStripSeparators(b);
  DrawPaneSeparator(b);
  RefreshView(b);
  // SetCompression derives the widths before it settles FullViewShown, so they are derived once
  // more from the final state.
  UpdateDerivedWidths(b);
  if (!WholeFileOnScreen(b)) PlaceScrollThumb(b);
  DrawAllLabels(b);
  DrawStatusLine(b);
}

void RepaintView(Browser& b) {
  if (b.Screen.Rings.empty() || !b.File.FileOpen) return;
  HideCursors(b, 7);
  ClearMargins(b);
  DrawStripSeparators(b);
  DrawPaneSeparator(b);
  RepaintPlot(b);
  ShowCursors(b, 7);
  DrawAllLabels(b);
  DrawStatusLine(b);
}

void StepView(Browser& b, int direction) {
  ScreenState& s = b.Screen;
  if (s.Rings.empty() || WholeFileOnScreen(b)) return;
  HideCursors(b, 7);
  if ((direction >= 0) != (b.View.Direction >= 0)) SetDirectionAndReposition(b, direction);
  const int x = b.Start.LabelMargin;
  RECT plot{x, 0, x + VisibleWidth(b), b.View.PlotHeight};
  // The pixels move 16 to the left for later data, clipped to the plot so that the labels stay.
  // Cursor lines still on the screen would be dragged along, which is why they were hidden first.
  ScrollWindow(b.MainWindow, direction >= 0 ? -16 : 16, 0, &plot, &plot);
  ScrollStep(b, 0);
  ShowCursors(b, 7);
  if (!WholeFileOnScreen(b)) {
    CursorWordFromColumn(b);
    PlaceScrollThumb(b);
  }
  UpdateXYTrace(b);
  UpdateCrosshair(b);
}

void RedrawChannel(Browser& b, int channel) {
  const int n = b.File.ChannelCount;
  // Index ChannelCount, one past the file's own channels, is accepted only while the result is
  // shown.
  if (channel < 0 || (channel >= n && !(channel == n && b.View.ResultShown))) return;
  for (int slot = 0; slot < b.Screen.WaveformSlots && slot < 32; ++slot) {
    if (b.Header.StripChannels[static_cast<std::size_t>(slot)] == channel) {
      RedrawSlot(b, slot);
      return;
    }
  }
}

// The channel must still be in its slot when this is called, because RedrawChannel finds it
// through StripChannels.
void EraseChannelStrips(Browser& b, int channel) {
  if (b.Colours.Mode != DrawingMode::ExclusiveOr) return;
  RedrawChannel(b, channel);
}

void RedrawSlot(Browser& b, int slot) {
  ScreenState& s = b.Screen;
  if (s.Rings.empty() || slot < 0 || slot >= 32) return;
  int ch = b.Header.StripChannels[static_cast<std::size_t>(slot)];
  if (slot == 1 && b.View.ResultShown && ch >= b.File.ChannelCount) ch = b.File.ChannelCount;
  const bool shown = ch < b.File.ChannelCount || (slot == 1 && b.View.ResultShown);
  if (shown) {
    // Every slot that shows the channel.
    RedrawStrips(b, s.LeftShown, RingIndex(b, s.RightDrawn - s.LeftShown), s.SlotMask, ch);
    return;
  }
  // An empty slot: the bits its last trace set are taken back, block by block, leaving grid and background.
  // In exclusive-or mode only drawing the trace again removes it, which the caller did before emptying it.
  const DrawingColours& colours = b.Colours;
  const int blocks = static_cast<int>(s.BlockTops.size() / 64);
  if (colours.Mode == DrawingMode::ExclusiveOr || blocks == 0) return;
  const WaveformDrawing& w = colours.Waveform[b.Header.WaveformsPerStrip == 2 ? static_cast<std::size_t>(slot & 1) : 0];
  HDC dc = GetDC(b.MainWindow);
  HGDIOBJ old = SelectObject(dc, w.EraseBrush);
  const int visible = VisibleWidth(b);
  for (int block = 0; block < blocks && 16 * block < visible; ++block) {
    const int top = BlockTop(b, block, slot);
    const int bottom = BlockBottom(b, block, slot);
    if (bottom > top)
      PatBlt(dc, b.Start.LabelMargin + 16 * block, top, std::min(16, visible - 16 * block), bottom - top + 1,
             w.EraseOperation);
  }
  SelectObject(dc, old);
  ReleaseDC(b.MainWindow, dc);
}

void CloseView(Browser& b) {
  FreeRings(b);
  FreeSavedFullView(b);
  FreeGridBitmaps(b);
  DeleteColourObjects(b);
  // A fresh state has no rings, the condition on which refill, repaint and step do nothing until
  // rings are allocated again.
  b.Screen = ScreenState{};
  b.Win.Idle = false;
}

}  // namespace kestraex
