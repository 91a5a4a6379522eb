/*
 * Sends button and move messages to the main window and checks what each area of it does with
 * them. A press on the text line works the data cursor, one on the band below it the split bar,
 * one on a label the selection or the zoom, and one in the plot starts a selection band. What a
 * press means depends on state left by earlier ones, such as the selected strip, a finished band
 * or a cursor that is off, so the order of clicks within a test matters. Results are read from the
 * browser's state, from screen pictures and from the clipboard.
 */
#include "browser/interaction/Mouse.h"
#include "browser/scaling/Scaling.h"
#include "browser/testing/ShownFileTest.h"
#include "browser/view/ViewMessages.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::Unmarked;

// Four channels in four strips: a slow triangle on each, so a moved trace shows.
KestraFixture Signals() {
  KestraFixture f(254, 4);
  f.withScans(20000, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    // The triangle runs from -800 at scan 0 to 800 at scan 200 and back, so crests lie where the
    // scan modulo 400 is 200 and troughs where it is 0.
    return Unmarked(static_cast<int>(s % 400 < 200 ? s % 400 : 400 - s % 400) * 8 - 800, ch);
  });
  f.header().StripCount = 4;
  for (int s = 0; s < 4; ++s) f.header().StripChannels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
  return f;
}

class MouseTest : public testing::ShownFileTest {
 protected:
  void SetUp() override {
    fm::win::reset_clipboard();
    Show(Signals());
    // A fatal assertion in Show only leaves Show itself; without this check SetUp would go on with
    // a browser that may not have started.
    if (HasFatalFailure()) return;
    b().Win.Mouse = nullptr;  // the real routines, not the recording seam
    CursorTo(5000);
  }
  void TearDown() override { fm::win::reset_clipboard(); }
  void Send(UINT msg, int x, int y, WPARAM keys = 0) { SendMessage(Main(), msg, keys, MAKELPARAM(x, y)); }
  // Button 0 is the left one and any other value the right. A move to the halfway point comes
  // before the one to the end, so the drag is followed in more than one step.
  void Drag(int button, POINT from, POINT to) {
    Send(button == 0 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, from.x, from.y);
    Send(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
    Send(WM_MOUSEMOVE, to.x, to.y);
    Send(button == 0 ? WM_LBUTTONUP : WM_RBUTTONUP, to.x, to.y);
  }
  // A click is a drag of no length, so the two moves are still sent, both on the pressed point.
  void Click(int button, int x, int y) { Drag(button, {x, y}, {x, y}); }
  // The cursor column counts from the centre of the plot, so half the width and the label margin
  // are added to get a window coordinate.
  int CursorX() { return b().Start.LabelMargin + b().Screen.HalfWidth + b().View.CursorColumn; }
  int TextY() { return b().View.PlotHeight + 2; }
  int SplitBandY() { return b().View.PlotHeight + b().Start.TextHeight + 2; }
  int StripTop(int row) { return b().Screen.StripTop[static_cast<std::size_t>(row)]; }
  int StripBottom(int row) { return b().Screen.StripBottom[static_cast<std::size_t>(row)]; }
  const kestra::ChannelEntry& Entry(int ch) { return b().Header.Channels[static_cast<std::size_t>(ch)]; }
  bool Greyed(int id) { return (GetMenuState(b().Win.Menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  std::string Screen() { return shown->Picture(0, 999, 0, b().View.PlotHeight - 1); }
};

TEST_F(MouseTest, AClickOnTheTextLineTurnsTheCursorOffOnItsColumnAndOnAndPlacedWhenOff) {
  ASSERT_TRUE(b().View.DataCursorOn);
  const int column = b().View.CursorColumn;
  Click(0, CursorX(), TextY());
  EXPECT_FALSE(b().View.DataCursorOn);
  EXPECT_EQ(b().View.CursorColumn, column);
  Click(0, CursorX() + 40, TextY());
  EXPECT_TRUE(b().View.DataCursorOn);
  // The column is kept while the cursor is off, so CursorX() still gives the old place and the
  // click 40 pixels to its right turns the cursor on at column + 40. Later positions build on
  // this: 40 - 100 = -60, then -60 + 7 = -53.
  EXPECT_EQ(b().View.CursorColumn, column + 40);
  // Clicked elsewhere while on, the cursor moves there and stays.
  Click(0, CursorX() - 100, TextY());
  EXPECT_TRUE(b().View.DataCursorOn);
  EXPECT_EQ(b().View.CursorColumn, column - 60);
  // A drag carries it along; the right button puts it in the centre.
  Drag(0, {CursorX(), TextY()}, {CursorX() + 7, TextY()});
  EXPECT_EQ(b().View.CursorColumn, column - 53);
  Click(1, 300, TextY());
  EXPECT_EQ(b().View.CursorColumn, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MouseTest, DraggingAFinishedColumnBandUpFivePixelsMovesTheTraceUpFive) {
  Click(0, 5, StripTop(1) + 3);  // the label selects strip 2
  ASSERT_EQ(b().View.SelectedStrip, 1);
  const int top = StripTop(1) + 10, bottom = top + 20;
  const std::string before = Screen();
  Drag(0, {300, top}, {400, bottom});
  ASSERT_TRUE(b().Input.SelectionShown);
  EXPECT_FALSE(b().Input.CopyReady);
  EXPECT_NE(Screen(), before);  // the band's outline is on the screen
  const double offset = Entry(1).DisplayOffset;
  // The display offset is a fraction of full scale, so one pixel is worth the reciprocal of the
  // pixels per full scale. Rows count downwards, which is why a drag from top + 10 to top + 5
  // raises the offset by five of these.
  const double perPixel = 1.0 / PixelsPerFullScale(b(), 1);
  Drag(0, {350, top + 10}, {350, top + 5});
  EXPECT_FLOAT_EQ(Entry(1).DisplayOffset, static_cast<float>(offset + 5 * perPixel));
  ASSERT_TRUE(b().Input.SelectionShown);
  EXPECT_EQ(b().Input.SelectionBox.top, top - 5);
  // The band goes with the next press elsewhere, and the trace is where a move by 5 puts it.
  Click(0, CursorX(), TextY());
  EXPECT_FALSE(b().Input.SelectionShown);
  const std::string moved = Plot();
  // Moving down by 5 and up by 5 leaves the offset as it was but has the trace drawn again, so the
  // picture left by the drag is compared with one made by MoveWaveform.
  MoveWaveform(b(), -5);
  MoveWaveform(b(), 5);
  EXPECT_EQ(Plot(), moved);
}

TEST_F(MouseTest, TheSplitBarGivesSixteenthsOfTheRowsAndEscCancelsIt) {
  const int a = 480 - GetSystemMetrics(SM_CYHSCROLL) - b().Start.TextHeight;
  EXPECT_EQ(a, 448);
  // Letting go at the bottom of the window gives state 0 and at the top 16, the two ends of the
  // scale.
  Drag(0, {5, SplitBandY()}, {5, 479});
  EXPECT_EQ(b().View.SplitState, 0);
  EXPECT_TRUE(IsWindowVisible(b().Win.TopBar));
  Drag(0, {5, SplitBandY()}, {5, 0});
  EXPECT_EQ(b().View.SplitState, 16);
  EXPECT_FALSE(b().Win.SplitDrag);
  b().View.SplitState = 0;
  // The state is set directly, so the layout has to be worked out again before the reference
  // picture is taken.
  OnViewSize(b());
  const std::string before = Screen();
  Send(WM_LBUTTONDOWN, 5, SplitBandY());
  EXPECT_TRUE(b().Win.SplitDrag);
  EXPECT_FALSE(IsWindowVisible(b().Win.TopBar));
  Send(WM_MOUSEMOVE, 5, 200);
  // Escape arrives with the button still down, so it has to end the drag, release the capture,
  // bring the scroll bar back and restore the picture by itself.
  SendMessage(Main(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(b().Win.SplitDrag);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(IsWindowVisible(b().Win.TopBar));
  EXPECT_EQ(b().View.SplitState, 0);
  EXPECT_EQ(Screen(), before);
}

TEST_F(MouseTest, ALabelClickOnTheSelectedStripZoomsToTheBandOrByTwo) {
  Click(0, 5, StripTop(2) + 3);
  ASSERT_EQ(b().View.SelectedStrip, 2);
  const int height = b().View.StripHeight;
  const int mid = b().Screen.StripMid[2];
  ASSERT_EQ(Entry(2).DisplayScale, 1.0f);
  // A band a quarter of the strip high: scale 4, and the band's rows fill the strip.
  const int top = StripTop(2) + 4, bottom = top + height / 4;
  Drag(0, {300, top}, {500, bottom});
  ASSERT_TRUE(b().Input.SelectionShown);
  // Inverts the drawing formula, row = mid - (value + offset) * scale * height, to get the values
  // at the band's edges under the old scale. The second lambda applies the formula with the new
  // scale and offset, which should put these values half a strip above and below the middle,
  // within a pixel.
  auto fraction = [&](int row) { return (mid - row) / (Entry(2).DisplayScale * height) - Entry(2).DisplayOffset; };
  const double topValue = fraction(top), bottomValue = fraction(bottom);
  Click(0, 5, StripTop(2) + 3);
  EXPECT_FLOAT_EQ(Entry(2).DisplayScale, static_cast<float>(height / (height / 4.0)));
  auto row = [&](double f) { return mid - (f + Entry(2).DisplayOffset) * Entry(2).DisplayScale * height; };
  EXPECT_NEAR(row(topValue), mid - height / 2.0, 1.0);
  EXPECT_NEAR(row(bottomValue), mid + height / 2.0, 1.0);
  // Without a band: left doubles, right halves.
  const float scale = Entry(2).DisplayScale;
  Click(0, 5, StripTop(2) + 3);
  EXPECT_FLOAT_EQ(Entry(2).DisplayScale, 2 * scale);
  Click(1, 5, StripTop(2) + 3);
  Click(1, 5, StripTop(2) + 3);
  // One left click doubles the scale and two right clicks halve it twice: from 4 to 8, then 4,
  // then 2, half of the scale after the zoom.
  EXPECT_FLOAT_EQ(Entry(2).DisplayScale, scale / 2);
  // A right click on another strip's label starts a copy band and keeps the selection.
  Send(WM_RBUTTONDOWN, 5, StripTop(0) + 3);
  EXPECT_TRUE(b().Input.CopyReady);
  Send(WM_RBUTTONUP, 5, StripTop(0) + 3);
  EXPECT_EQ(b().View.SelectedStrip, 2);
}

TEST_F(MouseTest, CopyPutsThePaletteTheBitmapAndItsDibOnTheClipboardAndErasesTheBand) {
  const std::string before = Screen();
  EXPECT_TRUE(Greyed(208));
  Drag(1, {200, 100}, {300, 150});
  ASSERT_TRUE(b().Input.SelectionShown);
  ASSERT_TRUE(b().Input.CopyReady);
  EXPECT_FALSE(Greyed(208));
  Command(208);
  EXPECT_EQ(Messages(), "");
  EXPECT_FALSE(b().Input.SelectionShown);
  EXPECT_TRUE(Greyed(208));
  EXPECT_EQ(Screen(), before);
  ASSERT_TRUE(OpenClipboard(Main()));
  EXPECT_NE(GetClipboardData(CF_PALETTE), nullptr);
  BITMAP bm{};
  ASSERT_NE(GetObject(reinterpret_cast<HGDIOBJ>(GetClipboardData(CF_BITMAP)), sizeof bm, &bm), 0);
  // A band from 200 to 300 copies 100 columns and one from 100 to 150 copies 50 rows, so the right
  // and bottom edges are not included.
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 50);
  HANDLE dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  BITMAPINFOHEADER head{};
  std::memcpy(&head, GlobalLock(dib), sizeof head);
  GlobalUnlock(dib);
  EXPECT_EQ(head.biWidth, 100);
  EXPECT_EQ(head.biHeight, 50);
  CloseClipboard();

  // The DIB's pixels are the screen's.
  const std::vector<unsigned char> bytes = fm::win::clipboard_bytes(CF_DIB);
  // The header is followed by 1024 bytes of colour table, 256 entries of 4 bytes, and then by one
  // byte for each of the 5000 pixels.
  ASSERT_GE(bytes.size(), sizeof head + 1024 + 100 * 50);
  const unsigned char* bits = bytes.data() + sizeof head + 1024;
  // DIB rows are padded to a multiple of 4 bytes; 100 already is one, so the stride equals the
  // width.
  const std::size_t stride = 100;
  int differing = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      differing += bits[(49 - y) * stride + x] != (shown->Pixel(200 + x, 100 + y) & 0xFF);
  EXPECT_EQ(differing, 0);

  fm::win::set_clipboard_busy(true);
  Drag(1, {200, 100}, {300, 150});
  // The answer is queued before the command, because the message box appears while SendMessage is
  // still running.
  fm::dialog_answer_next(IDOK);
  Command(208);
  fm::win::set_clipboard_busy(false);
  EXPECT_EQ(Messages(), "Another window already has clipboard open.\n");
  // Without area nothing is selected.
  Drag(1, {200, 100}, {200, 150});
  EXPECT_FALSE(b().Input.SelectionShown);
  EXPECT_TRUE(Greyed(208));
}

TEST_F(MouseTest, ADoubleClickOnTheTextLineGoesToThePeakLeftAndTheValleyRight) {
  Click(0, 5, StripTop(0) + 3);
  Send(WM_LBUTTONDOWN, CursorX(), TextY());
  Send(WM_LBUTTONUP, CursorX(), TextY());
  // Windows sends the double-click message in place of the second press, after a complete first
  // click, so the handler sees the cursor as that click left it.
  Send(WM_LBUTTONDBLCLK, CursorX(), TextY());
  Send(WM_LBUTTONUP, CursorX(), TextY());
  const std::int64_t peak = CursorScan();
  EXPECT_EQ((peak % 400), 200);
  Send(WM_RBUTTONDOWN, CursorX(), TextY());
  Send(WM_RBUTTONUP, CursorX(), TextY());
  Send(WM_RBUTTONDBLCLK, CursorX(), TextY());
  Send(WM_RBUTTONUP, CursorX(), TextY());
  EXPECT_EQ(CursorScan() % 400, 0);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

TEST_F(MouseTest, TheLabelsOfATwoWaveformStripSelectEachWaveformAndItsPenDrawsTheBand) {
  KestraFixture pairs = Signals();
  pairs.header().StripCount = 2;
  pairs.header().WaveformsPerStrip = 2;
  Show(pairs);
  // SetUp cleared the seam for the file it showed; this test shows another one and clears it
  // again.
  b().Win.Mouse = nullptr;
  const int second = b().View.PlotWidth - b().Screen.RightMargin + b().Start.LabelMargin;
  Click(0, second + 5, StripTop(1) + 3);
  // Waveforms are numbered across the strips, strip * 2 plus 1 for the right-hand label: the
  // second strip holds 2 and 3, the first 0 and 1.
  EXPECT_EQ(b().View.SelectedStrip, 3);
  Click(0, 5, StripTop(1) + 3);
  EXPECT_EQ(b().View.SelectedStrip, 2);
  Click(0, second + 5, StripTop(0) + 3);
  ASSERT_EQ(b().View.SelectedStrip, 1);
  Drag(0, {300, StripTop(0) + 5}, {350, StripTop(0) + 30});
  EXPECT_TRUE(b().Input.SelectionShown);
  EXPECT_EQ(b().Input.BandWaveform, 1);
  // Outside the selected strip a left press draws nothing.
  Drag(0, {300, StripTop(1) + 5}, {350, StripTop(1) + 30});
  EXPECT_FALSE(b().Input.SelectionShown);
}

}  // namespace
}  // namespace kestraex
