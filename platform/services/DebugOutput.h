// The system debugger's output: what programs write with OutputDebugStringA goes to a capture sink that tests
// read, and to stderr as well when asked.
#pragma once

#include <string>

void OutputDebugStringA(const char* text);
inline void OutputDebugString(const char* text) { OutputDebugStringA(text); }

namespace fm {

// Everything written since the last reset, in order, as one text (thread-safe).
std::string debug_output();
void debug_output_reset();
void debug_output_echo_to_stderr(bool echo);

}  // namespace fm
