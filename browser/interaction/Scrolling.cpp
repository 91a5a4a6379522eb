/*
 * Turns scroll bar codes, autoscroll steps and cursor keys into moves of the view or of the active
 * element. Bar, timer and paging keys meet in Scroll, which measures the samples left on the
 * wanted side and then steps a line, moves a page or, at the right end, lets EndOfDataToTheRight
 * decide. A move sets CursorWord, and in an expanded view CursorSubColumn with it, before the
 * screen is filled again around the cursor. While the thumb is dragged only the time readout
 * follows; the view moves when it is dropped. A result of 1 means that the open file was closed on
 * the way.
 */
#include "browser/interaction/Scrolling.h"

#include "browser/interaction/Mouse.h"
#include "browser/interaction/WindowFit.h"

#include "browser/app/PlaybackWindow.h"
#include "browser/commands/PlaybackCommand.h"
#include "browser/cursor/Cursor.h"
#include "browser/draw/CursorLines.h"
#include "browser/files/CloseDataFile.h"
#include "browser/files/MarkCache.h"
#include "browser/files/OpenDataFile.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/startup/ParameterFile.h"
#include "browser/state/Browser.h"
#include "browser/xy/XyMeasurements.h"
#include "browser/xy/XyTrace.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kestraex {

namespace {

// With 100 ms between attempts, 20 tries wait 1.9 seconds in all, besides the time the opening
// takes.
constexpr int kFollowTries = 20;

// These three are divisors below, so a zero count or scale is read as 1.
int Channels(const Browser& b) { return std::max(b.File.ChannelCount, 1); }
int Compression(const Browser& b) { return std::max(b.View.SamplesPerColumn, 1); }
int Expansion(const Browser& b) { return std::max(b.View.ColumnsPerSample, 1); }

// Samples (scan x expansion) left and right of the view.
std::int64_t SamplesLeft(const Browser& b) {
  // CursorWord counts the values of all channels, so dividing by the channel count gives the scan.
  // With 4 channels, word 4000 is scan 1000; at compression 2, HalfWidth 320 and the cursor in
  // column 0, 1000 - 640 = 360 samples lie to the left.
  const ViewState& v = b.View;
  return (v.CursorWord / Channels(b)) * Expansion(b) -
         static_cast<std::int64_t>(v.CursorColumn + b.Screen.HalfWidth) * Compression(b) + b.Screen.CursorSubColumn;
}
std::int64_t SamplesRight(const Browser& b) {
  const ViewState& v = b.View;
  return (ScansInFile(b) - v.CursorWord / Channels(b)) * Expansion(b) -
         static_cast<std::int64_t>(b.Screen.HalfWidth - v.CursorColumn) * Compression(b) - b.Screen.CursorSubColumn;
}

// A page or a partial step: the view moved by up to a plot width less one block, the screen computed again at
// the new place and the rest left to the background fill.
void MoveViewBy(Browser& b, std::int64_t samples, int direction) {
  ViewState& v = b.View;
  const int c = Compression(b), e = Expansion(b), n = Channels(b);
  // Rounded up to whole columns, so a small rest still moves the view: 33 samples at compression 2
  // make 17 columns.
  const std::int64_t wanted = (samples + c - 1) / c;
  const std::int64_t step = std::min<std::int64_t>(wanted, std::max(VisibleWidth(b) - 16, 16));
  v.Direction = direction;
  if (e == 1) {
    v.CursorWord += direction * step * c * n;
  } else {
    // In an expanded view the place is counted in columns, and the remainder stays in
    // CursorSubColumn. With expansion 4 and 2 channels, word 200 and sub-column 1 are position
    // 401; 10 columns to the right give 411, which is scan 102, word 204, sub-column 3.
    const std::int64_t position = (v.CursorWord / n) * e + b.Screen.CursorSubColumn + direction * step;
    v.CursorWord = (position / e) * n;
    b.Screen.CursorSubColumn = static_cast<int>(position % e);
  }
  RefillAtCursor(b);
  UpdateReadouts(b);
  b.Win.Idle = !WholeFileOnScreen(b);
}

void LineStep(Browser& b, int direction) {
  const std::int64_t samples = direction < 0 ? SamplesLeft(b) : SamplesRight(b);
  // StepView is used when at least 16 columns of data remain; at compression 4 a rest below 64
  // samples goes through MoveViewBy instead, which stops at the end. The caller has made sure that
  // the rest is above zero.
  if (samples < 16LL * Compression(b)) return MoveViewBy(b, samples, direction);
  StepView(b, direction);
  UpdateReadouts(b);
}

// The cursor on the last data of a file just opened, the screen made for it.
void CursorOnLastData(Browser& b) {
  FitWindowToPlot(b);
  CursorEnd(b);
}

// -A: the recording has ended; the recorder's next file is shown when it is newer, else this one again.
int FollowNextRecording(Browser& b) {
  StopAutoscroll(b);
  // Taken before the file is closed: the name is the way back if no next file opens, and the start
  // time tells an older file from a newer one.
  const std::string kept = b.File.DataFileName;
  const std::uint32_t previousStart = b.Header.StartTime;
  CloseDataFile(b);
  // The name is read after this second, so one that the recorder writes meanwhile is still found.
  Sleep(1000);
  if (const std::optional<std::string> next = ReadAutoRecordName(b)) {
    for (int attempt = 0; attempt < kFollowTries; ++attempt) {
      if (attempt > 0) Sleep(100);
      b.File.DataFileName = *next;
      const int r = OpenDataFile(b);
      // An equal start time is accepted too, so a name that still points to the same recording
      // ends the search at once.
      if (r == 0 && b.Header.StartTime >= previousStart) {
        // Both flags are set before the window is fitted, because the fit sends WM_SIZE and
        // autoscroll may start again from there. NotSeenRecording makes the next end of data stop
        // the autoscroll unless the new file has been met while still recording.
        b.Input.AutoStarted = false;
        b.Input.NotSeenRecording = true;
        CursorOnLastData(b);
        return 1;
      }
      // An older file and result 14 are closed before the next try, result 2 is tried again
      // without closing, and any other result ends the search.
      if (r == 0 || r == 14) {
        CloseDataFile(b);
        continue;
      }
      if (r != 2) break;
    }
  }
  // The result is 1 even if this opening fails, so a caller must not take it as proof that a file
  // is open.
  b.File.DataFileName = kept;
  if (kept.empty() || OpenDataFile(b) != 0) return 1;
  CursorOnLastData(b);
  return 1;
}

// Reached when a step to the right finds no more samples. A file still being recorded has a byte
// count of 0 and the cursor jumps to its new end; a finished one is followed by the next recording
// in -A mode if it was seen recording, and otherwise autoscroll stops.
int EndOfDataToTheRight(Browser& b) {
  if (!b.Win.Autoscroll) return 0;
  if (b.File.CurrentHeader && b.Header.DataByteCount == 0) {
    b.Input.NotSeenRecording = false;
    const std::int32_t saved = b.Header.Compression;
    // FitViewToWidth lowers the compression to the maximum of the moment, so the header's value is
    // asked for again here while the whole file still fits the screen.
    if (b.Start.AutoMode && b.Win.AutoscrollDirection > 0 && WholeFileOnScreen(b) && MaxCompression(b) < saved)
      SetCompression(b, saved, 1);
    CursorEnd(b);
    return 0;
  }
  if (!b.Start.AutoMode || b.Input.NotSeenRecording) {
    StopAutoscroll(b);
    return 0;
  }
  return FollowNextRecording(b);
}

// The samples left of the view for a thumb position. The range was halved down to the bar's 15 bits; the thumb
// at its end stands for the unhalved end, so that the file's last samples can be reached.
std::int64_t ThumbSamples(const Browser& b, int thumb) {
  const ScreenState& s = b.Screen;
  // With ScrollShift 2 and ScrollRange 25000, thumb 10000 stands for 40000 samples. Thumb 25000
  // takes the exact end instead, say 100003, where the shift would stop at 100000.
  if (thumb < s.ScrollRange) return static_cast<std::int64_t>(thumb) << s.ScrollShift;
  return std::max<std::int64_t>(ScansInFile(b) * Expansion(b) - static_cast<std::int64_t>(VisibleWidth(b)) * Compression(b), 0);
}

// Pads but never cuts: 12 characters become 20 at width 20, while 23 stay as they are.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// A preview without moving the view: CursorWord is lent to the time readout and put back. LiveKind
// is saved on the first message of a drag, since later ones would save the 0 set here;
// ThumbPosition restores it.
void ThumbTrack(Browser& b, int thumb) {
  ViewState& v = b.View;
  const ScreenState& s = b.Screen;
  if (!b.Input.ThumbTracking) {
    b.Input.SavedLiveKind = v.LiveKind;
    b.Input.ThumbTracking = true;
  }
  v.LiveKind = 0;
  // The element's distance from the left edge is added to the samples before the view. Column -20
  // with HalfWidth 320 is 300 columns in; at compression 2 and 1000 samples before the view, that
  // is scan 1600.
  const std::int64_t scan = ((static_cast<std::int64_t>(ActiveElementColumn(b)) + s.HalfWidth) * Compression(b) +
                             ThumbSamples(b, thumb)) / Expansion(b);
  const std::int64_t word = std::clamp<std::int64_t>(scan, 0, std::max<std::int64_t>(ScansInFile(b) - 1, 0)) * Channels(b);
  const std::int64_t cursor = v.CursorWord;
  v.CursorWord = word;
  if (v.TimeReadoutKind == 0) WriteStatus(b, 54, Padded(TimeReadoutText(b), 20));
  v.CursorWord = cursor;
}

void ThumbPosition(Browser& b, int thumb) {
  ViewState& v = b.View;
  ScreenState& s = b.Screen;
  const int e = Expansion(b), n = Channels(b);
  const std::int64_t position = ThumbSamples(b, thumb) +
                                static_cast<std::int64_t>(v.CursorColumn + s.HalfWidth) * Compression(b);
  const std::int64_t scan = std::clamp<std::int64_t>(position / e, 0, std::max<std::int64_t>(ScansInFile(b) - 1, 0));
  v.CursorWord = scan * n;
  // An expanded scan covers several columns, so the thumb's place picks one: the exact remainder
  // at the left end, the last column at the right end, the middle between them. Expansion 8 gives
  // 7 at the right end and 4 in the middle.
  if (thumb <= 0)
    s.CursorSubColumn = static_cast<int>(position % e);
  else if (thumb >= s.ScrollRange)
    s.CursorSubColumn = e - 1;
  else
    s.CursorSubColumn = e / 2;
  RefillAtCursor(b);
  // A drop without a drag before it has no saved kind, so LiveKind is then left alone.
  if (b.Input.ThumbTracking) v.LiveKind = b.Input.SavedLiveKind;
  b.Input.ThumbTracking = false;
  UpdateReadouts(b);
  b.Win.Idle = !WholeFileOnScreen(b);
}

int Scroll(Browser& b, WORD code, int thumb) {
  if (b.Screen.Rings.empty()) return 0;
  // In -A mode the code goes on even with the whole file visible, because a step to the right must
  // still reach EndOfDataToTheRight to notice new data or the end of the recording.
  if (WholeFileOnScreen(b) && !b.Start.AutoMode) return 0;
  switch (code) {
    case SB_LINELEFT:
      if (SamplesLeft(b) <= 0) {
        StopAutoscroll(b);
        return 0;
      }
      LineStep(b, -1);
      return 0;
    case SB_LINERIGHT:
      if (SamplesRight(b) <= 0) return EndOfDataToTheRight(b);
      LineStep(b, +1);
      return 0;
    case SB_PAGELEFT:
      if (SamplesLeft(b) > 0) MoveViewBy(b, SamplesLeft(b), -1);
      return 0;
    case SB_PAGERIGHT:
      if (SamplesRight(b) > 0) MoveViewBy(b, SamplesRight(b), +1);
      return 0;
    case SB_THUMBTRACK:
      ThumbTrack(b, thumb);
      return 0;
    case SB_THUMBPOSITION:
      ThumbPosition(b, thumb);
      return 0;
    // Codes such as SB_ENDSCROLL move nothing; the cursor is redrawn and the thumb set to match
    // the view.
    default:
      RedrawCursor(b);
      PlaceScrollThumb(b);
      return 0;
  }
}

bool CursorShiftsTheView(const Browser& b) {
  // The low bit is the Scroll Lock toggle, not whether the key is held down.
  return !b.View.DataCursorOn || (GetKeyState(VK_SCROLL) & 1) != 0;
}

}  // namespace

