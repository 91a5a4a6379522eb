/*
 * Checks the readout texts, and the pixels they leave in a shown window, against one synthetic
 * recording whose values can be worked out by hand. All tests but one share a fixture that opens
 * the recording, sets the time marker at 1 s and leaves the cursor at 1.5 s; they then change the
 * view state and compare what the text functions return. The drawing tests compare copies of
 * window pixels taken before and after a command, or compare the window with a stored picture. The
 * annotation test opens its own window.
 */
#include "browser/commands/PlaybackCommand.h"
#include "browser/cursor/Cursor.h"
#include "browser/readouts/Readouts.h"
#include "browser/testing/ShownFile.h"
#include "browser/testing/ShownFileTest.h"
#include "browser/text/NumberText.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/Surfaces.h"
#include "platform/gdi/WindowSurfaces.h"
#include "platform/win/Clock.h"
#include "platform/win/Menu.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// Four channels over 10000 scans, 1 ms a scan, slope 10/8192: channel 1 holds scan / 10, channel 2 is 0 up to
// scan 1199 and 5 from there. The cursor stands on scan 1500 and the time marker on scan 1000.
KestraFixture Recording() {
  KestraFixture f(254, 4);
  // Counts follow from the scan number, so expected texts can be computed. Channel 1 gains one
  // count every 10 scans: 100 counts at the marker and 150 at the cursor, which the slope of
  // 10/8192 turns into about .122 and .183.
  f.withScans(10000, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    if (ch == 1) return Unmarked(static_cast<int>(s / 10), ch);
    if (ch == 2) return Unmarked(s < 1200 ? 0 : 5, ch);
    return Unmarked(static_cast<int>(s % 7), ch);
  });
  kestra::TavisHeader& h = f.header();
  // This lies 50587 seconds past a UTC midnight, which is 14:03:07, the time the start readout
  // must show.
  h.StartTime = 1798380187;
  h.StripCount = 4;
  h.DisplayFlags = 0x17;   // cursor, data display, live display, %EOF
  h.DisplayFlags2 = 0x05;  // grids, limit labels
  h.DisplayFlags3 = 0x30;  // palette 0, time per division
  // Strip s shows channel s, so the tests may use the same index for functions that take a slot
  // and functions that take a channel.
  for (int s = 0; s < 4; ++s) h.StripChannels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
  return f;
}

// Each test begins 500 scans, or .5 s, past the marker; the expected differences hold until the
// test moves the cursor.
class ReadoutsTest : public testing::ShownFileTest {
 protected:
  // The zone is fixed first so that clock texts do not depend on the machine. A fatal assertion
  // inside Show returns from Show alone, so the failure is tested before the browser is used.
  // Command 907 sets the marker where the cursor stands, so the cursor must reach scan 1000 before
  // it and scan 1500 after it.
  void SetUp() override {
    fm::clock_set_fixed_zone(0);
    Show(Recording());
    if (HasFatalFailure()) return;
    CursorTo(1000);
    Command(907);
    ASSERT_TRUE(b().View.TimeMarkerOn);
    CursorTo(1500);
  }
  // Hides the base method of the same name to refresh the readouts after the move.
  void CursorTo(std::int64_t scan) {
    ShownFileTest::CursorTo(scan);
    UpdateReadouts(b());
  }
  // Sets the kinds without a command, so nothing is redrawn; the text functions have to be called
  // again to see the change.
  void Kinds(int live, int marker) {
    b().View.LiveKind = live;
    b().View.MarkerKind = marker;
  }
};

// Scan 1500 of 10000 at 1 ms a scan gives 1.500 s from the beginning, .500 s from the marker and
// 15.0 %. The comparison is split at cell 54, where the time readout starts.
TEST_F(ReadoutsTest, TheStatusLineReadsCursorMarkerAndEndOfFile) {
  DrawStatusLine(b());
  EXPECT_EQ(StatusText(b()).substr(0, 54), "DATA      1.500 SEC(TBF)      .500 SEC(TM)  15.0 %EOF ");
  EXPECT_EQ(StatusText(b()).substr(54), "T: .020 SEC/DIV     ");

  // Just as many characters as the expected text has are compared, so the end time is checked by
  // its prefix alone. The cursor time is the start plus 1.5 s, shown as second 08 with the
  // fraction dropped.
  const struct { int kind; const char* text; } times[] = {
      {1, "S: 12-27-26 14:03:07"}, {2, "E: "}, {0, "C: 12-27-26 14:03:08"}};
  for (const auto& t : times) {
    b().View.TimeReadoutKind = t.kind;
    EXPECT_EQ(TimeReadoutText(b()).substr(0, std::string(t.text).size()), t.text) << t.kind;
  }

  SetCompression(b(), 2, 1);
  EXPECT_EQ(DataKindText(b()), "MID  ");
  b().View.DataCursorOn = false;
  EXPECT_EQ(DataKindText(b()), "BASE ");
}

