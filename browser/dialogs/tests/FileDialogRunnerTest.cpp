// The file-dialog runner on a started browser: filters and remembered extensions, the kinds' controls, the
// checks that keep the dialog up, and outputs that appear only when committed.
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/export/SaveAsWriters.h"

#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/startup/ParameterFile.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/services/Help.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestraex {
namespace {

using testing::kDataFile;
using testing::RunningBrowser;

constexpr std::uint32_t kOpenFlags = dialogflag::NoFormatControls | dialogflag::HandlePath | dialogflag::Exist |
                                     dialogflag::ShareDenyNone;
constexpr std::uint32_t kSaveAsFlags = 0x41012;

// Reads the file from disk on each call, so a test sees what was really written and not the values
// in memory. Past the end it gives 0xEE, which no test here expects, so a file that is too short
// fails the comparison.
std::uint8_t parameter_byte(const Browser& b, std::size_t offset) {
  const auto bytes = testing::ReadWindowsFile(b.Params.Path);
  return offset < bytes.size() ? bytes[offset] : 0xEE;
}

// The message boxes shown since record `seen`, one a line.
std::string messages(std::size_t& seen) {
  std::string out;
  const auto records = fm::dialog_records();
  for (std::size_t i = seen; i < records.size(); ++i)
    if (records[i].kind == "MessageBox") out += records[i].text + "\n";
  // The position moves past every record, message box or not, so none is looked at twice.
  seen = records.size();
  return out;
}

class FileDialogRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rb.Start());
    seen = fm::dialog_log().size();
    // Slot 0 is the remembered extension of input files. Setting it in memory fixes the filter and
    // the default extension the tests start from.
    rb.b.Params.LastExtensions[0] = "ktq";
  }
  RunningBrowser rb;
  std::size_t seen = 0;
};

// A name typed without an extension gets the remembered one, so y becomes y.ktq. Filters count
// from one, so index 2 is the kind's own filter, after the one for all files.
TEST_F(FileDialogRunnerTest, OpenGivesTheKindsFilterAndItsExtension) {
  testing::WriteWindowsText("C:\\data\\y.ktq", "y");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\y", 0});
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Open", kOpenFlags, kInputFiles, "");
  EXPECT_EQ(out.Result, 0);
  EXPECT_EQ(out.Name, "C:\\data\\y.ktq");
  const auto log = fm::forms::common_dialog_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().filter_index, 2u);
  ASSERT_EQ(log.back().filters.size(), 2u);
  EXPECT_EQ(log.back().filters[0], (std::pair<std::string, std::string>{"All Files (*.*)", "*.*"}));
  EXPECT_EQ(log.back().filters[1], (std::pair<std::string, std::string>{"Input Files (*.ktq)", "*.ktq"}));
}

TEST_F(FileDialogRunnerTest, TypedPatternThenAChosenFileRemembersItsExtension) {
  testing::WriteWindowsText("C:\\data\\y.dat", "y");
  fm::forms::file_dialog_script_next([](HWND h) {
    fm::forms::file_dialog_type(h, "*.dat");
    fm::forms::file_dialog_select(h, "y");  // no extension of its own: the typed pattern's
    fm::forms::file_dialog_press_ok(h);
  });
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Open", kOpenFlags, kInputFiles, "C:\\data\\*.ktq");
  EXPECT_EQ(out.Result, 0);
  EXPECT_EQ(out.Name, "C:\\data\\y.dat");
  // The new extension is kept both in memory and in the parameter file, where its three letters
  // start at byte 910.
  EXPECT_EQ(rb.b.Params.LastExtensions[0], "dat");
  EXPECT_EQ(parameter_byte(rb.b, 910), 'd');
  EXPECT_EQ(parameter_byte(rb.b, 912), 't');
}

