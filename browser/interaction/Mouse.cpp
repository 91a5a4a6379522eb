/*
 * Turns mouse input on the main window into cursor drags, rectangular bands, strip selection and
 * zoom, and moves of the split bar, and copies a band to the clipboard. MouseDown picks the action
 * from the region under the pointer, Input.Drag records the drag under way, MouseMove follows it
 * and MouseUp finishes it. A finished band stays on screen as the selection until EraseSelection.
 * Bands and the split bar are drawn by inversion, so each drawing must be undone by an identical
 * one before the state it depends on changes.
 */
#include "browser/interaction/Mouse.h"

#include "browser/commands/MenuRules.h"
#include "browser/cursor/Cursor.h"
#include "browser/draw/CursorLines.h"
#include "browser/interaction/ChannelAssignment.h"
#include "browser/interaction/Scrolling.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/scaling/Scaling.h"
#include "browser/state/Browser.h"
#include "browser/state/ChannelScaling.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewMessages.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestraex {

namespace {

// kNoDrag must stay 0, since SelectStrip tests Drag against 0.
enum DragKind { kNoDrag, kCursorDrag, kSplitDrag, kBandDrag, kMoveBand };

constexpr int kGrabDistance = 2;
constexpr int kSplitBandRows = 5;

RECT ClientOf(const Browser& b) {
  RECT r{};
  GetClientRect(b.MainWindow, &r);
  return r;
}

// A band dragged up or to the left has its corners swapped; this puts them in order.
RECT Ordered(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

int PerStrip(const Browser& b) { return std::max<int>(b.Header.WaveformsPerStrip, 1); }
int TextBottom(const Browser& b) { return b.View.PlotHeight + b.Start.TextHeight; }
bool SplitMode(const Browser& b) { return b.Screen.BottomPaneHeight > 0; }
// Columns count from the middle of the plot: with a margin of 40 and a half width of 300, x = 340
// is column 0.
int ColumnOf(const Browser& b, int x) { return x - b.Start.LabelMargin - b.Screen.HalfWidth; }

// The rows of the selected strip (both waveforms of a two-waveform strip share them).
bool SelectedExtent(const Browser& b, int& top, int& bottom) {
  const int slot = b.View.SelectedStrip;
  if (slot < 0 || slot >= b.Screen.WaveformSlots) return false;
  const int row = slot / PerStrip(b);
  if (row >= kMaxStrips || row >= b.Header.StripCount) return false;
  top = b.Screen.StripTop[static_cast<std::size_t>(row)];
  bottom = b.Screen.StripBottom[static_cast<std::size_t>(row)];
  return true;
}

// Capturing the mouse brings moves and the release here even when the pointer has left the window.
void Capture(Browser& b, int kind) {
  SetCapture(b.MainWindow);
  b.Input.Drag = kind;
  b.Win.SplitDrag = kind == kSplitDrag;
}

void Release(Browser& b) {
  // The drag is cleared before ReleaseCapture, which sends a capture message; its handler then
  // finds no drag under way.
  b.Input.Drag = kNoDrag;
  b.Win.SplitDrag = false;
  ReleaseCapture();
}

// The band's outline, drawn so that a second drawing removes it: inverted for a copy band, else in the strip's
// waveform pen by exclusive or.
void OutlineBand(Browser& b, const RECT& corners, int shift) {
  const RECT r = Ordered(corners);
  HDC dc = GetDC(b.MainWindow);
  const bool copy = b.Input.CopyReady;
  // The mode and pen depend on CopyReady and BandWaveform, so both must have the same values when
  // a band is erased as when it was drawn. With two colours R2_NOTXORPEN is used because a black
  // pen changes nothing by plain exclusive or.
  const int mode = SetROP2(dc, copy ? R2_NOT : b.Colours.TwoColours ? R2_NOTXORPEN : R2_XORPEN);
  HGDIOBJ pen = copy ? GetStockObject(BLACK_PEN) : b.Colours.Pens[static_cast<std::size_t>(b.Input.BandWaveform & 1)];
  HGDIOBJ oldPen = SelectObject(dc, pen ? pen : GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top + shift, r.right, r.bottom + shift);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetROP2(dc, mode);
  ReleaseDC(b.MainWindow, dc);
}

void InvertSplitBand(Browser& b, int y) {
  HDC dc = GetDC(b.MainWindow);
  PatBlt(dc, 0, y, ClientOf(b).right, 3, DSTINVERT);
  ReleaseDC(b.MainWindow, dc);
}

void ToggleDataCursor(Browser& b) { ReadoutCommand(b, 901); }

void MoveElement(Browser& b, int column) {
  // The lines are hidden at the old column before it changes, then shown at the new one.
  HideCursors(b, 7);
  SetElementColumn(b, column);
  ShowCursors(b, 7);
  UpdateReadouts(b);
}

void StartBand(Browser& b, POINT at, int kind) {
  Capture(b, kind);
  b.Input.Band = {at.x, at.y, at.x, at.y};
  b.Input.BandShift = 0;
}

void FinishBand(Browser& b) {
  InteractionState& in = b.Input;
  Release(b);
  const RECT box = Ordered(in.Band);
  // The outline drawn last stays on screen and becomes the selection, so nothing is redrawn here.
  // Menu item 208 is enabled for a copy band alone.
  if (box.right != box.left && box.bottom != box.top) {
    in.SelectionShown = true;
    in.SelectionBox = box;
    in.BandShift = 0;
    if (in.CopyReady) EnableMenuItem(b.Win.Menu, 208, MF_BYCOMMAND | MF_ENABLED);
    return;
  }
  // A band without area draws nothing; only its kind is forgotten.
  in.CopyReady = false;
}

// A right press first ends the drag that is under way.
void EndPendingDrag(Browser& b, POINT at) {
  switch (b.Input.Drag) {
    case kCursorDrag:
      MoveElement(b, ColumnOf(b, at.x));
      Release(b);
      break;
    case kBandDrag:
      FinishBand(b);
      break;
    // A split drag or a band being moved goes on.
    default:
      break;
  }
}

void StartSplitDrag(Browser& b) {
  InteractionState& in = b.Input;
  // Visibility is recorded before the bars are hidden, so that EndSplitDrag brings back just those
  // that were showing.
  Capture(b, kSplitDrag);
  in.BarsShown[0] = b.Win.TopBar && IsWindowVisible(b.Win.TopBar);
  in.BarsShown[1] = b.Win.BottomBar && IsWindowVisible(b.Win.BottomBar);
  if (b.Win.TopBar) ShowWindow(b.Win.TopBar, SW_HIDE);
  if (b.Win.BottomBar) ShowWindow(b.Win.BottomBar, SW_HIDE);
  in.SplitStartY = in.SplitY = TextBottom(b) + 1;
  InvertSplitBand(b, in.SplitY);
}

void EndSplitDrag(Browser& b) {
  InteractionState& in = b.Input;
  InvertSplitBand(b, in.SplitY);
  if (b.Win.TopBar && in.BarsShown[0]) ShowWindow(b.Win.TopBar, SW_SHOW);
  if (b.Win.BottomBar && in.BarsShown[1]) ShowWindow(b.Win.BottomBar, SW_SHOW);
  Release(b);
}

// The split bar let go at y: the bottom pane gets that many sixteenths of the rows below the top pane's start.
void FinishSplitDrag(Browser& b, int y) {
  const int start = b.Input.SplitStartY;
  EndSplitDrag(b);
  // The height shared out between the panes. With 400 rows and a text height of 16, start -
  // PlotHeight is 17, so letting go at y = 217 gives (200 * 16 + 8) / 400 = 8 sixteenths, and y =
  // 17 gives 16. A window too low for this leaves the split as it was.
  const int a = ClientOf(b).bottom - GetSystemMetrics(SM_CYHSCROLL) - b.Start.TextHeight;
  if (a <= 0) return;
  const int sixteenths = std::clamp(((start - b.View.PlotHeight - y + a) * 16 + 8) / a, 0, 16);
  if (sixteenths == b.View.SplitState) return;
  b.View.SplitState = sixteenths;
  OnViewSize(b);
}

// In split mode the limit nearer to the point than the cursor is dragged (on a tie with the cursor, the one on
// the point's side); the right limit wins when both are.
int ElementNearest(const Browser& b, int column) {
  const ViewState& v = b.View;
  // With the cursor at 0 and limits at -100 and 100, column 60 is 40 from the right limit and 60
  // from the cursor, so the result is 2. Column 50 is equally far from both and gives 0, the
  // cursor.
  const int toCursor = std::abs(column - v.CursorColumn);
  const bool right = std::abs(column - v.RightLimit) < toCursor || (v.RightLimit == v.CursorColumn && column > v.CursorColumn);
  const bool left = std::abs(column - v.LeftLimit) < toCursor || (v.LeftLimit == v.CursorColumn && column < v.CursorColumn);
  return right ? 2 : left ? 1 : 0;
}

void TextLinePress(Browser& b, POINT at, int button) {
  InteractionState& in = b.Input;
  // Remembered before the cursor is switched on, so that MouseUp can tell a click on a cursor
  // already there from one that has just brought it up.
  in.CursorWasOn = b.View.DataCursorOn;
  if (!b.View.DataCursorOn) ToggleDataCursor(b);
  if (button == 0) {
    Capture(b, kCursorDrag);
    const int column = ColumnOf(b, at.x);
    if (SplitMode(b)) {
      HideCursors(b, 7);
      b.Screen.ActiveElement = ElementNearest(b, column);
      ShowCursors(b, 7);
    }
    // Read before the element moves to the pointer; otherwise each plain click would look to
    // MouseUp like one on the element's own column.
    in.ColumnAtPress = ActiveElementColumn(b);
    MoveElement(b, column);
    return;
  }
  EndPendingDrag(b, at);
  HideCursors(b, 7);
  // A right press centres the cursor: midway between the limits in split mode, else at column 0.
  b.View.CursorColumn = SplitMode(b) ? (b.View.LeftLimit + b.View.RightLimit) / 2 : 0;
  ShowCursors(b, 7);
  UpdateReadouts(b);
}

// A left click on the selected strip's label zooms in, a right click out: to the column band just erased, else
// by two.
void ZoomSelectedStrip(Browser& b, int row, int button) {
  const int ch = ChannelOfSelectedStrip(b);
  if (ch < 0) return;
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(std::clamp(ch, 0, kMaxEntries))];
  const double scale = e.DisplayScale, offset = e.DisplayOffset;
  const RECT& box = b.Input.SelectionBox;
  const int stripHeight = b.View.StripHeight;
  const int bandHeight = box.bottom - box.top;
  // RangeRectangle is set when this same press erased a value band; SelectionBox still holds that
  // band's corners. Without a usable band, commands 504 and 505 do the zooming, which also avoids
  // dividing by zero below.
  if (!b.Input.RangeRectangle || bandHeight <= 0 || stripHeight <= 0 || scale == 0) {
    ScalingCommand(b, button == 0 ? 504 : 505);
    return;
  }
  const double mid = b.Screen.StripMid[static_cast<std::size_t>(row)];
  const double centre = (box.top + box.bottom) / 2.0;
  if (button == 0) {
    // The value at the band's centre goes to the strip's centre line.
    const double zoomed = ClampDisplayScale(stripHeight * scale / bandHeight, b.View.PlotHeight);
    // The offset change is measured in the old scale, in which the band was drawn. With strip
    // height 100, scale 1 and a band 25 high centred 20 rows above the middle, the scale becomes
    // 4, if the clamp allows it, and the offset falls by 0.2.
    SetChannelScaling(b, ch, zoomed, offset - (mid - centre) / (scale * stripHeight));
  } else {
    // The strip's present range shrinks into the band.
    const double zoomed = ClampDisplayScale(bandHeight * scale / stripHeight, b.View.PlotHeight);
    // Here the target position counts in the new scale: the same band gives scale 0.25, if the
    // clamp allows it, and the offset rises by 20 / 25 = 0.8.
    SetChannelScaling(b, ch, zoomed, offset + (mid - centre) / (zoomed * stripHeight));
  }
}

void LabelPress(Browser& b, POINT at, int button) {
  InteractionState& in = b.Input;
  if (button == 1) EndPendingDrag(b, at);
  // MouseDown has already erased an earlier selection, so a copy band showing here is one that
  // EndPendingDrag has just finished; the press then does no more. Presses are also ignored while
  // a channel number is being typed.
  if (in.TypedStage != 0 || (in.SelectionShown && in.CopyReady)) return;
  int row = -1;
  // Takes the last strip whose top is at or above the press, so gaps between strips count to the
  // strip above.
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k)
    if (b.Screen.StripTop[static_cast<std::size_t>(k)] <= at.y) row = k;
  if (row < 0) return;
  // The second waveform's labels sit right of the plot.
  const int slot = PerStrip(b) == 2 ? 2 * row + (at.x >= b.Start.LabelMargin ? 1 : 0) : row;
  // With two waveforms to a strip, row 3 holds slot 6 at the left labels and slot 7 at the right
  // ones.
  if (slot >= b.Screen.WaveformSlots) return;
  if (slot == b.View.SelectedStrip) {
    ZoomSelectedStrip(b, row, button);
    return;
  }
  if (button == 1) StartCopyBand(b, at);
  else SelectStrip(b, slot);
}

