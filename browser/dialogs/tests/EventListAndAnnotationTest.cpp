// The event-mark list (lines, selection, target, clipboard) and the annotation editor's rewrites of the file's
// tail, checked byte for byte.
#include "browser/dialogs/AnnotationDialog.h"
#include "browser/dialogs/EventListDialog.h"

#include "browser/commands/PlaybackCommand.h"
#include "browser/files/MarkCache.h"
#include "browser/interaction/ChannelAssignment.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/OldHeaderBuilder.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "recorder/kestra/ByteOrder.h"

#include <gtest/gtest.h>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;

void Press(HWND d, int id) { testing::PressDialogButton(d, id); }

// 1000 scans of 0.01 s from StartTime 1000000000, two channels annotated "a" and "bb"; marks at scan 100
// (stamped 30 s after the start), 500, and 800 with the comment "hello".
KestraFixture MarkedFile() {
  // The stamp on the first mark disagrees with its place on purpose: scan 100 lies 1 s into the
  // data but is stamped 30 s after the start. The listed clock times show which of the two is
  // used.
  KestraFixture f(254, 2);
  f.withScans(1000);
  f.header().StartTime = 1000000000;
  f.header().SampleInterval = 0.01;
  f.header().StripCount = 2;
  f.header().StripChannels[0] = 0;
  f.header().StripChannels[1] = 1;
  f.withMark(100, 30).withMark(500).withMark(800, std::nullopt, "hello");
  f.withAnnotations({"a", "bb"});
  return f;
}

class MarkDialogTest : public ::testing::Test {
 protected:
  // Each test passes its own file, so this is an ordinary method and not SetUp. It must run before
  // b() is used, since it creates the browser.
  void Show(const KestraFixture& f) {
    setenv("TZ", "UTC", 1);
    tzset();
    testing::AnswerMessageBoxesWithDefault();
    shown = std::make_unique<ShownFile>(f, 1000, 480);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();
    testing::MessagesSince(seen);
  }
  Browser& b() { return shown->b; }
  // Positions are kept in words, one per channel and scan, so scan 500 of two channels is word
  // 1000.
  void CursorAt(std::int64_t scan) { b().View.CursorWord = scan * b().File.ChannelCount; }
  void MarkerAt(std::int64_t scan) {
    b().View.TimeMarkerOn = true;
    b().View.TimeMarkerWord = scan * b().File.ChannelCount;
  }
  // The list is built afresh on each call, so a change to the time marker shows in the next call's
  // lines.
  std::vector<std::string> Lines() {
    EventList list;
    EXPECT_TRUE(BuildEventList(b(), list));
    std::vector<std::string> lines;
    for (int i = 0; i < static_cast<int>(list.Items.size()); ++i) lines.push_back(FormatEventLine(b(), list, i));
    return lines;
  }
  std::unique_ptr<ShownFile> shown;
  std::size_t seen = 0;
};

TEST_F(MarkDialogTest, TrailerMarksListTheirTimesDatesAndComments) {
  Show(MarkedFile());
  // The marker at scan 300 is the zero of the TM column: the mark at 1.00 s reads 1.00 - 3.00 =
  // -2.00.
  MarkerAt(300);
  EXPECT_EQ(EventHeading(b(), true), "Event #   TBF        TM      %EOF   DATE     TIME     COMMENT");
  // Times with the decimals of 0.01 s scans.
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The clock column counts from the stamp: 01:46:40 plus 30 s is 01:47:10. The next marks carry
  // no stamp and add their distance in scans, 400 scans or 4 s for the second and 700 or 7 s for
  // the third.
  EXPECT_EQ(lines[0], "    1*      1.00      -2.00  10.0 09-09-01 01:47:10");
  EXPECT_EQ(lines[1], "    2       5.00       2.00  50.0 09-09-01 01:47:14");
  EXPECT_EQ(lines[2], "    3       8.00       5.00  80.0 09-09-01 01:47:17 hello");
  // Without the time marker the TM column goes in trailer mode.
  b().View.TimeMarkerOn = false;
  EXPECT_EQ(EventHeading(b(), true), "Event #   TBF     %EOF   DATE     TIME     COMMENT");
  EXPECT_EQ(Lines()[0], "    1*      1.00  10.0 09-09-01 01:47:10");
}

