// The input range of a channel in acquisition input units (volts, percent of full scale, degrees or counts),
// which the calibration dialogs, Restore Calibration and the channel settings share.
#pragma once

#include "browser/calibration/CalibrationState.h"

#include <cstdint>
#include <string>

namespace kestraex {

class Browser;

// The range of `channel` with `raw` formatted into InputLevelText.
InputRange InputRangeOf(const Browser& b, int channel, std::int32_t raw);
// Fills b.Cal.Range for CalChannel and CursorRawValue; the decimals of input levels.
int SetUpInputRange(Browser& b);
// The raw code of an input level: round((level - mid) / (top - bottom) x 16384), halves away from zero.
std::int32_t InputLevelToCode(const InputRange& range, double level);

// max(0, -floor(log10(|v|))); 0 for 0 or a value that is not finite.
int DecimalsOf(double v);
// The 10-character fixed-point text with its leading blanks and one trailing blank removed.
std::string FixedText(int decimals, double value);

}  // namespace kestraex