void PlotPress(Browser& b, POINT at, int button) {
  if (button == 1) return StartCopyBand(b, at);
  int top = 0, bottom = 0;
  // A value band has to start within the rows of the selected strip; without a selected strip
  // nothing starts.
  if (!SelectedExtent(b, top, bottom) || at.y < top || at.y > bottom) return;
  // Kind and waveform are set before the band starts, because OutlineBand chooses its pen by them.
  b.Input.CopyReady = false;
  b.Input.BandWaveform = PerStrip(b) == 2 ? b.View.SelectedStrip & 1 : 0;
  StartBand(b, at, kBandDrag);
}

bool NearBox(const RECT& box, POINT at) {
  return at.x >= box.left - kGrabDistance && at.x <= box.right + kGrabDistance &&
         at.y >= box.top - kGrabDistance && at.y <= box.bottom + kGrabDistance;
}

bool InPlotColumns(const Browser& b, POINT at) {
  const int left = b.Start.LabelMargin;
  return at.x >= left && at.x < left + VisibleWidth(b);
}

POINT ClampedToClient(const Browser& b, POINT at) {
  const RECT c = ClientOf(b);
  // The inner maximum keeps the upper bound from falling below 0 in an empty client area, where
  // std::clamp would be undefined.
  return {std::clamp<LONG>(at.x, 0, std::max<LONG>(c.right - 1, 0)), std::clamp<LONG>(at.y, 0, std::max<LONG>(c.bottom - 1, 0))};
}

