// View Statistics on a running browser: the list of one channel, the clipboard, rows of every channel written at
// once, Write to File after them, cancelled choices, a missing histogram and long file names.
#include "browser/commands/PlaybackCommand.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/FileDialogRunner.h"
#include "browser/state/Browser.h"
#include "browser/statistics/StatsDialog.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "platform/com/Memory.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/testing/KestraFixture.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using testing::kDataFile;

constexpr const char* kStatsFile = "C:\\data\\stats.csv";

// Joins the rows with a newline after each, tabs kept, so a test can compare the whole list at
// once. LB_GETTEXT takes no buffer size, so a row has to fit in 256 bytes with its NUL.
std::string ListText(HWND d) {
  std::string out;
  const auto count = SendDlgItemMessage(d, kStatsList, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char line[256] = {};
    SendDlgItemMessage(d, kStatsList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    out += std::string(line) + "\n";
  }
  return out;
}

std::string FileText(const char* name) {
  const std::vector<std::uint8_t> bytes = testing::ReadWindowsFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// Has to be queued before the call that opens the comment box, since that call returns only after
// the dialog has closed. The text is captured by value because the script runs after this function
// has returned.
void AnswerComment(std::string text) {
  fm::win::dialog_script_next(kCommentBox, [text](HWND d) {
    fm::dialog::set_text(d, kCommentEdit, text);
    fm::dialog::press(d, IDOK);
  });
}

// Queues the answer to the next file dialog, as AnswerComment does for the comment. With text set
// it leaves through the text button, which selects the padded layout; OK selects the spreadsheet
// layout.
void ChooseStatisticsFile(const std::string& name, bool text = false) {
  fm::forms::file_dialog_script_next([name, text](HWND h) {
    fm::forms::file_dialog_type(h, name);
    if (text)
      fm::dialog::press(h, kTextButton);
    else
      fm::forms::file_dialog_press_ok(h);
  });
}

// Each test starts a browser on a small recording whose statistics can be worked out by hand.
// Strip 0 is selected and shows channel 0, so the dialog lists one channel; tests set
// SelectedStrip to -1 to have a row written for every channel without the list.
class StatsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(kDataFile); }

  // Three channels: raw 0..9 on channel 0 (Slope 0.5, Intercept 1, "Volt"), 100 + 2s and -s on the others.
  void Start(const char* name) {
    kestra::testing::KestraFixture f(29, 3);
    f.withScans(10, [](std::uint64_t s, std::uint16_t c) {
      const int v = c == 0 ? static_cast<int>(s) : c == 1 ? 100 + 2 * static_cast<int>(s) : -static_cast<int>(s);
      return testing::Unmarked(v, c);
    });
    f.header().SampleInterval = 0.01;
    f.header().Channels[0].Slope = 0.5;
    f.header().Channels[0].Intercept = 1;
    for (int c : {1, 2}) {
      f.header().Channels[static_cast<std::size_t>(c)].Slope = 1;
      f.header().Channels[static_cast<std::size_t>(c)].Intercept = 0;
    }
    testing::WriteWindowsFile(name, f.build());
    ASSERT_TRUE(rb.Start(name));
    // One scan per column makes the span exact: the marker is at scan 0 and the cursor at word 9 *
    // 3, scan 9 of three channels, which gives 10 points.
    b.View.SamplesPerColumn = 1;
    b.View.ColumnsPerSample = 1;
    b.View.CursorWord = 9 * 3;  // after the marker: the same span
    b.View.TimeMarkerWord = 0;
    b.View.TimeMarkerOn = true;
    b.View.SelectedStrip = 0;
    b.Header.StripChannels[0] = 0;
    // Taken last, so that Messages reports only what is shown after the start.
    seen = fm::dialog_records().size();
  }
  std::string Messages() { return testing::MessagesSince(seen); }

  testing::RunningBrowser rb;
  // Bound to a member of rb, so it has to be declared after it.
  Browser& b = rb.b;
  std::size_t seen = 0;
};

