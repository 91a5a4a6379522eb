/*
 * Derives a channel's input limits, step, offset and units from its input mode, gain code and
 * acquisition channel. InputRangeOf changes nothing in the browser state; SetUpInputRange stores
 * its result for the channel and cursor value being calibrated. InputLevelToCode goes the other
 * way, from a level to a raw code, using only the limits of such a range.
 */
#include "browser/calibration/InputRange.h"

#include "browser/state/Browser.h"
#include "browser/text/NumberText.h"

#include <cmath>

namespace kestraex {

namespace {

constexpr int kRangeMillivolts[8] = {5000, 10000, 2500, 2048, 1280, 500000, 1000000, 255};
constexpr int kGainFactors[16] = {1, 2, 5, 10, 50, 100, 500, 1000, 4, 8, 20, 200, 10000, 100000, 40, 80};

// Full scale in degrees by the thermocouple type of FileFlags bits 2-3.
double ThermocoupleTop(const Browser& b, const kestra::ChannelEntry& e) {
  static constexpr double kGain1[4] = {1350.0, 760.0, 400.0, 1750.0};
  static constexpr double kGain5[4] = {1232.333, 760.0, 400.0, 1768.0};
  static constexpr double kHighInputs[4] = {246.2786, 185.8345, 213.3228, 961.6198};
  static constexpr double kLowInputs[4] = {121.9772, 94.94897, 115.2563, 548.1296};
  const int type = (b.Header.FileFlags >> 2) & 3;
  const int gain = e.GainCode & 15;
  // Compared here is the four-bit code itself, not a factor from kGainFactors.
  if (gain == 1) return kGain1[type];
  if (gain == 5) return kGain5[type];
  const int input = e.AcquisitionChannel & b.File.ChannelMask;
  return input > 16 ? kHighInputs[type] : kLowInputs[type];
}

}  // namespace

// The step of a 5 V range, 5 / 8192 = 0.00061, has a log10 of about -3.2, whose floor is -4, so it
// gets 4 decimals.
int DecimalsOf(double v) {
  const double m = std::fabs(v);
  if (!(m > 0) || !std::isfinite(m)) return 0;
  return std::max(0, static_cast<int>(-std::floor(std::log10(m))));
}

std::string FixedText(int decimals, double value) {
  std::string text = FormatFixed10(decimals, value);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

InputRange InputRangeOf(const Browser& b, int channel, std::int32_t raw) {
  InputRange r;
  const kestra::ChannelEntry& e = b.Header.Channels[static_cast<std::size_t>(channel)];
  const std::uint16_t m = e.InputMode;
  const std::uint8_t g = e.GainCode;
  if (m == 0x2000 || m == 0x6000) {
    r.InputUnits = "LSB ";
    r.InputTop = 128.0;
    r.InputBottom = -128.0;
    r.InputStep = 0.015625;
  } else if (m == 0x8000) {
    r.InputTop = ThermocoupleTop(b, e);
    r.InputBottom = -r.InputTop;
    r.InputStep = r.InputTop / 8192;
    r.InputUnits = "\xC2\xB0" "C  ";
  } else {
    // Range code 7 is not a voltage range; such a channel is shown in percent of full scale, as is
    // one with no acquisition channel.
    const bool volts = e.AcquisitionChannel != 0 && m != 0x1000 && ((g >> 4) & 7) != 7;
    const std::uint32_t u = volts ? (g >> 7) & 1 : (m != 0x1000 && (g & 0x80) ? 1 : 0);
    r.InputTop = volts ? kRangeMillivolts[(g >> 4) & 7] / (kGainFactors[g & 15] * 1000.0) : 100.0;
    // Bipolar 5 V has 8192 steps from 0 to the top. Unipolar 5 V spreads 16384 steps over 0 to 5
    // V, with an offset of 2.5 V at code 0, so code 8192 gives 2.5 + 2.5 = 5 V.
    r.InputStep = r.InputTop / (16384.0 / (2 - u));
    r.InputOffset = u ? r.InputTop / 2 : 0;
    r.InputBottom = u ? 0 : -r.InputTop;
    r.InputUnits = volts ? "Volt" : "%FS ";
    r.UnipolarInput = u;
  }
  r.Decimals = DecimalsOf(r.InputStep);
  r.InputLevelText = FixedText(r.Decimals, raw * r.InputStep + r.InputOffset);
  return r;
}

int SetUpInputRange(Browser& b) {
  b.Cal.Range = InputRangeOf(b, static_cast<int>(b.Cal.CalChannel), b.Cal.CursorRawValue);
  return b.Cal.Range.Decimals;
}

std::int32_t InputLevelToCode(const InputRange& range, double level) {
  const double span = range.InputTop - range.InputBottom;
  // Equal limits would divide by zero; the negated form catches a NaN span too.
  if (!(span != 0)) return 0;
  // On a range of -5 to 5 V, 2.5 V gives 2.5 / 10 x 16384 = 4096.
  const double code = std::round((level - (range.InputTop + range.InputBottom) / 2) / span * 16384);
  return static_cast<std::int32_t>(std::clamp(code, -2147483648.0, 2147483647.0));
}

}  // namespace kestraex