bool Showing(const Browser& b) { return b.File.FileOpen && !b.Screen.Rings.empty() && b.MainWindow; }

}  // namespace

bool CursorDragging(const Browser& b) { return b.Input.Drag == kCursorDrag; }

void EraseSelection(Browser& b) {
  InteractionState& in = b.Input;
  if (!in.SelectionShown) return;
  in.SelectionShown = false;
  RECT box = in.SelectionBox;
  // Drawn while CopyReady still has the value the band was drawn with; clearing it first would
  // leave the outline on the screen. SelectionBox is kept, as ZoomSelectedStrip reads it after the
  // erasure.
  OutlineBand(b, box, in.BandShift);
  in.BandShift = 0;
  if (in.CopyReady) {
    in.CopyReady = false;
    EnableMenuItem(b.Win.Menu, 208, MF_BYCOMMAND | MF_GRAYED);
  }
}

void EraseSelectionForCommand(Browser& b, int id) {
  const InteractionState& in = b.Input;
  // Commands 208 and 108 leave a copy band standing, and 403 and 404 a value band; every other
  // command erases the selection.
  if (in.SelectionShown && in.CopyReady && (id == 208 || id == 108)) return;
  if (in.SelectionShown && !in.CopyReady && (id == 403 || id == 404)) return;
  EraseSelection(b);
}

