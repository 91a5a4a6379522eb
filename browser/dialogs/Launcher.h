// Running an outside program and waiting for it: the converter of foreign files and the calculation program.
// The program gets its words as an argument vector (a name with blanks or quotes stays one word), never a shell.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <vector>

namespace kestraex {

class Browser;

// 1 when the program could not be started (no message), else 0 once it ended. While it runs the main window is
// disabled, or for show command 7 captures the mouse with the hourglass; `minimize` minimizes it meanwhile.
int LaunchAndWait(Browser& b, const std::string& program, const std::vector<std::string>& arguments, int show,
                  bool minimize);

// The short form of an existing name; false with the system error (206 when it does not fit 260 characters).
bool ShortPathOf(const std::string& name, std::string& out, DWORD& error);

// A program of the program folder by its short name (message 18 with the system error when there is none).
bool ProgramShortPath(Browser& b, const std::string& name, std::string& out);

// Calculate (105): the save-changes box, the file closed, the calculation program run on it, the file reopened.
int CalculateCommand(Browser& b);

// A foreign file (DataFileName, its handle open): the converter dialog (kind 5) and the converter. Results: -1
// cancelled or refused (message 14 for an input type 0 file too short); 0 with `old_header` set when the file is
// to be read as an older-header file after all; otherwise what opening the converted file gave (DataFileName is
// then the output), or the code of a name without short form (after message 18).
int ConvertForeignFile(Browser& b, bool& old_header);

}  // namespace kestraex
