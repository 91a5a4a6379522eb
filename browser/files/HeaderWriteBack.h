// Writing the display state and the marks back into the open file (File Save, the save-changes box's Save All),
// the modes the data file is reopened in for that, and the header, trailer and texts of Save As output with a
// current header.
#pragma once

#include "platform/com/WinTypes.h"
#include "recorder/kestra/TavisHeader.h"

#include <cstdint>
#include <vector>

namespace kestraex {

class Browser;

enum class AccessMode {
  Read = 0,        // shared with every other handle: the normal state
  ReadForCopy = 1,  // denies writers
  ReadWrite = 2,    // denies other writers
};

// Reopens DataFilePath in `mode`; nothing when that mode is in force. True when it failed (message 378 for the
// read modes, 6 for read/write); a kept file is then open for reading again.
bool ReopenForAccess(Browser& b, AccessMode mode);
// Back to the normal read mode after a write or copy mode; true when the handle could not be closed (message 4).
bool ReopenForReading(Browser& b);

// The view state into the header image; true only when the annotations had to be reloaded and that failed.
bool StoreViewStateInHeader(Browser& b);
// Header bytes 4..109 (table offset 110, entry size 36) and `entryCount` entries, at the file's position, in one
// write; true when it failed or wrote short.
bool WriteHeaderTail(HANDLE file, const kestra::TavisHeader& header, int entryCount);
// File Save and Save All: the display state (and an older header's marks and layout) into the file; true when
// nothing or not everything was written, after its message.
bool SaveHeader(Browser& b);
// Command 102: SaveHeader, then the screen rebuilt when the file was a recording; 0 when saved.
int FileSave(Browser& b);

// One Save As output file with a current header: source scans StartScan .. EndScan - 1, reduced by
// SamplesPerColumn, of the channels listed (in output order).
struct SaveAsOutput {
  HANDLE File = nullptr;
  std::int64_t StartScan = 0;
  std::int64_t EndScan = 0;  // one past the last source scan
  int SamplesPerColumn = 1;
  std::vector<int> Channels;
  bool VisibleOnly = false;

  // Filled by WriteOutputHeader for CopyTrailerAndTexts.
  kestra::TavisHeader Header;
  std::uint64_t TrailerBegin = 0, TrailerEnd = 0;  // the marks of the range, bytes from the trailer's start
  std::int64_t OutputScans() const { return (EndScan - StartScan) / (SamplesPerColumn > 0 ? SamplesPerColumn : 1); }
};

// The output header at offset 0 (the position is left after it); true when the write failed.
bool WriteOutputHeader(Browser& b, SaveAsOutput& out);
// After the samples: the range's marks with their scans and times moved to the output, the written channels'
// annotations and the referenced comments; the output's TrailerByteCount patched at 12. True on a failed write.
bool CopyTrailerAndTexts(Browser& b, SaveAsOutput& out);

}  // namespace kestraex
