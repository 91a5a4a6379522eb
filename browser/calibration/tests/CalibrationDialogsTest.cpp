// Low, High and Fixed Calibration: the slope and intercept from the points, the messages that refuse a point,
// the input-level limits, the fixed calibrators and the units; the calibration commands' order with the gate.
#include "browser/calibration/tests/CalibrationFixture.h"

#include "browser/calibration/InputRange.h"
#include "browser/commands/PlaybackCommand.h"
#include "recorder/kestra/TavisHeader.h"

#include <cmath>
#include <limits>

namespace kestraex {
namespace {

using Kind = CalibrationKind;

// A low point moves only the intercept, and the high point that follows sets the slope through
// both points.
TEST_F(CalibrationTest, LowThenHighSetTheInterceptThenTheSlope) {
  ASSERT_EQ(Point(Kind::Low, 1000, "", "2.0"), 1);
  // The slope stays at 10/8192, so the intercept is 2 - 1000 * 10/8192 = 2 - 1.220703125 =
  // 0.779296875.
  EXPECT_DOUBLE_EQ(Entry().Intercept, 0.779296875);
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 8192);
  ASSERT_EQ(Point(Kind::High, 3000, "", "6.0"), 1);
  // (6 - 2) / (3000 - 1000) = 0.002, and 2 - 1000 * 0.002 leaves an intercept of 0 up to rounding,
  // hence the tolerance below.
  EXPECT_DOUBLE_EQ(Entry().Slope, 0.002);
  EXPECT_NEAR(Entry().Intercept, 0, 1e-12);  // from the low point: |2| < |6|
  EXPECT_EQ(b.File.ChannelDecimals[0], 3);
  EXPECT_EQ(messages, "");
}

TEST_F(CalibrationTest, HighAfterLowRefusesTheSamePointAndTheSameValue) {
  ASSERT_EQ(Point(Kind::Low, 1000, "", "2.0"), 1);
  const double slope = Entry().Slope;
  // With both points at raw 1000 the slope would divide by zero. The last argument queues one OK
  // for the message box and then cancels the dialog, so the result is 0.
  EXPECT_EQ(Point(Kind::High, 1000, "", "6.0", 1), 0);
  EXPECT_EQ(messages, "Same data as low calibrator.\n");
  EXPECT_EQ(focusAfter, kHighLevel);
  // Equal values at different inputs would give a slope of 0. The focus now goes to the value
  // field, because this time the value is at fault and not the level.
  EXPECT_EQ(Point(Kind::High, 3000, "", "2.0", 1), 0);
  EXPECT_EQ(messages, "Same value as entered for low calibrator.\n");
  EXPECT_EQ(focusAfter, kHighValue);
  EXPECT_EQ(Entry().Slope, slope);
}

// Without a low point, the high point is paired with zero input at value zero. In the bipolar
// range that is raw 0, so the slope is 10 / 4000 and the intercept stays 0.
TEST_F(CalibrationTest, HighAloneScalesAboutZeroInput) {
  ASSERT_EQ(Point(Kind::High, 4000, "", "10"), 1);
  EXPECT_DOUBLE_EQ(Entry().Slope, 0.0025);
  EXPECT_EQ(Entry().Intercept, 0);

  Bipolar(0);
  Entry().GainCode = 0x80;  // unipolar: raw -8192 is zero input
  ASSERT_EQ(Point(Kind::High, 4000, "", "10"), 1);
  // Zero input lies 4000 + 8192 = 12192 counts below the point, and the intercept must lift raw
  // -8192 back to value 0.
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 12192);
  EXPECT_DOUBLE_EQ(Entry().Intercept, 8192 * (10.0 / 12192));
}

TEST_F(CalibrationTest, HighAloneRefusesZeroInputAndZeroValue) {
  // Raw 0 is itself the assumed zero point in the bipolar range, so there is no distance to divide
  // by.
  EXPECT_EQ(Point(Kind::High, 0, "", "10", 1), 0);
  EXPECT_EQ(messages, "Do low calibration first on zero data.\n");
  // A value of 0 equals the assumed value at zero input and would make the slope 0. Both refusals
  // leave the slope the fixture set.
  EXPECT_EQ(Point(Kind::High, 4000, "", "0", 1), 0);
  EXPECT_EQ(messages, "Do low calibration first for zero value.\n");
  EXPECT_EQ(focusAfter, IDCANCEL);
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 8192);
}

