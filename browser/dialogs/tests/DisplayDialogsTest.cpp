// The display and search dialogs: their rules as tables, then each dialog driven as a user would, through its
// command, with what it changed in the view, the header and the parameter file.
#include "browser/dialogs/AboutBox.h"
#include "browser/dialogs/DialogFields.h"
#include "browser/dialogs/DisplayDialogs.h"
#include "browser/dialogs/SearchDialogs.h"

#include "browser/commands/PlaybackCommand.h"
#include "browser/interaction/ChannelAssignment.h"
#include "browser/state/Browser.h"
#include "browser/testing/MachineFiles.h"
#include "browser/testing/RunningBrowser.h"
#include "browser/testing/ShownFile.h"
#include "browser/view/ViewUpdates.h"
#include "platform/gdi/Text.h"
#include "platform/win/Dialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestraex {
namespace {

using kestra::testing::KestraFixture;
using testing::ShownFile;
using testing::Unmarked;

// One code is worth 10/8192, about 0.00122, so at three decimals no two neighbouring codes show
// the same text: 819 codes make 0.99976 and show as 1.000, 820 make 1.00098 and show as 1.001.
constexpr double kSlope = 10.0 / 8192;

void Press(HWND d, int id) { testing::PressDialogButton(d, id); }
// CheckDlgButton changes the mark without notifying the dialog, so the press has to follow it. The
// mark is set first so that the new state is already there when the dialog handles the press.
void Toggle(HWND d, int id) {
  CheckDlgButton(d, id, IsDlgButtonChecked(d, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  Press(d, id);
}

// The expected scale is the full span of 20 divided by the span asked for, and the offset is the
// midpoint taken as a negative part of those 20. Limits of 10 and 0 give 20/10 = 2 and -5/20 =
// -0.25, while 10 and -10 give 1 and 0. A pair lying wholly above or below the range gets message
// 34 or 33, and turning the slope round does not swap the two.
TEST(DisplayLimitsRule, ScaleOffsetAndRefusals) {
  struct Case {
    double top, bottom, slope;
    int message;
    double scale, offset;
  } cases[] = {
      {10, 0, kSlope, 0, 2, -0.25},
      {5, 5, kSlope, 32, 0, 0},
      {10, 9.99, kSlope, 32, 0, 0},  // scale 2000, above the largest
      {30, 20, kSlope, 34, 0, 0},
      {-20, -30, kSlope, 33, 0, 0},
      {30, 20, -kSlope, 34, 0, 0},
      {-20, -30, -kSlope, 33, 0, 0},
      {10, -10, kSlope, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const LimitsOutcome r = DisplayLimitsFrom(c.top, c.bottom, c.slope, 0, 80);
    EXPECT_EQ(r.Message, c.message) << c.top << " " << c.bottom << " " << c.slope;
    // A refusal is judged by its message alone; the zeros in the refused rows are fillers and are
    // not compared.
    if (c.message != 0) continue;
    EXPECT_DOUBLE_EQ(r.Scale, c.scale);
    EXPECT_DOUBLE_EQ(r.Offset, c.offset);
  }
}

// Positive numbers compress and negative ones expand. A longer recording allows less expansion:
// 300000000 raises the floor from -10 to -7.
TEST(CompressionRule, ExpansionLimitAndRefusals) {
  EXPECT_EQ(ExpansionLimit(100000, 512), -10);
  EXPECT_EQ(ExpansionLimit(300000000, 512), -7);
  EXPECT_EQ(ExpansionLimit(0, 512), -10);  // a recording of no whole scan yet divides by nothing
  // With a largest compression of 50 and a floor of -10, the accepted numbers are -10 to -2 and 1
  // to 50. Both -1 and 0 fall in the gap between them and get the same message as -11.
  struct Case {
    std::int64_t n;
    int message;
    std::int64_t limit;
  } cases[] = {{-1, 338, -10}, {0, 338, -10}, {-11, 338, -10}, {-2, 0, 0}, {-10, 0, 0},
               {1, 0, 0},      {50, 0, 0},    {51, 35, 50}};
  for (const Case& c : cases) {
    std::int64_t limit = 0;
    EXPECT_EQ(CompressionRefusal(c.n, 50, -10, limit), c.message) << c.n;
    // On a refusal the limit is the bound that was broken, ready for the message text: -10 for the
    // expansion side, 50 for 51. It is not looked at when the number is accepted.
    if (c.message) {
      EXPECT_EQ(limit, c.limit) << c.n;
    }
  }
  // An expansion of 8 would pass the usual floor of -10, but this recording's own floor is -7, so
  // it is refused and -7 is the limit reported.
  std::int64_t limit = 0;
  EXPECT_EQ(CompressionRefusal(-8, 50, ExpansionLimit(300000000, 512), limit), 338);
  EXPECT_EQ(limit, -7);
}

// The limit is 16 channels side by side and 32 overlapped. Side by side the code is twice the
// count plus one, so 16 gives 33 and 0 gives 1. Overlapped, the count is first rounded up to a
// pair and then doubled, so 7 becomes 8 and gives 16. The lowest bit therefore tells the two
// layouts apart.
TEST(ScreenFormatRule, ChannelsAndOverlap) {
  struct Case {
    int n;
    bool overlapped;
    int message, code;
  } cases[] = {{7, true, 0, 16}, {17, false, 39, 0}, {-1, false, 38, 0}, {16, false, 0, 33},
               {32, true, 0, 64}, {33, true, 39, 0}, {0, false, 0, 1}};
  for (const Case& c : cases) {
    // Starting from -1, which no row expects, shows that an accepted count really sets the code.
    int code = -1;
    EXPECT_EQ(ScreenFormatRefusal(c.n, c.overlapped, code), c.message) << c.n;
    if (!c.message) {
      EXPECT_EQ(code, c.code) << c.n;
    }
  }
}

// Leading blanks are skipped and reading stops at the first character that cannot belong to the
// number, so "12.5abc" is 12.5. A text such as 1e999, too large for a double, gives 0 and not
// infinity, which keeps later arithmetic finite.
TEST(DialogNumbers, NonFiniteTextsReadAsNoNumber) {
  EXPECT_EQ(ReadNumber("12.5abc"), 12.5);
  EXPECT_EQ(ReadNumber("  -3e2"), -300);
  for (const char* text : {"inf", "-inf", "nan", "1e999", "abc", ""}) EXPECT_EQ(ReadNumber(text), 0) << text;
}

// A limit is compared with a code's value as shown to three decimals, not with its exact value.
// For .5 the lower code is 410, shown as 0.500, since 409 shows as 0.499. An empty limit stands
// for the end of the code range, -8192 or 8191, but both may not be empty. With a negative slope
// the ends change places: a lower limit of 1.000 becomes the highest code, -819.
TEST(SearchRule, LimitsBecomeTheCodesShownInside) {
  struct Case {
    const char *lower, *upper;
    double slope;
    int message, focus;
    std::int32_t low, high;
  } cases[] = {
      {"1.000", "", kSlope, 0, 0, 819, 8191},  // 819 shows as 1.000
      {"", "1.000", kSlope, 0, 0, -8192, 819},  // 820 shows as 1.001
      {"1.000", "", -kSlope, 0, 0, -8192, -819},
      {"-1", "1", kSlope, 0, 0, -819, 819},
      {"", "", kSlope, 272, kLowerLimit, 0, 0},
      {"abc", "", kSlope, 107, kLowerLimit, 0, 0},
      {"", "-0", kSlope, 107, kUpperLimit, 0, 0},  // reads 0 but looks like no number
      {"inf", "", kSlope, 107, kLowerLimit, 0, 0},
      {"", "nan", kSlope, 107, kUpperLimit, 0, 0},
      {"0", "", kSlope, 0, 0, 0, 8191},
      {".5", "", kSlope, 0, 0, 410, 8191},
      {"2", "1", kSlope, 137, kLowerLimit, 0, 0},
      {"11", "", kSlope, 273, kLowerLimit, 0, 0},
      {"", "-10.1", kSlope, 273, kUpperLimit, 0, 0},
      {"1.0001", "1.0004", kSlope, 137, kLowerLimit, 0, 0},  // no code shows between them
  };
  for (const Case& c : cases) {
    const SearchCodes r = SearchCodesFor(c.lower, c.upper, c.slope, 0, 3);
    EXPECT_EQ(r.Message, c.message) << c.lower << "|" << c.upper << "|" << c.slope;
    // A refusal is checked for the field that should get the focus, an acceptance for the pair of
    // codes; the other columns of the row are fillers.
    if (c.message) {
      EXPECT_EQ(r.Focus, c.focus) << c.lower << "|" << c.upper;
    } else {
      EXPECT_EQ(r.Low, c.low) << c.lower << "|" << c.upper << "|" << c.slope;
      EXPECT_EQ(r.High, c.high) << c.lower << "|" << c.upper << "|" << c.slope;
    }
  }
}

// Hours and minutes are required and seconds are optional. 13:05:07 is 13 × 3600 + 5 × 60 + 7 =
// 47107. Hours stop at 23, minutes and seconds at 59, and an hour alone is refused.
TEST(SearchRule, ClockTimes) {
  struct Case {
    const char* text;
    int seconds;  // -1: refused
  } cases[] = {{"13:05", 47100}, {"13:05:07", 47107}, {"0:00", 0}, {"23:59:59", 86399}, {"13", -1},
               {"24:00", -1},    {"12:60", -1},       {"1:2:60", -1}, {"", -1}};
  for (const Case& c : cases) {
    int s = -1;
    // The return value tells whether the text was a time, so midnight, which is 0 seconds, is not
    // mistaken for a refusal.
    EXPECT_EQ(ReadClockTime(c.text, s), c.seconds >= 0) << c.text;
    if (c.seconds >= 0) {
      EXPECT_EQ(s, c.seconds) << c.text;
    }
  }
}

// The first colour goes into the lowest four bits and the last into the highest, so 0, 5, 8, 2
// reads backwards as 0x2850.
TEST(PaletteRule, WordNibbles) { EXPECT_EQ(PaletteWord(0, 5, 8, 2), 0x2850); }

// A shown file of two channels of 1000 scans: channel 0 a ramp from -500, channel 1 digital-capable; slope
// 10/8192 (3 decimals), StartTime 1000000000, 0.01 s scans.
KestraFixture TwoChannels() {
  KestraFixture f(254, 2);
  // The ramp climbs two codes a scan, from -500 to 1498, so it only holds even codes; the range
  // search below depends on that.
  f.withScans(1000, [](std::uint64_t s, std::uint16_t ch) -> std::uint16_t {
    return Unmarked(ch == 0 ? static_cast<int>(s) * 2 - 500 : 0, ch);
  });
  kestra::TavisHeader& h = f.header();
  h.StripCount = 2;
  h.StripChannels[0] = 0;
  h.StripChannels[1] = 1;
  h.StartTime = 1000000000;
  h.SampleInterval = 0.01;
  for (int i = 0; i < 2; ++i) {
    h.Channels[static_cast<std::size_t>(i)].Slope = kSlope;
    h.Channels[static_cast<std::size_t>(i)].Intercept = 0;
    h.Channels[static_cast<std::size_t>(i)].DisplayScale = 1;
    h.Channels[static_cast<std::size_t>(i)].DisplayOffset = 0;
  }
  // Bit 0x2000 alone leaves the channel drawn as analog. The digital test expects 0x4000 to join
  // it, and starts from a gain byte with no inversions.
  h.Channels[1].InputMode = 0x2000;
  h.Channels[1].GainCode = 0;
  return f;
}

class DialogCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dates and clock times are compared as text, so the zone is fixed. tzset makes the C library
    // take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    testing::AnswerMessageBoxesWithDefault();
    shown = std::make_unique<ShownFile>(TwoChannels(), 1000, 480);
    ASSERT_TRUE(shown->started);
    shown->run.Loop();
    // Reading once moves the mark past whatever start-up showed, so a test sees only the messages
    // it causes itself.
    testing::MessagesSince(seen);
  }
  Browser& b() { return shown->b; }
  void Command(int id) { PlaybackCommand(b(), b().MainWindow, id); }
  // The command with a script for its dialog.
  void Run(int id, const char* box, std::function<void(HWND)> script) {
    // The script is queued before the command because the dialog runs inside the command, which
    // returns only when the dialog has ended.
    fm::win::dialog_script_next(box, std::move(script));
    Command(id);
    // A script still waiting here means that the command never opened the expected dialog.
    EXPECT_EQ(fm::win::dialog_scripts_pending(), 0u);
  }
  std::string Messages() { return testing::MessagesSince(seen); }
  std::unique_ptr<ShownFile> shown;
  // Position in the message record up to which messages have been read; each call of Messages
  // moves it on.
  std::size_t seen = 0;
};

TEST_F(DialogCommandTest, DisplayLimitsShowAndSetTheChannelsScale) {
  // The command works on the selected strip, here channel 0, which the caption counts from one as
  // Channel 1.
  SelectStrip(b(), 0);
  std::string top, bottom;
  Run(501, kLimitsBox, [&](HWND d) {
    top = ItemText(d, kTopLimit);
    bottom = ItemText(d, kBottomLimit);
    char caption[64];
    GetWindowText(d, caption, sizeof caption);
    EXPECT_STREQ(caption, "Channel 1 Display Limits");
    Press(d, IDOK);  // nothing changed: nothing applied
  });
  EXPECT_EQ(top, "10.000");
  EXPECT_EQ(bottom, "-10.000");
  EXPECT_EQ(b().Header.Channels[0].DisplayScale, 1.0f);

  Run(501, kLimitsBox, [&](HWND d) {
    fm::dialog::set_text(d, kTopLimit, "10");
    fm::dialog::set_text(d, kBottomLimit, "10");
    Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));  // refused: the dialog stays
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kBottomLimit));
    // The same dialog goes on after the refusal. With 10 and 0 the result is the first row of the
    // rule table, scale 2 and offset -0.25.
    fm::dialog::set_text(d, kBottomLimit, "0");
    Press(d, IDOK);
  });
  // A single message for both dialogs shows that the untouched OK and the corrected one raised
  // nothing.
  EXPECT_EQ(Messages(), "Limit is too close to opposite limit.\n");
  EXPECT_FLOAT_EQ(b().Header.Channels[0].DisplayScale, 2.0f);
  EXPECT_FLOAT_EQ(b().Header.Channels[0].DisplayOffset, -0.25f);
}

