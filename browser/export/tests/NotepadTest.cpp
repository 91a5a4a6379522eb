// Notes: the note file asked for once, a line of readouts per press, the annotation line of Commented Note, and
// a note file that went away.
#include "browser/export/Notepad.h"

#include "browser/commands/PlaybackCommand.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/export/ExportNumbers.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestraex {
namespace {

using testing::RunningBrowser;

// Drives the note commands through a running browser and reads the note file back byte by byte.
// SetUp puts the cursor on scan 3 of a four-channel file, with the time marker off, and keeps the
// count of dialogs so far so that a test sees just its own messages. A test queues its dialog
// answers before the call that opens the dialog. Tests that preset NotepadName skip the file
// question.
class NotepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    rb.b.View.CursorWord = 4 * 3;
    rb.b.View.TimeMarkerOn = false;
    seen = fm::dialog_records().size();
  }
  std::string Notes() {
    const auto bytes = testing::ReadWindowsFile("C:\\data\\notes.txt");
    return {bytes.begin(), bytes.end()};
  }
  RunningBrowser rb;
  std::size_t seen = 0;
};

TEST_F(NotepadTest, OneLinePerPressAfterTheFileWasChosenOnce) {
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\notes.txt", 0});
  EXPECT_EQ(PlaybackCommand(rb.b, rb.Main(), 106), 0);
  EXPECT_TRUE(rb.b.Win.NoteShown);
  EXPECT_EQ(StatusText(rb.b).substr(0, 4), "NOTE");
  rb.b.Win.NoteShown = false;
  rb.b.View.TimeMarkerOn = true;
  rb.b.View.TimeMarkerWord = 4 * 1;
  EXPECT_EQ(NotepadLine(rb.b, false), 1);
  const auto log = fm::forms::common_dialog_log();
  // Two lines were asked for but one file dialog was logged: the second call found the name kept
  // by the first.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, "Open Notepad File");

  const std::string text = Notes();
  // A line is two 12-character time fields, four 12-character values less the last separator, and
  // CR LF: 73 characters, so the second line starts at 73.
  ASSERT_EQ(text.size(), 2u * (12 + 12 + 4 * 12 - 1 + 2)) << text;
  const double perScan = 4 * 2 * rb.b.File.SecondsPerByte;
  EXPECT_EQ(text.substr(0, 24), WriteFieldE(3 * perScan, false) + ".0000000000,");
  EXPECT_EQ(text.substr(71, 2), "\r\n");
  // With the marker on scan 1 and the cursor on scan 3, the second field holds a difference of 2
  // scans.
  EXPECT_EQ(text.substr(73, 24), WriteFieldE(3 * perScan, false) + WriteFieldE(2 * perScan, false));
  // The last value (channel 3 of scan 3) has no separator after it.
  const auto data = testing::ReadWindowsFile(testing::kDataFile);
  // Word 15 is scan 3 x 4 channels + channel 3, at two bytes a word.
  const std::size_t at = rb.b.Header.HeaderSize + 2 * 15;
  // The cast to a signed word must come before the shift by 2 that drops the mark bits, or
  // negative samples would turn positive.
  const auto word = static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
  EXPECT_EQ(text.substr(73 + 24 + 36, 13), WriteValueE(EngineeringValue(rb.b, word >> 2, 3)) + "\r\n");
}

TEST_F(NotepadTest, CommentedNoteAddsAPaddedAnnotationLine) {
  rb.b.Export.NotepadName = "C:\\data\\notes.txt";
  testing::WriteWindowsText("C:\\data\\notes.txt", "");
  fm::win::dialog_script_next(kCommentBox, [](HWND d) {
    fm::dialog::set_text(d, kCommentEdit, "ramp");
    fm::dialog::press(d, IDOK);
  });
  EXPECT_EQ(PlaybackCommand(rb.b, rb.Main(), 107), 0);
  const std::string text = Notes();
  // The quoted text takes 6 characters and 66 blanks pad it to 72; CR LF makes 74.
  EXPECT_EQ(text.substr(0, 26 + 12 * 4), "\"ramp\"" + std::string(26 + 48 - 8, ' ') + "\r\n");
  EXPECT_EQ(text.size(), 74u + 73u);
}

TEST_F(NotepadTest, ANoteFileThatWentAwayIsReported) {
  rb.b.Export.NotepadName = "C:\\data\\gone.txt";
  fm::dialog_answer_next(IDOK, "Cannot reopen");
  EXPECT_EQ(NotepadLine(rb.b, false), 0);
  EXPECT_EQ(testing::MessagesSince(seen), "Cannot reopen C:\\data\\gone.txt.\n");
  EXPECT_FALSE(rb.b.Win.NoteShown);
}

TEST_F(NotepadTest, ClosingAddsTheEndOfFileByteWhenAsked) {
  rb.b.Export.NotepadName = "C:\\data\\notes.txt";
  testing::WriteWindowsText("C:\\data\\notes.txt", "x");
  rb.b.Params.OutputOptions = 1;
  CloseNotepad(rb.b);
  EXPECT_EQ(Notes(), "x\x1A");
  EXPECT_TRUE(rb.b.Export.NotepadName.empty());
}

}  // namespace
}  // namespace kestraex
