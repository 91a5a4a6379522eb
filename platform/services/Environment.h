// Environment variables of the process, by the platform's calls.
#pragma once

#include "platform/com/WinTypes.h"

// The value's length without terminator when it fits in `chars`, else the size needed with it; 0 with
// ERROR_ENVVAR_NOT_FOUND (203) when the variable is not set.
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD chars);
// A null value removes the variable.
BOOL SetEnvironmentVariableA(const char* name, const char* value);
inline DWORD GetEnvironmentVariable(const char* n, char* b, DWORD c) { return GetEnvironmentVariableA(n, b, c); }
inline BOOL SetEnvironmentVariable(const char* n, const char* v) { return SetEnvironmentVariableA(n, v); }