TEST_F(DialogCommandTest, CompressionRefusesAndMxMnNeedsTheTimeReadout) {
  Run(207, kCompressBox, [](HWND d) {
    EXPECT_EQ(ItemText(d, kCompressionEdit), "1");
    fm::dialog::set_text(d, kCompressionEdit, "-1");
    Press(d, IDOK);
    fm::dialog::set_text(d, kCompressionEdit, "0");
    Press(d, IDOK);
    // The third try is accepted and ends the dialog. -3 means that each sample is spread over
    // three columns, so it is kept as ColumnsPerSample 3.
    fm::dialog::set_text(d, kCompressionEdit, "-3");
    Press(d, IDOK);
  });
  const std::string refusal = "Compression is less than 1 but outside limits -10 to -2.\n";
  EXPECT_EQ(Messages(), refusal + refusal);
  EXPECT_EQ(b().View.ColumnsPerSample, 3);

  // MxMn is refused while LiveKind is not 0, so this value provokes the message and setting it
  // back to 0 below lets the same choice through.
  b().View.LiveKind = 1;
  Run(207, kCompressBox, [](HWND d) {
    EXPECT_EQ(ItemText(d, kCompressionEdit), "-3");
    Toggle(d, kModeMid + 3);
    fm::dialog::set_text(d, kCompressionEdit, "2");
    Press(d, IDOK);
  });
  EXPECT_EQ(Messages(), "Options Select Live Display must be Time before selecting MxMn.\n");
  EXPECT_EQ(b().View.SamplesPerColumn, 2);  // applied all the same
  EXPECT_EQ(b().View.CompressedDisplay, 0);

  b().View.LiveKind = 0;
  Run(207, kCompressBox, [](HWND d) {
    Toggle(d, kModeMid + 3);
    // No OK follows: this button by itself applies a compression of 1 together with the mode just
    // checked.
    Press(d, kCompressOne);
  });
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(b().View.SamplesPerColumn, 1);
  EXPECT_EQ(b().View.CompressedDisplay, 3);
}

