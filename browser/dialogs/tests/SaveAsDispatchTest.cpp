// Save As (103) on a started browser: the cursor check, the format's comment dialogs and what they put into the
// output, a cancelled comment that leaves nothing behind, and CALC running the calculation program.
#include "browser/dialogs/SaveAsDialogs.h"

#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/TavisHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestraex {
namespace {

using testing::RunningBrowser;

// The answers are queued before SaveAsDispatch is called, because the dialogs open and close
// inside that call.
class SaveAsDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    rb.b.View.CursorWord = 0;
    rb.b.View.TimeMarkerWord = 4 * 9;  // scans 0..9 of the 4 channels
    rb.b.View.TimeMarkerOn = true;
    // Records made during the start are counted here, so MessagesSince(seen) returns just what the
    // test itself caused.
    seen = fm::dialog_records().size();
  }
  // The Save As dialog answered with format `kind` (1..10) and the name.
  void ChooseFormat(int kind, const std::string& name, bool visibleOnly = false) {
    // The captures are copies because the script runs after ChooseFormat has returned.
    fm::forms::file_dialog_script_next([kind, name, visibleOnly](HWND h) {
      if (visibleOnly) fm::dialog::check(h, kVisibleOnlyBox);
      // Kinds count from 1 and the buttons from kFirstFormatButton, so kind 5 checks the button at
      // offset 4.
      fm::dialog::check(h, kFirstFormatButton + kind - 1);
      fm::forms::file_dialog_type(h, name);
      fm::forms::file_dialog_press_ok(h);
    });
  }
  // The bytes are taken over unchanged, so line ends can be checked as CR LF.
  std::string Text(const std::string& name) {
    const auto bytes = testing::ReadWindowsFile(name);
    return {bytes.begin(), bytes.end()};
  }
  RunningBrowser rb;
  std::size_t seen = 0;
};

TEST_F(SaveAsDispatchTest, TheCursorMustLieInsideTheData) {
  // Word 4000 is scan 1000 of the four channels. The refusal has to come before the file dialog
  // opens, which the empty dialog log shows.
  rb.b.View.CursorWord = 4 * 1000;
  fm::dialog_answer_next(IDOK, "Cursor is outside of data.");
  EXPECT_EQ(SaveAsDispatch(rb.b), 0);
  EXPECT_EQ(testing::MessagesSince(seen), "Cursor is outside of data.\n");
  EXPECT_TRUE(fm::forms::common_dialog_log().empty());
}

TEST_F(SaveAsDispatchTest, SpreadsheetCommentsGoIntoTheFileAndTheOptionsIntoTheParameters) {
  ChooseFormat(5, "C:\\data\\sheet.csv");
  std::string prepared;
  // Capturing by reference works here since the script runs within SaveAsDispatch, while the local
  // string still exists.
  fm::win::dialog_script_next(kSpreadsheetBox, [&prepared](HWND d) {
    char text[200] = {};
    GetDlgItemText(d, kSheetPrepared, text, sizeof text);
    prepared = text;
    for (int id = kSheetFirstOption; id <= kSheetLastOption; ++id) CheckDlgButton(d, id, BST_CHECKED);
    fm::dialog::type(d, kSheetComment1, "my comment");
    fm::dialog::type(d, kSheetComment2, "second line");
    fm::dialog::press(d, IDOK);
  });
  EXPECT_EQ(SaveAsDispatch(rb.b), 0);
  EXPECT_EQ(prepared, "Samples per sec. = 4000/1");
  EXPECT_EQ(rb.b.Export.CommentBlock1, "\"Samples per sec. = 4000/1\"\n\"my comment\"\n");
  // All the checked options together give 0x1F, but byte 950 of the parameter file is expected to
  // hold 0x1C, which is bits 2 to 4 without the lowest two.
  EXPECT_EQ(rb.b.Params.SpreadsheetOptions, 0x1F);
  EXPECT_EQ(testing::ReadWindowsFile(rb.b.Params.Path)[950], 0x1C);
  const std::string text = Text("C:\\data\\sheet.csv");
  EXPECT_EQ(text.find("\"Samples per sec. = 4000/1\"\r\n\"my comment\"\r\n\"second line\"\r\n"), 0u) << text;
  // Three comment lines, one further line and one line for each of the scans 0 to 9 make 14 line
  // ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 1 + 10);  // no annotations in this file
}

