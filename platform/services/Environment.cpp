// Environment variables over the process environment; one lock so that a worker thread's read does not meet a
// change.
#include "platform/services/Environment.h"

#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {
// Reads and changes the process environment through getenv, setenv and unsetenv, with one lock
// around those calls.
constexpr DWORD kErrorEnvvarNotFound = 203;
std::mutex g_mu;
}  // namespace

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD chars) {
  std::string value;
  {
    std::lock_guard lk(g_mu);
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) {
      SetLastError(kErrorEnvvarNotFound);
      return 0;
    }
    // Copied while the lock is held, because a later setenv or unsetenv may invalidate the pointer
    // from getenv.
    value = v;
  }
  // The terminator must fit too: for the value abc, chars of 4 copies it and returns 3, chars of 3
  // empties the buffer and returns 4.
  if (!buffer || value.size() + 1 > chars) {
    if (buffer && chars) buffer[0] = '\0';
    return static_cast<DWORD>(value.size() + 1);
  }
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return static_cast<DWORD>(value.size());
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lk(g_mu);
  return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0 ? TRUE : FALSE;
}
