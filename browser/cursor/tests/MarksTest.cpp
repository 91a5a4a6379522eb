/*
 * Checks the mark search and the mark edits against the bytes on disk as well as against the
 * rings. The file has three channels, with marks on channel 1 alone, and the commands go through
 * PlaybackCommand as a user's would. The edit tests read the file back after a command, because a
 * right picture does not prove a right file. Expected message boxes get their answer queued first,
 * and reading Messages() also empties the record for the next check.
 */
#include "browser/commands/PlaybackCommand.h"
#include "browser/cursor/Marks.h"
#include "browser/draw/CursorLines.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/ShownFile.h"
#include "browser/testing/ShownFileTest.h"
#include "browser/view/ColumnRings.h"
#include "browser/view/Layout.h"
#include "browser/view/ViewUpdates.h"
#include "platform/services/FileHandles.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// Three channels over 10000 scans; channel 1 carries marks at 100, 5000 and 9000.
KestraFixture Marked() {
  KestraFixture f(254, 3);
  f.withScans(10000, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    // Sample 7 with pattern 3, which makes the word 31.
    if (ch == 1 && (s == 100 || s == 5000 || s == 9000)) return static_cast<std::uint16_t>((7 << 2) | 3);
    return Unmarked(static_cast<int>(s % 500), ch);
  });
  f.header().DisplayFlags |= 0x80;  // Event Marks
  f.header().StripCount = 3;
  return f;
}

class MarksTest : public testing::ShownFileTest {
 protected:
  // The scan of the cursor word as the mark steps left it.
  std::int64_t CursorScan() { return b().View.CursorWord / b().File.ChannelCount; }
  // Reads the file from disk, past the browser's block cache, with the low byte first. Scan 2000
  // of channel 1 is word 6001, so it lies 12002 bytes after the header.
  std::uint16_t FileWord(std::int64_t scan, int ch) {
    const std::vector<std::uint8_t> image = testing::ReadWindowsFile(testing::kDataFile);
    const std::size_t at = b().Header.HeaderSize + 2 * (scan * b().File.ChannelCount + ch);
    return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
  }
};

TEST_F(MarksTest, NextAndPreviousWalkTheMarksOfTheSelectedChannel) {
  for (bool full : {false, true}) {
    Show(Marked());
    b().View.SelectedStrip = 1;
    if (full) SetCompression(b(), MaxCompression(b()), 1);
    // Word 300 rounded down to the start of its column: with 63 words per column it becomes 252.
    // The walk begins on the mark at scan 100, so the first search must pass over it.
    b().View.CursorWord = 100 * 3 / b().Screen.WordsPerColumn * b().Screen.WordsPerColumn;
    ShowCursors(b(), 7);
    if (full) ClampCursorToData(b()); else RefillAtCursor(b());
    const int c = b().View.SamplesPerColumn;
    // The first scan of the column that holds the given one, because the full-file search stops at
    // columns: at 21 scans per column, 5000 becomes 4998.
    auto column = [c](int scan) { return scan / c * c; };
    const struct { int id; int scan; const char* message; } steps[] = {
        {401, column(5000), ""}, {401, column(9000), ""},
        {401, column(9000), "No more marks after this point on selected channel.\n"},
        {402, column(5000), ""}, {402, column(100), ""},
        {402, column(100), "No more marks before this point on selected channel.\n"},
    };
    // Empties what was recorded while the view was set up.
    Messages();
    for (const auto& s : steps) {
      if (*s.message) fm::dialog_answer_next(IDOK);
      PlaybackCommand(b(), b().MainWindow, s.id);
      EXPECT_EQ(CursorScan(), s.scan) << full << " " << s.id;
      EXPECT_EQ(Messages(), s.message) << full << " " << s.id;
    }
  }
}