TEST_F(ReadoutsTest, LiveAndMarkerKindsOnTheSelectedChannel) {
  b().View.SelectedStrip = 1;
  // On channel 1 the difference is 50 counts, or .061; 50 counts on the marker's 100 are 50 %;
  // .061 over .5 s is a slope of .122 a second. A cycle of .5 s is 2 Hz or 120 a minute.
  const struct { int live, marker; const char *liveText, *markerText, *markerLabel; } cases[] = {
      {1, 1, "      .061 ", "       500 ", "SMP(TM) "},
      {2, 2, "     50.00 ", " 2.000E+00 ", "Hz (TM) "},
      {3, 3, " 1.221E-01 ", " 1.200E+02 ", "C/M(TM) "},
      {0, 0, "     1.500 ", "      .500 ", "SEC(TM) "},
  };
  for (const auto& c : cases) {
    Kinds(c.live, c.marker);
    EXPECT_EQ(LiveValueText(b()), c.liveText) << c.live;
    EXPECT_EQ(MarkerValueText(b()), c.markerText) << c.marker;
    EXPECT_EQ(MarkerLabelText(b()), c.markerLabel) << c.marker;
  }
  // Before the marker the samples count down.
  Kinds(0, 1);
  CursorTo(900);
  EXPECT_EQ(MarkerValueText(b()), "      -100 ");

  // The cursor on the TM point.
  CursorTo(1000);
  // At zero distance from the marker both the slope and the frequency would divide by zero, so
  // both cells read "on".
  Kinds(3, 2);
  EXPECT_EQ(LiveValueText(b()), "        on ");
  EXPECT_EQ(MarkerValueText(b()), "        on ");

  // In split mode the readouts follow the active element.
  CursorTo(1500);
  Kinds(0, 1);
  b().Screen.BottomPaneHeight = 40;
  // With element 2 active the readouts are taken at the right limit. At one scan a column, 100
  // columns add 100 ms: 1.600 s from the beginning and 600 samples from the marker.
  b().View.RightLimit = b().View.CursorColumn + 100;
  b().Screen.ActiveElement = 2;
  EXPECT_EQ(LiveValueText(b()), "     1.600 ");
  EXPECT_EQ(MarkerValueText(b()), "       600 ");
  b().Screen.BottomPaneHeight = 0;
  b().Screen.ActiveElement = 0;
  CursorTo(1000);

  // Without a selected channel the difference kinds fall back to the time.
  b().View.SelectedStrip = -1;
  Kinds(1, 0);
  EXPECT_EQ(LiveLabelText(b()), "SEC(TBF)");
  EXPECT_EQ(LiveValueText(b()), "     1.000 ");
}

TEST_F(ReadoutsTest, PercentChangeFromAZeroMarkerValue) {
  // Channel 2 is 0 at the marker's scan.
  b().View.SelectedStrip = 2;
  // At the cursor channel 2 is 5 against 0 at the marker, which has no percentage. At scan 1100
  // both values are 0, and that counts as no change instead of an overflow.
  Kinds(2, 0);
  EXPECT_EQ(LiveValueText(b()), "OVERFLOWED ");
  CursorTo(1100);
  EXPECT_EQ(LiveValueText(b()), "       .00 ");
}

TEST_F(ReadoutsTest, MillisecondsTakeTheirLabelsAndDecimals) {
  b().Params.Image[param::OptionBits] |= option::Milliseconds;
  // The decimals are stored in the view apart from the option bit, so both must be changed
  // together.
  b().View.TimeDecimals = TimeDecimalsFor(0.001, true);
  EXPECT_EQ(LiveValueText(b()), "     1500. ");
  EXPECT_EQ(LiveLabelText(b()), "MS(TBF) ");
  EXPECT_EQ(MarkerLabelText(b()), "MS(TM)  ");
  EXPECT_EQ(TimeReadoutText(b()), "T: 20. mS /DIV      ");
}

