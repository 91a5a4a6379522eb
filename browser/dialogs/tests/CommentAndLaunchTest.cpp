// The comment dialog's limits and code page, Ctrl+Q in its edit, and Calculate running the calculation program
// on the open file.
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/Launcher.h"

#include "browser/files/CloseDataFile.h"
#include "browser/files/OpenDataFile.h"
#include "browser/readouts/Readouts.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/services/Volumes.h"
#include "platform/win/Dialog.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "recorder/kestra/KestraFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestraex {
namespace {

using testing::RunningBrowser;

// Runs the real comment dialog in a started browser, with a script in place of the user.
class CommentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rb.Start()); }
  // The comment after a script types `typed` and presses `button`.
  std::string ask(int limit, const std::string& typed, int button = IDOK, std::string before = "old") {
    fm::win::dialog_script_next(kCommentBox, [typed, button](HWND d) {
      // Clears the old comment, so that the limit applies to the typed text alone.
      fm::dialog::set_text(d, kCommentEdit, "");
      if (!typed.empty()) fm::dialog::type(d, kCommentEdit, typed);
      fm::dialog::press(d, button);
    });
    result = AskComment(rb.b, rb.Main(), before, limit, "HCU Comment", "HCU Comment =");
    return before;
  }
  RunningBrowser rb;
  int result = -1;
};

// Of 81 typed characters 80 remain, Cancel leaves "old" in the buffer, and a negative limit counts
// by its size: -5 keeps five characters.
TEST_F(CommentDialogTest, LimitsAndCancel) {
  EXPECT_EQ(ask(80, std::string(81, 'a')), std::string(80, 'a'));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ask(80, "new", IDCANCEL), "old");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ask(0, "abc"), "");  // 0 takes nothing, it is not "no limit"
  EXPECT_EQ(ask(-5, "abcdefg"), "abcde");
}

// The sign of the limit selects the encoding of the result. "é" is the two bytes C3 A9 in UTF-8
// and the single byte 82 in CP437, so 80 must return four bytes and -80 the five that were
// entered.
TEST_F(CommentDialogTest, CodePageOnlyForANonNegativeLimit) {
  for (const int limit : {80, -80}) {
    std::string text = "old";
    fm::win::dialog_script_next(kCommentBox, [](HWND d) {
      fm::dialog::set_text(d, kCommentEdit, "caf\xC3\xA9");
      fm::dialog::press(d, IDOK);
    });
    ASSERT_EQ(AskComment(rb.b, rb.Main(), text, limit, "DADiSP Comment", "DADiSP Comment ="), 1);
    EXPECT_EQ(text, limit >= 0 ? std::string("caf\x82") : std::string("caf\xC3\xA9")) << limit;
  }
}

// Ctrl+Q has to insert the time readout at the caret, behind the "t=" already typed, and without
// the first three characters of the readout. The size check makes sure that something is left to
// compare.
TEST_F(CommentDialogTest, CtrlQTypesTheCursorTime) {
  const std::string time = TimeReadoutText(rb.b);
  ASSERT_GT(time.size(), 3u);
  std::string text;
  fm::win::dialog_script_next(kCommentBox, [](HWND d) {
    fm::dialog::type(d, kCommentEdit, "t=");
    // Control is held down around the Q and released before OK, so the edit sees the key together
    // with its modifier.
    fm::input::key_down(VK_CONTROL);
    fm::dialog::key(d, 'Q');
    fm::input::key_up(VK_CONTROL);
    fm::dialog::press(d, IDOK);
  });
  ASSERT_EQ(AskComment(rb.b, rb.Main(), text, -80, "Hard Copy Comment", "Hard Copy Comment ="), 1);
  EXPECT_EQ(text, "t=" + time.substr(3));
}

// Starts each test with the calculation program installed and a file open whose name contains a
// blank, which would fall into two arguments if it were passed carelessly.
class CalculateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    ASSERT_TRUE(testing::InstallBuiltProgram("fmcalcu", rb.b.ProgramFolder + "CALCU.EXE"));
    // The open file under a name with a blank.
    CloseDataFile(rb.b);
    std::filesystem::copy_file(fm::map_path(testing::kDataFile), fm::map_path("C:\\data\\my file.ktq"));
    // The old file is closed before the name changes, and OpenDataFile then takes the new name
    // from this field.
    rb.b.File.DataFileName = "C:\\data\\my file.ktq";
    ASSERT_EQ(OpenDataFile(rb.b), 0);
  }
  RunningBrowser rb;
};

// Follows the whole round: the save question is answered, the program gets the file and changes
// it, and the browser has the file open again with its window enabled.
TEST_F(CalculateTest, RunsOnTheClosedFileAndReopensIt) {
  fm::dialog_answer_next(1202, "SWFILEBOX");  // proceed with no save
  ::setenv("FM_CALCU_MARK", "5", 1);
  const int result = CalculateCommand(rb.b);
  ::unsetenv("FM_CALCU_MARK");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(rb.b.File.FileOpen);
  EXPECT_TRUE(IsWindowEnabled(rb.Main()));
  std::ifstream in(fm::map_path("calcu.log"));
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "C:\\data\\my file.ktq\n");  // one argument
  const auto image = testing::ReadWindowsFile("C:\\data\\my file.ktq");
  const auto file = kestra::DecodeFile(image);
  ASSERT_TRUE(file);
  ASSERT_FALSE(file.value().marks.empty());
  // The environment variable asked the program for a mark at scan 5. Finding it as the last mark
  // in the file on disk proves that the program could write to it.
  EXPECT_EQ(file.value().marks.back().Scan, 5u);
}