TEST_F(CalibrationTest, InputLevelUpToFullScaleBecomesTheCode) {
  // A typed level replaces the cursor's raw value: 5.0 / (5.0 / 8192) = 8192, the top of the
  // range, which is still accepted. The intercept becomes 3 - 10 = -7.
  ASSERT_EQ(Point(Kind::Low, 0, "5.0", "3"), 1);
  EXPECT_EQ(b.Cal.LowCalCode[0], 8192);
  EXPECT_DOUBLE_EQ(Entry().Intercept, 3 - 8192 * (10.0 / 8192));
  // One count above full scale would be code 8193, the first that is refused.
  const double step = 5.0 / 8192;
  EXPECT_EQ(Point(Kind::Low, 0, FixedText(6, 5.0 + step), "3", 1), 0);
  EXPECT_EQ(messages, "Input level is outside A/D converter range.\n");
  EXPECT_EQ(focusAfter, kLowLevel);
}

TEST_F(CalibrationTest, TextsThatGiveNoFiniteNumberReadAsZero) {
  // Some of these are texts a C number parser would accept as infinity or NaN; read as 0, they
  // can't get into the slope or intercept.
  for (const char* text : {"abc", "inf", "nan", "1e999", "-1e999"}) EXPECT_EQ(ParseCalibrationNumber(text), 0) << text;
  EXPECT_EQ(ParseCalibrationNumber("2.5V"), 2.5);
  // A value that overflows the slope is refused like an equal one, and the slope stays.
  ASSERT_EQ(Point(Kind::Low, 1000, "", "2.0"), 1);
  // The points are one count apart, so the quotient is about 1e308. Multiplied by raw 1000 for the
  // intercept, that would pass the largest double, about 1.8e308.
  EXPECT_EQ(Point(Kind::High, 1001, "", "1e308", 1), 0);
  EXPECT_EQ(messages, "Same value as entered for low calibrator.\n");
  EXPECT_TRUE(std::isfinite(Entry().Slope));
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 8192);
}

TEST_F(CalibrationTest, UnitsAloneEndWithOneAndStayWhenTheCalibrationIsRefused) {
  // No value is typed, yet OK ends with 1 and the slope is unchanged: new units alone count as a
  // change.
  EXPECT_EQ(Run(Kind::Low, 1000, [](HWND d) {
    fm::dialog::set_text(d, kLowUnits, "mmHg");
    fm::dialog::press(d, IDOK);
  }), 1);
  EXPECT_EQ(kestra::UnitsTagText(Entry()), "mmHg");
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 8192);
  // Units kept although the point is refused.
  ASSERT_EQ(Point(Kind::Low, 1000, "", "2.0"), 1);
  // Raw 1000 repeats the low point, so the value 9 is refused. The dialog ends with 0 through
  // Cancel, but the units were already written by the refused OK.
  EXPECT_EQ(Run(Kind::High, 1000, [this](HWND d) {
    fm::dialog::set_text(d, kHighUnits, "kPa");
    fm::dialog::set_text(d, kHighValue, "9");
    // The answer must be queued before the press, because the message box comes up while OK is
    // being handled.
    fm::dialog_answer_next(IDOK, "Same data as low calibrator.");
    fm::dialog::press(d, IDOK);
    fm::dialog::press(d, IDCANCEL);
  }), 0);
  // The tag is compared byte by byte, since the blank that pads "kPa" to four characters and the
  // closing zero are part of it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Entry().UnitsTag.data()), 5), std::string("kPa \0", 5));
}