TEST_F(FileDialogRunnerTest, SaveAsRefusesTheOpenFileAndItsLinks) {
  // The link is a second name for the same file, so comparing names would not catch it. The
  // refusal shows that the files themselves are compared.
  std::filesystem::create_hard_link(fm::map_path(kDataFile), fm::map_path("C:\\data\\alias.ktq"));
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\X.KTQ", 0});
  fm::dialog_answer_next(IDOK, "File same as input!");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\alias.ktq", 0});
  fm::dialog_answer_next(IDOK, "File same as input!");
  fm::dialog_answer_next(IDCANCEL);
  int choice = '2';
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  EXPECT_EQ(out.Result, -1);
  EXPECT_EQ(out.Output, nullptr);
  // No answer left over means that the dialog came back after each refusal and ended only on the
  // cancel.
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
}

TEST_F(FileDialogRunnerTest, AnExistingTargetNeedsAYesAndStaysUntilCommit) {
  testing::WriteWindowsText("C:\\data\\old.txt", "old");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\old.txt", 0});
  // No returns to the file dialog instead of ending it, so the same name can be given again and
  // answered with Yes.
  fm::dialog_answer_next(IDNO, "File already exists!");
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\old.txt", 0});
  fm::dialog_answer_next(IDYES, "File already exists!");
  int choice = '1';
  FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  ASSERT_EQ(out.Result, 0);
  ASSERT_NE(out.Output, nullptr);
  // What is written is held apart from the target: the old text stays readable until Commit puts
  // the new one in its place.
  ASSERT_TRUE(out.Output->Write("new"));
  EXPECT_EQ(testing::ReadWindowsFile("C:\\data\\old.txt").size(), 3u);
  out.Output->Discard();  // a cancelled comment: the old file stays
  EXPECT_EQ(testing::ReadWindowsFile("C:\\data\\old.txt"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Only the open data file and old.txt may be left, so Discard has removed whatever the writing
  // created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fm::map_path("C:\\data")), {}), 2);  // no leftovers

  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "C:\\data\\old.txt", 0});
  fm::dialog_answer_next(IDYES, "File already exists!");
  out = RunFileDialog(rb.b, rb.Main(), "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  ASSERT_NE(out.Output, nullptr);
  ASSERT_TRUE(out.Output->Write("newer"));
  ASSERT_TRUE(out.Output->Commit());
  // Five bytes are "newer", so Commit has replaced the three-byte text.
  EXPECT_EQ(testing::ReadWindowsFile("C:\\data\\old.txt").size(), 5u);
}

TEST_F(FileDialogRunnerTest, FormatControlsAndTheNoteLine) {
  rb.b.View.SamplesPerColumn = 1;
  rb.b.View.CursorWord = 0;
  rb.b.View.TimeMarkerWord = static_cast<std::int64_t>(rb.b.File.ChannelCount) * rb.b.Screen.LastCursorScan;
  // The box has to start clear so that the click below turns it on and empties the note line.
  rb.b.Params.VisibleOnly = false;
  std::string before, after;
  fm::forms::file_dialog_script_next([&](HWND h) {
    char text[128] = {};
    GetDlgItemText(h, kNoteLine, text, sizeof text);
    before = text;
    // BM_CLICK both changes the mark and notifies the dialog, so the note line is already renewed
    // when it is read next.
    SendDlgItemMessage(h, kVisibleOnlyBox, BM_CLICK, 0, 0);
    GetDlgItemText(h, kNoteLine, text, sizeof text);
    after = text;
    fm::dialog::check(h, kFirstFormatButton + 4);  // "&5) Spreadsheet print (CSV)"
    fm::forms::file_dialog_type(h, "C:\\data\\sheet.csv");
    fm::forms::file_dialog_press_ok(h);
  });
  int choice = '2';
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  EXPECT_EQ(before, "This will save the data for the entire file.");
  EXPECT_EQ(after, "");
  ASSERT_EQ(out.Result, 0);
  // The choice is a character counted from '1', so the button four after the first gives '5'. It
  // came in as '2', which shows that the dialog has set it.
  EXPECT_EQ(choice, '5');
  // The saved byte is the format number 5 with the high bit 0x80 set, alongside VisibleOnly now
  // being on.
  EXPECT_EQ(parameter_byte(rb.b, 935), 0x85);
  EXPECT_TRUE(rb.b.Params.VisibleOnly);
}

TEST_F(FileDialogRunnerTest, PerChannelNamesAskOnceForAll) {
  testing::WriteWindowsText("C:\\data\\da01.dat", "1");
  testing::WriteWindowsText("C:\\data\\da03.dat", "3");
  fm::forms::file_dialog_script_next([](HWND h) {
    fm::dialog::check(h, kLastFormatButton);
    fm::forms::file_dialog_type(h, "C:\\data\\data.dat");
    fm::forms::file_dialog_press_ok(h);
  });
  // Only one Yes is supplied although two of the channel files exist, so a question for each file
  // would find no answer waiting.
  fm::dialog_answer_next(IDYES, "File already exists!");
  int choice = '2';
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Save As", kSaveAsFlags, kSaveAsFiles, "", &choice);
  EXPECT_EQ(out.Result, 0);
  // The tenth format is the character after '9', a colon, so the choice remains a single
  // character.
  EXPECT_EQ(choice, ':');
  EXPECT_EQ(fm::dialog_pending_answers(), 0u);
  EXPECT_EQ(messages(seen), "File already exists! Do you want to destroy?\n");
}

TEST_F(FileDialogRunnerTest, AnExtensionDifferingOnlyInCaseIsNotWrittenAgain) {
  // The four bytes are the three letters and the closing zero. Writing them first makes the file
  // agree with the extension held in memory.
  ASSERT_TRUE(WriteParameterField(rb.b, param::LastExtensions, std::span<const std::uint8_t>(
                                                                 reinterpret_cast<const std::uint8_t*>("ktq"), 4)));
  // Only the case differs, so neither memory nor file changes. "Dat" below is a different
  // extension and is written as given, capital included.
  RememberExtension(rb.b, kInputFiles, "KTQ");
  EXPECT_EQ(rb.b.Params.LastExtensions[0], "ktq");
  EXPECT_EQ(parameter_byte(rb.b, 910), 'k');
  RememberExtension(rb.b, kInputFiles, "Dat");
  EXPECT_EQ(parameter_byte(rb.b, 910), 'D');
}

TEST_F(FileDialogRunnerTest, HelpShowsTheKindsTopic) {
  // Clearing the record first makes sure that the last call found below comes from this dialog.
  fm::help::reset();
  fm::forms::file_dialog_script_next([](HWND h) { fm::forms::file_dialog_help(h); });
  fm::dialog_answer_next(IDCANCEL);
  const FileDialogOutcome out = RunFileDialog(rb.b, rb.Main(), "Statistics", kOpenFlags, kStatisticsFiles, "");
  EXPECT_EQ(out.Result, -1);
  ASSERT_FALSE(fm::help::calls().empty());
  // Each kind has its own topic, found by adding the kind's number to 1201. Asking for help leaves
  // the dialog open, so the cancel is still needed to end it.
  EXPECT_EQ(fm::help::calls().back().data, 1201u + kStatisticsFiles);
}

// The channel number, counted from one and with at least two digits, overwrites the end of the
// base name: channel 6 turns data into da07 and channel 99 turns it into d100. A base shorter than
// the number is replaced whole, so a becomes 01, and the folder and extension stay as they are.
TEST(ChannelFileName, ReplacesOnlyBaseNameCharacters) {
  struct Case {
    const char* name;
    int channel;
    const char* result;
  } cases[] = {
      {"C:\\out\\data.dat", 6, "C:\\out\\da07.dat"},
      {"C:\\out\\data.dat", 99, "C:\\out\\d100.dat"},
      {"C:\\out\\data.dat", 199, "C:\\out\\d200.dat"},
      {"C:\\out\\a.dat", 0, "C:\\out\\01.dat"},
      {"C:\\out\\ab", 11, "C:\\out\\12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChannelFileName(c.name, c.channel), c.result);
  }
}

}  // namespace
}  // namespace kestraex