// The first line has 64 places. The prepared text with its blanks takes 31 of them, so 33 of the
// 64 typed letters remain, and the second line is cut from 70 letters to 64.
TEST_F(SaveAsDispatchTest, AsystCommentTakesWhatIsLeftOfItsLine) {
  ChooseFormat(4, "C:\\data\\x.asy");
  fm::win::dialog_script_next(kAsystBox, [](HWND d) {
    fm::dialog::type(d, kAsystComment1, std::string(64, 'a'));
    fm::dialog::type(d, kAsystComment2, std::string(70, 'b'));
    fm::dialog::check(d, kAsystRealButton);
    fm::dialog::press(d, IDOK);
  });
  SaveAsDispatch(rb.b);
  const std::string prepared = "Samples per sec. = 4000/1      ";
  EXPECT_EQ(rb.b.Export.CommentBlock1, prepared + std::string(64 - prepared.size(), 'a'));
  EXPECT_EQ(rb.b.Export.CommentLine2, std::string(64, 'b'));
  EXPECT_EQ(rb.b.Export.AsystDataType, kAsystRealType);
  const auto bytes = testing::ReadWindowsFile("C:\\data\\x.asy");
  // An assertion instead of an expectation, because the lines below index into the bytes as far as
  // 191.
  ASSERT_GT(bytes.size(), 256u);
  // Word 15 starts at byte 30 and the low byte comes first, so 0x406 shows up as 0x06.
  EXPECT_EQ(bytes[30], 0x06);  // w15, the real type word 0x406
  EXPECT_EQ(std::string(bytes.begin() + 128, bytes.begin() + 192), rb.b.Export.CommentBlock1);
}

// The overwrite question is answered with Yes and the comment is cancelled afterwards, so the old
// content must survive although its replacement was already agreed to.
TEST_F(SaveAsDispatchTest, ACancelledCommentLeavesTheOlderFileAndClearsVisibleOnly) {
  testing::WriteWindowsText("C:\\data\\old.dat", "old");
  ChooseFormat(7, "C:\\data\\old.dat", true);
  fm::dialog_answer_next(IDYES, "File already exists!");
  fm::win::dialog_script_next(kCommentBox, [](HWND d) { fm::dialog::press(d, IDCANCEL); });
  SaveAsDispatch(rb.b);
  EXPECT_EQ(Text("C:\\data\\old.dat"), "old");
  // One of the two entries is old.dat. A third would be a partial output left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm::map_path("C:\\data")), {}), 2);
  EXPECT_FALSE(rb.b.Params.VisibleOnly);
  // No answer left over means that the overwrite question was really asked.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

TEST_F(SaveAsDispatchTest, CalcRunsTheCalculationProgramOnTheOutput) {
  ASSERT_TRUE(testing::InstallBuiltProgram("fmcalcu", rb.b.ProgramFolder + "CALCU.EXE"));
  // Two samples per column make the output a compressed one. CALC must refuse it before writing
  // the output or starting the program, hence neither file exists.
  rb.b.View.SamplesPerColumn = 2;
  ChooseFormat(8, "C:\\data\\calc.ktq");
  fm::dialog_answer_next(IDOK, "Cannot CALC compressed file.");
  SaveAsDispatch(rb.b);
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("C:\\data\\calc.ktq")));
  EXPECT_FALSE(std::filesystem::exists(fm::map_path("calcu.log")));

  rb.b.View.SamplesPerColumn = 1;
  ChooseFormat(8, "C:\\data\\calc.ktq");
  SaveAsDispatch(rb.b);
  // The log is read directly after the call, so this passes only if the program has written it by
  // the time SaveAsDispatch returns.
  std::ifstream in(fm::map_path("calcu.log"));
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str(), "C:\\data\\calc.ktq\n");
  EXPECT_TRUE(IsWindowEnabled(rb.Main()));
  EXPECT_FALSE(IsIconic(rb.Main()));
  const auto image = testing::ReadWindowsFile("C:\\data\\calc.ktq");
  kestra::Result<kestra::TavisHeader> h = kestra::DecodeHeader(image, image.size());
  ASSERT_TRUE(h);
  // Two bytes for each word, four channels and ten scans make 80 bytes, as both ends of the range
  // are included.
  EXPECT_EQ(h->DataByteCount, 2u * 4 * 10);
}

}  // namespace
}  // namespace kestraex