TEST_F(DialogCommandTest, ScreenFormatFromTheChannelCount) {
  Run(331, kFormatBox, [](HWND d) {
    EXPECT_EQ(ItemText(d, kChannelsEdit), "2");
    EXPECT_EQ(IsDlgButtonChecked(d, kOverlapped), BST_UNCHECKED);
    // 17 is too many only because the overlap box is still clear; overlapped, up to 32 would be
    // accepted.
    fm::dialog::set_text(d, kChannelsEdit, "17");
    Press(d, IDOK);
    fm::dialog::set_text(d, kChannelsEdit, "-1");
    Press(d, IDOK);
    fm::dialog::set_text(d, kChannelsEdit, "7");
    Toggle(d, kOverlapped);
    Press(d, IDOK);
  });
  EXPECT_EQ(Messages(), "Too many channels.\nToo few channels.\n");
  // Seven overlapped channels take four strips of two, with one place left over; 16 is the code
  // the rule table gives for them.
  EXPECT_EQ(b().Results.ScreenFormatCode, 16);
  EXPECT_EQ(b().Header.WaveformsPerStrip, 2);
  EXPECT_EQ(b().Header.StripCount, 4);
}

TEST_F(DialogCommandTest, DigitalInversionsGoIntoTheGainByte) {
  SelectStrip(b(), 1);
  Run(512, kDigitalBox, [](HWND d) {
    Toggle(d, kFirstInversion + 2);
    Toggle(d, kFirstInversion + 7);
    Press(d, IDOK);
  });
  // Inversions 2 and 7 are bits 0x04 and 0x80, together 0x84. The file state holds the same byte
  // moved up eight bits, as 0x8400.
  EXPECT_EQ(b().Header.Channels[1].GainCode, 0x84);
  EXPECT_EQ(b().File.DigitalInvert[1], 0x8400);
  EXPECT_EQ(b().Header.Channels[1].InputMode & 0x6000, 0x6000);

  // The analog command clears 0x4000 but leaves the inversions in the gain byte, so the next
  // dialog opens with them checked.
  PlaybackCommand(b(), b().MainWindow, 511);  // back to analog
  ASSERT_EQ(b().Header.Channels[1].InputMode & 0x6000, 0x2000);
  Run(512, kDigitalBox, [](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, kFirstInversion + 7), BST_CHECKED);
    Toggle(d, kFirstInversion + 7);
    Press(d, IDCANCEL);
  });
  // The toggled inversion is dropped on Cancel, so the byte still has both bits.
  EXPECT_EQ(b().Header.Channels[1].GainCode, 0x84);
  EXPECT_EQ(b().Header.Channels[1].InputMode & 0x6000, 0x6000);  // Cancel still plots digitally
}

