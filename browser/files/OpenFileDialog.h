// The open dialog for a data file, as start-up and Open ask it.
#pragma once

#include <string>

namespace kestraex {

class Browser;

// Asks for a file with the dialog titled `title`, preset with `initial` (a name, or a pattern with '*' or '?').
// False when the user cancels; else the chosen name.
bool AskFileToOpen(Browser& b, const std::string& title, std::string initial, std::string& chosen);

}  // namespace kestraex