TEST_F(CalibrationTest, FixedOpensOnFullScaleAndGreysTheOtherBaseline) {
  std::string high, low;
  bool lowBaselineEnabled = true;
  EXPECT_EQ(Run(Kind::Fixed, 0, [&](HWND d) {
    high = Text(kFixedHighValue);
    low = Text(kFixedLowValue);
    // Checking the high baseline ties the high value to raw 0 instead of full scale. The low value
    // then sits at raw -8192: 1 + (-8192) * 10/8192 = -9, which is why the slope stays and the
    // intercept becomes 1.
    fm::dialog::check(d, kFixedHighBaseline);
    // The greying follows from the check box's message, so that has to be handled before the state
    // is read.
    fm::pump_pending();
    lowBaselineEnabled = IsWindowEnabled(GetDlgItem(d, kFixedLowBaseline));
    fm::dialog::set_text(d, kFixedHighValue, "1.0");
    fm::dialog::set_text(d, kFixedLowValue, "-9.0");
    fm::dialog::press(d, IDOK);
  }), 1);
  EXPECT_EQ(high, "10.000");
  EXPECT_EQ(low, "-10.000");
  EXPECT_FALSE(lowBaselineEnabled);
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 8192);
  EXPECT_DOUBLE_EQ(Entry().Intercept, 1);
  EXPECT_EQ(b.Cal.LowCalCode[0], kNoCalPoint);
  EXPECT_EQ(b.Cal.HighCalCode[0], kNoCalPoint);
}

TEST_F(CalibrationTest, FixedForgetsThePointsAndWithNewUnitsOnlyRewritesThem) {
  ASSERT_EQ(Point(Kind::Low, 1000, "", "2.0"), 1);
  const kestra::ChannelEntry before = Entry();
  EXPECT_EQ(Run(Kind::Fixed, 0, [](HWND d) {
    fm::dialog::set_text(d, kFixedUnits, "mV");
    fm::dialog::press(d, IDOK);
  }), 1);
  // Comparing whole entries proves that nothing but the units tag differs from the state before,
  // slope and intercept included.
  kestra::ChannelEntry expected = before;
  kestra::SetUnitsTag(expected, std::string("mV  \0", 5));
  EXPECT_EQ(Entry(), expected);
  // Both values equal: refused with the focus on the high value.
  EXPECT_EQ(Run(Kind::Fixed, 0, [this](HWND d) {
    fm::dialog::set_text(d, kFixedHighValue, "4");
    fm::dialog::set_text(d, kFixedLowValue, "4");
    fm::dialog_answer_next(IDOK, "Same value entered for both calibrators.");
    fm::dialog::press(d, IDOK);
    fm::pump_pending();
    // The focus has to be read before Cancel, while the dialog's controls still exist.
    focusAfter = GetDlgCtrlID(GetFocus());
    fm::dialog::press(d, IDCANCEL);
  }), 0);
  EXPECT_EQ(focusAfter, kFixedHighValue);
  // After a fixed calibration a high point acts as if there were no low point.
  ASSERT_EQ(Run(Kind::Fixed, 0, [](HWND d) {
    fm::dialog::set_text(d, kFixedHighValue, "20");
    fm::dialog::press(d, IDOK);
  }), 1);
  // The slope is 10 / 4000 again. Had the low point at raw 1000 and value 2 survived, it would be
  // (10 - 2) / (4000 - 1000), about 0.00267.
  ASSERT_EQ(Point(Kind::High, 4000, "", "10"), 1);
  EXPECT_DOUBLE_EQ(Entry().Slope, 0.0025);
}

// The command: a strip without a channel runs nothing (not even the gate); a selected channel runs the dialog at
// the cursor's value and marks the calibration as changed.
TEST_F(CalibrationTest, CommandsNeedAChannelInTheSelectedStrip) {
  b.View.SelectedStrip = -1;
  PlaybackCommand(b, rb.Main(), 202);
  EXPECT_EQ(fm::win::dialog_scripts_pending(), 0u);
  b.Params.Image[param::CalibrationPassword] = 1;  // a gate that would show its dialog
  b.View.SelectedStrip = 0;
  b.Header.StripChannels[0] = 9;  // no such channel
  PlaybackCommand(b, rb.Main(), 204);
  EXPECT_EQ(Boxes(), "");
  b.Params.Image[param::CalibrationPassword] = 0;

  b.Header.StripChannels[0] = 0;
  int toDevice = 0;
  // Stands in for the link to the device and counts how often a calibration is reported.
  b.Cal.HeaderToDevice = [&](Browser&) { ++toDevice; };
  std::string caption;
  fm::win::dialog_script_next(kFixedCalBox, [&](HWND d) {
    char text[64] = {};
    GetWindowText(d, text, sizeof text);
    caption = text;
    // The high value keeps its opening 10, so the range of 10 is spread over the 16384 counts from
    // -8192 to 8192.
    fm::dialog::set_text(d, kFixedLowValue, "0");
    fm::dialog::press(d, IDOK);
  });
  PlaybackCommand(b, rb.Main(), 204);
  EXPECT_EQ(caption, "Channel 1 Fixed Calibration");
  EXPECT_DOUBLE_EQ(Entry().Slope, 10.0 / 16384);
  EXPECT_TRUE(b.File.CalibrationChanged);
  EXPECT_EQ(toDevice, 1);  // the device link hears of it
  // Cancel changes nothing and tells nobody.
  fm::win::dialog_script_next(kFixedCalBox, [](HWND d) { fm::dialog::press(d, IDCANCEL); });
  PlaybackCommand(b, rb.Main(), 204);
  EXPECT_EQ(toDevice, 1);
}

