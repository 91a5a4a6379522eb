// The number and time texts every readout, dialog and text output of the browser prints. Each is a field of
// `width` characters followed by one blank. Exponents and zeros are written here, never left to printf.
#pragma once

#include <cstdint>
#include <string>

namespace kestraex {

// Scientific notation: a blank or '-', one digit, '.', width - 7 decimals, 'E', the exponent's sign and two
// digits (three from 1E+100). Below 1E-99 in magnitude the value prints as zero; a value that is not finite
// prints the overflow text.
std::string FormatE(double value, int width);

// Right-aligned fixed point rounded to `decimals`; no digit before the point below 1, no sign when every digit
// printed is 0; decimals cut from the right when the integer digits need the room; FormatE when even the
// integer digits (with the sign) do not fit, or decimals >= width.
std::string FormatFixed(int decimals, double value, int width);
inline std::string FormatFixed10(int decimals, double value) { return FormatFixed(decimals, value, 10); }

struct TimeTextOptions {
  bool MinutesSeconds = false;  // "m:ss.s" instead of seconds with TimeDecimals
  int TimeDecimals = 3;
};

// A time in seconds as 10 characters and a blank.
std::string FormatTime(double seconds, const TimeTextOptions& options);

// "MM-DD-YY hh:mm:ss" of seconds since 1970 in local time.
std::string FormatDateTime(std::uint32_t seconds);

// Decimals of time readouts for a scan interval (u = 1000 when times are in milliseconds): 0 to 3.
int TimeDecimalsFor(double sampleInterval, bool milliseconds);

}  // namespace kestraex