// One dialog takes all four texts, staying up after each of the three refusals and closing on 30.
TEST_F(DialogCommandTest, GridSpacingBounds) {
  Run(917, kGridSpacingBox, [](HWND d) {
    for (const char* text : {"abc", "-1", "64", "30"}) {
      fm::dialog::set_text(d, kGridSpacingEdit, text);
      Press(d, IDOK);
    }
  });
  EXPECT_EQ(Messages(), "Value is illegal.\nValue must not be less than 0.\nValue must not be greater than 63.\n");
  // The spacing sits above two low bits, so 30 with a 1 below it is 30 × 4 + 1 = 121. The largest
  // spacing, 63, just fills six bits.
  EXPECT_EQ(b().Header.FormatFactor >> 2, 30);
  EXPECT_EQ(b().Header.FormatFactor & 3, 1);
}

TEST_F(DialogCommandTest, UserPaletteStepsAppliesAndWritesTheParameterFile) {
  // Starting at the last palette lets one step forward wrap to 0 and one step back return to 15.
  b().View.PaletteNumber = 15;
  int endedWith = -1;
  fm::win::dialog_script_next(kPaletteBox, [](HWND d) {
    Press(d, kPaletteIncrement);
    EXPECT_EQ(ItemText(d, kPaletteNumber), "0");
    Press(d, kPaletteDecrement);
    EXPECT_EQ(ItemText(d, kPaletteNumber), "15");
    fm::dialog::set_text(d, kPaletteNumber, "2");
    Press(d, kPaletteApply);
    Press(d, IDCANCEL);
  });
  // Called directly and not through the command, so that the dialog's own result can be checked.
  // Palette 2 was applied and then cancelled, so the number must be back at 15.
  endedWith = UserPaletteDialog(b(), b().MainWindow);
  EXPECT_EQ(endedWith, 0);
  EXPECT_EQ(b().View.PaletteNumber, 15);

  const auto before = testing::ReadWindowsFile("C:\\KESTRA\\TAVISPAR.BIN");
  Run(307, kPaletteBox, [](HWND d) {
    fm::dialog::set_text(d, kPaletteNumber, "16");
    Press(d, IDOK);
    fm::dialog::set_text(d, kPaletteNumber, "3");
    // Each press picks a colour for one of the four places: 0, 5, 8 and 2, the word 0x2850. The
    // file stores it low byte first, 0x50 and then 0x28.
    Press(d, PaletteButton(0, 0));
    Press(d, PaletteButton(1, 5));
    Press(d, PaletteButton(2, 8));
    Press(d, PaletteButton(3, 2));
    Press(d, IDOK);
  });
  EXPECT_EQ(Messages(), "Please enter a Palette # between 0 and 15.\n");
  EXPECT_EQ(b().View.PaletteNumber, 3);
  const auto after = testing::ReadWindowsFile("C:\\KESTRA\\TAVISPAR.BIN");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[804], 0x50);
  EXPECT_EQ(after[805], 0x28);
  // Putting the two old bytes back must give the old file again, which proves that no other byte
  // was written.
  std::vector<std::uint8_t> rest = after;
  rest[804] = before[804];
  rest[805] = before[805];
  EXPECT_EQ(rest, before);
  EXPECT_EQ(b().Colours.Grid, 5);
}