TEST_F(ReadoutsTest, StripLabelsValuesUnitsAndLimits) {
  EXPECT_EQ(CursorValueText(b(), 1), "      .183 ");
  EXPECT_EQ(UnitsText(b(), 1), "Volt ");
  const LimitTexts limits = LimitLabelTexts(b(), 1);
  EXPECT_EQ(limits.Top, "    10.000 ");
  EXPECT_EQ(limits.Centre, "      .000 ");
  EXPECT_EQ(limits.Bottom, "   -10.000 ");
  // With this bit set the value is no longer scaled: 258 read as hexadecimal is 600, four times
  // the count of 150.
  b().Params.Image[param::DisplayOptionBits] |= 0x02;
  EXPECT_EQ(CursorValueText(b(), 1), "        258");

  // MxMn at compression 10: the column's maximum and minimum, each in 5 cells, or "OVFLO" when it does not fit.
  b().Params.Image[param::DisplayOptionBits] &= ~0x02;
  // Scans 1500 to 1509 all hold 150, so maximum and minimum agree: 1.5 at slope .01. At slope 1000
  // they are 150000, too wide for 5 cells.
  SetCompression(b(), 10, 1);
  b().View.CompressedDisplay = 3;
  b().Header.Channels[1].Slope = 0.01;
  EXPECT_EQ(CursorValueText(b(), 1), "  1.5/  1.5");
  b().Header.Channels[1].Slope = 1000;
  EXPECT_EQ(CursorValueText(b(), 1), "OVFLO/OVFLO");
  b().View.CompressedDisplay = 0;
  SetCompression(b(), 1, 1);

  // A tiny slope prints in E notation; an end that is only rounding noise beside the other prints as zero.
  b().Header.Channels[1].Slope = 1e-12;
  b().File.ChannelDecimals[1] = 12;
  // An offset of one half moves the limits by 8192 counts: the top falls from 8192 to nearly 0 and
  // the bottom to -16384, or -1.638E-08 at this slope. The float just under one half leaves the
  // small remainder that must print as zero.
  b().Header.Channels[1].DisplayOffset = 0.49999997f;
  EXPECT_EQ(LimitLabelTexts(b(), 1).Top, " 0.000E+00 ");
  EXPECT_EQ(LimitLabelTexts(b(), 1).Bottom, "-1.638E-08 ");

  struct Case { int channels; int slot; int channel; const char* label; };
  // Slot and channel are shown from 1, and slot 9 becomes A. Above 99 channels the label is one
  // character wider, as the 128-channel rows show; a channel number beyond the count is shown as
  // 0.
  const Case cases[] = {
      {16, 9, 4, "A=5 "}, {16, 0, 11, "1=12"}, {128, 0, 104, "1=105"}, {128, 1, 6, "2=7  "},
      {16, 2, 200, "3=0 "}, {128, 2, 200, "3=0  "},
  };
  for (const Case& c : cases) {
    b().File.ChannelCount = c.channels;
    b().Header.StripChannels[static_cast<std::size_t>(c.slot)] = static_cast<std::uint8_t>(c.channel);
    EXPECT_EQ(StripLabelText(b(), c.slot), c.label) << c.channels << " " << c.channel;
  }
}

TEST_F(ReadoutsTest, AScalingChangeRedrawsTheChannelsLabelsAsAFullRepaintWould) {
  b().View.SelectedStrip = 1;
  RepaintView(b());
  const int top = b().Screen.StripTop[1], bottom = b().Screen.StripBottom[1];
  // Picture takes the left and right columns, then the top and bottom rows, all inclusive; this
  // covers the label margin beside strip 1.
  auto labels = [&] { return shown->Picture(0, b().Start.LabelMargin - 1, top, bottom); };
  const std::string before = labels();
  PlaybackCommand(b(), b().MainWindow, 504);  // Grow 2X
  EXPECT_EQ(LimitLabelTexts(b(), 1).Top, "     5.000 ");
  const std::string grown = labels();
  EXPECT_NE(grown, before);
  RepaintView(b());
  // The partial redraw must leave the same pixels as a full repaint, so no remains of the old
  // limits may stay behind.
  EXPECT_EQ(labels(), grown);
}

TEST_F(ReadoutsTest, AcquisitionLabels) {
  b().View.LabelKind = 2;
  kestra::ChannelEntry& e = b().Header.Channels[1];
  const struct { std::uint8_t input; std::uint16_t fileFlags; std::uint8_t flat; std::uint16_t mode; const char* text; }
      cases[] = {
          {40, 0, 0, 0, "=A8  "},    {40, 0, 0, 0x2000, "=A8I "}, {5, 0, 0, 0, "=5   "},
          {40, 0x200, 0, 0, "=B7  "}, {40, 0, 1, 0, "=40  "},     {40, 0, 1, 0x6000, "=40C "},
          {40, 0, 0, 0x4000, "=A8D "}, {255, 0, 0, 0, "=G31 "}, {150, 0x200, 0, 0, "=J5  "}, {230, 0x200, 0, 0, "=P5  "},
      };
  for (const auto& c : cases) {
    e.AcquisitionChannel = c.input;
    e.InputMode = c.mode;
    b().Header.FileFlags = c.fileFlags;
    b().Header.FlatChannelNumbers = c.flat;
    EXPECT_EQ(UnitsText(b(), 1), c.text) << int{c.input} << " " << c.mode;
  }
  // Input 0 has no acquisition label, so the engineering units appear even with this label kind.
  e.AcquisitionChannel = 0;
  EXPECT_EQ(UnitsText(b(), 1), "Volt ");
}

