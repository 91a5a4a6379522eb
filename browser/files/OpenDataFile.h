// Opening the data file named in DataFileName: finding it, telling its kind (current header, older header,
// foreign), checking and loading the header, and setting the open-file state every other part reads.
// Results: 0 open; 13 a bad header (message 7 or 375) or a header without data (14 in follow mode); the system
// error code (or -1) when the file cannot be found, opened or read; -1 for a foreign file.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

int OpenDataFile(Browser& b);
// Every field test of a current header, first failure first; called by OpenDataFile with the file open.
int CheckHeader(Browser& b);
// Re-reads the counts of a file that is still being recorded; true when they could not be re-read.
bool RefreshDataFile(Browser& b);

// Seconds per scan of the older timing pair; sets TimeNumerator and TimeDenominator.
double LegacySampleTime(Browser& b, std::uint16_t word0, std::uint16_t word2);
// Even marks over the data when the file has none of its own.
void ResetMarkIndex(Browser& b);
// Loads the UserAnnotations; true after a disk error.
bool ReadAnnotations(Browser& b);
// max(0, -floor(log10 |Slope|)) for a channel.
void ComputeChannelDecimals(Browser& b, int channel);

}  // namespace kestraex