void StartCopyBand(Browser& b, POINT at) {
  if (b.Input.Drag != kNoDrag || b.Win.MenuOpen) return;
  b.Input.CopyReady = true;
  StartBand(b, at, kBandDrag);
}

void MouseDown(Browser& b, WPARAM, POINT at, int button) {
  if (!Showing(b)) return;
  InteractionState& in = b.Input;
  // The search span is stored before the press can move a cursor or limit. A double click arrives
  // as a press followed by DoubleClick, which searches the span as it was at that press.
  const ColumnSpan span = SearchSpan(b);
  in.SearchFirst = span.First;
  in.SearchEnd = span.End;
  in.RangeRectangle = false;
  if (in.SelectionShown) {
    // A left press on a value band, or within 2 pixels of it, takes hold of it instead of erasing
    // it.
    if (button == 0 && !in.CopyReady && NearBox(in.SelectionBox, at)) {
      in.Grab = at;
      in.BandShift = 0;
      Capture(b, kMoveBand);
      return;
    }
    // True when this press erases a value band, which makes a click on the selected strip's label
    // zoom to that band.
    in.RangeRectangle = !in.CopyReady;
    EraseSelection(b);
  }
  if (at.y >= ClientOf(b).bottom) return;
  // Pending painting is done first. If it came after an inverted outline was drawn, it would wipe
  // part of it, and the second drawing would leave marks instead of removing them.
  UpdateWindow(b.MainWindow);
  const int h = b.View.PlotHeight;
  if (at.y < h) {
    if (InPlotColumns(b, at)) PlotPress(b, at, button);
    else LabelPress(b, at, button);
    return;
  }
  if (at.y < TextBottom(b)) return TextLinePress(b, at, button);
  if (at.y < TextBottom(b) + kSplitBandRows && at.x < b.Start.LabelMargin) {
    if (button == 0 && in.Drag == kNoDrag) StartSplitDrag(b);
    return;
  }
  if (SplitMode(b) && at.y >= b.Screen.BottomPaneTop && button == 1) StartCopyBand(b, at);
}