int ScrollView(Browser& b, WPARAM codeAndThumb, HWND bar) {
  const int result = b.File.FileOpen ? Scroll(b, LOWORD(codeAndThumb), static_cast<short>(HIWORD(codeAndThumb))) : 0;
  // Focus returns to the main window after each scroll message, so the keys go on reaching it and
  // not the bar.
  if (b.MainWindow) SetFocus(b.MainWindow);
  return result;
}

int AutoscrollStep(Browser& b) {
  if (!b.Win.Autoscroll || b.Win.AutoscrollDirection == 0) return 0;
  return ScrollView(b, b.Win.AutoscrollDirection < 0 ? SB_LINELEFT : SB_LINERIGHT, b.Win.TopBar);
}

void StartAutoscrollOnce(Browser& b) {
  if (!b.Start.AutoMode || b.Input.AutoStarted || !b.File.FileOpen || b.Header.DataByteCount != 0) return;
  // Set before the timer is asked for, so a failure is reported once and not at each size change.
  b.Input.AutoStarted = true;
  if (!SetTimer(b.MainWindow, kAutoscrollTimer, 55, nullptr)) {
    ShowMessageId(b, b.MainWindow, 120);
    return;
  }
  b.Win.Autoscroll = true;
  b.Win.AutoscrollDirection = +1;
}

