/*
 * Keeps up to three vertical lines over the plot and paints the edges around it. ShowCursors and
 * HideCursors both go through the same inversion, and LineShown records for each line whether it
 * is on the screen, so every inversion is matched by one that undoes it. This works only while a
 * line's column, its style and the plot height stay unchanged between the two, so lines have to be
 * hidden before these change. The separators and margins are painted directly and keep no state.
 */
#include "browser/draw/CursorLines.h"

#include "browser/state/Browser.h"
#include "browser/view/Layout.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

// These columns count from the middle of the plot; InvertLine adds HalfWidth to get a position
// from its left edge.
int ElementColumn(const Browser& b, int k) {
  switch (k) {
    case 1: return b.View.LeftLimit;
    case 2: return b.View.RightLimit;
    default: return b.View.CursorColumn;
  }
}

bool LineWanted(const Browser& b, int k) {
  if (b.Screen.Rings.empty() || !b.File.FileOpen) return false;
  if (k == 0 && !b.View.DataCursorOn) return false;
  // The active element's line is enough without a bottom pane; with one, the others are shown as
  // well.
  return k == b.Screen.ActiveElement || b.Screen.BottomPaneHeight > 0;
}

void InvertLine(Browser& b, int k) {
  const ScreenState& s = b.Screen;
  const int at = s.HalfWidth + ElementColumn(b, k);
  // A line outside the visible width draws nothing, yet the callers still change its flag. Hiding
  // it at the same column draws nothing either, so the two stay in step.
  if (at < 0 || at >= VisibleWidth(b)) return;
  const int x = b.Start.LabelMargin + at;
  HDC dc = GetDC(b.MainWindow);
  const int h = b.View.PlotHeight;
  if (k == s.ActiveElement) {
    PatBlt(dc, x, 0, 1, h, DSTINVERT);
  } else {
    // Dashes three rows long, nine apart, started 3k rows down so the three lines never coincide.
    for (int top = 3 * k; top < h; top += 9) PatBlt(dc, x, top, 1, std::min(3, h - top), DSTINVERT);
  }
  ReleaseDC(b.MainWindow, dc);
}

}  // namespace

void ShowCursors(Browser& b, int mask) {
  for (int k = 0; k < 3; ++k) {
    auto& shown = b.Screen.LineShown[static_cast<std::size_t>(k)];
    if (!(mask & (1 << k)) || shown || !LineWanted(b, k)) continue;
    InvertLine(b, k);
    shown = true;
  }
}

void HideCursors(Browser& b, int mask) {
  for (int k = 0; k < 3; ++k) {
    auto& shown = b.Screen.LineShown[static_cast<std::size_t>(k)];
    // LineWanted is not asked here, because a line must also be removable after the state that
    // called for it has gone.
    if (!(mask & (1 << k)) || !shown) continue;
    InvertLine(b, k);
    shown = false;
  }
}

// Clears the flags without inverting. If the old lines were still on the screen, the next
// ShowCursors would erase them instead of drawing them.
void ForgetCursorLines(Browser& b) { b.Screen.LineShown.fill(false); }

void DrawStripSeparators(Browser& b) {
  const ScreenState& s = b.Screen;
  HDC dc = GetDC(b.MainWindow);
  HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>(b.Colours.Grid)));
  HGDIOBJ old = SelectObject(dc, pen);
  const int margin = b.Start.LabelMargin;
  const int rightFrom = margin + VisibleWidth(b);
  const int rightTo = margin + b.View.PlotWidth;
  auto line = [&](int y) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, margin, y);
    if (s.RightMargin > 0) {
      MoveToEx(dc, rightFrom, y, nullptr);
      LineTo(dc, rightTo, y);
    }
  };
  // A strip starting at row 0 has its upper edge at -1, so -2 cannot match it. Later, a strip with
  // top 100 after one with bottom 99 shares that edge, which is drawn once.
  int previousBottom = -2;
  for (int k = 0; k < b.Header.StripCount && k < kMaxStrips; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (s.StripTop[i] - 1 != previousBottom) line(s.StripTop[i] - 1);
    line(s.StripBottom[i]);
    previousBottom = s.StripBottom[i];
  }
  if (previousBottom != b.View.PlotHeight - 1) line(b.View.PlotHeight - 1);
  // The pen must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(b.MainWindow, dc);
}

void ClearMargins(Browser& b) {
  HDC dc = GetDC(b.MainWindow);
  RECT client;
  GetClientRect(b.MainWindow, &client);
  const int margin = b.Start.LabelMargin;
  const int h = b.View.PlotHeight;
  HBRUSH brush = b.Colours.BackgroundBrush;
  if (brush) {
    // FillRect leaves out the right column and the bottom row of a rectangle, so the plot's first
    // column at margin is untouched.
    RECT left{0, 0, margin, h};
    FillRect(dc, &left, brush);
    RECT right{margin + VisibleWidth(b), 0, client.right, h};
    FillRect(dc, &right, brush);
    if (b.Screen.ScrollBarShown) {
      const int top = h + b.Start.TextHeight;
      RECT bar{0, top, margin, top + GetSystemMetrics(SM_CYHSCROLL)};
      FillRect(dc, &bar, brush);
    }
  }
  ReleaseDC(b.MainWindow, dc);
}

void DrawPaneSeparator(Browser& b) {
  if (!b.Screen.ScrollBarShown) return;
  HDC dc = GetDC(b.MainWindow);
  HPEN pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(static_cast<WORD>(b.Colours.StatusText)));
  HGDIOBJ old = SelectObject(dc, pen);
  const int y = b.View.PlotHeight + b.Start.TextHeight;
  // Rows 0 and 4 are the two edges of the band. LineTo does not draw its end point, so the lines
  // stop just before the plot.
  for (int dy : {0, 4}) {
    MoveToEx(dc, 0, y + dy, nullptr);
    LineTo(dc, b.Start.LabelMargin, y + dy);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(b.MainWindow, dc);
}

}  // namespace kestraex
