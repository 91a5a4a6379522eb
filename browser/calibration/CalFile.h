// The .CAL file beside a file with the older header (16 slots of units, slopes and intercepts), and the writing
// of the calibration part of current-header entries into the open file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestraex {

class Browser;

inline constexpr double kDefaultCalSlope = 5.0 / 8192;  // a slot no channel fills

// Slot `slot` of the calibration tables from `channel`'s slope, intercept and the first 5 bytes of its units.
void ChannelToCalSlot(Browser& b, int slot, int channel);
// The 336 bytes of the tables as the file holds them.
std::array<std::uint8_t, 336> CalFileBytes(const Browser& b);

// Save Calibration and Save As: an older header writes the .CAL file `name`; a current one writes the first
// 30 bytes of every entry in place when a calibration changed. 1 when written or nothing to write, 0 after a
// failure (after its message).
int WriteCalFile(Browser& b, const std::string& name);

}  // namespace kestraex
