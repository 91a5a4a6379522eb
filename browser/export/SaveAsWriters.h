// The Save As writers: the span between the data cursor and the time marker in one of the ten output kinds,
// through the column producer's output mode (one value per channel and column at more than one sample per
// column). Every output is written under a temporary name and appears only when it is whole.
#pragma once

#include "browser/export/OutputFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestraex {

class Browser;

// Kind characters of the formats, as the Save As dialog gives them.
inline constexpr int kAsciiKind = '1', kBinaryKind = '2', kWordsKind = '3', kAsystKind = '4', kSpreadsheetKind = '5',
                     kHardCopyKind = '6', kDadispKind = '7', kCalcKind = '8', kEasyestKind = '9', kDacKind = ':';

struct SaveAsJob {
  int Kind = kBinaryKind;
  std::string Name;                    // the output's full Windows name (for ':' the pattern of the channel files)
  std::unique_ptr<OutputFile> Output;  // the opened output; null for ':'
  bool VisibleOnly = false;
};

// The channels written: every channel in channel order, or with visible-only the channel of each strip in strip
// order, strips without a real channel skipped (a channel shown twice is written twice).
std::vector<int> OutputChannels(const Browser& b, bool visibleOnly);

// The per-channel name of kind ':': the two characters before the extension become channel + 1 in two digits,
// the one before them "1" or "2" from 100 up. Only base-name characters are replaced; a shorter base becomes the
// digits.
std::string ChannelFileName(const std::string& name, int channel);

// The span written: the lower and the higher of the cursor's and the time marker's word positions.
struct OutputSpan {
  std::int64_t FirstWord = 0, LastWord = 0;
  std::int64_t FirstScan = 0;
  std::int64_t Points = 0;  // (last - first) / (c x channels) + 1
  int SamplesPerColumn = 1;
  int FileChannels = 1;
  std::vector<int> Channels;
};
OutputSpan SpanOf(const Browser& b, bool visibleOnly);

// Writes the job's kind; 0 when the output is complete, else nonzero after the kind's message (the output is then
// removed and an older file of its name kept). The wait cursor and the capture are held meanwhile, and the view's
// reader is back where it was afterwards.
int SaveAsFile(Browser& b, SaveAsJob& job);
// Kinds '1', '4', '5', '7' and '9' into the job's output (not yet committed); true when a write failed.
bool ExportText(Browser& b, SaveAsJob& job);

// Kind ':': the files of the channels one after the other.
struct ChannelFiles {
  std::string Pattern;
  std::vector<int> Channels;
  std::size_t Next = 0;
  int Channel = -1;  // the channel of the open file
  std::unique_ptr<OutputFile> File;
};
// Commits the previous file and creates the next channel's; -1 when no channel is left (or the previous file
// could not be committed: -2), -2 when the file cannot be made (after message 0).
int NextChannelFile(Browser& b, ChannelFiles& files);

}  // namespace kestraex
