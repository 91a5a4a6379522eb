// Low, High and Fixed Calibration: the three dialogs that set a channel's Slope and Intercept from calibration
// points, and the Edit menu's five calibration commands behind the password gate.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kLowCalBox = "LOWCALBOX";
inline constexpr const char* kHighCalBox = "HIGHCALBOX";
inline constexpr const char* kFixedCalBox = "FIXEDCALBOX";
// Low dialog fields; the high dialog's are 100 more.
inline constexpr int kLowLevel = 1400, kLowInputUnits = 1401, kLowValue = 1402, kLowUnits = 1403;
inline constexpr int kHighLevel = 1500, kHighInputUnits = 1501, kHighValue = 1502, kHighUnits = 1503;
inline constexpr int kFixedHighBaseline = 2101, kFixedHighFull = 2102, kFixedHighValue = 2104;
inline constexpr int kFixedLowBaseline = 2106, kFixedLowFull = 2107, kFixedLowValue = 2109, kFixedUnits = 2110;

enum class CalibrationKind { Low, High, Fixed };

// The dialog for CalChannel (CursorRawValue read before by the caller); 1 when the calibration or the units
// changed, else 0.
int RunCalibrationDialog(Browser& b, CalibrationKind kind);

// A typed number; a text that does not parse, or gives no finite number, reads as 0.
double ParseCalibrationNumber(const std::string& text);

// Commands 202-204, 211 and 212; false for any other id.
bool CalibrationCommand(Browser& b, int id);

void RegisterCalibrationDialogs(HINSTANCE instance);

}  // namespace kestraex
