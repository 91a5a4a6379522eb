// The event marks of the open file through a small window of 11 marks that moves along the trailer (or along
// MarkIndex when the file has no trailer marks), and the conversions between positions and clock times that
// the time stamps of the marks make possible.
#pragma once

#include "browser/state/MarkCacheState.h"

#include <cstdint>

namespace kestraex {

class Browser;

// Empties the window; the next use starts it again from the header.
void ResetMarkCache(Browser& b);
// Move the window k records later or earlier; the steps that could be taken.
int StepMarksForward(Browser& b, int k);
int StepMarksBackward(Browser& b, int k);
// The slot k after the current one (k from 0 to 11).
const MarkSlot& MarkSlotAt(Browser& b, int k);

// Seconds since 1970 of the scan of a word position: the latest time stamp at or before it plus the time since.
std::uint32_t TimeOfPosition(Browser& b, std::int64_t wordPosition);
// The file offset of the last scan whose time is at most `seconds`; outside the data or in a recording gap
// messages 133, 134 or 135 and the nearest position that has data.
std::uint64_t PositionOfTime(Browser& b, std::uint32_t seconds);

}  // namespace kestraex