TEST_F(ReadoutsTest, NothingIsDrawnWhenNoReadoutFollowsTheCursor) {
  // Copies the bytes, since a pointer into the surface would show later drawing in both snapshots.
  const auto surface = [this] {
    const fm::gdi::Surface* s = fm::gdi::window_surface(b().MainWindow);
    return std::vector<std::uint8_t>(s->data(), s->data() + s->size_bytes());
  };
  DrawStatusLine(b());
  const std::string text = StatusText(b());
  auto before = surface();
  b().View.CursorColumn -= 40;
  UpdateReadouts(b());
  EXPECT_NE(StatusText(b()), text);  // the live readout follows the cursor
  EXPECT_NE(surface(), before);

  // These commands toggle, and the recording starts with all three displays on, so one call each
  // turns them off. The marker goes as well, because its readout also follows the cursor.
  for (int id : {902, 905, 909}) PlaybackCommand(b(), b().MainWindow, id);
  PlaybackCommand(b(), b().MainWindow, 907);
  ASSERT_FALSE(b().View.TimeMarkerOn);
  const std::string quiet = StatusText(b());
  before = surface();
  b().View.CursorColumn += 40;
  UpdateReadouts(b());
  EXPECT_EQ(StatusText(b()), quiet);
  EXPECT_EQ(surface(), before);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// The status line and the label margin of the recording, palette 0, against a reviewed picture.
TEST_F(ReadoutsTest, TheStatusLineAndLabelsLookAsReviewed) {
  b().View.SelectedStrip = 1;
  b().View.LiveKind = 1;
  RepaintView(b());
  CursorTo(1500);
  const int width = b().Start.LabelMargin + b().View.PlotWidth;
  const int h = b().View.PlotHeight + b().Start.TextHeight;
  HDC window = GetDC(b().MainWindow);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield
  // another one.
  HBITMAP picture = CreateCompatibleBitmap(window, width, h);
  HDC dc = CreateCompatibleDC(window);
  HGDIOBJ old = SelectObject(dc, picture);
  RECT all{0, 0, width, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Just the label margin and the status row are copied; the plot stays black, so changes in
  // waveform drawing do not affect the comparison.
  BitBlt(dc, 0, 0, b().Start.LabelMargin, b().View.PlotHeight, window, 0, 0, SRCCOPY);
  BitBlt(dc, 0, b().View.PlotHeight, width, b().Start.TextHeight, window, 0, b().View.PlotHeight, SRCCOPY);
  ReleaseDC(b().MainWindow, window);
  EXPECT_EQ(testing::PixelsDifferingFromReviewed(dc, KESTRAEX_READOUTS_TEST_DATA, "status_and_labels_palette0.png"), 0);
  // The bitmap has to be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// The annotation lives in the grid pattern: it shows above strip 1's centre row and repeats every 400 pixels.
TEST(Annotation, IsDrawnIntoTheGridAndRepeatsWithIt) {
  KestraFixture f = Recording();
  f.withAnnotations({"Pressure", "", "", ""});
  f.header().Channels[0].DisplayOffset = -0.45f;  // the trace keeps off the text's rows
  ShownFile shown(f, 1000, 480);
  ASSERT_TRUE(shown.started);
  shown.run.Loop();
  Browser& b = shown.b;
  EXPECT_EQ(AnnotationText(b, 0), "Pressure" + std::string(32, ' '));
  const int left = b.Start.LabelMargin, visible = VisibleWidth(b);
  auto plot = [&] { return shown.Picture(left, left + visible - 1, 0, b.View.PlotHeight - 1); };
  const std::string without = plot();
  PlaybackCommand(b, b.MainWindow, 915);
  ASSERT_TRUE(b.View.UserAnnotationOn);
  const std::string with = plot();
  const int mid = b.Screen.StripMid[0], th = b.Start.TextHeight;
  // Each picture row ends in one extra character, so rows lie visible + 1 apart in the string.
  const int stride = visible + 1;
  int differing = 0;
  for (int y = 0; y < b.View.PlotHeight; ++y) {
    for (int x = 0; x < visible; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * stride + x);
      if (with[at] == without[at]) continue;
      ++differing;
      EXPECT_TRUE(y > mid - th && y <= mid) << x << "," << y;
      // A changed pixel in a later repeat must have a changed partner 400 columns to its left.
      if (x >= 400) {
        EXPECT_NE(with[at - 400], without[at - 400]) << x << "," << y;
      }
    }
  }
  // Without this the loop would also pass if the command drew nothing.
  EXPECT_GT(differing, 20);
  PlaybackCommand(b, b.MainWindow, 915);
  EXPECT_EQ(plot(), without);
}

}  // namespace
}  // namespace kestraex
