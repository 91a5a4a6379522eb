// Printing: the Print dialog's choices, the continuous printout on the test printer (pages, text, call log),
// its failures, and the window pictures.
#include "browser/printing/ContinuousPrint.h"
#include "browser/printing/PrintDialog.h"
#include "browser/printing/WindowPicture.h"

#include "browser/commands/PlaybackCommand.h"
#include "browser/dialogs/CommentDialog.h"
#include "browser/dialogs/DialogFields.h"
#include "browser/state/Browser.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Printer.h"
#include "platform/gdi/Text.h"
#include "platform/win/Dialog.h"
#include "platform/win/Input.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <set>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

void Press(HWND d, int id) { testing::PressDialogButton(d, id); }

// Turns a call log into one string, so that a test compares calls and their order in a single
// check. An empty log gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : ", ") + l;
  return out;
}

// Every expected text is eight characters wide, padded on the left. 123456789 needs nine digits
// and so turns to the exponent form, while 12345678 just fits. 1234.5678 asks for seven decimals
// but has room for three, giving 1234.568. 75.5 seconds read as 1:15.5, and -0.25 loses its
// leading zero.
TEST(TimeLabels, EightCharacters) {
  struct Case {
    double value;
    bool minutes;
    int decimals;
    const char* text;
  } cases[] = {
      {.05, false, 3, "    .050"},     {123456789, false, 3, "1.235E08"}, {75.5, true, 3, "  1:15.5"},
      {-75.5, true, 3, " -1:15.5"},     {0, true, 3, "  0:00.0"},      {12345678, false, 3, "12345678"},
      {1234.5678, false, 7, "1234.568"}, {-0.25, false, 2, "    -.25"},  {3, false, 0, "       3"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeLabelText(c.value, c.minutes, c.decimals), c.text) << c.value;
}

// The wide picture is bound by the page's width. The tall one is bound by its height: 2400 * 1000
// exceeds 3150 * 500, so the width becomes 500 * 3150 / 1000 = 1575.
TEST(PicturePlacementRule, BestFitKeepsTheAspectRatioStretchFillsThePage) {
  const RECT wide = PicturePlacement(1000, 500, 2400, 3150, false);
  EXPECT_EQ(wide.right, 2400);
  EXPECT_EQ(wide.bottom, 1200);
  const RECT tall = PicturePlacement(500, 1000, 2400, 3150, false);
  EXPECT_EQ(tall.right, 1575);
  EXPECT_EQ(tall.bottom, 3150);
  const RECT full = PicturePlacement(500, 1000, 2400, 3150, true);
  EXPECT_EQ(full.right, 2400);
  EXPECT_EQ(full.bottom, 3150);
}

// Three channels in three strips showing 2, 0 and 1; 1000 scans of a ramp on every channel.
KestraFixture ThreeStrips(int scans = 1000) {
  KestraFixture f(254, 3);
  f.withScans(static_cast<std::uint64_t>(scans), [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    // The ramp climbs by 20 a scan from -4000 to 3980 and starts again every 400 scans. The 100
    // added per channel keeps the three traces apart.
    return Unmarked(static_cast<int>(s % 400) * 20 - 4000 + 100 * ch, ch);
  });
  kestra::TavisHeader& h = f.header();
  // The strips are deliberately not in channel order, so a printout that ignored the slots would
  // put the wrong channel in a lane.
  h.StripCount = 3;
  h.StripChannels[0] = 2;
  h.StripChannels[1] = 0;
  h.StripChannels[2] = 1;
  return f;
}

// The physical height is larger than the printable one, which makes this a cut-sheet printer. The
// single device font, 25 dots wide, is what the tests work out label widths from.
fm::gdi::PrinterSettings TestPrinter() {
  fm::gdi::PrinterSettings p;
  p.dpi = 300;
  p.width = 2400;
  p.height = 3150;
  p.physical_height = 3300;
  p.device_fonts = {{"Printer", 25, 50}};
  return p;
}

// A test calls Show first, since the browser exists only from then on, then Span to set the cursor
// and the marker, then Print.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes answer themselves, so a reported failure does not leave a test waiting.
    testing::AnswerMessageBoxesWithDefault();
    fm::gdi::set_printer(TestPrinter());
  }
  void Show(const KestraFixture& f) {
    shown = std::make_unique<ShownFile>(f, 1000, 480);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();
    // The result is dropped: texts shown during start-up are no part of what a test checks later.
    testing::MessagesSince(seen);
    // Known settings for every test. The zoom of 3 is what the row test counts on, and the comment
    // is looked for in the title block.
    PrintSettings& p = b().Results.Print;
    p.TbfOnLeft = p.TbrOnRight = true;
    p.TimeZoom = 3;
    p.HardCopyComment = "a comment";
  }
  Browser& b() { return shown->b; }
  // The span from scan `from` to scan `to`, the time marker at the second.
  void Span(std::int64_t cursor, std::int64_t marker) {
    // Positions are kept in words, one per channel and scan: scan 999 of three channels is word
    // 2997.
    b().View.CursorWord = cursor * b().File.ChannelCount;
    b().View.TimeMarkerOn = true;
    b().View.TimeMarkerWord = marker * b().File.ChannelCount;
  }
  // Calls the printout directly, without the dialog or the error report, so the message id itself
  // can be checked. The name given here is the one the log shows after StartDoc.
  int Print() {
    DWORD code = 0;
    const int r = PrintContinuous(b(), "x.ktq", code);
    lastCode = code;
    return r;
  }
  std::string Messages() { return testing::MessagesSince(seen); }
  std::unique_ptr<ShownFile> shown;
  std::size_t seen = 0;
  DWORD lastCode = 0;
};

