/*
 * Divides the client area into plot, margins and bottom pane, and derives the compression limits
 * and scroll range from the result and the file size. ApplyWidth has to run before
 * UpdateDerivedWidths, which reads the plot width and right margin. That in turn sets the
 * HalfWidth, ScrollShift and ScrollRange that ClampElementColumns and PlaceScrollThumb rely on.
 */
#include "browser/view/Layout.h"

#include "browser/state/Browser.h"
#include "platform/win/ScrollBar.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace kestraex {

namespace {

RECT ClientOf(const Browser& b) {
  RECT client{};
  if (b.MainWindow) GetClientRect(b.MainWindow, &client);
  return client;
}

}  // namespace

// The plot is a whole number of 16-column blocks. A client width of 700 with a label margin of 50
// gives 40 blocks and W = 640; two margins would leave 37 blocks, so OverlapMargin is 48. It is
// kept in every format for MaxCompression, while RightMargin uses it only with two waveforms per
// strip.
void ApplyWidth(Browser& b) {
  const RECT client = ClientOf(b);
  ScreenState& s = b.Screen;
  const int margin = b.Start.LabelMargin;
  s.BlockCount = std::max(0, (client.right - margin) / 16);
  b.View.PlotWidth = 16 * s.BlockCount;
  s.OverlapMargin = std::max(0, (s.BlockCount - (client.right - 2 * margin) / 16) * 16);
  s.RightMargin = b.Header.WaveformsPerStrip == 2 ? s.OverlapMargin : 0;
}

void ApplyHeights(Browser& b) {
  const RECT client = ClientOf(b);
  ScreenState& s = b.Screen;
  const int text = b.Start.TextHeight;
  int h = client.bottom - text - GetSystemMetrics(SM_CYHSCROLL) + 1;
  s.ScrollBarShown = true;
  // Too low for the scroll bar's row: the bar is given up and its height goes back to the plot.
  if (h < 2) {
    s.ScrollBarShown = false;
    h = client.bottom - text;
  }
  h = std::max(h, 0);
  // SplitState counts sixteenths of the height, rounded to nearest: 4 of 16 in 400 rows is 100. A
  // pane of a single row is dropped.
  int pane = (b.View.SplitState * h + 8) / 16;
  if (pane == 1) pane = 0;
  if (pane > 0) {
    h -= pane;
    if (s.ScrollBarShown) {
      if (h > 0) --h;
      else --pane;
    }
  }
  b.View.PlotHeight = h;
  s.BottomPaneHeight = pane;
  s.BottomPaneTop = client.bottom - pane;
}

std::uint64_t DataBytes(const Browser& b) {
  const std::uint64_t start = b.Header.HeaderSize;
  // The comparison comes first because the unsigned difference would wrap if the data ended before
  // the header.
  return b.File.DataEnd > start ? b.File.DataEnd - start : 0;
}

std::int64_t ScansInFile(const Browser& b) {
  if (b.File.BytesPerScan <= 0) return 0;
  return static_cast<std::int64_t>(DataBytes(b) / static_cast<std::uint64_t>(b.File.BytesPerScan));
}

int VisibleWidth(const Browser& b) { return b.View.PlotWidth - b.Screen.RightMargin; }

std::int32_t MaxCompression(const Browser& b) {
  const std::uint32_t columns = static_cast<std::uint32_t>(b.View.PlotWidth - b.Screen.OverlapMargin) & 0xFFFF;
  // A window narrower than two label margins and a block has no columns; one column keeps the division sound.
  const std::uint64_t perColumn = std::uint64_t{std::max<std::uint32_t>(columns, 1)} *
                                  static_cast<std::uint64_t>(std::max(b.File.BytesPerScan, 1));
  // Rounds up by adding one: 1,000,000 bytes over 592 columns of 4-byte scans is 422 and a
  // remainder, so 423 scans per column fit the file.
  const std::uint64_t m = DataBytes(b) / perColumn + 1;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(m, 0x7FFFFFFF));
}

