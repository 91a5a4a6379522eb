// The channel settings lines (rates, divisor, input range, dynamic range, method and type), moving between
// channels, and the copy to the clipboard.
#include "browser/calibration/tests/CalibrationFixture.h"

#include "browser/calibration/ChannelSettings.h"
#include "browser/commands/PlaybackCommand.h"
#include "platform/win/Clipboard.h"

#include <algorithm>

namespace kestraex {
namespace {

// Adds ways to look at the settings lines, both as the function returns them and as the dialog's
// list box shows them.
class ChannelSettingsTest : public CalibrationTest {
 protected:
  // Matches the whole line, so the tab between name and value and trailing blanks, as in "%FS ",
  // count.
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Works only inside a dialog script, while the list box exists. LB_GETTEXT is given no buffer
  // size, so a line must fit into 256 bytes with its closing zero.
  std::vector<std::string> ListLines(HWND d) {
    std::vector<std::string> out;
    const LRESULT n = SendDlgItemMessage(d, kSettingsList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[256] = {};
      SendDlgItemMessage(d, kSettingsList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(ChannelSettingsTest, LinesOfAChannelWithoutAcquisitionInput) {
  // The fixture prepares channel 0 only, so this test sets the fields of channel 1 that it depends
  // on. An interval of 0.0005 s gives 2000 Hz, and 8192 * 10/8192 gives the dynamic range of 10.
  Entry(1).AcquisitionChannel = 0;
  Entry(1).Slope = 10.0 / 8192;
  b.File.ChannelDecimals[1] = 3;
  b.Header.SampleInterval = 0.0005;
  const auto lines = ChannelSettingsLines(b, 1);
  ASSERT_EQ(lines.size(), 16u);
  for (const char* line : {"Playback channel\t2", "Acquisition channel\tNone", "Sample rate (Hz)\t2000",
                           "Sample rate divisor\t1", "Effective sample rate (Hz)\t2000", "Input level top\t100.00",
                           "Input units\t%FS ", "Input level bottom\t-100.00", "Dynamic range top\t10.000",
                           "Dynamic range bottom\t-10.000", "Acquisition method\tAverage", "Input type\tLinear",
                           "Gain\t1"})
    EXPECT_TRUE(Has(lines, line)) << line;
  EXPECT_EQ(lines.back(), "File\t" + b.File.DataFileName);

  b.Header.FileFlags |= 0x4000;  // packed: the channel's own divisor
  // The divisor counts only once the packed flag is set: 2000 / 4 = 500 Hz. Before that, the lines
  // showed a divisor of 1.
  Entry(1).SampleRateDivisor = 4;
  Entry(1).InputMode = 0x0400;
  const auto packed = ChannelSettingsLines(b, 1);
  EXPECT_TRUE(Has(packed, "Sample rate divisor\t4"));
  EXPECT_TRUE(Has(packed, "Effective sample rate (Hz)\t500"));
  EXPECT_TRUE(Has(packed, "Acquisition method\tFrequency"));
  Entry(1).InputMode = 0x8003;  // the type field alone decides
  EXPECT_TRUE(Has(ChannelSettingsLines(b, 1), "Input type\tThermocouple"));
}

TEST_F(ChannelSettingsTest, RateTexts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2000, "2000"}, {0.05, ".05"}, {0.5, ".5"}, {1234567.8, "1234568"}, {0.0123456789, ".0123457"},
               {1, "1"}, {0.1, ".1"}};
  for (const auto& c : cases) EXPECT_EQ(RateText(c.value), c.text) << c.value;
}

// Starts on the last channel, so Next must be refused with the list unchanged. Previous then moves
// to index 2, and that channel's lines are what the clipboard must hold.
TEST_F(ChannelSettingsTest, NextStopsAtTheLastChannelAndTheClipboardGetsTheLines) {
  b.View.SelectedStrip = 1;
  b.Header.StripChannels[1] = 3;  // the last of 4
  std::vector<std::string> before, after;
  fm::win::dialog_script_next(kSettingsBox, [&](HWND d) {
    before = ListLines(d);
    // Queued before the press, since the message box opens while the button is handled.
    fm::dialog_answer_next(IDOK, "This is the last channel.");
    fm::dialog::press(d, kSettingsNext);
    fm::pump_pending();
    after = ListLines(d);
    fm::dialog::press(d, kSettingsPrevious);
    fm::dialog::press(d, kSettingsClipboard);
    fm::pump_pending();
    // The second copy meets a busy clipboard and is refused, so the text checked at the end is
    // from the first copy.
    fm::win::set_clipboard_busy(true);
    fm::dialog_answer_next(IDOK, "Another window already has clipboard open.");
    fm::dialog::press(d, kSettingsClipboard);
    fm::pump_pending();
    // Released again so that the test can open the clipboard itself further down.
    fm::win::set_clipboard_busy(false);
    fm::dialog::press(d, IDCANCEL);
  });
  PlaybackCommand(b, rb.Main(), 320);
  ASSERT_FALSE(before.empty());
  // Channels are numbered from 0 inside and from 1 in the text, so index 3 reads as 4.
  EXPECT_EQ(before.front(), "Playback channel\t4");
  EXPECT_EQ(after, before);
  ASSERT_TRUE(OpenClipboard(rb.Main()));
  HANDLE data = GetClipboardData(CF_OEMTEXT);
  ASSERT_NE(data, nullptr);
  // Copies the text while the memory is locked; the handle still belongs to the clipboard.
  const std::string text(static_cast<const char*>(GlobalLock(data)));
  GlobalUnlock(data);
  CloseClipboard();
  std::string expected;
  // Each line ends with CR LF, the last one included.
  for (const std::string& line : ChannelSettingsLines(b, 2)) expected += line + "\r\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace kestraex