void SetElementColumn(Browser& b, int column) {
  ViewState& v = b.View;
  const int half = b.Screen.HalfWidth;
  // HalfWidth 320 allows columns -320 to 319. The max keeps high from falling below low on an
  // empty plot, which std::clamp requires.
  const int low = -half, high = std::max(-half, half - 1);
  const bool split = b.Screen.BottomPaneHeight > 0;
  switch (split ? b.Screen.ActiveElement : 0) {
    case 1: v.LeftLimit = std::clamp(column, low, std::max(low, v.CursorColumn)); break;
    case 2: v.RightLimit = std::clamp(column, std::min(v.CursorColumn, high), high); break;
    default:
      // With the split open, the order left limit, cursor, right limit is kept: each limit stops
      // at the cursor, and the cursor stops at the limits.
      v.CursorColumn = split ? std::clamp(column, v.LeftLimit, std::max(v.LeftLimit, v.RightLimit))
                             : std::clamp(column, low, high);
      break;
  }
  if (split) {
    UpdateXYTrace(b);
    UpdateCrosshair(b);
  }
}

void KeyDown(Browser& b, WPARAM key) {
  if (key != VK_SHIFT && key != VK_CONTROL) StopAutoscroll(b);
  if (SplitDragKey(b, key)) return;
  if (key < VK_RETURN || key > VK_DOWN || !b.File.FileOpen || b.Screen.Rings.empty()) return;
  // True when no drag runs, that is, no window of this thread has the mouse captured and the thumb
  // is not held.
  const bool guarded = GetCapture() == nullptr && !b.Input.ThumbTracking;
  const bool wholeFile = WholeFileOnScreen(b);
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
      if (guarded) SendMessage(b.MainWindow, WM_HSCROLL, key == VK_PRIOR ? SB_PAGELEFT : SB_PAGERIGHT,
                               reinterpret_cast<LPARAM>(b.Win.TopBar));
      return;
    case VK_HOME:
    case VK_END: {
      if (!guarded) return;
      const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      // The option holds back jumps to the ends of the file, not the move to a limit below.
      if (b.Params.optionBit(option::HomeNeedsShift) && !shift && (ctrl || wholeFile)) {
        ShowMessageId(b, b.MainWindow, key == VK_HOME ? 16 : 17);
        return;
      }
      if (!ctrl && !wholeFile) {
        const int half = b.Screen.HalfWidth;
        // The cursors are hidden while the old column is still set and shown again with the new
        // one.
        HideCursors(b, 7);
        b.View.CursorColumn = std::clamp(key == VK_HOME ? b.View.LeftLimit : b.View.RightLimit, -half,
                                         std::max(-half, half - 1));
        ShowCursors(b, 7);
        RedrawCursor(b);
        return;
      }
      if (key == VK_HOME) CursorHome(b);
      else CursorEnd(b);
      return;
    }
    case VK_LEFT:
    case VK_RIGHT: {
      if (!guarded) return;
      if (!wholeFile && CursorShiftsTheView(b)) {
        SendMessage(b.MainWindow, WM_HSCROLL, key == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT,
                    reinterpret_cast<LPARAM>(b.Win.TopBar));
        return;
      }
      const int column = ActiveElementColumn(b);
      const int half = b.Screen.HalfWidth;
      if ((key == VK_LEFT && column <= -half) || (key == VK_RIGHT && column >= half - 1)) return;
      HideCursors(b, 7);
      SetElementColumn(b, column + (key == VK_LEFT ? -1 : 1));
      ShowCursors(b, 7);
      RedrawCursor(b);
      return;
    }
    case VK_UP:
    case VK_DOWN:
      // Posted, not sent, so the command runs after this key message is done.
      if (ChannelOfSelectedStrip(b) >= 0) PostMessage(b.MainWindow, WM_COMMAND, key == VK_UP ? 504 : 505, 0);
      return;
    default:
      return;
  }
}

}  // namespace kestraex