TEST_F(StatsDialogTest, OneChannelIsListedAndCopied) {
  std::string list;
  // Starts as true, so the check for false below also shows that the script ran.
  bool writeEnabled = true;
  // Answers the message of the first copy, made while the clipboard is busy. The dialog stays open
  // after it, and the second copy succeeds.
  fm::dialog_answer_next(IDOK, "Another window already has clipboard open.");
  fm::win::dialog_script_next(kStatsBox, [&](HWND d) {
    list = ListText(d);
    writeEnabled = IsWindowEnabled(GetDlgItem(d, kStatsWriteToFile));
    // The clicks are sent, so that the busy switch is on for the first one only.
    fm::win::set_clipboard_busy(true);
    SendMessage(d, WM_COMMAND, kStatsToClipboard, 0);
    fm::win::set_clipboard_busy(false);
    SendMessage(d, WM_COMMAND, kStatsToClipboard, 0);
    fm::dialog::press(d, IDCANCEL);
  });
  // The dialog runs inside this call, so the variables the script captured by reference are filled
  // in when it returns.
  EXPECT_EQ(PlaybackCommand(b, rb.Main(), 303), 0);
  EXPECT_EQ(list,
            "UNITS\t\"Volt\"\nCHANNEL #\t1\n# OF POINTS\t10\nMEAN\t 3.2500E 00\nSTD DEVIATION\t 1.5138E 00\n"
            "MINIMUM\t 1.0000E 00\nMEDIAN\t 3.2500E 00\nMAXIMUM\t 5.5000E 00\nRMS\t 3.5532E 00\nSUM\t 3.2500E 01\n"
            "SUM OF SQUARES\t 1.2625E 02\nVARIANCE\t 2.2917E 00\nSKEWNESS\t 0.0000E 00\nSLOPE\t 5.0000E 01\n"
            "AREA\t 3.2500E-01\nSTART POINT TBF\t.00\nEND POINT TBF\t.09\nFILE\tx.ktq\n");
  EXPECT_FALSE(writeEnabled);  // no statistics file yet
  EXPECT_EQ(Messages(), "Another window already has clipboard open.\n");
  const std::vector<unsigned char> clip = fm::win::clipboard_bytes(CF_OEMTEXT);
  const std::string text(clip.begin(), clip.end());
  // The copy ends its lines with CR LF and shows the plus signs that the list leaves blank.
  EXPECT_EQ(text.substr(0, 61), "UNITS\t\"Volt\"\r\nCHANNEL #\t1\r\n# OF POINTS\t10\r\nMEAN\t+3.2500E+00\r\n");
  EXPECT_NE(text.find("AREA\t+3.2500E-01\r\nSTART POINT TBF\t.00\r\n"), std::string::npos) << text;
  // The clipboard text includes its terminating NUL, and there is no other NUL before it.
  EXPECT_EQ(text.back(), '\0');
  EXPECT_EQ(text.find('\0'), text.size() - 1);
}

TEST_F(StatsDialogTest, OutsideTheDataTheCommandRefuses) {
  // The ten scans hold words 0 to 29, so word 30 is the first one past the data. The command then
  // shows the message and no dialog.
  b.View.CursorWord = static_cast<std::int64_t>(10 * 3);
  fm::dialog_answer_next(IDOK, "Cursor is outside of data.");
  PlaybackCommand(b, rb.Main(), 303);
  EXPECT_EQ(Messages(), "Cursor is outside of data.\n");
}

TEST_F(StatsDialogTest, EveryChannelWritesItsRowThenWriteToFileAppends) {
  b.View.SelectedStrip = -1;
  ChooseStatisticsFile(kStatsFile);
  // Queued once for three rows: the comment is asked for once and repeated in each row.
  AnswerComment("run 1");
  EXPECT_EQ(StatsDialog(b, rb.Main()), -1);
  const std::string first = FileText(kStatsFile);
  const std::string heading = first.substr(0, first.find("\r\n") + 2);
  EXPECT_EQ(heading.substr(0, 15), "\"CH\",\"# POINTS\"");
  // Channel 2 runs from 100 to 118: its slope is 2 / 0.01 = 200 and its area 1090 * 0.01 = 10.9.
  // Channel 3 falls from 0 to -9, so its minimum comes from the last scan. The end time .09 is
  // scan 9 * 0.01.
  EXPECT_EQ(first.substr(heading.size()),
            "1,10,3.2500E+00,\"Volt\",1.5138E+00,1.0000E+00,3.2500E+00,5.5000E+00,3.5532E+00,3.2500E+01,1.2625E+02,"
            "2.2917E+00,0.0000E+00,5.0000E+01,3.2500E-01,.00,.09,\"x.ktq\",\"run 1\"\r\n"
            "2,10,1.0900E+02,\"Volt\",6.0553E+00,1.0000E+02,1.0900E+02,1.1800E+02,1.0915E+02,1.0900E+03,1.1914E+05,"
            "3.6667E+01,0.0000E+00,2.0000E+02,1.0900E+01,.00,.09,\"x.ktq\",\"run 1\"\r\n"
            "3,10,-4.5000E+00,\"Volt\",3.0277E+00,-9.0000E+00,-4.5000E+00,0.0000E+00,5.3385E+00,-4.5000E+01,2.8500E+02,"
            "9.1667E+00,0.0000E+00,-1.0000E+02,-4.5000E-01,.00,.09,\"x.ktq\",\"run 1\"\r\n");
  // The position is the end of the file, where the next row goes.
  EXPECT_EQ(b.Statistics.StatsFilePosition, first.size());
  EXPECT_TRUE(b.Statistics.StatsFileOpen);

  // One channel now: the file is open, so Write to File has the focus and adds the row after the others.
  b.View.SelectedStrip = 0;
  // Strip 0 now shows the channel with index 1, which the row prints as 2. No file choice is
  // queued, because the open file is used again.
  b.Header.StripChannels[0] = 1;
  std::string list;
  fm::win::dialog_script_next(kStatsBox, [&](HWND d) {
    list = ListText(d);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kStatsWriteToFile));
    fm::dialog::press(d, kStatsWriteToFile);
  });
  AnswerComment("second");
  EXPECT_EQ(StatsDialog(b, rb.Main()), -1);
  EXPECT_NE(list.find("OUTPUT FILE\tstats.csv\n"), std::string::npos) << list;
  const std::string second = FileText(kStatsFile);
  // The earlier bytes stay as they were and the new row follows directly, without a second
  // heading.
  ASSERT_EQ(second.substr(0, first.size()), first);
  EXPECT_EQ(second.substr(first.size(), 16), "2,10,1.0900E+02,");
  EXPECT_EQ(second.substr(second.size() - 18), "\"x.ktq\",\"second\"\r\n");
  EXPECT_EQ(b.Statistics.StatsFilePosition, second.size());
}