// The line chosen is the last mark at or before the cursor: 500 is on the second mark, 499 still
// belongs to the first. A cursor ahead of all marks, at 20, takes the first line too.
TEST_F(MarkDialogTest, TheCursorChoosesTheLineAndOkTheTarget) {
  Show(MarkedFile());
  struct Case {
    std::int64_t cursor;
    int selected;
  } cases[] = {{500, 1}, {499, 0}, {20, 0}, {999, 2}};
  for (const Case& c : cases) {
    CursorAt(c.cursor);
    int selected = -1;
    std::string time;
    fm::win::dialog_script_next(kEventBox, [&](HWND d) {
      selected = static_cast<int>(SendDlgItemMessage(d, kEventList, LB_GETCURSEL, 0, 0));
      char text[64];
      GetDlgItemText(d, kEventCursorTime, text, sizeof text);
      time = text;
      // Cancel ends each round with result 0, so no case moves the cursor for the next.
      Press(d, IDCANCEL);
    });
    EXPECT_EQ(EventListDialog(b(), b().MainWindow), 0);
    EXPECT_EQ(selected, c.selected) << c.cursor;
  }
  // 999 scans from the stamp at 100: 30 s + 8 whole seconds.
  CursorAt(500);
  fm::win::dialog_script_next(kEventBox, [](HWND d) {
    SendDlgItemMessage(d, kEventList, LB_SETCURSEL, 2, 0);
    Press(d, IDOK);
  });
  PlaybackCommand(b(), b().MainWindow, 304);
  EXPECT_EQ(b().Results.TargetScan, 800);
  // Scan 800 of two channels is word 1600; the command has moved the cursor to the mark as well as
  // setting the target.
  EXPECT_EQ(b().View.CursorWord, 1600);
}

