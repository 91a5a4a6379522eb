// Date and time texts as the platform's C runtime makes them in the C locale, and the date value of the
// automation types.
#pragma once

#include "platform/com/WinTypes.h"

#include <ctime>
#include <string>
#include <string_view>

namespace fm {

// strftime with the runtime's rules: "%c" is "%m/%d/%y %H:%M:%S", "%x" "%m/%d/%y", "%X" "%H:%M:%S"; "#" gives the
// long forms of "%#c" ("Sunday, December 27, 2026, 14:03:07") and "%#x", and elsewhere drops leading zeros;
// an unknown code stands as it is. A result of 256 characters or more gives the empty text.
std::string crt_strftime(std::string_view format, const std::tm& when);

// The automation date of a broken-down time: days since 1899-12-30, the time of day as the fraction.
DATE date_of(const std::tm& when);
// Back: the broken-down time of an automation date to the nearest second, with the weekday and the day of the
// year (before day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00).
std::tm tm_of(DATE date);

}  // namespace fm

// The signed-in user's and the computer's names. `size` holds the buffer's capacity on entry; on success the
// name (terminated) and, for GetUserNameA, its length with the terminator, for GetComputerNameA without it.
// A short buffer: FALSE with ERROR_INSUFFICIENT_BUFFER (ERROR_BUFFER_OVERFLOW for the computer name) and the
// size needed.
BOOL GetUserNameA(char* buffer, DWORD* size);
BOOL GetComputerNameA(char* buffer, DWORD* size);

namespace fm {
// Test seams: the next name queries fail with this code (0: they answer again).
void fail_name_queries_for_test(DWORD user_error, DWORD computer_error);
}  // namespace fm
