// Save All of a packed file whose recording has ended.
#pragma once

namespace kestraex {

class Browser;

// The last scan shown, rebuilt, is written whole at the packed data end as the file's final complete scan and
// the file is cut right after it; DataByteCount then counts the scans shown and the reader is set up for the
// finished file. The file is left open for writing. True when it failed (after its message); nothing changes
// when no scan is shown yet.
bool FinishPackedRecording(Browser& b);

}  // namespace kestraex
