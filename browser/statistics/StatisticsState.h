// The statistics file the rows of View Statistics go to: chosen once, kept until the program ends, another one
// is chosen or a write fails. It is opened only around each write.
#pragma once

#include <cstdint>
#include <string>

namespace kestraex {

struct StatisticsState {
  bool StatsFileOpen = false;
  std::string StatsFileName;  // as chosen
  std::string StatsFilePath;  // full
  std::uint32_t StatsFilePosition = 0;  // after the last write
  int StatsSpreadsheet = 1;  // 1 spreadsheet layout, 0 text layout
  char StatsSeparator = ',';
};

}  // namespace kestraex
