// View Statistics: the STATSBOX dialog that computes the statistics of the raw samples between the data cursor
// and the time marker, lists them, and writes rows to the statistics file or copies the list to the clipboard.
#pragma once

#include "browser/statistics/SpanStatistics.h"
#include "platform/com/WinTypes.h"

#include <cstdint>

namespace kestraex {

class Browser;

inline constexpr const char* kStatsBox = "STATSBOX";
inline constexpr int kStatsList = 2501, kStatsWriteToFile = 2502, kStatsOpenNewFile = 2503, kStatsToClipboard = 2504;

// The scans the statistics cover: the columns of the cursor and the time marker and every column between.
struct StatSpan {
  std::int64_t FirstScan = 0;
  std::int64_t LastScan = 0;  // included; not cut at the data end
};
StatSpan StatisticsSpan(const Browser& b);
// The sums of one channel over the span, cut at the data end (a part scan counts for the channels it holds).
SpanSums ChannelSums(Browser& b, int channel, const StatSpan& span, StatHistogram* histogram);

// Runs the dialog; always -1.
int StatsDialog(Browser& b, HWND owner);

void RegisterStatisticsDialog(HINSTANCE instance);

}  // namespace kestraex