void MouseMove(Browser& b, POINT at) {
  InteractionState& in = b.Input;
  // This must match the region in MouseDown that starts a split drag: five rows below the text
  // line, left of the label margin.
  const bool overSplitBand = at.x < b.Start.LabelMargin && at.y >= TextBottom(b) && at.y < TextBottom(b) + kSplitBandRows;
  if (HCURSOR shape = in.Drag == kSplitDrag || overSplitBand ? b.Start.SplitCursor : b.Start.ArrowCursor) SetCursor(shape);
  if (!Showing(b)) return;
  const RECT client = ClientOf(b);
  switch (in.Drag) {
    case kSplitDrag:
      // Each step inverts the bar at its old place before the position changes, then at the new
      // one.
      InvertSplitBand(b, in.SplitY);
      in.SplitY = std::clamp<int>(at.y, 0, std::max<int>(client.bottom - 1, 0));
      InvertSplitBand(b, in.SplitY);
      return;
    case kCursorDrag:
      MoveElement(b, ColumnOf(b, at.x));
      return;
    case kMoveBand:
      // Just the shift changes while the band is dragged; the box stays as it was until the
      // release.
      OutlineBand(b, in.SelectionBox, in.BandShift);
      in.BandShift = at.y - in.Grab.y;
      OutlineBand(b, in.SelectionBox, in.BandShift);
      return;
    case kBandDrag: {
      // A copy band may cover the whole client area, while a value band is kept within the
      // selected strip's rows.
      LONG top = 0, bottom = client.bottom;
      if (!in.CopyReady) {
        int t = 0, bt = 0;
        if (SelectedExtent(b, t, bt)) top = t, bottom = bt;
      }
      OutlineBand(b, in.Band, 0);
      in.Band.right = std::clamp<LONG>(at.x, 0, client.right);
      in.Band.bottom = std::clamp<LONG>(at.y, top, bottom);
      OutlineBand(b, in.Band, 0);
      return;
    }
    default:
      return;
  }
}