TEST_F(PrintTest, TheDialogFallsBackAndRefusesABadZoom) {
  Show(ThreeStrips());
  b().View.TimeMarkerOn = false;
  b().Results.Print.PrintWhat = 3;
  // The flags start with the opposite of what is expected, so the test also fails if the script
  // does not run.
  bool continuousEnabled = true, entireChosen = false;
  // The script is queued before the call because PrintDialog does not return until its box is
  // closed.
  fm::win::dialog_script_next(kPrintBox, [&](HWND d) {
    continuousEnabled = IsWindowEnabled(GetDlgItem(d, kPrintContinuous));
    entireChosen = IsDlgButtonChecked(d, kPrintEntire) == BST_CHECKED;
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(PrintDialog(b(), b().MainWindow), 0);
  EXPECT_FALSE(continuousEnabled);
  EXPECT_TRUE(entireChosen);

  // The second fallback: a stored rectangle without a selection becomes the client area, and OK
  // then stores that as choice 1.
  b().Results.Print.PrintWhat = 2;
  b().Input.SelectionShown = false;
  bool rectangleEnabled = true, excludingChosen = false;
  std::vector<bool> focusOnZoom;
  fm::win::dialog_script_next(kPrintBox, [&](HWND d) {
    rectangleEnabled = IsWindowEnabled(GetDlgItem(d, kPrintRectangle));
    excludingChosen = IsDlgButtonChecked(d, kPrintExcluding) == BST_CHECKED;
    // One value for each way to be refused: below 1, empty, and without digits. The box stays open
    // after each, so the same run can go on to a valid 4.
    for (const char* zoom : {"0", "", "x"}) {
      fm::dialog::set_text(d, kPrintZoom, zoom);
      Press(d, IDOK);
      focusOnZoom.push_back(GetFocus() == GetDlgItem(d, kPrintZoom));
    }
    fm::dialog::set_text(d, kPrintZoom, "4");
    Press(d, IDOK);
  });
  EXPECT_EQ(PrintDialog(b(), b().MainWindow), 1);
  EXPECT_FALSE(rectangleEnabled);
  EXPECT_TRUE(excludingChosen);
  EXPECT_EQ(Messages(), "Value is invalid.\nValue is invalid.\nValue is invalid.\n");
  EXPECT_EQ(focusOnZoom, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(b().Results.Print.TimeZoom, 4);
  EXPECT_EQ(b().Results.Print.PrintWhat, 1);
}

TEST_F(PrintTest, AContinuousPrintoutHasItsTitleLanesAndPages) {
  Show(ThreeStrips());
  b().View.GridsOn = false;
  Span(0, 999);
  fm::gdi::start_text_recording();
  ASSERT_EQ(Print(), 0);
  fm::gdi::stop_text_recording();
  const auto& log = fm::gdi::printer_log();
  const std::size_t pages = fm::gdi::printed_pages().size();
  ASSERT_GE(pages, 2u);
  // Every page must have its own StartPage and EndPage, all inside one document.
  std::string expected = "SetAbortProc, StartDoc x.ktq";
  for (std::size_t i = 0; i < pages; ++i) expected += ", StartPage, EndPage";
  EXPECT_EQ(Joined(log), expected + ", EndDoc");

  std::string text;
  int laneThreeX = -1;
  for (const auto& t : fm::gdi::recorded_text()) {
    text += t.text + "\n";
    // Channel 2 is labelled 3, as labels count from one. The first match is kept, since the same
    // text may be drawn again further on.
    if (t.text == "3" && laneThreeX < 0) laneThreeX = t.x;
  }
  for (const char* part : {"KESTRA HARD COPY\n", "DATA FILE: C:\\data\\x.ktq", "COMMENT:\n", "a comment\n",
                           "COMPRESSION: 1\n", "Channel\n", "-Full Scale\n", "Baseline\n", "+Full Scale\n", "Unit\n",
                           "User Annotation\n", "   TBF  \n", "   TBR  \n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // Strip 1's channel (3) sits over the rightmost of three lanes.
  const int label = 8 * 25;
  // Eight characters of 25 dots at each side leave 2000 dots. Less one for the closing line, that
  // makes three lanes of 666. The rightmost lane's middle is 200 + 1332 + 333 = 1865. Adding 12 to
  // the text's left edge gives the middle of one character, and the tolerance is about half a
  // character.
  const int laneWidth = ((2400 - 2 * label) - 1) / 3;
  EXPECT_NEAR(laneThreeX + 12, label + 2 * laneWidth + laneWidth / 2, 13);

  // The same span with the cursor after the marker prints the same pages.
  std::vector<std::unique_ptr<fm::gdi::Surface>> first;
  // The pages are cloned because the next printout replaces them.
  for (const auto& p : fm::gdi::printed_pages()) first.push_back(p->clone());
  // The span is the same whichever end the cursor is at, so not a single dot may differ.
  Span(999, 0);
  ASSERT_EQ(Print(), 0);
  ASSERT_EQ(fm::gdi::printed_pages().size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    const auto& a = *first[i];
    const auto& c = *fm::gdi::printed_pages()[i];
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) differing += a.get(x, y) != c.get(x, y);
    EXPECT_EQ(differing, 0) << "page " << i;
  }
  // The printout must leave the screen's state as it found it.
  EXPECT_TRUE(b().View.TimeMarkerOn);
  EXPECT_EQ(b().Screen.OutputMode, 0);
}

// The rows of a page in the chart area as text, one character per lane dot span: '#' where any ink is.
std::vector<std::string> ChartRows(const fm::gdi::Surface& page, int x0, int x1) {
  // Row y of the result is row y of the page, from x0 up to but not including x1. A dot value of 0
  // is black, which counts as ink.
  std::vector<std::string> rows;
  for (int y = 0; y < page.height(); ++y) {
    std::string row;
    for (int x = x0; x < x1; ++x) row += page.get(x, y) == 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Checks the vertical layout through the ink alone: where page two's marker line lies, that rows
// repeat by the zoom factor, and how a continuous form differs from cut sheets.
TEST_F(PrintTest, EachColumnTakesZoomRowsAndPageTwoStartsAsTheSheetAsks) {
  Show(ThreeStrips());
  b().View.GridsOn = false;
  Span(0, 999);
  ASSERT_EQ(Print(), 0);
  ASSERT_GE(fm::gdi::printed_pages().size(), 2u);
  const int label = 8 * 25;
  const std::vector<std::string> rows = ChartRows(*fm::gdi::printed_pages()[1], label, 2400 - label);
  // A cut sheet: the page begins with the column header and the marker line, rows after them.
  const int laneWidth = ((2400 - 2 * label) - 1) / 3;
  const int chart = laneWidth * 3 + 1;
  // The marker line is the first row inked without a gap across a stretch near the middle of the
  // chart. With a chart 1999 dots wide, that stretch starts at 874 + 30 = 904 and is 249 - 60 =
  // 189 dots long.
  int marker = -1;
  for (int y = 0; y < 200 && marker < 0; ++y) {
    const std::string mid = rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(chart * 7 / 16 + 30),
                                                                     static_cast<std::size_t>(chart / 8 - 60));
    if (mid.find('.') == std::string::npos) marker = y;
  }
  // Above row 0 there would be no room for the column header.
  EXPECT_GT(marker, 0);
  // Rows in threes: a row differs from the next only at a column's end, so every change falls on one phase.
  int first = marker + 40;  // past the marker's triangles
  // With a zoom of 3 each column of data fills three equal rows. Changes between neighbouring rows
  // then all have the same remainder modulo 3, and the set ends up with one member.
  std::set<int> phases;
  int triples = 0;
  for (int y = first; y < first + 1500; ++y)
    if (rows[static_cast<std::size_t>(y)] != rows[static_cast<std::size_t>(y + 1)]) {
      phases.insert(y % 3);
      ++triples;
    }
  EXPECT_EQ(phases.size(), 1u);
  // Guards against a blank or constant page, which would have few changes or none and prove
  // nothing about the rows.
  EXPECT_GT(triples, 100);

  // A continuous form: page 2 goes on with rows at its very top.
  fm::gdi::PrinterSettings continuous = TestPrinter();
  // Equal physical and printable heights are what PrintLayout takes for a continuous form.
  continuous.physical_height = continuous.height;
  fm::gdi::set_printer(continuous);
  ASSERT_EQ(Print(), 0);
  ASSERT_GE(fm::gdi::printed_pages().size(), 2u);
  const std::vector<std::string> top = ChartRows(*fm::gdi::printed_pages()[1], label, 2400 - label);
  // Ink in the very first row shows that the chart runs on across the fold without a new header.
  EXPECT_NE(top[0].find('#'), std::string::npos);
}

TEST_F(PrintTest, TheNarrowestDeviceFontAboveThreeFifthsLabels) {
  Show(ThreeStrips(50));
  fm::gdi::PrinterSettings p = TestPrinter();
  // Three fifths of the 25-dot character width is 15. Tiny, at 12, falls below that, Wide is
  // broader than the normal font, and Narrow, at 20, is left as the choice.
  p.device_fonts = {{"Printer", 25, 50}, {"Wide", 30, 50}, {"Narrow", 20, 40}, {"Tiny", 12, 30}};
  fm::gdi::set_printer(p);
  Span(0, 40);
  // Prints once and returns the face the TBF label was drawn in. If no such label was drawn,
  // "none" makes the comparison fail with a readable text.
  auto labelFace = [&] {
    fm::gdi::start_text_recording();
    EXPECT_EQ(Print(), 0);
    fm::gdi::stop_text_recording();
    for (const auto& t : fm::gdi::recorded_text())
      if (t.text == "   TBF  ") return t.face;
    return std::string("none");
  };
  // With the option at 1 the labels take the narrow font, at 0 they stay in the printer's own.
  b().Params.Image[param::PrintingOption] = 1;
  EXPECT_EQ(labelFace(), "Narrow");
  b().Params.Image[param::PrintingOption] = 0;
  EXPECT_EQ(labelFace(), "Printer");
}

// Each case lets one printer call fail and checks the message id, the calls made up to then, and
// that window, box, marker and reader position are back as before. The failed EndPage is the case
// whose log ends with AbortDoc.
TEST_F(PrintTest, FailuresGiveTheirMessageAndPutEverythingBack) {
  Show(ThreeStrips(50));
  struct Case {
    const char* call;
    int result;
    const char* log;
  } cases[] = {
      {"SetAbortProc", 100, "SetAbortProc failed"},
      {"StartDoc", 99, "SetAbortProc, StartDoc x.ktq failed"},
      {"EndPage", 102, "SetAbortProc, StartDoc x.ktq, StartPage, EndPage failed, AbortDoc"},
      {"EndDoc", 103, "SetAbortProc, StartDoc x.ktq, StartPage, EndPage, EndDoc failed"},
  };
  for (const Case& c : cases) {
    fm::gdi::PrinterSettings p = TestPrinter();
    p.fail_call = c.call;
    // The log is emptied for each case, so it holds the calls of one printout.
    fm::gdi::reset_printer();
    fm::gdi::set_printer(p);
    Span(0, 40);
    // Kept for comparison, since a failed printout must leave the reader where it was.
    const std::int64_t reader = b().Screen.ReaderWord;
    EXPECT_EQ(Print(), c.result) << c.call;
    EXPECT_EQ(Joined(fm::gdi::printer_log()), c.log) << c.call;
    EXPECT_TRUE(IsWindowEnabled(b().MainWindow)) << c.call;
    // The box is looked up by its title. Finding none shows that it was destroyed on the failure
    // path too.
    EXPECT_EQ(FindWindow(nullptr, "Printing Window"), nullptr) << c.call;
    EXPECT_TRUE(b().View.TimeMarkerOn) << c.call;
    EXPECT_EQ(b().Screen.ReaderWord, reader) << c.call;
  }
  fm::gdi::PrinterSettings none = TestPrinter();
  // Without a printer there is no DC, so the result is 97 and no printer call is logged.
  none.installed = false;
  fm::gdi::reset_printer();
  fm::gdi::set_printer(none);
  EXPECT_EQ(Print(), 97);
  EXPECT_EQ(Joined(fm::gdi::printer_log()), "");
}

// Runs the whole path from the menu command: the Print box, the comment box, the printout that
// fails, and the message built from its result.
TEST_F(PrintTest, TheCommandShowsTheFailuresText) {
  Show(ThreeStrips(50));
  Span(0, 40);
  fm::gdi::PrinterSettings p = TestPrinter();
  p.fail_call = "StartDoc";
  fm::gdi::set_printer(p);
  b().Results.Print.PrintWhat = 3;
  fm::win::dialog_script_next(kPrintBox, [](HWND d) { Press(d, IDOK); });
  // The scripts are queued in the order the command opens its boxes.
  fm::win::dialog_script_next(kCommentBox, [](HWND d) {
    fm::dialog::set_text(d, kCommentEdit, "run 4");
    Press(d, IDOK);
  });
  PlaybackCommand(b(), b().MainWindow, 108);
  const std::string shown = Messages();
  // Only the start of the message is compared, as the system code after it may vary.
  EXPECT_EQ(shown.rfind("Printer: StartDoc failed! Code = ", 0), 0u) << shown;
  // The comment is stored when its box is answered, so it is kept although the printout failed.
  EXPECT_EQ(b().Results.Print.HardCopyComment, "run 4");
}

TEST_F(PrintTest, CancelInThePrintingBoxAbortsTheDocument) {
  Show(ThreeStrips());
  Span(0, 999);
  // Pressed while the printer works: the abort procedure keeps the messages (and this step) going.
  fm::input::at_ms(0, [] {
    if (HWND box = FindWindow(nullptr, "Printing Window")) Press(box, IDCANCEL);
  });
  // Cancelling is not a failure: the result is 0, no message appears, and the document is aborted,
  // not ended.
  EXPECT_EQ(Print(), 0);
  const std::string log = Joined(fm::gdi::printer_log());
  EXPECT_NE(log.find("AbortDoc"), std::string::npos) << log;
  EXPECT_EQ(log.find("EndDoc"), std::string::npos) << log;
  EXPECT_EQ(Messages(), "");
  EXPECT_TRUE(b().View.TimeMarkerOn);
  EXPECT_EQ(b().Screen.OutputMode, 0);
}

TEST_F(PrintTest, NoLaneIsRefused) {
  Show(ThreeStrips(50));
  // 200 is no channel of this three-channel file, so no strip has anything to show. The printout
  // is refused with 24 before the printer is touched.
  for (auto& ch : b().Header.StripChannels) ch = 200;
  Span(0, 40);
  EXPECT_EQ(Print(), 24);
  EXPECT_EQ(Joined(fm::gdi::printer_log()), "");
}

TEST_F(PrintTest, WindowPicturesAndTheirFailures) {
  Show(ThreeStrips(50));
  DWORD code = 0;
  // The entire window: its caption band across the top of the page, in the picture's proportions.
  ASSERT_EQ(PrintWindowPicture(b(), PictureKind::EntireWindow, false, code), 0);
  ASSERT_EQ(fm::gdi::printed_pages().size(), 1u);
  // The caption band: black at both ends of a row inside it (the title is written in white).
  auto inCaption = [](int x) { return fm::gdi::printed_pages()[0]->get(x, 30) == 0; };
  // Ink at both edges shows that the band spans all 2400 dots, so the picture was scaled to the
  // page's width.
  EXPECT_TRUE(inCaption(2));
  EXPECT_TRUE(inCaption(2399));
  // The picture code asks for bands and makes no page calls itself. The test printer logs the page
  // they add up to as StartPage and EndPage.
  EXPECT_EQ(Joined(fm::gdi::printer_log()), "SetAbortProc, StartDoc x.ktq, StartPage, EndPage, EndDoc");

  ASSERT_EQ(PrintWindowPicture(b(), PictureKind::ClientArea, false, code), 0);
  EXPECT_FALSE(inCaption(2));  // no caption band above the client area

  b().Input.SelectionShown = true;
  // A selection of 200 x 50 dots, printed with stretch on.
  b().Input.SelectionBox = RECT{100, 10, 300, 60};
  ASSERT_EQ(PrintWindowPicture(b(), PictureKind::Selection, true, code), 0);

  // A failed drawing call and a failed band each have their own message id, and both must leave
  // the main window enabled.
  for (const auto& [call, result] : {std::pair{"StretchDIBits", 98}, std::pair{"NEXTBAND", 101}}) {
    fm::gdi::PrinterSettings p = TestPrinter();
    p.fail_call = call;
    fm::gdi::set_printer(p);
    EXPECT_EQ(PrintWindowPicture(b(), PictureKind::EntireWindow, false, code), result) << call;
    EXPECT_TRUE(IsWindowEnabled(b().MainWindow));
  }
}

TEST_F(PrintTest, PrintSetupKeepsTheCopies) {
  Show(ThreeStrips(50));
  // The answer is queued first, because the set-up command waits for its dialog.
  fm::dialog_answer_next(fm::DialogAnswer{IDOK, "copies=2", 0}, "PDF Printer");
  PlaybackCommand(b(), b().MainWindow, 109);
  EXPECT_TRUE(b().Results.PrinterChosen);
  EXPECT_EQ(b().Results.PrinterCopies, 2);
  Span(0, 40);
  ASSERT_EQ(Print(), 0);
  const std::string log = Joined(fm::gdi::printer_log());
  // Two copies are two complete documents one after the other, while the abort procedure is
  // installed once for both.
  EXPECT_EQ(log, "SetAbortProc, StartDoc x.ktq, StartPage, EndPage, EndDoc, StartDoc x.ktq, StartPage, EndPage, EndDoc");
}

}  // namespace
}  // namespace kestraex
