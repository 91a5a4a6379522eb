// The statistics file: its heading, the row of one channel in the spreadsheet or the text layout, choosing a new
// file and writing a row at StatsFilePosition.
#pragma once

#include "browser/statistics/SpanStatistics.h"
#include "platform/com/WinTypes.h"

#include <cstdint>
#include <string>

namespace kestraex {

class Browser;

struct StatRow {
  int Channel = 0;
  std::uint64_t Points = 0;
  StatFields Fields;
  std::string Units;        // as shown (up to the first blank)
  std::string StoredUnits;  // the header's 4 characters
  std::string StartTbf, EndTbf;  // 10 characters each
  std::string File;         // the data file's name without its folder
  std::string Comment;      // code page 437
};

// String 196 (spreadsheet) or 197 with its quotes made double, the separator at its 18 places.
std::string StatisticsHeading(Browser& b, bool spreadsheet, char separator);
// One row, ended by CR LF.
std::string StatisticsRow(const StatRow& row, bool spreadsheet, char separator);

// Asks for a new statistics file (spreadsheet layout preselected) and writes its heading: 0 when done, 1 when
// cancelled, 2 when the heading could not be written (message 3 or 4, the file no longer open).
int OpenStatisticsFile(Browser& b, HWND owner);
// Writes the row at StatsFilePosition and moves it on; false after message 2, 3 or 4 (the file no longer open).
bool WriteStatisticsRow(Browser& b, const StatRow& row);

}  // namespace kestraex
