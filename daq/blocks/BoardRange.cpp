/*
 * Works out the count and volt limits of a board and range, and checks levels against them.
 * compute() asks the device library to convert the end counts to volts; until it runs, the
 * struct's defaults apply. check_level() then takes those limits, converts a VARIANT to volts or
 * counts, and gives back the converted level or a message.
 */
#include "daq/blocks/BoardRange.h"

#include <cstdio>

#include "platform/com/Convert.h"
#include "platform/devlib/Devlib.h"

namespace fmdaq {

namespace {
constexpr INT kBip5Volts = 0;
constexpr INT kBoardType12Bit = 0xE03;
}  // namespace

void BoardRange::compute(LONG board, LONG range) {
  // Reset first, so a call that writes nothing leaves these values and not those of an earlier
  // board.
  MinCounts = 0;
  MaxCounts = 0xFFFF;
  MinVolts = -5.0f;
  MaxVolts = 5.0f;
  fmFromEngUnits(board, kBip5Volts, 5.0f, &MaxCounts);
  INT type = 0;
  fmGetConfig(fm::devlib::kBoardInfo, board, 0, 1, &type);
  if (type == kBoardType12Bit) MaxCounts = 0xFFFF;
  fmToEngUnits(board, range, MinCounts, &MinVolts);
  // Needs the final MaxCounts, so it must follow the steps that set it.
  fmToEngUnits(board, range, MaxCounts, &MaxVolts);
  VoltsPerCount = MaxCounts == MinCounts ? 0.0f
                                         : (MaxVolts - MinVolts) / static_cast<float>(MaxCounts - MinCounts);
}

std::string check_level(const BoardRange& limits, bool volts, bool run_mode, const VARIANT& value, fm::Variant& out) {
  static const std::string kNotNumber = "Value must be a valid number.";
  fm::Variant converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, volts ? VT_R4 : VT_I4))) return kNotNumber;
  char text[160];
  if (volts) {
    const float v = converted.fltVal;
    // Half a count of slack lets a full-scale voltage pass despite float rounding. The lower limit
    // holds in run mode too.
    if (v < limits.MinVolts || (!run_mode && v > limits.MaxVolts + 0.5f * limits.VoltsPerCount)) {
      std::snprintf(text, sizeof text, "Value must be between %f and %f volts.", static_cast<double>(limits.MinVolts),
                    static_cast<double>(limits.MaxVolts));
      return text;
    }
  } else {
    const LONG c = converted.lVal;
    if (c < limits.MinCounts || (!run_mode && c > limits.MaxCounts)) {
      std::snprintf(text, sizeof text, "Value must be between %d and %d.", static_cast<int>(limits.MinCounts),
                    static_cast<int>(limits.MaxCounts));
      return text;
    }
  }
  out = std::move(converted);
  return {};
}

}  // namespace fmdaq