TEST_F(StatsDialogTest, TheTextLayoutAndABlankSeparator) {
  b.View.SelectedStrip = -1;
  // This parameter byte changes the separator from a comma to a blank.
  b.Params.Image[773] = 1;
  ChooseStatisticsFile(kStatsFile, true);
  AnswerComment("");
  StatsDialog(b, rb.Main());
  const std::string text = FileText(kStatsFile);
  // The two blanks after a title are the separator and the layout's own padding.
  EXPECT_EQ(text.substr(0, 33), "\"CH\"  \"# POINTS\"  \"MEAN\"   \"UNIT\"");
  EXPECT_NE(text.find("\r\n  1         10  3.2500E+00 \"Volt\"  1.5138E+00"), std::string::npos) << text;
}

TEST_F(StatsDialogTest, CancelledChoicesWriteNothing) {
  b.View.SelectedStrip = -1;
  // Cancels the file dialog, so no file is opened and no comment is asked for; the result is -1
  // all the same.
  fm::dialog_answer_next(IDCANCEL);
  EXPECT_EQ(StatsDialog(b, rb.Main()), -1);
  EXPECT_FALSE(b.Statistics.StatsFileOpen);

  ChooseStatisticsFile(kStatsFile);
  fm::win::dialog_script_next(kCommentBox, [](HWND d) { fm::dialog::press(d, IDCANCEL); });
  EXPECT_EQ(StatsDialog(b, rb.Main()), -1);
  // The heading is written before the comment is asked for, so cancelling the comment leaves a
  // file with just that line.
  const std::string heading = FileText(kStatsFile);
  EXPECT_EQ(heading.find("\r\n"), heading.size() - 2);  // the heading only

  // Write to File whose comment is cancelled ends the dialog without a row.
  b.View.SelectedStrip = 0;
  // The file from the step above is still open, which is why Write to File can be pressed here.
  fm::win::dialog_script_next(kStatsBox, [](HWND d) { fm::dialog::press(d, kStatsWriteToFile); });
  fm::win::dialog_script_next(kCommentBox, [](HWND d) { fm::dialog::press(d, IDCANCEL); });
  EXPECT_EQ(StatsDialog(b, rb.Main()), -1);
  EXPECT_EQ(FileText(kStatsFile), heading);
}

TEST_F(StatsDialogTest, WithoutTheHistogramMedianAndSkewnessAreMissing) {
  std::string list;
  fm::win::dialog_script_next(kStatsBox, [&](HWND d) {
    list = ListText(d);
    fm::dialog::press(d, IDCANCEL);
  });
  {
    // Makes the histogram's allocation fail. The block ends the failure as soon as the dialog has
    // closed.
    fm::AllocationFailure failure(0, 1);
    StatsDialog(b, rb.Main());
  }
  // The star is padded to the eleven characters of a normal number, and the last list line
  // explains it. Statistics that need only the sums, such as the mean, are still shown.
  EXPECT_NE(list.find("MEDIAN\t*          \n"), std::string::npos) << list;
  EXPECT_NE(list.find("SKEWNESS\t*          \n"), std::string::npos) << list;
  EXPECT_NE(list.find("MEAN\t 3.2500E 00\n"), std::string::npos) << list;
  EXPECT_EQ(list.substr(list.size() - 51), "FILE\tx.ktq\n* MEDIAN and SKEWNESS need more memory.\n");
}

TEST_F(StatsDialogTest, ALongFileNameLeavesNoRoomForAComment) {
  const std::string name = "C:\\data\\" + std::string(90, 'n') + ".ktq";
  b.View.SelectedStrip = -1;
  // Only the name shown in the row changes; the samples still come from the recording opened in
  // Start. The 94 characters of the name use up the room that the comment would have.
  b.File.DataFileName = name;
  ChooseStatisticsFile(kStatsFile);
  // The limit is 0, never negative: nothing typed gets through, converted or not.
  AnswerComment("\xC3\xA9tude");
  StatsDialog(b, rb.Main());
  const std::string text = FileText(kStatsFile);
  EXPECT_NE(text.find("\"" + std::string(90, 'n') + ".ktq\",\"\"\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestraex
