/*
 * Answers the window messages that concern the plot and the menu commands that change its look. A
 * size message takes the cursor's place first, then recomputes widths and heights, and ends in one
 * of three routes: a plain repaint, a new layout on the rings already held, or new rings. Setting
 * and display changes enter the same path by sending a size message. Painting works from the rings
 * which that path leaves behind, so without a file or rings it only fills the background.
 */
#include "browser/view/ViewMessages.h"

#include "browser/app/PlaybackWindow.h"
#include "browser/draw/ColumnProducer.h"
#include "browser/draw/CursorLines.h"
#include "browser/draw/Grid.h"
#include "browser/draw/Palettes.h"
#include "browser/draw/Raster.h"
#include "browser/readouts/Readouts.h"
#include "browser/resources/MessageBoxes.h"
#include "browser/state/Browser.h"
#include "browser/xy/XyPane.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ScreenFormats.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

void EnsureColourObjects(Browser& b) {
  // The background brush stands for the whole set: once it exists, nothing is made again.
  if (b.Colours.BackgroundBrush) return;
  if (!b.Colours.Palette) CreateDeviceColours(b);
  SelectPalette(b);
  CreateColourObjects(b);
}

void PlaceScrollBars(Browser& b) {
  RECT client;
  GetClientRect(b.MainWindow, &client);
  const int bar = GetSystemMetrics(SM_CYHSCROLL);
  const StartupState& st = b.Start;
  const ScreenState& s = b.Screen;
  if (b.Win.TopBar) {
    MoveWindow(b.Win.TopBar, st.LabelMargin, b.View.PlotHeight + st.TextHeight, client.right - st.LabelMargin + 1,
               s.ScrollBarShown ? bar : 0, TRUE);
    ShowWindow(b.Win.TopBar, s.ScrollBarShown && b.File.FileOpen ? SW_SHOW : SW_HIDE);
  }
  if (b.Win.BottomBar) ShowWindow(b.Win.BottomBar, SW_HIDE);
}

int FillStepOfView(Browser& b) {
  LockColumnRings(b);
  const int full = FillStep(b);
  UnlockColumnRings(b);
  return full;
}

void Rebuild(Browser& b) {
  // The saved full-file view holds columns for the old width, so it has to go together with the
  // rings.
  FreeRings(b);
  FreeSavedFullView(b);
  if (b.View.PlotHeight < 2) b.View.SelectedStrip = -1;
  if (!AllocateRings(b)) FatalMessageId(b, 67);
  b.Win.FillStep = FillStepOfView;
  ApplyWindowSize(b);
  // Set last, because ApplyWindowSize settles whether the whole file is on screen.
  b.Win.Idle = !WholeFileOnScreen(b);
}

void SetPaletteNumber(Browser& b, int number) {
  b.View.PaletteNumber = number;
  // The low four bits carry the number and the upper ones survive: 0xA3 with palette 2 becomes
  // 0xA2.
  b.Header.DisplayFlags3 = static_cast<std::uint8_t>((b.Header.DisplayFlags3 & 0xF0) | (number & 15));
  SelectPalette(b);
  CreateColourObjects(b);
  if (b.File.FileOpen && !b.Screen.Rings.empty()) RepaintView(b);
}

}  // namespace

void OnViewSize(Browser& b) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  // The cursor's word is taken while ring position and column still belong to the old width; the
  // refill later starts from that word.
  if (!s.Rings.empty()) CursorWordFromColumn(b);
  ApplyWidth(b);
  if (v.PlotWidth < s.RightMargin + 1) return;
  UpdateDerivedWidths(b);
  ClampElementColumns(b);
  // The other view's columns fit the new width too.
  ScreenState::ElementColumns& other = s.OtherView;
  const int half = s.HalfWidth;
  for (int* column : {&other.Cursor, &other.Left, &other.Right}) *column = std::clamp(*column, -half, std::max(-half, half - 1));
  // The colour objects come with the first size, so that a shown window has them before it paints.
  EnsureColourObjects(b);
  const int heightBefore = v.PlotHeight;
  ApplyHeights(b);
  PlaceScrollBars(b);
  if (!b.File.FileOpen) return;
  const int bound = ExpansionBound(ScansInFile(b), v.PlotWidth);
  if (v.ColumnsPerSample > bound) v.ColumnsPerSample = bound;
  RECT client;
  GetClientRect(b.MainWindow, &client);
  // Pending painting is dropped, since each route below either draws the window itself or
  // invalidates it anew.
  ValidateRect(b.MainWindow, &client);
  // The rings still fit if their length matches, 2 * 912 + 2 = 1826 for a 912-column plot, and the
  // compression limit equals the remembered one, which OnEraseBackground stores.
  const bool sameRings = !s.Rings.empty() && s.RingLength == 2 * v.PlotWidth + 2 &&
                         static_cast<std::uint32_t>(MaxCompression(b)) == s.RememberedMaxCompression;
  if (sameRings && heightBefore == v.PlotHeight) {
    InvalidateRect(b.MainWindow, nullptr, TRUE);
  } else if (sameRings) {
    ApplyWindowSize(b);
  } else {
    Rebuild(b);
  }
}