TEST_F(MarkDialogTest, NoMarksGiveAnEmptyListAndNoTarget) {
  KestraFixture f(254, 2);
  f.withScans(1000);
  Show(f);
  int count = -1;
  // A value no mark could give, set beforehand, shows that OK on an empty list leaves the target
  // alone.
  b().Results.TargetScan = 7;
  fm::win::dialog_script_next(kEventBox, [&](HWND d) {
    count = static_cast<int>(SendDlgItemMessage(d, kEventList, LB_GETCOUNT, 0, 0));
    Press(d, IDOK);
  });
  EXPECT_EQ(EventListDialog(b(), b().MainWindow), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(b().Results.TargetScan, 7);
}

TEST_F(MarkDialogTest, ToClipboardHandsOverTheLinesAsOemText) {
  Show(MarkedFile());
  MarkerAt(300);
  // The first press meets a clipboard held elsewhere and only gives the message. The script then
  // frees it, and the second press in the same dialog goes through.
  fm::win::set_clipboard_busy(true);
  fm::win::dialog_script_next(kEventBox, [](HWND d) {
    Press(d, kEventToClipboard);
    fm::win::set_clipboard_busy(false);
    Press(d, kEventToClipboard);
    Press(d, IDCANCEL);
  });
  EventListDialog(b(), b().MainWindow);
  EXPECT_EQ(testing::MessagesSince(seen), "Another window already has clipboard open.\n");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_OEMTEXT);
  ASSERT_NE(data, nullptr);
  // The text is copied with the block's full size, so the closing zero byte is compared too. The
  // copy is made before CloseClipboard because the handle belongs to the clipboard.
  const std::string text(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
  GlobalUnlock(data);
  CloseClipboard();
  // Every line ends in CR LF, the last one included, and a single zero byte closes the text. It is
  // added as a character, since a zero inside a literal would end the string there.
  const std::string expected = std::string("    1*      1.00      -2.00  10.0 09-09-01 01:47:10\r\n") +
                               "    2       5.00       2.00  50.0 09-09-01 01:47:14\r\n" +
                               "    3       8.00       5.00  80.0 09-09-01 01:47:17 hello\r\n" + '\0';
  EXPECT_EQ(text, expected);
}

TEST(EventListOldHeader, ItsMarkTableWithTheTmColumnAndNoDate) {
  testing::RunningBrowser rb;
  testing::OldHeaderBuilder old(2);
  // Marks are stored as word positions. 2000 - 600 = 1400 words is 700 scans of two channels, the
  // distance between scans 11 and 711.
  old.withWord2(13).withScans(1001).withMarkWord(0, 600).withMarkWord(1, 2000);  // scans 11 and 711
  testing::WriteWindowsFile(testing::kDataFile, old.build());
  ASSERT_TRUE(rb.Start());
  rb.Loop();
  Browser& b = rb.b;
  ASSERT_FALSE(b.File.CurrentHeader);
  EventList list;
  ASSERT_TRUE(BuildEventList(b, list));
  EXPECT_FALSE(list.TrailerMode);
  ASSERT_EQ(list.Items.size(), 2u);
  // The list holds the stored word position doubled: 600 becomes 1200.
  EXPECT_EQ(list.Items[0], 1200);
  EXPECT_EQ(EventHeading(b, false), "Event #   TBF        TM      %EOF");
  // With no time marker the TM column stays and shows two stars, unlike trailer mode, which drops
  // it. Scan 11 of 1001 is 1.1 percent.
  EXPECT_EQ(FormatEventLine(b, list, 0), "    1         .4     **       1.1");
  b.View.TimeMarkerOn = true;
  b.View.TimeMarkerWord = 11 * 2;
  // The marker sits on the first mark, so TM covers the 700 scans between them: 28.0 s, which is
  // 0.04 s a scan.
  EXPECT_EQ(FormatEventLine(b, list, 1), "    2       28.4       28.0  71.0");
}

// The file's tail (trailer, annotations, comments) after an edit of channel `channel`'s text.
class AnnotationTest : public MarkDialogTest {
 protected:
  void SetUp() override { Show(MarkedFile()); }
  std::vector<std::uint8_t> File() { return testing::ReadWindowsFile(testing::kDataFile); }
  // Types `text` for the channel and presses OK; the dialog's result.
  int Edit(int channel, const std::string& text) {
    fm::win::dialog_script_next(kAnnotationBox, [=](HWND d) {
      SendDlgItemMessage(d, kAnnotationList, LB_SETCURSEL, static_cast<WPARAM>(channel), 0);
      // LB_SETCURSEL changes the selection without notifying the dialog, so the script sends the
      // notice itself. Without it the text typed next would not be tied to the chosen channel.
      SendMessage(d, WM_COMMAND, MAKEWPARAM(kAnnotationList, LBN_SELCHANGE), 0);
      fm::dialog::set_text(d, kAnnotationEdit, text);
      Press(d, IDOK);
    });
    PlaybackCommand(b(), b().MainWindow, 210);
    // This is the number of scripts still waiting, 0 once the dialog has opened and used its
    // script.
    return static_cast<int>(fm::win::dialog_scripts_pending());
  }
  std::uint64_t DataEnd() { return b().File.DataFileEnd; }
};

TEST_F(AnnotationTest, TheSameLengthRewritesOnlyTheBlock) {
  std::vector<std::uint8_t> expected = File();
  // The annotations come straight after the trailer, so the first channel's text begins here.
  // Changing that one byte in the old image gives the whole file expected after the edit.
  const std::size_t block = DataEnd() + b().Header.TrailerByteCount;
  ASSERT_EQ(expected[block], 'a');
  expected[block] = 'z';
  Edit(0, "z");
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(ChannelAnnotations(b()), (std::vector<std::string>{"z", "bb"}));
}

// The block holds each text with a closing zero. "a" and "bb" take 5 bytes, "abc" and "bb" take 7,
// so the file grows by 2 and the count at byte 16 of the header becomes 7.
TEST_F(AnnotationTest, ALongerTextMovesTheCommentsAndTheirReferences) {
  const std::vector<std::uint8_t> before = File();
  const std::uint32_t trailerBytes = b().Header.TrailerByteCount;
  Edit(0, "abc");
  const std::vector<std::uint8_t> after = File();
  EXPECT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(kestra::le::u16(&after[16]), 7);
  EXPECT_EQ(b().Header.AnnotationByteCount, 7);
  // Every reference 2 further on, the marks as they were.
  for (std::size_t i = 0; i < trailerBytes; i += 4) {
    const std::int32_t was = kestra::le::i32(&before[DataEnd() + i]), is = kestra::le::i32(&after[DataEnd() + i]);
    EXPECT_EQ(is, was <= -1000 ? was + 2 : was) << i;
  }
  const std::size_t block = DataEnd() + trailerBytes;
  // The length is given because the texts contain zero bytes, at which a plain literal would stop.
  EXPECT_EQ(std::string(after.begin() + static_cast<long>(block), after.begin() + static_cast<long>(block) + 7),
            std::string("abc\0bb\0", 7));
  // The comment still found through the mark cache's reader.
  EventList list;
  ASSERT_TRUE(BuildEventList(b(), list));
  EXPECT_NE(FormatEventLine(b(), list, 2).find(" hello"), std::string::npos);
  StepMarksForward(b(), 13);
  bool found = false;
  // Which slot receives the mark is not fixed here, so all twelve are looked through for scan 800
  // with a comment attached.
  for (int k = 0; k < 12; ++k) found |= MarkSlotAt(b(), k).Scan == 800 && MarkSlotAt(b(), k).Comment >= 0;
  EXPECT_TRUE(found);
}

// Shortening "bb" to "b" takes the block from 5 bytes to 4. The file must still end exactly with
// the comment and its zero, so the comment has moved down and no old byte is left behind it.
TEST_F(AnnotationTest, AShorterTextCutsTheFile) {
  const std::vector<std::uint8_t> before = File();
  Edit(1, "b");
  const std::vector<std::uint8_t> after = File();
  EXPECT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(kestra::le::u16(&after[16]), 4);
  EXPECT_EQ(std::string(after.end() - 6, after.end()), std::string("hello\0", 6));
  EXPECT_EQ(ChannelAnnotations(b()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AnnotationTest, UnchangedOkWritesNothingAndTheFieldTakes39Characters) {
  const std::vector<std::uint8_t> before = File();
  LRESULT limit = 0;
  // This script types nothing, unlike Edit, so that OK meets an untouched dialog.
  fm::win::dialog_script_next(kAnnotationBox, [&](HWND d) {
    limit = SendDlgItemMessage(d, kAnnotationEdit, EM_GETLIMITTEXT, 0, 0);
    Press(d, IDOK);
  });
  PlaybackCommand(b(), b().MainWindow, 210);
  EXPECT_EQ(fm::win::dialog_scripts_pending(), 0u);
  EXPECT_EQ(limit, 39);
  EXPECT_EQ(File(), before);
  // Of 45 characters only the first 39 reach the annotation, in line with the limit read above.
  Edit(0, std::string(45, 'x'));
  EXPECT_EQ(ChannelAnnotations(b())[0], std::string(39, 'x'));
}

}  // namespace
}  // namespace kestraex
