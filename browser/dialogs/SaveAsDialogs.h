// Save As (103): the dialog, the comments its format asks for ("ASYSTBOX", "LOTUSBOX", "COMMENTBOX"), the
// writer, and for CALC the calculation program on the output.
#pragma once

#include "platform/com/WinTypes.h"

namespace kestraex {

class Browser;

inline constexpr const char* kAsystBox = "ASYSTBOX";
inline constexpr const char* kSpreadsheetBox = "LOTUSBOX";
inline constexpr int kAsystPrepared = 2301, kAsystComment1 = 2302, kAsystComment2 = 2303, kAsystIntegerButton = 2305,
                     kAsystRealButton = 2306;
inline constexpr int kSheetPrepared = 2401, kSheetComment1 = 2402, kSheetComment2 = 2403, kSheetFirstOption = 2404,
                     kSheetLastOption = 2408;

// Command 103; 0.
int SaveAsDispatch(Browser& b);

// The comment dialogs of ASYST/EASYEST and of the spreadsheet over the prepared comment block; 1 for OK (the
// comment buffers, data type and options taken), 0 for Cancel (nothing changed).
int AskAsystComments(Browser& b, HWND owner);
int AskSpreadsheetComments(Browser& b, HWND owner);

void RegisterSaveAsDialogs(HINSTANCE instance);

}  // namespace kestraex
