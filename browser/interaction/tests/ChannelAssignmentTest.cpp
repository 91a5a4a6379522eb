#include "browser/interaction/ChannelAssignment.h"
#include "browser/testing/ShownFile.h"
#include "platform/win/Cursor.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;

KestraFixture Channels(std::uint16_t n, int strips) {
  KestraFixture f(254, n);
  f.withScans(200);
  f.header().StripCount = static_cast<std::uint8_t>(strips);
  for (int s = 0; s < 32; ++s) f.header().StripChannels[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s);
  return f;
}

class ChannelAssignmentTest : public ::testing::Test {
 protected:
  void Show(std::uint16_t n, int strips) {
    shown = std::make_unique<ShownFile>(Channels(n, strips), 1000, 480);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();
  }
  Browser& b() { return shown->b; }
  void Type(const std::string& text) {
    for (char c : text) SendMessage(b().MainWindow, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  }
  void Command(int id) { SendMessage(b().MainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  std::string Strips() {
    std::string out;
    for (int s = 0; s < b().Screen.WaveformSlots; ++s) out += std::to_string(b().Header.StripChannels[static_cast<std::size_t>(s)]) + " ";
    return out;
  }
  std::unique_ptr<ShownFile> shown;
};

TEST_F(ChannelAssignmentTest, TypedNumbersComplete) {
  struct Case {
    std::uint16_t channels;
    const char* typed;
    int expected;  // -1: no channel (the entry count)
  };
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
  EXPECT_EQ(p.x, 2 * b().Start.CharWidth);
  Type("1");
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 3 * b().Start.CharWidth);
}

TEST_F(ChannelAssignmentTest, RangesForwardAndBackwardWrap) {
  Show(10, 4);
  ASSERT_EQ(Strips(), "0 1 2 3 ");
  Command(317);
  EXPECT_EQ(Strips(), "4 5 6 7 ");
  Command(317);
  EXPECT_EQ(Strips(), "8 9 0 1 ");
  AssignChannelRange(b(), 0, 0);
  Command(318);
  EXPECT_EQ(Strips(), "6 7 8 9 ");
  // A typed range starts at the selected strip.
  Type("2");
  Command(316);
  Type("5 ");
  EXPECT_EQ(Strips(), "3 4 5 6 ");
}

}  // namespace
}  // namespace kestraex