LRESULT OnEraseBackground(Browser& b, HDC dc) {
  b.Screen.RememberedMaxCompression = static_cast<std::uint32_t>(MaxCompression(b));
  ApplyWidth(b);
  RECT box;
  // Returning 0 leaves the erase pending, so BeginPaint reports it in fErase and OnViewPaint fills
  // the background. With no file open 1 is returned without filling, because the paint handler
  // then fills the client area.
  if (GetClipBox(dc, &box) == NULLREGION || IsRectEmpty(&box)) return 0;
  if (b.File.FileOpen) {
    EnsureColourObjects(b);
    FillRect(dc, &box, b.Colours.BackgroundBrush);
  }
  return 1;
}

void OnViewPaint(Browser& b, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  ApplyWidth(b);
  if (!b.File.FileOpen || b.Screen.Rings.empty()) {
    if (!IsRectEmpty(&ps.rcPaint)) {
      ShowWindow(b.Win.TopBar, SW_HIDE);
      ShowWindow(b.Win.BottomBar, SW_HIDE);
      EnsureColourObjects(b);
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(dc, &client, b.Colours.BackgroundBrush);
    }
    EndPaint(hwnd, &ps);
    return;
  }
  if (ps.fErase) FillRect(dc, &ps.rcPaint, b.Colours.BackgroundBrush);
  DrawPaneSeparator(b);
  DrawStripSeparators(b);
  CursorWordFromColumn(b);
  RepaintPlot(b);
  PaintXyPane(b);
  ShowCursors(b, 7);
  DrawAllLabels(b);
  DrawStatusLine(b);
  EndPaint(hwnd, &ps);
}

void OnSettingChange(Browser& b) {
  ReadScreenMetrics(b);
  RECT client;
  GetClientRect(b.MainWindow, &client);
  SendMessage(b.MainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void OnDisplayChange(Browser& b) {
  DeleteColourObjects(b);
  ReleaseViewDevice(b);
  CreateDeviceColours(b);
  SelectPalette(b);
  CreateColourObjects(b);
  OnSettingChange(b);
}

void ReleaseViewDevice(Browser& b) {
  DrawingColours& c = b.Colours;
  if (!c.Palette) return;
  if (b.MainWindow && IsWindow(b.MainWindow)) {
    HDC dc = GetDC(b.MainWindow);
    ::SelectPalette(dc, c.OldPalette ? c.OldPalette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    ReleaseDC(b.MainWindow, dc);
  }
  DeleteObject(c.Palette);
  c.Palette = nullptr;
  c.OldPalette = nullptr;
}

bool ViewCommand(Browser& b, int id) {
  ViewState& v = b.View;
  switch (id) {
    case 305:
    case 306:
      SetPaletteNumber(b, NextPaletteNumber(b, id == 305 ? 1 : -1));
      return true;
    case 913:
      v.EventMarksOn = !v.EventMarksOn;
      CheckMenuItem(b.Win.Menu, 913, MF_BYCOMMAND | (v.EventMarksOn ? MF_CHECKED : MF_UNCHECKED));
      if (b.File.FileOpen) RepaintView(b);
      return true;
    case 914:
      v.GridsOn = !v.GridsOn;
      CheckMenuItem(b.Win.Menu, 914, MF_BYCOMMAND | (v.GridsOn ? MF_CHECKED : MF_UNCHECKED));
      // The grid setting also decides how traces are combined with the background, so the drawing
      // objects are rebuilt before anything is repainted.
      CreateColourObjects(b);
      if (b.File.FileOpen && !b.Screen.Rings.empty()) {
        BuildGridBitmaps(b);
        RepaintView(b);
      }
      return true;
    default:
      // Ids 321 to 330 map to formats 0 to 9, so 326 selects format 5. Without a file the command
      // is still claimed but changes nothing.
      if (id >= 321 && id <= 330) {
        if (b.File.FileOpen) SelectScreenFormat(b, id - 321);
        return true;
      }
      return false;
  }
}

}  // namespace kestraex
