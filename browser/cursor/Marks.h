// Event marks on the selected channel: finding the next or previous one, and inserting or deleting one at the
// cursor in the file itself.
#pragma once

#include <cstdint>

namespace kestraex {

class Browser;

void NextMark(Browser& b);
void PreviousMark(Browser& b);
// The mark bits of the selected channel's word at the cursor scan edited in the file, then in the rings.
void InsertMark(Browser& b);
void DeleteMark(Browser& b);
// The mark-writing step for any scan, channel and word: the two bytes written to the file first, then, when the
// write succeeded, the word put into the channel's columns of that scan (at compression 1) and the cached
// full-file view dropped. False after a failed write (message 3 or 6), with the screen as it was.
bool WriteMarkWord(Browser& b, std::int64_t scan, int ch, std::uint16_t word);

// Commands 205, 206, 401 and 402; false for any other id.
bool MarkCommand(Browser& b, int id);

}  // namespace kestraex