void MouseUp(Browser& b, POINT at, int button) {
  InteractionState& in = b.Input;
  if (in.Drag == kNoDrag) return;
  if (!Showing(b)) {
    // With nothing showing there is no outline to remove, so the drag is simply dropped.
    Release(b);
    return;
  }
  // Under capture the release may lie outside the window.
  at = ClampedToClient(b, at);
  switch (in.Drag) {
    case kSplitDrag:
      if (button == 0) FinishSplitDrag(b, at.y);
      return;
    case kCursorDrag:
      if (button != 0) return;
      // The element is put at the release point first, so that the comparison with ColumnAtPress
      // uses its final column.
      MoveElement(b, ColumnOf(b, at.x));
      Release(b);
      // A click on the column the cursor stands on takes the cursor away.
      if (in.CursorWasOn && ActiveElementColumn(b) == in.ColumnAtPress && b.View.DataCursorOn) ToggleDataCursor(b);
      return;
    case kMoveBand: {
      if (button != 0) return;
      Release(b);
      int top = 0, bottom = 0;
      // Positive when the band was dragged upwards: from y = 120 to 100 gives 20, and the box then
      // moves up by 20.
      const int shift = in.Grab.y - at.y;
      // The outline is removed before MoveWaveform changes the picture beneath it.
      OutlineBand(b, in.SelectionBox, in.BandShift);
      in.BandShift = 0;
      if (shift != 0 && InPlotColumns(b, at) && SelectedExtent(b, top, bottom) && at.y >= top && at.y <= bottom) {
        MoveWaveform(b, shift);
        // The band keeps to the data it was drawn over.
        in.SelectionBox.top -= shift;
        in.SelectionBox.bottom -= shift;
        in.Band = in.SelectionBox;
        OutlineBand(b, in.SelectionBox, 0);
        return;
      }
      // The outline is already gone, so clearing the flag is enough to drop a band that was not
      // moved or was let go outside the strip.
      in.SelectionShown = false;
      return;
    }
    case kBandDrag:
      // A left release ends either kind of band, a right release a copy band alone.
      if (button == 0 || in.CopyReady) FinishBand(b);
      return;
    default:
      return;
  }
}

bool DoubleClick(Browser& b, WPARAM keys, POINT at, int button) {
  if (!Showing(b)) return false;
  // On the text line a double click searches the span stored at the first press; this is the one
  // case that returns true.
  if (at.y >= b.View.PlotHeight && at.y < TextBottom(b) && ChannelOfSelectedStrip(b) >= 0) {
    PeakOrValley(b, button == 1, ColumnSpan{b.Input.SearchFirst, b.Input.SearchEnd});
    return true;
  }
  if (SplitMode(b) && at.y >= b.Screen.BottomPaneTop && !b.View.TransformMode) {
    // For an item that does not exist GetMenuState returns all bits set, so a missing command 804
    // counts as disabled and is not posted.
    if (button == 0 && !(GetMenuState(b.Win.Menu, 804, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)))
      PostMessage(b.MainWindow, WM_COMMAND, 804, 0);
    return false;
  }
  // Elsewhere the second click of a quick pair counts as an ordinary press.
  MouseDown(b, keys, at, button);
  return false;
}

bool MouseMessage(Browser& b, UINT msg, WPARAM w, LPARAM l) {
  // These macros keep the sign; under capture, points left of or above the window are negative.
  const POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  switch (msg) {
    case WM_LBUTTONDOWN: MouseDown(b, w, at, 0); return false;
    case WM_RBUTTONDOWN: MouseDown(b, w, at, 1); return false;
    case WM_LBUTTONUP: MouseUp(b, at, 0); return false;
    case WM_RBUTTONUP: MouseUp(b, at, 1); return false;
    case WM_LBUTTONDBLCLK: return DoubleClick(b, w, at, 0);
    case WM_RBUTTONDBLCLK: return DoubleClick(b, w, at, 1);
    case WM_MOUSEMOVE: MouseMove(b, at); return false;
    default: return false;
  }
}

