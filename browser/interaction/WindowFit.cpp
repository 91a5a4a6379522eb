/*
 * Sizes the main window so that the plot gets its saved width and height, as far as the screen
 * allows. FitWindowToPlot finds the client height by trying values in PlotHeightOf, adds the
 * frame, fits compression and element columns to the resulting width and then places the window.
 * It ends with a repaint and a WM_SIZE, which is all that happens when no file with a current
 * header is open.
 */
#include "browser/interaction/WindowFit.h"

#include "browser/state/Browser.h"
#include "browser/view/Layout.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

// The plot height ApplyHeights gives a client this high.
int PlotHeightOf(const Browser& b, int clientHeight) {
  int h = clientHeight - b.Start.TextHeight - GetSystemMetrics(SM_CYHSCROLL) + 1;
  const bool bar = h >= 2;
  if (!bar) h = clientHeight - b.Start.TextHeight;
  h = std::max(h, 0);
  // SplitState is the lower pane's share in sixteenths, rounded. State 4 of 402 pixels gives 101,
  // which leaves 301, or 300 once the bar takes its line. A pane of one pixel counts as none.
  int pane = (b.View.SplitState * h + 8) / 16;
  if (pane == 1) pane = 0;
  if (pane > 0) {
    h -= pane;
    if (bar && h > 0) --h;
  }
  return h;
}

void EraseAndNotify(Browser& b) {
  HWND w = b.MainWindow;
  InvalidateRect(w, nullptr, TRUE);
  RECT client{};
  GetClientRect(w, &client);
  // Sent by hand because Windows sends no WM_SIZE when the size stays the same.
  SendMessage(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// The compression and the element columns the plot of this client width allows.
void FitViewToWidth(Browser& b, int clientWidth) {
  ViewState& v = b.View;
  ScreenState& s = b.Screen;
  const int margin = b.Start.LabelMargin;
  const int blocks = std::max(0, (clientWidth - margin) / 16);
  v.PlotWidth = 16 * blocks;
  // The blocks lost to a second label margin: a width of 700 with margin 40 gives 41 blocks with
  // one margin and 38 with two, so 48 pixels.
  s.OverlapMargin = std::max(0, (blocks - (clientWidth - 2 * margin) / 16) * 16);
  s.RightMargin = b.Header.WaveformsPerStrip == 2 ? s.OverlapMargin : 0;
  const int largest = MaxCompression(b);
  if (v.SamplesPerColumn >= largest) {
    v.SamplesPerColumn = largest;
    v.ColumnsPerSample = 1;
  }
  const int half = (v.PlotWidth - s.RightMargin + 1) / 2;
  const int high = std::max(-half, half - 1);
  v.LeftLimit = std::clamp(v.LeftLimit, -half, high);
  v.RightLimit = std::clamp(v.RightLimit, -half, high);
  // A cursor outside the limits goes midway: limits -100 and 200 put it at 50.
  if (v.CursorColumn < v.LeftLimit || v.CursorColumn > v.RightLimit) v.CursorColumn = (v.LeftLimit + v.RightLimit) / 2;
}

void Place(Browser& b, int width, int height, bool first) {
  HWND w = b.MainWindow;
  const WindowState& ws = b.Win;
  if (width >= ws.ScreenWidth && height >= ws.ScreenHeight) {
    ShowWindow(w, SW_MAXIMIZE);
    return;
  }
  // Restored first, so that the frame read next is not the maximized one.
  if (IsZoomed(w)) ShowWindow(w, SW_RESTORE);
  RECT frame{};
  GetWindowRect(w, &frame);
  int x = frame.left, y = frame.top;
  const int ox = b.Params.word(param::WindowOrigin), oy = b.Params.word(param::WindowOrigin + 2);
  // An origin of 0, 0 counts as none, and the window stays where it is.
  if (first && (ox != 0 || oy != 0)) {
    x = ox;
    y = oy;
  }
  // Kept on the screen: at most a frame's width off the left and top.
  x = std::max(std::min(x, ws.ScreenWidth - width), -ws.FrameWidth);
  y = std::max(std::min(y, ws.ScreenHeight - height), -ws.FrameHeight);
  SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void FitWindowToPlot(Browser& b) {
  HWND w = b.MainWindow;
  if (!w) return;
  if (!b.File.FileOpen || !b.File.CurrentHeader) return EraseAndNotify(b);
  const WindowState& ws = b.Win;
  const kestra::TavisHeader& h = b.Header;
  const int margin = b.Start.LabelMargin;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(w, GWL_STYLE));

  const OpenFileState& f = b.File;
  RECT outer{0, 0, f.SavedPlotWidth + margin * (h.WaveformsPerStrip == 2 ? 2 : 1), 0};
  int clientHeight = 0;
  while (PlotHeightOf(b, clientHeight) < f.SavedPlotHeight && clientHeight < ws.ScreenHeight) ++clientHeight;
  outer.bottom = clientHeight;
  AdjustWindowRect(&outer, style, TRUE);
  const int width = std::min<int>(outer.right - outer.left, ws.ScreenWidth);
  int height = std::min<int>(outer.bottom - outer.top, ws.ScreenHeight);
  // An empty client area yields the bare frame, which turns the outer width, perhaps cut to the
  // screen, back into a client width.
  RECT border{0, 0, 0, 0};
  AdjustWindowRect(&border, style, TRUE);
  FitViewToWidth(b, width - (border.right - border.left));

  const bool first = !b.Input.Fitted;
  b.Input.Fitted = true;
  Place(b, width, height, first);
  // A menu bar on two lines takes one from the plot: the window grows by it while the screen allows.
  RECT client{};
  GetClientRect(w, &client);
  if (!IsZoomed(w) && PlotHeightOf(b, client.bottom) < f.SavedPlotHeight && height + ws.MenuHeight <= ws.ScreenHeight) {
    height += ws.MenuHeight;
    Place(b, width, height, false);
  }
  EraseAndNotify(b);
}

}  // namespace kestraex