// One channel setup and the range expected from it: the step is the input per raw count, and the
// offset is the input at raw 0.
struct RangeCase {
  std::uint16_t mode;
  std::uint8_t gain, input;
  std::uint16_t fileFlags;
  double top, bottom, step, offset;
  const char* units;
  int decimals;
};

TEST_F(CalibrationTest, InputRanges) {
  // In the unipolar volt case raw -8192 gives 2.5 - 8192 * 5/16384 = 0 and raw 8192 gives 5, so
  // the offset sits at mid-range.
  const RangeCase cases[] = {
      {0, 0x00, 1, 0, 5, -5, 5.0 / 8192, 0, "Volt", 4},
      {0, 0x80, 1, 0, 5, 0, 5.0 / 16384, 2.5, "Volt", 4},
      {0x8000, 0x01, 1, 3 << 2, 1750, -1750, 1750.0 / 8192, 0, "\xC2\xB0" "C  ", 1},
      {0x2000, 0x00, 1, 0, 128, -128, 0.015625, 0, "LSB ", 2},
      {0, 0x00, 0, 0, 100, -100, 100.0 / 8192, 0, "%FS ", 2},
      {0x1000, 0x80, 1, 0, 100, -100, 100.0 / 8192, 0, "%FS ", 2},  // nonlinear: never unipolar
      {0, 0x70, 1, 0, 100, -100, 100.0 / 8192, 0, "%FS ", 2},       // range bits all set: not volts
      {0, 0x13, 1, 0, 1, -1, 1.0 / 8192, 0, "Volt", 4},             // 10 V range, gain 10
  };
  for (const RangeCase& c : cases) {
    // Channel 1 takes the changes, so channel 0 keeps the fixture's bipolar 5 V range for the
    // checks after the loop.
    kestra::ChannelEntry& e = Entry(1);
    e.InputMode = c.mode;
    e.GainCode = c.gain;
    e.AcquisitionChannel = c.input;
    b.Header.FileFlags = c.fileFlags;
    const InputRange r = InputRangeOf(b, 1, 0);
    SCOPED_TRACE(c.units);
    EXPECT_DOUBLE_EQ(r.InputTop, c.top);
    EXPECT_DOUBLE_EQ(r.InputBottom, c.bottom);
    EXPECT_DOUBLE_EQ(r.InputStep, c.step);
    EXPECT_DOUBLE_EQ(r.InputOffset, c.offset);
    EXPECT_EQ(r.InputUnits, c.units);
    EXPECT_EQ(r.Decimals, c.decimals);
  }
  InputRange bipolar = InputRangeOf(b, 0, 0);
  EXPECT_EQ(InputLevelToCode(bipolar, 5.0), 8192);
  EXPECT_EQ(InputLevelToCode(bipolar, -5.0), -8192);
  EXPECT_EQ(InputLevelToCode(bipolar, 2.5 / 8192 * 1.0), 1);     // half a count rounds away from zero
  EXPECT_EQ(InputLevelToCode(bipolar, -2.5 / 8192 * 1.0), -1);
  // The raw value passed in is shown as a level: -4096 * 5/8192 = -2.5, with the four decimals
  // used for volts.
  EXPECT_EQ(InputRangeOf(b, 0, -4096).InputLevelText, "-2.5000");
}

}  // namespace
}  // namespace kestraex
