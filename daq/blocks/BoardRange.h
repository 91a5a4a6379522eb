// The count and volt limits of a board and range, and the level checks the threshold and level properties share.
#pragma once

#include <string>

#include "platform/com/Variant.h"

namespace fmdaq {

struct BoardRange {
  WORD MinCounts = 0;
  WORD MaxCounts = 0xFFFF;
  float MinVolts = -5.0f;
  float MaxVolts = 5.0f;
  float VoltsPerCount = 10.0f / 65535.0f;

  // The library's statuses are not looked at: whatever a failed call leaves is used.
  void compute(LONG board, LONG range);
};

// A level put through the limits: volts as VT_R4 when `volts`, else counts as VT_I4. Values above full scale
// pass only in run mode. Returns "" and `out` holds the converted level, or the refusal's text.
std::string check_level(const BoardRange& limits, bool volts, bool run_mode, const VARIANT& value, fm::Variant& out);

}  // namespace fmdaq
