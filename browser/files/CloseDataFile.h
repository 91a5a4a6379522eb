// Leaving the open file: what every part allocated for it is freed, and the view starts over.
#pragma once

namespace kestraex {

class Browser;

// Unchecks the format item, closes a kept handle, clears the file-open flag and resets the view.
void CloseDataFile(Browser& b);

}  // namespace kestraex