bool WholeFileOnScreen(const Browser& b) {
  const int c = b.View.SamplesPerColumn;
  const int saved = b.Screen.SavedCompression;
  // Passing this test also means c is at least 1, which the division below needs.
  if (!(c >= saved && saved >= 1)) return false;
  const std::int64_t columns = ScansInFile(b) * b.View.ColumnsPerSample / c;
  return columns <= VisibleWidth(b);
}

void ClampElementColumns(Browser& b) {
  const int half = b.Screen.HalfWidth;
  // The inner max keeps the upper bound from falling below the lower one when HalfWidth is 0, as
  // std::clamp requires.
  auto clamp = [half](int v) { return std::clamp(v, -half, std::max(-half, half - 1)); };
  b.View.CursorColumn = clamp(b.View.CursorColumn);
  b.View.LeftLimit = clamp(b.View.LeftLimit);
  b.View.RightLimit = clamp(b.View.RightLimit);
}

int ExpansionBound(std::int64_t scans, int plotColumns) {
  // A recording shorter than one scan sets no bound but the menu's.
  if (scans <= 0) return 10;
  // Keeps scans x factor plus three plot widths within a signed 32-bit count. For 500,000,000
  // scans and 640 columns the quotient is 4.
  const std::int64_t bound = (2147483645LL - 3LL * plotColumns) / scans;
  return static_cast<int>(std::clamp<std::int64_t>(bound, 1, 10));
}

void UpdateDerivedWidths(Browser& b) {
  ScreenState& s = b.Screen;
  ViewState& v = b.View;
  const RECT client = ClientOf(b);
  const int margin = b.Start.LabelMargin;
  const bool overlapped = b.Header.WaveformsPerStrip == 2;
  b.Header.PlotWidth = static_cast<std::uint16_t>(std::max(0, client.right - margin - (overlapped ? margin : 0)));
  const int n = std::max(b.File.ChannelCount, 1);
  const int c = std::max(v.SamplesPerColumn, 1);
  const int e = std::max(v.ColumnsPerSample, 1);
  s.WordsPerColumn = n * c;
  s.HalfWidth = (v.PlotWidth - s.RightMargin + 1) / 2;
  const std::uint64_t bytes = DataBytes(b);
  // The last scan at which a full column of c scans still ends on the data: 1000 scans at c = 10
  // give 999 - 10 + 1 = 990.
  s.LastCursorScan = bytes == 0 ? 1 - c
                                : static_cast<std::int64_t>((bytes - 1) / static_cast<std::uint64_t>(2 * n)) - c + 1;
  std::int64_t range = ScansInFile(b) * e - static_cast<std::int64_t>(VisibleWidth(b)) * c;
  if (range < 0) range = 0;
  s.ScrollShift = 0;
  // Halves the range until it fits a signed 16-bit scroll position; 100000 becomes 25000 with a
  // shift of 2.
  while (range >= 32768) {
    range >>= 1;
    ++s.ScrollShift;
  }
  s.ScrollRange = static_cast<int>(range);
  if (b.Win.TopBar) SetScrollRange(b.Win.TopBar, SB_CTL, 0, s.ScrollRange, FALSE);
}

void PlaceScrollThumb(Browser& b) {
  const ScreenState& s = b.Screen;
  const ViewState& v = b.View;
  const int n = std::max(b.File.ChannelCount, 1);
  // The left edge lies CursorColumn + HalfWidth columns before the cursor. Cursor scan 10000 in
  // column 0, with HalfWidth 320, 10 samples per column and no expansion, puts it at 6800.
  const std::int64_t position = (v.CursorWord / n) * v.ColumnsPerSample -
                                static_cast<std::int64_t>(v.CursorColumn + s.HalfWidth) * v.SamplesPerColumn +
                                s.CursorSubColumn;
  const std::int64_t thumb = position >> s.ScrollShift;
  if (b.Win.TopBar) SetScrollPos(b.Win.TopBar, SB_CTL, static_cast<int>(std::clamp<std::int64_t>(thumb, 0, s.ScrollRange)), TRUE);
}

}  // namespace kestraex
