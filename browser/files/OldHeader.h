// Files with the older 1156-byte header: their tables, the display defaults the parameter file gives them,
// and the calibration of the .CAL file beside them.
#pragma once

#include <array>
#include <cstdint>

namespace kestraex {

class Browser;

inline constexpr std::size_t kOldHeaderBytes = 1156;
inline constexpr std::size_t kCalFileSize = 336;

// One of the input ranges 5000, 10000, 2500, 2048, 1280, 500000 and 1000000 mV (an i16 holds only the first).
bool IsRangeInTable(std::int16_t milliVolts);
// The screen format (WaveformsPerStrip, FormatFactor, StripCount) of a format index; index 0 when out of range.
std::array<std::uint8_t, 3> ScreenFormatRow(int index);

// Step 8 of the open: loads an older header from its first 1156 bytes; 0 or the failure's result.
int LoadOldHeader(Browser& b, const std::array<std::uint8_t, kOldHeaderBytes>& head);
// The acquisition input and gain code of an old channel whose range and gain are in the tables.
void AssignOldAcquisitionInput(Browser& b, int channel);
// Reads CalFileName into the calibration tables: 0 (also when there is none) or 2 after a short read.
int ReadCalFile(Browser& b);

}  // namespace kestraex
