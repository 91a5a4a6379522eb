/*
 * Finds, inserts and deletes event marks, which sit in the two low bits of a sample word: bit 1
 * says that a mark is there, and bit 0 tells its two forms apart. A search runs from the cursor
 * through the full-file rings or the file's own words, then moves the cursor to the hit. An edit
 * works out the new word and writes it to the file before the cached block, the rings and the plot
 * are changed, so the display does not run ahead of the file. MarkCommand maps the command ids to
 * these steps.
 */
#include "browser/cursor/Marks.h"

#include "browser/cursor/Cursor.h"

#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Raster.h"
#include "browser/files/DataFileAccess.h"
#include "browser/files/HeaderWriteBack.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/win/Cursor.h"

#include <algorithm>

namespace kestraex {

namespace {

// At least 1, because the count serves as a divisor and as the step of the file search.
int Channels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }
std::int64_t DataWords(const Browser& b) { return static_cast<std::int64_t>(DataBytes(b) / 2); }

bool CursorOutside(Browser& b) {
  if (b.View.CursorWord >= 0 && b.View.CursorWord < DataWords(b)) return false;
  ShowMessageId(b, b.MainWindow, 23);
  return true;
}

// In the full-file view the rings hold every column: the search stays in them.
bool SearchRings(Browser& b, int ch, int step, std::int64_t& found) {
  ScreenState& s = b.Screen;
  const std::int64_t wpc = std::max(s.WordsPerColumn, 1);
  const std::int64_t left = ColumnNumberOf(b, s.LeftShown);
  ColumnRing& r = s.Rings[static_cast<std::size_t>(ch)];
  const bool tmChannel = b.View.TimeMarkerOn && ch == s.TimeMarkerChannel;
  // Starts one column beyond the cursor's own, so the mark the cursor stands on is not found
  // again. A column number becomes a ring place by its distance from the leftmost shown column.
  for (std::int64_t g = b.View.CursorWord / wpc + step; g >= 0 && g < s.TotalColumns; g += step) {
    const int at = RingIndex(b, s.LeftShown + (g - left));
    const std::uint16_t min = r.min()[at], max = r.max()[at];
    // The time marker's flag, pattern 1, stands in this column's min word, and the word it
    // displaced is in TMSavedWord. A mark in the displaced word has to be looked up there.
    const bool tm = tmChannel && (min & 3) == 1 && (s.TMSavedWord & 2);
    if ((min & 2) || (max & 2) || tm) {
      // The column's first word, not the marked one: with 63 words per column, column 4 gives word
      // 252.
      found = g * wpc;
      return true;
    }
  }
  return false;
}

void FindMark(Browser& b, int step) {
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0 || ch >= b.File.ChannelCount) return;
  CursorWordFromColumn(b);
  if (CursorOutside(b)) return;
  // A direction of 0 counts as forward, so a forward search leaves it alone.
  if ((step > 0) != (b.View.Direction >= 0) && !WholeFileOnScreen(b)) SetDirectionAndReposition(b, step);
  const int n = Channels(b);
  const int c = std::max(b.View.SamplesPerColumn, 1);
  std::int64_t target = -1;
  if (b.Screen.FullViewShown && b.View.ColumnsPerSample == 1) {
    if (!SearchRings(b, ch, step, target)) target = -1;
  } else {
    HCURSOR previous = SetCursor(b.Start.WaitCursor);
    const std::int64_t words = DataWords(b);
    // Forward, the rest of the cursor's column is skipped. With 3 channels, channel 1 and the
    // cursor on word 300, compression 1 starts at word 304 (scan 101) and compression 10 at 331
    // (scan 110). Backward starts at 298 (scan 99).
    std::int64_t w = step > 0 ? static_cast<std::int64_t>(c - 1) * n + b.View.CursorWord + ch + n
                              : b.View.CursorWord - n + ch;
    for (; w >= 0 && w < words; w += step * n) {
      if (ReadDataWord(b, w) & 2) {
        // Back to the scan's channel 0 word, which is what the cursor word points at.
        target = w - ch;
        break;
      }
    }
    SetCursor(previous);
  }
  if (target < 0) {
    ShowMessageId(b, b.MainWindow, step > 0 ? 60 : 53);
    return;
  }
  MoveCursorToWord(b, target);
  ShowCursorAt(b);
  if (b.View.CursorWord >= n * b.Screen.LastCursorScan && !WholeFileOnScreen(b)) SetDirectionAndReposition(b, -1);
}

// The new word of a mark edit; -1: refused or nothing to do.
int EditedWord(Browser& b, int ch, int word, bool insert) {
  if (insert) {
    // A second insert on a marked word flips bit 0. On channel 1 a sample of 7 goes from 28 to 31,
    // then to 30, then to 31 again. Channel 0 takes only pattern 2 here, so 29 becomes 30 and a
    // further insert is refused.
    if (!(word & 2)) return ch == 0 ? ((word & ~1) | 2) : (word | 3);
    if (ch == 0) {
      ShowMessageId(b, b.MainWindow, 57);
      return -1;
    }
    return word ^ 1;
  }
  if (!(word & 2)) return -1;
  if (ch == 0 && (word & 3) == 3) {
    ShowMessageId(b, b.MainWindow, 58);
    return -1;
  }
  // Unmarked is pattern 1 on channel 0 and 0 on the others; the sample in the upper 14 bits is
  // kept.
  return (word & ~3) | (ch == 0 ? 1 : 0);
}