TEST_F(DialogCommandTest, GoToRangeFindsTheShownValueAndStaysWhenNothingIsFound) {
  SelectStrip(b(), 0);
  b().View.CursorWord = 0;
  Run(407, kRangeBox, [](HWND d) {
    fm::dialog::set_text(d, kLowerLimit, "1.000");
    Press(d, kInsideForward);
  });
  // Channel 0 is 2s - 500: 819 is never hit, 820 at scan 660 is the first at or above 819.
  EXPECT_EQ(b().Results.TargetScan, 660);
  // The cursor is kept in words, two to a scan here, hence the division.
  EXPECT_EQ(b().View.CursorWord / 2, 660);

  Run(407, kRangeBox, [](HWND d) {
    EXPECT_EQ(ItemText(d, kLowerLimit), "1.000");  // the channel's previous texts, focus on the search
    EXPECT_EQ(GetFocus(), GetDlgItem(d, kInsideForward));
    // 5 is code 4096, far above the ramp's top of 1498, so nothing lies inside. The dialog then
    // stays open for another search.
    fm::dialog::set_text(d, kLowerLimit, "5");
    Press(d, kInsideForward);
    EXPECT_TRUE(IsWindowVisible(d));
    Press(d, kOutsideBackward);
  });
  EXPECT_EQ(Messages(), "No points after cursor inside range on channel 1.\n");
  // The search starts beside the cursor, not on it: from scan 660 the first one back is 659, with
  // code 818.
  EXPECT_EQ(b().Results.TargetScan, 659);  // the scan before the cursor is below 5
}