// Two ways to stop before the program starts: Cancel at the save question, and a path with no
// short form within the limit of 10. Both return 0 and leave the file open, and the missing log
// shows that nothing ran.
TEST_F(CalculateTest, CancelOrANameWithoutShortFormRunsNothing) {
  fm::dialog_answer_next(IDCANCEL, "SWFILEBOX");
  EXPECT_EQ(CalculateCommand(rb.b), 0);
  EXPECT_TRUE(rb.b.File.FileOpen);

  fm::set_short_name_limit_for_test(10);
  fm::dialog_answer_next(IDOK, "Cannot execute C:\\KESTRA\\CALCU.EXE, WinExec returned 206.");
  EXPECT_EQ(CalculateCommand(rb.b), 0);
  EXPECT_TRUE(rb.b.File.FileOpen);
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("calcu.log")));
  // No answer left over means that both expected boxes really appeared.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

}  // namespace
}  // namespace kestraex

namespace kestraex {
namespace {

// Opens files that need converting, with the converter installed and no file open at the start.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    ASSERT_TRUE(testing::InstallBuiltProgram("fmconvert", rb.b.ProgramFolder + "CONVERT.EXE"));
    CloseDataFile(rb.b);
    rb.b.Params.LastExtensions[kConvertedFiles] = "ktq";
  }
  // Writes a file of `bytes` zeros and returns what OpenDataFile returns for it. A script for the
  // file dialog must be queued before the call, as the dialog runs inside it.
  int open(const std::string& name, std::size_t bytes) {
    testing::WriteWindowsFile(name, std::vector<std::uint8_t>(bytes, 0));
    rb.b.File.DataFileName = name;
    return OpenDataFile(rb.b);
  }
  RunningBrowser rb;
};

TEST_F(ConvertTest, Type14ConvertsAndOpensTheOutput) {
  rb.b.Params.LastInputType = 14;
  std::string offered;
  // Starts at -1, a value no list selection has here, so the check for 14 also shows that the
  // script ran.
  LRESULT listed = -1;
  // Captures the locals by reference, which works because the dialog opens and closes within the
  // open call below.
  fm::forms::file_dialog_script_next([&](HWND h) {
    offered = fm::forms::file_dialog_control_text(h, edt1);
    listed = SendDlgItemMessage(h, kInputTypeList, LB_GETCURSEL, 0, 0);
    fm::forms::file_dialog_press_ok(h);
  });
  ASSERT_EQ(open("C:\\data\\w.raw", 400), 0);
  EXPECT_EQ(offered, "C:\\data\\w.ktq");
  EXPECT_EQ(listed, 14);
  // The browser goes on with the converted file, not with the raw one: its name is in the state
  // and, without the folder, in the window title.
  EXPECT_EQ(rb.b.File.DataFileName, "C:\\data\\w.ktq");
  EXPECT_EQ(rb.b.File.ChannelCount, 1);
  char title[64] = {};
  GetWindowText(rb.Main(), title, sizeof title);
  EXPECT_STREQ(title, "KESTRA - w.ktq");
}

// Three openings in a row, each with its own queued script: a type the converter refuses, a file
// too short for the older header, and one that just suffices.
TEST_F(ConvertTest, OtherTypesAndShortOldHeaderFilesOpenNothing) {
  // Type 3: the converter refuses it and leaves no file, so the open fails.
  rb.b.Params.LastInputType = 3;
  fm::forms::file_dialog_script_next([](HWND h) { fm::forms::file_dialog_press_ok(h); });
  EXPECT_EQ(open("C:\\data\\y.raw", 400), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\data\\y.ktq")));
  // Type 0 accepts at once; a file too short for the older header is refused.
  rb.b.Params.LastInputType = 0;
  fm::forms::file_dialog_script_next([](HWND h) { fm::forms::file_dialog_press_ok(h); });
  fm::dialog_answer_next(IDOK, "File is too short to be a TAVIS old header file.");
  EXPECT_EQ(open("C:\\data\\z.raw", 1157), -1);
  // Checked here so that the "too short" message is known to have appeared before the next opening
  // starts.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  // One byte more holds one sample word: it opens as an older-header file.
  fm::forms::file_dialog_script_next([](HWND h) { fm::forms::file_dialog_press_ok(h); });
  testing::WriteWindowsFile("C:\\data\\one.raw", testing::OldHeaderBuilder(1).withExtraBytes(2).build());
  rb.b.File.DataFileName = "C:\\data\\one.raw";
  EXPECT_EQ(OpenDataFile(rb.b), 0);
  EXPECT_TRUE(rb.b.File.FileOpen);
  EXPECT_FALSE(rb.b.File.CurrentHeader);
  // The data behind the header is exactly the two bytes of one sample word.
  EXPECT_EQ(rb.b.File.DataEnd - rb.b.Header.HeaderSize, 2u);
}

}  // namespace
}  // namespace kestraex
