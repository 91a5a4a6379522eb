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

// Commands 205, 206, 401 and 402; false for any other id.
bool MarkCommand(Browser& b, int id);

}  // namespace kestraex