TEST_F(DialogCommandTest, GoToTimeOnTheCursorsDay) {
  b().View.CursorWord = 0;  // 09-09-01 01:46:40
  std::string date;
  Run(408, kTimeBox, [&](HWND d) {
    date = ItemText(d, kTimeDate);
    EXPECT_EQ(ItemText(d, kTimeEdit), "01:46:40");
    fm::dialog::set_text(d, kTimeEdit, "13");
    Press(d, IDOK);
    // One day forward and one back returns to the recording's own day, so the time entered next is
    // looked for there.
    Press(d, kNextDate);
    EXPECT_EQ(ItemText(d, kTimeDate), "09-10-01");
    Press(d, kPreviousDate);
    fm::dialog::set_text(d, kTimeEdit, "1:46:45");
    Press(d, IDOK);
  });
  EXPECT_EQ(date, "09-09-01");
  EXPECT_EQ(Messages(), "Time is invalid. Enter 24-hour value from 0:00 to 23:59:59.\n");
  // 1:46:45 is five seconds after the start, which covers scans 500 to 599.
  EXPECT_EQ(b().Results.TargetScan, 599);  // the last scan of second 5
}

TEST_F(DialogCommandTest, AboutWithoutTheBitmapDrawsTheContactText) {
  std::string version;
  // Recording has to be on before the dialog opens, or its painting would be missed.
  fm::gdi::start_text_recording();
  Run(1106, kAboutBox, [&](HWND d) {
    version = ItemText(d, kAboutVersion);
    // Painting normally waits until no other messages are left. Forcing it here makes the frame
    // draw before OK closes the box.
    UpdateWindow(GetDlgItem(d, kAboutFrame));
    Press(d, IDOK);
  });
  fm::gdi::stop_text_recording();
  EXPECT_EQ(version, "Version 2.15");
  bool found = false;
  for (const auto& t : fm::gdi::recorded_text())
    if (t.text.find("KESTRA Playback") == 0 && t.x == kAboutTextX && t.y == kAboutTextY) found = true;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kestraex