// The two bytes go to the file first; false (the rings untouched) when they could not be written.
bool WriteWord(Browser& b, std::int64_t wordIndex, std::uint16_t word) {
  OpenFileState& f = b.File;
  const bool wasWriting = f.AccessMode == static_cast<int>(AccessMode::ReadWrite);
  // A nonzero result means that the file could not be reopened for writing.
  if (ReopenForAccess(b, AccessMode::ReadWrite)) return false;
  HANDLE h = f.DataHandle;
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
  DWORD written = 0;
  const bool ok = SeekFile(h, static_cast<std::int64_t>(b.Header.HeaderSize) + 2 * wordIndex, FILE_BEGIN) >= 0 &&
                  WriteFile(h, bytes, 2, &written, nullptr) && written == 2 && FlushFileBuffers(h);
  if (!ok) ShowMessageIdText(b, b.MainWindow, 3, f.DataFileName);
  // Done after a failed write too, so the file does not stay open for writing unless it was
  // before.
  if (!wasWriting) ReopenForReading(b);
  // The cached block shows what the file now holds.
  ScreenState& s = b.Screen;
  const std::int64_t at = static_cast<std::int64_t>(b.Header.HeaderSize) + 2 * wordIndex;
  if (ok && at - s.BlockStart[0] >= 0 && at - s.BlockStart[0] < static_cast<std::int64_t>(f.ReadBlockSize)) {
    auto* half = reinterpret_cast<std::uint16_t*>(s.ReadBuffer.data());
    // The mask stands in for a remainder, so it needs a block size that is a power of two and a
    // block start that is a multiple of it. With 4096-byte blocks, offset 5120 gives word 2560 &
    // 2047 = 512 of the block.
    half[static_cast<std::size_t>((at / 2) & (f.ReadBlockSize / 2 - 1))] = word;
  }
  return ok;
}

void EditMark(Browser& b, bool insert) {
  ViewState& v = b.View;
  if (!v.EventMarksOn) return ShowMessageId(b, b.MainWindow, 55);
  // At compression 1 a column stands for one scan, so the cursor names a single word to edit.
  if (v.SamplesPerColumn != 1) return ShowMessageId(b, b.MainWindow, 56);
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0 || ch >= b.File.ChannelCount) return;
  CursorWordFromColumn(b);
  if (CursorOutside(b)) return;
  const std::int64_t wordIndex = v.CursorWord + ch;
  const int word = ReadDataWord(b, wordIndex);
  const int edited = EditedWord(b, ch, word, insert);
  if (edited < 0) return;
  WriteMarkWord(b, v.CursorWord / Channels(b), ch, static_cast<std::uint16_t>(edited));
}

}  // namespace

bool WriteMarkWord(Browser& b, std::int64_t scan, int ch, std::uint16_t word) {
  const int n = Channels(b);
  if (!WriteWord(b, scan * n + ch, word)) return false;
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  const int e = std::max(v.ColumnsPerSample, 1);
  int at = 0;
  // Only at compression 1 does a ring column show the one word; other views are made again from the file.
  if (v.SamplesPerColumn == 1 && static_cast<std::size_t>(ch) < s.Rings.size() && RingIndexOfColumn(b, scan * e, at)) {
    HideCursors(b, 7);
    // Painting the same data twice in exclusive-or mode removes it. This pass must therefore run
    // while the rings still hold the old word; after the change it would leave the old trace
    // behind.
    if (b.Colours.Mode == DrawingMode::ExclusiveOr) RedrawColumnBlocks(b, at, e, ch);
    // The rings keep channel 0's unmarked pattern with both flag bits clear, as the column producer does.
    std::uint16_t stored = word;
    if ((stored & 3) == 1) stored = static_cast<std::uint16_t>(stored & ~1);
    const bool digital = ch < b.File.ChannelCount && (b.File.DigitalPlot[static_cast<std::size_t>(ch)] & 0x80) != 0;
    const bool tmHere = v.TimeMarkerOn && ch == s.TimeMarkerChannel && v.TimeMarkerWord == scan * n;
    ColumnRing& r = s.Rings[static_cast<std::size_t>(ch)];
    for (int k = 0; k < e; ++k) {
      const int copy = RingIndex(b, at + k);
      // SearchRings takes the marker column's mark from TMSavedWord, so an edit under the marker
      // has to land there.
      if (tmHere)
        s.TMSavedWord = stored;  // the column keeps its TM flag
      else
        r.min()[copy] = stored;
      r.max()[copy] = digital ? static_cast<std::uint16_t>(stored | 1) : stored;
    }
    RedrawColumnBlocks(b, at, e, ch);
    ShowCursors(b, 7);
  }
  // The cached full-file view no longer matches the file; it is made again when it is next shown.
  if (!s.FullViewShown) FreeSavedFullView(b);
  return true;
}

void NextMark(Browser& b) { FindMark(b, +1); }
void PreviousMark(Browser& b) { FindMark(b, -1); }
void InsertMark(Browser& b) { EditMark(b, true); }
void DeleteMark(Browser& b) { EditMark(b, false); }

bool MarkCommand(Browser& b, int id) {
  if (id != 205 && id != 206 && id != 401 && id != 402) return false;
  // True with nothing done: the id belongs here even when there is no file to act on.
  if (!b.File.FileOpen || b.Screen.Rings.empty()) return true;
  switch (id) {
    case 205: DeleteMark(b); break;
    case 206: InsertMark(b); break;
    case 401: NextMark(b); break;
    case 402: PreviousMark(b); break;
  }
  return true;
}

}  // namespace kestraex
