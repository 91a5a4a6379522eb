// The number texts and timing fields the Save As writers share.
#pragma once

#include <cstdint>
#include <string>

namespace kestraex {

// "% 11.4E": a three-digit exponent beginning with 0 shortened to two; a negative three-digit exponent is written
// as " 0.0000E+00".
std::string WriteValueE(double value);
// The value followed by ',' or, with the separator option, ' '.
std::string WriteFieldE(double value, bool blank_separator);

// "Samples per sec. = " and the total rate of `channels` written channels: for a current header
// channels / sample_interval ("%.9lG") and "/" and the samples per column; for an older header the reduced
// fraction (channels x denominator) / (file channels x numerator x samples per column).
std::string SampleRateText(int channels, double sample_interval, int samples_per_column);
std::string OldSampleRateText(int channels, int file_channels, std::uint32_t time_numerator,
                              std::uint32_t time_denominator, int samples_per_column);

// Reduces numerator / denominator and fits it into the older header's fields: the numerator to 1023 for up to 29
// slots and to 127 above (the widths of its field), the denominator to 131071, rounding to the nearest. The
// result is the numerator, negative when the fit is inexact; a denominator that fits as 0 becomes 0x3FFFF with
// result -1.
std::int32_t FitTimingFraction(std::uint32_t& denominator, std::uint32_t numerator, int slots);

}  // namespace kestraex
