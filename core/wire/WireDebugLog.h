// The one channel of the Wire's failures: lines for the diagram debugger's log. Without a debugger (or a test's
// listener) the lines go nowhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fm::wire {

void WireDebugLog(std::string_view line);

// A listener stands in for the debugger's log (tests, the demo); an empty function removes it.
void set_wire_debug_listener(std::function<void(const std::string&)> listener);

// printf-style formatting into a string (no fixed buffer).
std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fm::wire