TEST_F(MarksTest, InsertAndDeleteWriteTwoBytesFirst) {
  Show(Marked());
  b().View.SelectedStrip = 1;
  b().View.CursorWord = 3 * 2000;
  RefillAtCursor(b());
  const std::vector<std::uint8_t> before = testing::ReadWindowsFile(testing::kDataFile);
  // Channel 1 goes from unmarked to 3, toggles to 2 and is cleared to 0. Channel 0 goes from its
  // unmarked pattern 1 to 2 and back to 1, so the file ends as it began.
  const struct { int strip; int id; int pattern; const char* message; } steps[] = {
      {1, 206, 3, ""}, {1, 206, 2, ""}, {1, 205, 0, ""},
      {0, 206, 2, ""}, {0, 205, 1, ""},
  };
  const int x = b().Screen.HalfWidth + b().View.CursorColumn;
  for (const auto& s : steps) {
    b().View.SelectedStrip = s.strip;
    PlaybackCommand(b(), b().MainWindow, s.id);
    EXPECT_EQ(FileWord(2000, s.strip) & 3, s.pattern) << s.strip << " " << s.id;
    const int at = RingIndex(b(), b().Screen.LeftShown + x);
    // A ring holds channel 0's unmarked word with both low bits clear, so pattern 1 in the file is
    // 0 here.
    const int ringPattern = s.pattern == 1 ? 0 : s.pattern;
    EXPECT_EQ(b().Screen.Rings[static_cast<std::size_t>(s.strip)].max()[at] & 3, ringPattern) << s.id;
    EXPECT_EQ(Messages(), s.message);
  }
  // Only the two bytes of each edit changed, and they are back as they were.
  EXPECT_EQ(testing::ReadWindowsFile(testing::kDataFile), before);

  // Refusals: channel 0 with a positive-going mark, compression above 1, marks hidden.
  std::vector<std::uint8_t> image = before;
  const std::size_t at0 = b().Header.HeaderSize + 2 * (2000 * 3);
  // No insert can put pattern 3 on channel 0, so it is set in the file by hand.
  image[at0] |= 3;
  testing::WriteWindowsFile(testing::kDataFile, image);
  // Both cached blocks are dropped; otherwise the commands would still see the word as it was
  // before the change on disk.
  b().Screen.BlockStart = {kNoBlock, kNoBlock};
  b().View.SelectedStrip = 0;
  fm::dialog_answer_next(IDOK);
  PlaybackCommand(b(), b().MainWindow, 206);
  fm::dialog_answer_next(IDOK);
  PlaybackCommand(b(), b().MainWindow, 205);
  // The messages count channels from 1, so channel 0 appears as channel 1.
  EXPECT_EQ(Messages(), "Cannot toggle channel 1 mark.\nCannot delete channel 1 positive-going mark.\n");
  SetCompression(b(), 10, 1);
  fm::dialog_answer_next(IDOK);
  PlaybackCommand(b(), b().MainWindow, 206);
  // Compression is still 10 here. The message about hidden marks shows that this condition is
  // tested before the compression.
  b().View.EventMarksOn = false;
  fm::dialog_answer_next(IDOK);
  PlaybackCommand(b(), b().MainWindow, 206);
  EXPECT_EQ(Messages(), "Compression must be 1 to edit marks.\nOptions Event Marks must be enabled to edit marks.\n");
  // None of the four refusals wrote to the file.
  EXPECT_EQ(testing::ReadWindowsFile(testing::kDataFile), image);
}

TEST_F(MarksTest, AFailedWriteLeavesTheScreenAsTheFileIs) {
  Show(Marked());
  b().View.SelectedStrip = 2;
  b().View.CursorWord = 3 * 2000;
  RefillAtCursor(b());
  const int at = RingIndex(b(), b().Screen.LeftShown + b().Screen.HalfWidth + b().View.CursorColumn);
  const std::uint16_t ring = b().Screen.Rings[2].max()[at];
  // Arms a failure for the next file write, so it has to come after the file has been set up and
  // right before the command.
  fm::fail_next_file_write_for_test();
  fm::dialog_answer_next(IDOK);
  PlaybackCommand(b(), b().MainWindow, 206);
  EXPECT_EQ(Messages(), "Cannot write C:\\data\\x.ktq.\n");
  EXPECT_EQ(FileWord(2000, 2) & 3, 0);
  // The ring word must be the old one, since the rings are changed only after a successful write.
  EXPECT_EQ(b().Screen.Rings[2].max()[at], ring);
}

}  // namespace
}  // namespace kestraex