void CopySelection(Browser& b) {
  InteractionState& in = b.Input;
  if (!in.SelectionShown || !in.CopyReady || !b.MainWindow) return;
  const RECT box = in.SelectionBox;
  // The outline goes first so that the picture is the screen's own.
  EraseSelection(b);
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (!OpenClipboard(b.MainWindow)) {
    ShowMessageId(b, b.MainWindow, 95);
    return;
  }
  EmptyClipboard();
  HDC dc = GetDC(b.MainWindow);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HPALETTE palette = nullptr;
  // Called without a buffer, GetPaletteEntries returns the number of entries. Without a palette
  // the count is 0 and the copy ends below with message 93.
  if (const UINT n = b.Colours.Palette ? GetPaletteEntries(b.Colours.Palette, 0, 0, nullptr) : 0) {
    std::vector<std::uint8_t> image(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(image.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    GetPaletteEntries(b.Colours.Palette, 0, n, lp->palPalEntry);
    palette = CreatePalette(lp);
  }
  // Both are needed. The clipboard was emptied above, so on this path it is closed with nothing in
  // it.
  if (!bitmap || !palette) {
    if (bitmap) DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    ReleaseDC(b.MainWindow, dc);
    CloseClipboard();
    ShowMessageId(b, b.MainWindow, 93);
    return;
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, dc, box.left, box.top, SRCCOPY);
  // The bitmap must be out of the memory DC before GetDIBits reads it and before the clipboard
  // takes it.
  SelectObject(memory, old);
  DeleteDC(memory);
  // The DIB: 8 bits a pixel with its colour table, rows bottom-up.
  const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
  // Rows are padded to 4 bytes, so a width of 13 takes 16. The pixels follow a header of 40 bytes
  // and 256 colours of 4 bytes, at offset 1064.
  const std::size_t head = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  // The clipboard needs movable memory. GHND also zeroes the block, which leaves the header fields
  // not set below at 0, including the colour count, where 0 means all 256.
  HGLOBAL dib = GlobalAlloc(GHND | GMEM_DDESHARE, head + stride * static_cast<std::size_t>(h));
  bool dibMade = false;
  if (dib) {
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    auto* info = reinterpret_cast<BITMAPINFO*>(bytes);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biCompression = BI_RGB;
    dibMade = GetDIBits(dc, bitmap, 0, static_cast<UINT>(h), bytes + head, info, DIB_RGB_COLORS) == h;
    GlobalUnlock(dib);
    // Still owned here, as it was never given to the clipboard.
    if (!dibMade) GlobalFree(dib);
  }
  ReleaseDC(b.MainWindow, dc);
  // Once set, the handles belong to the system and must not be deleted here.
  SetClipboardData(CF_PALETTE, palette);
  SetClipboardData(CF_BITMAP, bitmap);
  if (dibMade) SetClipboardData(CF_DIB, dib);
  CloseClipboard();
  // Shown after the clipboard is closed, so other programs are not kept out while the box is open.
  // The bitmap and palette have been copied even so.
  if (!dibMade) ShowMessageId(b, b.MainWindow, 94);
}

bool SplitDragKey(Browser& b, WPARAM key) {
  if (b.Input.Drag != kSplitDrag) return false;
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(b.MainWindow, &at);
  switch (key) {
    case VK_RETURN:
      // Return acts like letting the bar go at the pointer; Escape ends the drag with the split
      // unchanged.
      FinishSplitDrag(b, ClampedToClient(b, at).y);
      return true;
    case VK_ESCAPE:
      EndSplitDrag(b);
      return true;
    case VK_UP:
    case VK_DOWN: {
      // The step grows with each key message: from a count of 0 the bar moves 1, 2, then 3 rows.
      const int step = ++b.Win.KeyRepeat;
      at.y += key == VK_UP ? -step : step;
      at = ClampedToClient(b, at);
      POINT screen = at;
      ClientToScreen(b.MainWindow, &screen);
      // The pointer moves along with the bar, because the next key starts from its position;
      // MouseMove is called directly to redraw the bar at once.
      SetCursorPos(screen.x, screen.y);
      MouseMove(b, at);
      return true;
    }
    default:
      // Other keys are swallowed while the bar is being dragged.
      return true;
  }
}

}  // namespace kestraex
