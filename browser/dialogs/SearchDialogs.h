// The dialogs that find a place in the data: Go to Range (a sample inside or outside a range of values on the
// selected channel) and Go to Time (a clock time of the recording); both leave the scan in TargetScan.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kRangeBox = "GORANGEBOX";
inline constexpr const char* kTimeBox = "GOTIMEBOX";
inline constexpr int kLowerLimit = 3801, kUpperLimit = 3802, kRangeUnits = 3803, kInsideForward = 3804,
                     kOutsideForward = 3805, kInsideBackward = 3806, kOutsideBackward = 3807;
inline constexpr int kTimeDate = 3901, kTimeEdit = 3902, kNextDate = 3903, kPreviousDate = 3904;

// The raw codes whose shown values lie within the typed limits, or the refusal (272, 107, 137, 273) with the
// field that gets the focus.
struct SearchCodes {
  int Message = 0;
  int Focus = 0;
  std::int32_t Low = -8192, High = 8191;
};
SearchCodes SearchCodesFor(const std::string& lowerText, const std::string& upperText, double slope,
                           double intercept, int decimals);

// The first scan after (or before) `fromScan` whose raw value of the channel is inside (or outside) the codes;
// -1 when there is none.
std::int64_t SearchScans(Browser& b, int channel, std::int64_t fromScan, bool backward, bool outside,
                         std::int32_t low, std::int32_t high);

// Hours, minutes and optional seconds as "h:m[:s]"; false when fewer than two numbers or one out of range.
bool ReadClockTime(const std::string& text, int& seconds);

int GoToRangeDialog(Browser& b, HWND owner);
int GoToTimeDialog(Browser& b, HWND owner);

// Commands 407 and 408; false for any other id.
bool SearchDialogCommand(Browser& b, int id);

void RegisterSearchDialogs(HINSTANCE instance);

}  // namespace kestraex
