// The process's raw command line as one text, the way the kernel hands it to a Windows program (blanks kept).
#pragma once

#include <optional>
#include <string>

// The line set by fm::set_command_line, else the process's own words joined by blanks (a word holding a blank
// quoted). The text stays valid until the line is set again.
char* GetCommandLineA();
inline char* GetCommandLine() { return GetCommandLineA(); }

namespace fm {

// Tests and hosts that play another program: the line GetCommandLineA answers; nullopt returns to the process's own.
void set_command_line(std::optional<std::string> line);

}  // namespace fm
