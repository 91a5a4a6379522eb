/*
 * Checks how typed digits and menu commands put channels on strips. Keys and commands go through
 * the main window, so selection, typing state, label and caret are exercised together: a digit
 * selects a strip, command 301 starts the typing, and further characters finish it. Typed numbers
 * count from 1, while the header's strip table counts from 0.
 */
#include "browser/interaction/ChannelAssignment.h"
#include "browser/readouts/Readouts.h"
#include "browser/testing/ShownFileTest.h"
#include "platform/win/Cursor.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;

KestraFixture Channels(std::uint16_t n, int strips) {
  KestraFixture f(254, n);
  f.withScans(200);
  f.header().StripCount = static_cast<std::uint8_t>(strips);
  // The whole strip table is filled so that strip s starts on channel s, whatever the strip count.
  for (int s = 0; s < 32; ++s) f.header().StripChannels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
  return f;
}

class ChannelAssignmentTest : public testing::ShownFileTest {
 protected:
  void Show(std::uint16_t n, int strips) { ShownFileTest::Show(Channels(n, strips)); }
  void Type(const std::string& text) {
    for (char c : text) SendMessage(b().MainWindow, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  }
  // Through the window, as the menu sends it.
  void Command(int id) { SendMessage(b().MainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  std::string Strips() {
    std::string out;
    for (int s = 0; s < b().Screen.WaveformSlots; ++s) out += std::to_string(b().Header.StripChannels[static_cast<std::size_t>(s)]) + " ";
    return out;
  }
  // The two cells after "k=" of a strip's label, as drawn (the caret hidden).
  std::string NumberCells(int strip) {
    // A visible caret would be part of the picture and make equal labels differ, so it is hidden
    // while the pixels are read. With 8-pixel characters the cells are columns 16 to 31.
    HideCaret(Main());
    const int cw = b().Start.CharWidth, mid = b().Screen.StripMid[static_cast<std::size_t>(strip)];
    std::string p = shown->Picture(2 * cw, 4 * cw - 1, mid, mid + b().Start.TextHeight - 1);
    ShowCaret(Main());
    return p;
  }
};

TEST_F(ChannelAssignmentTest, TypedNumbersComplete) {
  struct Case {
    std::uint16_t channels;
    const char* typed;
    int expected;  // -1: no channel (the entry count)
  };
  // A number ends as soon as no further digit could give a valid channel: with 16 channels "2" is
  // complete, since 20 is too large, and with 150 "29" is. "15" could still become 150, so a space
  // has to end it, giving index 14.
  const Case cases[] = {
      {16, "12", 11}, {16, "2", 1}, {16, "1 ", 0}, {16, "0", -1}, {5, "7", -1}, {150, "165", -1}, {150, "150", 149},
      {150, "2 ", 1}, {150, "15 ", 14}, {150, "29", 28},
  };
  for (const Case& c : cases) {
    Show(c.channels, 4);
    Type("3");  // strip 3 selected by its digit
    ASSERT_EQ(b().View.SelectedStrip, 2);
    Command(301);
    ASSERT_EQ(b().Input.TypedStage, 1);
    Type(c.typed);
    EXPECT_EQ(b().Input.TypedStage, 0) << c.typed;
    // The entry count is one past the last valid index and marks a strip without a channel, as
    // after "0" or "165".
    EXPECT_EQ(b().Header.StripChannels[2], c.expected < 0 ? b().File.EntryCount : c.expected)
        << c.channels << " " << c.typed;
  }
}

TEST_F(ChannelAssignmentTest, TheCaretFollowsTheDigits) {
  Show(150, 4);
  Type("1");
  Command(301);
  POINT p{};
  GetCaretPos(&p);
  // The strip number and "=" take two cells, so the caret starts at the third and moves one cell
  // for each digit.
  EXPECT_EQ(p.x, 2 * b().Start.CharWidth);
  Type("1");
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 3 * b().Start.CharWidth);

  // Two waveforms a strip: the second one's label, and its caret, sit right of the plot.
  KestraFixture pairs = Channels(16, 2);
  pairs.header().WaveformsPerStrip = 2;
  ShownFileTest::Show(pairs);
  Type("2");
  ASSERT_EQ(b().View.SelectedStrip, 1);
  Command(301);
  GetCaretPos(&p);
  // The right-hand label starts where the plot ends: the plot width less the right margin, shifted
  // by the left label margin.
  const int second = b().View.PlotWidth - b().Screen.RightMargin + b().Start.LabelMargin;
  EXPECT_GT(second, b().Start.LabelMargin);
  EXPECT_EQ(p.x, second + 2 * b().Start.CharWidth);
  EXPECT_EQ(p.y, b().Screen.StripTop[0]);
}

TEST_F(ChannelAssignmentTest, TheLabelShowsTheDigitsTypedAndTheChannelOnceComplete) {
  Show(16, 4);
  Type("3");
  const std::string shown3 = NumberCells(2);
  Command(301);
  EXPECT_EQ(StripLabelText(b(), 2), "3=  ");
  const std::string blank = NumberCells(2);
  EXPECT_NE(blank, shown3);
  Type("1");
  EXPECT_EQ(StripLabelText(b(), 2), "3=1 ");
  const std::string one = NumberCells(2);
  EXPECT_NE(one, blank);
  Type("2");
  EXPECT_EQ(StripLabelText(b(), 2), "3=12");
  EXPECT_NE(NumberCells(2), one);
  // Typed again with the same digits, the finished label looks as the typing did.
  Command(301);
  Type("1");
  const std::string typed = NumberCells(2);
  Type(" ");
  EXPECT_EQ(StripLabelText(b(), 2), "3=1 ");
  EXPECT_EQ(NumberCells(2), typed);
}

TEST_F(ChannelAssignmentTest, RangesForwardAndBackwardWrap) {
  Show(10, 4);
  ASSERT_EQ(Strips(), "0 1 2 3 ");
  Command(317);
  EXPECT_EQ(Strips(), "4 5 6 7 ");
  Command(317);
  // With four strips and ten channels the step is 4, and after channel 9 the count goes on at 0.
  // Stepping back from 0 gives 6 in the same way.
  EXPECT_EQ(Strips(), "8 9 0 1 ");
  AssignChannelRange(b(), 0, 0);
  Command(318);
  EXPECT_EQ(Strips(), "6 7 8 9 ");
  // A typed range starts at the selected strip.
  Type("2");
  Command(316);
  Type("5 ");
  // Typed channel 5 is index 4 and lands on the selected strip 1. Strip 0 changes from 6 to 3, so
  // strips above the selected one are numbered back from it.
  EXPECT_EQ(Strips(), "3 4 5 6 ");
}

}  // namespace
}  // namespace kestraex
