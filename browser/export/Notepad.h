// Notes (106, 107, 120): a line of readouts appended to the note file at every press, with an annotation line
// before it for Commented Note.
#pragma once

namespace kestraex {

class Browser;

// Asks for the note file on first use; 1 when a line was written, else 0 (after its message).
int NotepadLine(Browser& b, bool withAnnotation);
// At a file switch or exit: the end-of-file byte when the option asks for it; the note file is then forgotten.
void CloseNotepad(Browser& b);

}  // namespace kestraex
